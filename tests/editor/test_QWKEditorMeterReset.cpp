// Reset Meters, end to end: a product's processor, prepared and fed audio
// through processBlock as a host feeds it, and its editor on screen (virtual
// X server). Every widget the DSP's meters feed must move away from its
// idle pixels while sound runs, and come back to exactly those pixels once
// the sound stops and the user resets the meters: held peaks and readouts
// cleared, the gain-reduction history flat again. Exactly, with no
// tolerance: every view that animates back (needle, history, markers)
// settles on the same pixels in a bounded number of frames.
//
// Idle is what the editor shows without sound, the way the host stops: a
// host that goes on calling with silence gets the DSP's readings of
// silence (readouts at zero, the history's flat line), one that stops
// calling gets none (readouts show the dash of "no reading").
//
// Determinism on a loaded machine: audio and frames alternate on the test
// thread (one frame's worth of audio, then one frame drawn and waited for),
// and the views' clocks (the sketch host's full-frame clock and the
// history's scrolling clock) count drawn frames instead of wall-clock time.
// The sketches draw in memory (the reduced GPU setting), so each widget's
// own pixels are read from its texture, apart from whatever overlaps it on
// screen; the screen itself is compared too, around every widget.

#include "tests/editor/EditorRig.h"
#include "tests/editor/FrameClock.h"

#include "products/0066/editor/MRV0066Editor.h"
#include "products/0066/plugin/MRV0066Product.h"
#include "products/0066/view/MRV0066QWKSketch.h"
#include "products/0067/editor/MRV0067Editor.h"
#include "products/0067/plugin/MRV0067Product.h"
#include "products/0067/view/MRV0067QWKSketch.h"
#include "tools/screenshots/FrameCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace juce;
using editor_test::EditorRig;
using frame_capture::FrameCapture;
using frame_capture::Screen;

namespace
{

constexpr double sampleRate = 48000.0;
// Two blocks make one 60 Hz frame of audio.
constexpr int blockSize = 400;

struct Widget
{
    std::string name;
    std::shared_ptr<MRVSketch> sketch;
};

enum class ResetBy
{
    menu, // "Reset Meters" chosen from the editor's menu
    click // a click on a readout that resets the meters
};

// What the host does when the sound stops. Idle is then what the editor
// shows without sound in the same way: after silence has run for a while,
// or on a prepared processor that never processed a block.
enum class Stopped
{
    silence, // it goes on calling processBlock, with silence
    noCalls  // it stops calling processBlock
};

struct ProductCase
{
    const char* name;
    const QWKProduct& (*product)();
    const QWKEditorProduct& (*editorProduct)();
    // The Adv Page parameter and the page the pane shows (pane widgets are
    // drawn only on their own page).
    int advancedPageParameter;
    float page;
    // Parameters set before the editor opens (plain values).
    std::vector<std::pair<unsigned, float>> settings;
    // The meter-fed widgets of the product sketch that this page shows.
    std::function<std::vector<Widget> (QWKSketchAbstract&)> widgets;
    ResetBy resetBy;
    // The readout clicked when resetBy is click.
    int clickedSketchId;
    Stopped stopped;
};

// Loud: the compressor reduces, the limiter holds a reduction. Quiet: below
// Threshold, so the detector marker shows the recent peak, and still above
// the makeup measurement's floor.
constexpr float loudAmplitude = 2.0f;   // +6 dBFS
constexpr float quietAmplitude = 0.01f; // -40 dBFS

const ProductCase& compressorSoftClipPage()
{
    static const ProductCase c { "0066SoftClipPage",
                                 &MRV0066::product,
                                 &MRV0066::editorProduct,
                                 MRV0066QWKSketch::advPage,
                                 0.0f,
                                 { { 3, -24.0f } }, // Threshold
                                 [] (QWKSketchAbstract& host) {
                                     auto& s = dynamic_cast<MRV0066QWKSketch&> (host);
                                     return std::vector<Widget> {
                                         { "needle meter", s.mVuMeter },
                                         { "detector level", s.mLevelMeterWithIndicator.meter },
                                         { "detector peak marker", s.mLevelMeterWithIndicator.indicator },
                                         { "makeup marker", s.mMakeupIndicator },
                                         { "gain delta", s.mGainDelta },
                                         { "gain-reduction readout", s.mGrDisplay },
                                         { "gain-reduction history", s.mGrHistory },
                                         { "soft-clip readout", s.mNumericDisplay },
                                         { "soft-clip plot", s.mSoftClipCurve },
                                     };
                                 },
                                 ResetBy::menu,
                                 -1,
                                 Stopped::silence };
    return c;
}

const ProductCase& compressorSidechainPage()
{
    static const ProductCase c { "0066SidechainPage",
                                 &MRV0066::product,
                                 &MRV0066::editorProduct,
                                 MRV0066QWKSketch::advPage,
                                 1.0f,
                                 { { 3, -24.0f } },
                                 [] (QWKSketchAbstract& host) {
                                     auto& s = dynamic_cast<MRV0066QWKSketch&> (host);
                                     return std::vector<Widget> {
                                         { "sidechain spectrum", s.mFilterDisplay.mColorBars },
                                         { "gain-reduction readout", s.mGrDisplay },
                                         { "gain-reduction history", s.mGrHistory },
                                     };
                                 },
                                 ResetBy::click,
                                 MRV0066QWKSketch::grDisplayId,
                                 Stopped::noCalls };
    return c;
}

const ProductCase& softClipper (ResetBy by)
{
    static const auto widgets = [] (QWKSketchAbstract& host) {
        auto& s = dynamic_cast<MRV0067QWKSketch&> (host);
        return std::vector<Widget> {
            { "emphasis spectrum", s.mFilterDisplay.mColorBars },
            { "needle meter", s.mVuMeter },
            { "soft-clip readout", s.mNumericDisplay },
            { "soft-clip plot", s.mSoftClipCurve },
        };
    };
    static const ProductCase menu { "0067", &MRV0067::product, &MRV0067::editorProduct, 35, 0.0f,
                                    {},     widgets,           ResetBy::menu,           -1, Stopped::silence };
    static const ProductCase click { "0067Click",
                                     &MRV0067::product,
                                     &MRV0067::editorProduct,
                                     35,
                                     0.0f,
                                     {},
                                     widgets,
                                     ResetBy::click,
                                     MRV0067QWKSketch::softClipDisplayId,
                                     Stopped::noCalls };
    return by == ResetBy::menu ? menu : click;
}

// One widget's own pixels as its texture holds them.
struct Pixels
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> bytes;
};

// Pixels whose red, green, blue or alpha differ by more than `tolerance`;
// every pixel when the sizes differ.
int differingPixels (const Pixels& a, const Pixels& b, int tolerance)
{
    if (a.width != b.width || a.height != b.height || a.bytes.size() != b.bytes.size())
        return std::max (1, a.width * a.height);
    int n = 0;
    for (std::size_t i = 0; i + 3 < a.bytes.size(); i += 4)
        for (std::size_t k = 0; k < 4; ++k)
            if (std::abs ((int) a.bytes[i + k] - (int) b.bytes[i + k]) > tolerance)
            {
                ++n;
                break;
            }
    return n;
}

struct Region
{
    int x, y, width, height;
};

int differingScreenPixels (const Screen& a, const Screen& b, const Region& r)
{
    int n = 0;
    for (int y = std::max (0, r.y); y < std::min (a.height, r.y + r.height); ++y)
        for (int x = std::max (0, r.x); x < std::min (a.width, r.x + r.width); ++x)
        {
            const auto *p = a.at (x, y), *q = b.at (x, y);
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) ++n;
        }
    return n;
}

class MeterReset : public ::testing::TestWithParam<const ProductCase*>
{
protected:
    void SetUp() override
    {
        const auto& c = *GetParam();
        rig = std::make_unique<EditorRig> (
            c.product(), c.editorProduct(), [&c] (QWKAudioProcessor& p, QWKUserPrefs& prefs) {
                prefs.gpuAcceleration.set (QWKUserPrefs::GPUAcceleration::reduced);
                p.pluginState.setAdvancedPaneOpen (true);
                auto& page = p.parameter (c.advancedPageParameter);
                page.setValueNotifyingHost (
                    plainToNormalised (page.getTable(), (unsigned) c.advancedPageParameter, c.page));
                for (const auto& [index, plain] : c.settings)
                {
                    auto& parameter = p.parameter ((int) index);
                    parameter.setValueNotifyingHost (plainToNormalised (parameter.getTable(), index, plain));
                }
                p.setRateAndBufferSizeDetails (sampleRate, blockSize);
                p.prepareToPlay (sampleRate, blockSize);
            });
        channels = std::max (rig->p().getTotalNumInputChannels(), rig->p().getTotalNumOutputChannels());
        buffer.setSize (channels, blockSize);
        rig->e().afterFrame = [this] { capture.afterFrame(); };
        rig->e().addToDesktop (0);
        rig->e().setVisible (true);
    }

    void TearDown() override
    {
        rig->e().setVisible (false);
        rig->e().removeFromDesktop();
        rig->editor.reset();
        rig->p().releaseResources();
        rig.reset();
    }

    QWKAudioProcessorEditor& e() { return rig->e(); }
    QWKSketchPublic& host() { return e().getSketchHost(); }

    bool drawFrame (bool read) { return frame_capture::drawFrame (e(), capture, read); }

    // One frame: a frame's worth of audio (none when amplitude is negative:
    // the host stopped calling), then the frame.
    bool step (float amplitude, bool read = false)
    {
        if (amplitude >= 0.0f)
            for (int b = 0; b < 2; ++b)
            {
                editor_test::fillTone (buffer, amplitude, phase, sampleRate);
                rig->p().processBlock (buffer, midi);
            }
        return drawFrame (read);
    }

    // The product sketch, once it exists on the processor's meters: its
    // widgets, and the views' clocks switched to the frame count.
    bool attach()
    {
        for (int frame = 0; frame < 120; ++frame)
        {
            const bool metered = [this] {
                const std::lock_guard lock (host().sketchMutex);
                return host().meterHub != nullptr;
            }();
            if (auto* timed = metered ? editor_test::timeByFrames (e()) : nullptr)
            {
                sketch = timed;
                const std::lock_guard lock (host().sketchMutex);
                widgets = GetParam()->widgets (*sketch);
                return true;
            }
            if (! step (0.0f)) return false;
        }
        return false;
    }

    std::vector<Pixels> widgetPixels()
    {
        const std::lock_guard lock (host().sketchMutex);
        std::vector<Pixels> all;
        for (const auto& w : widgets)
        {
            Pixels p;
            if (const auto& backing = w.sketch->backingTexture; backing != nullptr && backing->texture != nullptr)
            {
                p.width = backing->texture->textureWidth;
                p.height = backing->texture->textureHeight;
                const auto* data = reinterpret_cast<const std::uint8_t*> (backing->rasterPixels.data());
                p.bytes.assign (data, data + backing->rasterPixels.size());
            }
            all.push_back (std::move (p));
        }
        return all;
    }

    // The widget's place in the editor: pane widgets slide with the pane.
    Region regionOf (const Widget& w)
    {
        const std::lock_guard lock (host().sketchMutex);
        const auto& spec = *w.sketch->spec;
        const float shift = spec.kind == SketchElementSpec::paneKind ? sketch->paneOffset.load() : 0.0f;
        return { (int) std::floor (spec.bounds.x + shift), (int) std::floor (spec.bounds.y),
                 (int) std::ceil (spec.bounds.width), (int) std::ceil (spec.bounds.height) };
    }

    // Frames of `amplitude` until every widget's pixels stopped changing
    // over `quiet` frames in a row (true), or `bound` frames passed.
    bool settle (float amplitude, int quiet, int bound)
    {
        auto last = widgetPixels();
        int still = 0;
        for (int frame = 0; frame < bound; ++frame)
        {
            if (! step (amplitude)) return false;
            auto now = widgetPixels();
            bool same = true;
            for (std::size_t i = 0; i < now.size() && same; ++i)
                same = differingPixels (now[i], last[i], 0) == 0;
            still = same ? still + 1 : 0;
            last = std::move (now);
            if (still >= quiet) return true;
        }
        return false;
    }

    void resetMeters()
    {
        const auto& c = *GetParam();
        if (c.resetBy == ResetBy::menu)
        {
            // The menu a right click on the background opens, as the user
            // sees it: the item is found by its text.
            QWKAudioProcessorEditor::MenuContext context;
            const auto menu = e().buildParameterMenu ({ 2, 2 }, &e().getRootContainer(), context);
            int id = 0;
            const std::function<void (const PopupMenu&)> find = [&] (const PopupMenu& m) {
                for (PopupMenu::MenuItemIterator it (m); it.next();)
                {
                    const auto& item = it.getItem();
                    if (item.text == "Reset Meters") id = item.itemID;
                    if (item.subMenu != nullptr) find (*item.subMenu);
                }
            };
            find (menu);
            ASSERT_NE (id, 0) << "no Reset Meters item in the menu";
            QWKAudioProcessorEditor::handleMenuResult (id, &e(), context);
            return;
        }
        // A click: press and release on the readout's centre.
        const auto& spec = host().product.spec (c.clickedSketchId);
        const Point<float> centre { spec.bounds.x + spec.bounds.width / 2, spec.bounds.y + spec.bounds.height / 2 };
        auto& component = host();
        const MouseEvent press (Desktop::getInstance().getMainMouseSource(), centre, ModifierKeys::leftButtonModifier,
                                MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                                Time(), centre, Time(), 1, false);
        component.mouseDown (press);
        const MouseEvent release (Desktop::getInstance().getMainMouseSource(), centre, ModifierKeys(),
                                  MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                                  Time(), centre, Time(), 1, false);
        component.mouseUp (release);
    }

    std::unique_ptr<EditorRig> rig;
    FrameCapture capture;
    int channels = 0;
    AudioBuffer<float> buffer;
    MidiBuffer midi;
    double phase = 0.0;
    QWKSketchAbstract* sketch = nullptr;
    std::vector<Widget> widgets;
};

std::string caseName (const ::testing::TestParamInfo<const ProductCase*>& info)
{
    return std::string ("P") + info.param->name;
}

} // namespace

INSTANTIATE_TEST_SUITE_P (Editor, MeterReset,
                          ::testing::Values (&compressorSoftClipPage(), &compressorSidechainPage(),
                                             &softClipper (ResetBy::menu), &softClipper (ResetBy::click)),
                          caseName);

TEST_P (MeterReset, EveryMeteredWidgetMovesWithSoundAndReturnsToIdleAfterReset)
{
    ASSERT_TRUE (attach()) << "no product sketch on the processor's meters";
    ASSERT_FALSE (widgets.empty());
    // No audio at all (negative), or silence.
    const float stopped = GetParam()->stopped == Stopped::noCalls ? -1.0f : 0.0f;

    // Idle: frames without sound until nothing moves any more (the history
    // has filled its width with the flat line).
    ASSERT_TRUE (settle (stopped, 90, 1200)) << "the views never settled without sound";
    ASSERT_TRUE (step (stopped, true));
    const auto idle = widgetPixels();
    const Screen idleScreen = capture;
    {
        const std::lock_guard lock (host().sketchMutex);
        ASSERT_TRUE (sketch->hiddenSketchIds.empty()) << "a widget threw while drawing";
    }

    // Sound: loud, then quiet (below Threshold). A widget counts as moved
    // once a visible part of it (more than a stray pixel) left its idle
    // pixels at any frame.
    std::map<std::string, int> moved;
    const auto record = [&] {
        const auto now = widgetPixels();
        for (std::size_t i = 0; i < widgets.size(); ++i)
            moved[widgets[i].name] = std::max (moved[widgets[i].name], differingPixels (idle[i], now[i], 8));
    };
    for (int frame = 0; frame < 90; ++frame)
    {
        ASSERT_TRUE (step (loudAmplitude));
        record();
    }
    for (int frame = 0; frame < 120; ++frame)
    {
        ASSERT_TRUE (step (quietAmplitude));
        record();
    }
    for (const auto& w : widgets)
        EXPECT_GT (moved[w.name], 10) << w.name << " did not move while sound ran";

    // The sound stops, the user resets the meters, and the views come to
    // rest.
    for (int frame = 0; frame < 30; ++frame)
        ASSERT_TRUE (step (stopped));
    ASSERT_NO_FATAL_FAILURE (resetMeters());
    EXPECT_TRUE (settle (stopped, 90, 1200)) << "the views never came to rest after the reset";
    ASSERT_TRUE (step (stopped, true));
    const auto after = widgetPixels();
    for (std::size_t i = 0; i < widgets.size(); ++i)
        EXPECT_EQ (differingPixels (idle[i], after[i], 0), 0) << widgets[i].name << " is not back to idle";

    // On screen as well, around every widget (what overlaps it included).
    ASSERT_EQ (capture.width, idleScreen.width);
    ASSERT_EQ (capture.height, idleScreen.height);
    for (const auto& w : widgets)
        EXPECT_EQ (differingScreenPixels (idleScreen, capture, regionOf (w)), 0) << w.name << " on screen";
    {
        const std::lock_guard lock (host().sketchMutex);
        EXPECT_EQ (host().productSketch.get(), sketch) << "the sketch was replaced during the run";
    }
}
