// The live views of an editor whose processor was never prepared and never
// processed audio (a host that opens the window before it plays): the
// views whose content follows from the parameters alone (scales, the
// filter curve) still draw, in the main area as well as on the pane's
// second page. The reference is the same editor built without live views,
// on the same frame count: where the two frames differ, the views drew.
// And the needle meter, switched to each VU Meter Mode as a host switches
// it, shows what an editor opened in that mode shows, its unit caption
// included. Under a virtual X server, on screen.

#include "tests/editor/EditorRig.h"

#include "gui/views/QWKProductSketch.h"
#include "params/ParameterConversions.h"

#include "products/0066/editor/MRV0066Editor.h"
#include "products/0066/plugin/MRV0066Product.h"
#include "products/0067/editor/MRV0067Editor.h"
#include "products/0067/plugin/MRV0067Product.h"
#include "tools/screenshots/FrameCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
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
    // setup: more settings, as a host restores them before the window opens.
    OnScreen (const ProductCase& c, const QWKEditorProduct& editorProduct,
              std::function<void (QWKAudioProcessor&)> setup = {})
        : rig (c.product(), editorProduct, [&c, &setup] (QWKAudioProcessor& p, QWKUserPrefs& prefs) {
              prefs.darkMode.set (QWKUserPrefs::DarkMode::on);
              p.pluginState.setAdvancedPaneOpen (true);
              auto& page = p.parameter (c.advancedPageParameter);
              page.setValueNotifyingHost (
                  plainToNormalised (page.getTable(), (unsigned) c.advancedPageParameter, c.filterPage));
              if (setup) setup (p);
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

// The parameter named so in the product's table.
std::optional<unsigned> parameterNamed (QWKAudioProcessor& p, const std::string& name)
{
    const auto& table = p.parameter (0).getTable();
    for (unsigned i = 0; i < table.size(); ++i)
        if (name == table.descriptor (i).name) return i;
    return std::nullopt;
}

// Where the needle meter lies in the frame (pixels), and where its unit
// caption does: the rows of its text box, grown by two units up and three
// down (anti-aliased edges, the top of "%" and the descender of "g"), 12
// units either side of the meter's middle, where every caption lies and
// no needle at rest reaches. And the caption the meter holds now.
struct NeedleMeterPlace
{
    Region meter, caption;
    std::string unit;
};

std::optional<NeedleMeterPlace> needleMeterOf (OnScreen& screen)
{
    auto& e = screen.rig.e();
    auto& host = e.getSketchHost();
    const std::lock_guard lock (host.sketchMutex);
    auto* shared = dynamic_cast<QWKProductSketch*> (host.productSketch.get());
    if (shared == nullptr || shared->mVuMeter == nullptr) return std::nullopt;
    const auto& meter = *shared->mVuMeter;
    // Frame pixels per editor unit (the pane is open).
    const float s = (float) screen.capture.width / screen.rig.editorProduct.openWidth();
    const auto& at = meter.spec->bounds;
    const auto box = meter.captionBox();
    const auto region = [s] (const char* name, float x0, float y0, float x1, float y1) {
        const int left = (int) std::floor (x0 * s), top = (int) std::floor (y0 * s);
        return Region { name, left, top, (int) std::ceil (x1 * s) - left, (int) std::ceil (y1 * s) - top };
    };
    return NeedleMeterPlace { region ("needle meter", at.x, at.y, at.x + at.width, at.y + at.height),
                              region ("needle meter caption", at.x + at.width / 2.0f - 12.0f, at.y + box.top - 2.0f,
                                      at.x + at.width / 2.0f + 12.0f, at.y + box.bottom + 3.0f),
                              meter.unitText };
}

// The editor once its live views came and its frames came to rest.
bool viewsAtRest (OnScreen& screen)
{
    for (int frame = 0; frame < 1200 && ! hasLiveViews (screen.rig.e()); ++frame)
        if (! screen.draw (1)) return false;
    return hasLiveViews (screen.rig.e()) && screen.settle();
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

// The needle meter's unit caption follows VU Meter Mode at rest: an editor
// that never processed audio (a host's transport stopped, a Standalone
// with no input) is switched to each mode in turn as a host switches it,
// and then shows the caption ("vu", "%" or "gr") as an editor opened in a
// mode of that unit shows it. The caption was drawn with the needles, which
// at rest are never drawn again: it kept the first mode's while the scale
// changed.
TEST_P (LiveViews, TheNeedleMetersCaptionFollowsVUMeterModeAtRest)
{
    const auto& c = *GetParam();
    struct Picture
    {
        std::string unit;
        std::vector<std::uint8_t> caption;
    };
    const auto pictureOf = [] (OnScreen& screen) -> std::optional<Picture> {
        const auto place = needleMeterOf (screen);
        if (! place) return std::nullopt;
        const auto& r = place->caption;
        return Picture { place->unit, screen.capture.crop (r.x, r.y, r.width, r.height) };
    };
    // Pixels differing by more than 8 in a channel (-1 for pictures of
    // other sizes).
    const auto differing = [] (const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        if (a.size() != b.size() || a.empty()) return -1;
        int n = 0;
        for (std::size_t i = 0; i + 3 < a.size(); i += 4)
            if (std::abs (a[i] - b[i]) > 8 || std::abs (a[i + 1] - b[i + 1]) > 8 || std::abs (a[i + 2] - b[i + 2]) > 8)
                ++n;
        return n;
    };

    OnScreen switched (c, c.editorProduct());
    auto& p = switched.rig.p();
    const auto mode = parameterNamed (p, "VU Meter Mode");
    ASSERT_TRUE (mode.has_value()) << "no VU Meter Mode";
    const auto& table = p.parameter ((int) *mode).getTable();
    const int lo = (int) table.descriptor (*mode).minValue, hi = (int) table.descriptor (*mode).maxValue;
    const int initial =
        (int) std::lround (normalisedToPlainSnapped (table, *mode, p.parameter ((int) *mode).getValue()));
    const auto choose = [&] (QWKAudioProcessor& processor, int choice) {
        processor.parameter ((int) *mode).setValueNotifyingHost (plainToNormalised (table, *mode, (float) choice));
    };

    // The references by unit: the caption of an editor opened in a mode of
    // that unit, at rest. The switched editor as it opened is the first.
    ASSERT_TRUE (viewsAtRest (switched));
    ASSERT_EQ (p.dspHost, nullptr) << "never prepared";
    std::vector<Picture> references;
    const auto referenceFor = [&] (const std::string& unit, int choice) -> const Picture* {
        for (const auto& r : references)
            if (r.unit == unit) return &r;
        OnScreen opened (c, c.editorProduct(), [&] (QWKAudioProcessor& processor) { choose (processor, choice); });
        if (! viewsAtRest (opened)) return nullptr;
        const auto picture = pictureOf (opened);
        if (! picture || picture->unit != unit) return nullptr;
        references.push_back (*picture);
        return &references.back();
    };
    const auto first = pictureOf (switched);
    ASSERT_TRUE (first.has_value()) << "no needle meter";
    references.push_back (*first);

    // Each other mode in turn and back, as a host sets them. After each
    // switch the frames go on until the caption shows the reference's; the
    // bound only decides the failure.
    std::vector<int> order;
    for (int choice = lo; choice <= hi; ++choice)
        if (choice != initial) order.push_back (choice);
    order.push_back (initial);
    for (const int choice : order)
    {
        choose (p, choice);
        ASSERT_TRUE (switched.draw (1));
        auto now = pictureOf (switched);
        ASSERT_TRUE (now.has_value());
        const auto* reference = referenceFor (now->unit, choice);
        ASSERT_NE (reference, nullptr) << "choice " << choice << ": no reference editor";
        for (int frame = 0; frame < 600 && differing (now->caption, reference->caption) != 0; ++frame)
        {
            ASSERT_TRUE (switched.draw (1));
            now = pictureOf (switched);
        }
        EXPECT_EQ (differing (now->caption, reference->caption), 0)
            << "choice " << choice << ": the caption does not show \"" << reference->unit << "\"";
    }

    // The references hold the captions: each unit's differs from the
    // others' where the caption lies.
    EXPECT_EQ (references.size(), 3u) << "vu, % and gr";
    for (const auto& a : references)
        for (const auto& b : references)
            if (&a != &b)
            {
                EXPECT_GT (differing (a.caption, b.caption), 10) << "\"" << a.unit << "\" and \"" << b.unit << "\"";
            }
}
