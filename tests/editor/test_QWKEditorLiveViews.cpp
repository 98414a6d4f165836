// The live views of an editor whose processor was never prepared and never
// processed audio (a host that opens the window before it plays): the
// views whose content follows from the parameters alone (scales, the
// filter curve) still draw, in the main area as well as on the pane's
// second page. The reference is the same editor built without live views,
// on the same frame count: where the two frames differ, the views drew.
// Under a virtual X server, on screen.

#include "tests/editor/EditorRig.h"

#include "params/ParameterConversions.h"

#include "products/0066/editor/MRV0066Editor.h"
#include "products/0066/plugin/MRV0066Product.h"
#include "products/0067/editor/MRV0067Editor.h"
#include "products/0067/plugin/MRV0067Product.h"
#include "tools/screenshots/FrameCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

using namespace juce;
using editor_test::EditorRig;
using frame_capture::drawFrame;
using frame_capture::FrameCapture;

namespace
{

struct Region
{
    const char* name;
    int x, y, width, height;
};

struct ProductCase
{
    const char* name;
    const QWKProduct& (*product)();
    const QWKEditorProduct& (*editorProduct)();
    // The Adv Page parameter and the page whose filter view the pane shows.
    int advancedPageParameter;
    float filterPage;
    // Views drawn from the parameters alone (scales, grids), in editor
    // pixels with the pane open on that page.
    std::vector<Region> views;
    // The filter view there: with every filter parameter at its default
    // (no resonance, no slope, no tilt) its response is flat, a line at
    // 0 dB across the middle of the view.
    Region filter;
};

const ProductCase& compressor()
{
    // The sidechain page is the second: it shows one page stride (384 +
    // 4) left of its place in the layout.
    static const ProductCase c { "0066",
                                 &MRV0066::product,
                                 &MRV0066::editorProduct,
                                 52,
                                 1.0f,
                                 { { "needle meter scale", 500, 71, 62, 62 },
                                   { "gain-reduction history scale", 460, 0, 40, 384 } },
                                 { "sidechain filter", 1022 - 388, 24, 273, 240 } };
    return c;
}

const ProductCase& softClipper()
{
    static const ProductCase c { "0067",
                                 &MRV0067::product,
                                 &MRV0067::editorProduct,
                                 35,
                                 0.0f,
                                 { { "needle meter scale", 424, 71, 62, 62 } },
                                 { "emphasis filter", 558, 24, 273, 240 } };
    return c;
}

bool hasLiveViews (QWKAudioProcessorEditor& e)
{
    auto& host = e.getSketchHost();
    const std::lock_guard lock (host.sketchMutex);
    return host.hasProductSketch();
}

// The editor on screen, dark, with the pane open on the filter's page;
// draw() draws frames, the last one read back.
struct OnScreen
{
    OnScreen (const ProductCase& c, const QWKEditorProduct& editorProduct)
        : rig (c.product(), editorProduct, [&c] (QWKAudioProcessor& p, QWKUserPrefs& prefs) {
              prefs.darkMode.set (QWKUserPrefs::DarkMode::on);
              p.pluginState.setAdvancedPaneOpen (true);
              auto& page = p.parameter (c.advancedPageParameter);
              page.setValueNotifyingHost (
                  plainToNormalised (page.getTable(), (unsigned) c.advancedPageParameter, c.filterPage));
          })
    {
        rig.e().afterFrame = [this] { capture.afterFrame(); };
        rig.e().addToDesktop (0);
        rig.e().setVisible (true);
    }

    ~OnScreen()
    {
        rig.e().setVisible (false);
        rig.e().removeFromDesktop();
        rig.editor.reset();
    }

    bool draw (int frames)
    {
        for (int f = 0; f < frames; ++f)
            if (! drawFrame (rig.e(), capture, f == frames - 1)) return false;
        return true;
    }

    // Frames until two in a row are the same (the last one read back);
    // false when that does not happen within the bound.
    bool settle()
    {
        std::vector<std::uint8_t> last;
        for (int f = 0; f < 1200; ++f)
        {
            if (! drawFrame (rig.e(), capture, true)) return false;
            if (capture.rgba == last) return true;
            last = capture.rgba;
        }
        return false;
    }

    EditorRig rig;
    FrameCapture capture;
};

bool differs (const FrameCapture& a, const FrameCapture& b, int x, int y)
{
    const auto *p = a.at (x, y), *q = b.at (x, y);
    return std::abs (p[0] - q[0]) > 8 || std::abs (p[1] - q[1]) > 8 || std::abs (p[2] - q[2]) > 8;
}

int changedPixels (const FrameCapture& a, const FrameCapture& b, const Region& r)
{
    int changed = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            if (differs (a, b, x, y)) ++changed;
    return changed;
}

// The columns of the view's audio band (20 Hz to 20 kHz lie 39 pixels
// inside its edges) where something was drawn within `rows` of height y.
double columnsDrawnAround (const FrameCapture& a, const FrameCapture& b, const Region& r, int y, int rows)
{
    int drawn = 0, columns = 0;
    for (int x = r.x + 39; x <= r.x + r.width - 39; ++x, ++columns)
        for (int dy = -rows; dy <= rows; ++dy)
            if (differs (a, b, x, y + dy))
            {
                ++drawn;
                break;
            }
    return (double) drawn / (double) columns;
}

class LiveViews : public ::testing::TestWithParam<const ProductCase*>
{};

std::string productName (const ::testing::TestParamInfo<const ProductCase*>& info)
{
    return std::string ("P") + info.param->name;
}

} // namespace

INSTANTIATE_TEST_SUITE_P (Editor, LiveViews, ::testing::Values (&compressor(), &softClipper()), productName);

TEST_P (LiveViews, ViewsThatFollowTheParametersDrawWithoutAudioEverProcessed)
{
    const auto& c = *GetParam();

    // The same editor without live views, once it has come to rest: the
    // background layers take the first frames.
    auto none = c.editorProduct();
    none.sketchFactory = {};
    OnScreen without (c, none);
    ASSERT_TRUE (without.settle());

    OnScreen withViews (c, c.editorProduct());
    ASSERT_EQ (withViews.rig.p().dspHost, nullptr) << "never prepared";
    // The views come within a bounded number of frames of the window
    // opening, though no audio configuration was ever published; then their
    // layers and textures are built (a loaded machine keeps a view whose
    // first draws were slow on its last picture for a while). The bound
    // only turns views that never come into a failure.
    const auto& f = c.filter;
    const auto allDrawn = [&] {
        for (const auto& view : c.views)
            if (changedPixels (withViews.capture, without.capture, view) <= 100) return false;
        return columnsDrawnAround (withViews.capture, without.capture, f, f.y + f.height / 2, 3) > 0.9;
    };
    for (int frame = 0; frame < 1200 && ! (hasLiveViews (withViews.rig.e()) && allDrawn()); ++frame)
        ASSERT_TRUE (withViews.draw (1));
    ASSERT_TRUE (hasLiveViews (withViews.rig.e())) << "no live views";
    ASSERT_FALSE (withViews.rig.e().hasGLFailed());
    {
        auto& host = withViews.rig.e().getSketchHost();
        const std::lock_guard lock (host.sketchMutex);
        ASSERT_TRUE (host.hasProductSketch());
        EXPECT_TRUE (host.productSketch->hiddenSketchIds.empty()) << "no view threw while drawing";
    }

    ASSERT_EQ (withViews.capture.width, without.capture.width);
    ASSERT_EQ (withViews.capture.height, without.capture.height);
    for (const auto& view : c.views)
    {
        ASSERT_LE (view.x + view.width, withViews.capture.width) << view.name;
        ASSERT_LE (view.y + view.height, withViews.capture.height) << view.name;
        // Thin scale lines and numbers: more than a stray mark.
        EXPECT_GT (changedPixels (withViews.capture, without.capture, view), 100) << view.name;
    }

    // The flat response as a line across the filter view's middle: every
    // column of the audio band (a dashed grid line at 0 dB, should the
    // grid draw one, would cover about half of them).
    ASSERT_LE (f.x + f.width, withViews.capture.width);
    EXPECT_GT (columnsDrawnAround (withViews.capture, without.capture, f, f.y + f.height / 2, 3), 0.9) << f.name;
}
