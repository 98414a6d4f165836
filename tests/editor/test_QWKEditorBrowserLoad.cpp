// A preset loaded from the preset browser shows the same editor as the same
// preset reached with the < and > arrows: each product with its shipped
// factory presets, the advanced pane closed and open, the editor on screen.
// One editor steps through every preset with the > arrow and keeps the
// frame it composites for each; another loads every preset from the
// browser as a user does (a click on the preset name, a click on the
// preset's row, Escape) and its frames must show every control as the
// first one did: the value texts of the controls the browser covered
// included.

#include "tests/editor/EditorProducts.h"
#include "tests/editor/EditorRig.h"
#include "tests/editor/FrameClock.h"
#include "tests/editor/PresetBrowser.h"
#include "tests/editor/UserInput.h"

#include "gui/controls/QWKSketchControl.h"
#include "params/ParameterConversions.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0066/view/MRV0066QWKSketch.h"
#include "tools/screenshots/FrameCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Own namespace: this file is compiled in a batch with its executable's
// other test files, whose file-local names it would otherwise clash with.
namespace test_QWKEditorBrowserLoad
{

using namespace juce;
using editor_test::EditorRig;
using editor_test::UserInput;
using frame_capture::FrameCapture;

namespace
{

struct BrowserCase : editor_test::ProductCase
{
    const char* presetFolder; // under resources/presets
};

const BrowserCase& compressor()
{
    static const BrowserCase c { editor_test::compressorCase(), "0066" };
    return c;
}

const BrowserCase& softClipper()
{
    static const BrowserCase c { editor_test::softClipperCase(), "0067" };
    return c;
}

// One product's editor on screen with its factory presets, at 100 %,
// without hover marks or tooltips (the mouse rests where the user's last
// click was), the pane open or closed.
struct Session
{
    // With `audio`, the processor is prepared as a host prepares it, and
    // play() feeds it.
    Session (const BrowserCase& c, bool paneOpen, bool audio = false)
        : rig (
            c.product(), c.editorProduct(),
            [paneOpen, audio] (QWKAudioProcessor& p, QWKUserPrefs& prefs) {
                prefs.uiScale.set (100);
                prefs.darkMode.set (QWKUserPrefs::DarkMode::off);
                prefs.hoverMarkers.set (QWKUserPrefs::HoverMarkers::disabled);
                prefs.tooltips.set (QWKUserPrefs::Tooltips::disabled);
                prefs.alwaysOpenAdvPane.set (QWKUserPrefs::AlwaysOpenAdvPane::disabled);
                p.pluginState.setAdvancedPaneOpen (paneOpen);
                if (audio)
                {
                    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
                    p.prepareToPlay (sampleRate, blockSize);
                }
            },
            editor_test::factoryPresets (c.presetFolder)),
          capture (std::make_shared<FrameCapture>())
    {
        // The render thread's hook shares the capture, so it stays safe to
        // call after this session.
        rig.e().afterFrame = [shared = capture] { shared->afterFrame(); };
        shown.emplace (rig.e());
        user.emplace (rig.e());
        // The live views come with the editor's first frames (from the
        // seventh on without audio). They are timed by the frames drawn, so
        // a loaded machine neither skips a view that drew slowly lately nor
        // lets a view move between two frames that settled() compares.
        bool timed = false;
        for (int i = 0; i < 1200 && ! timed; ++i)
        {
            EXPECT_TRUE (frame_capture::drawFrame (e(), *capture, false)) << "no frame";
            timed = editor_test::timeByFrames (e()) != nullptr;
        }
        EXPECT_TRUE (timed) << "no live views";
    }

    ~Session()
    {
        user.reset();
        shown.reset();
        rig.editor.reset();
        rig.p().releaseResources();
    }

    QWKAudioProcessorEditor& e() { return rig.e(); }
    QWKPresetController& store() { return *rig.p().presetController; }

    // `seconds` of a 220 Hz tone of the given peak (0: silence) through the
    // processor as a host's audio thread calls it, with a frame drawn after
    // every sixteen blocks (the editor's meter queues hold more).
    bool play (float amplitude, double seconds)
    {
        const int channels = std::max (rig.p().getTotalNumInputChannels(), rig.p().getTotalNumOutputChannels());
        if (buffer.getNumChannels() != channels) buffer.setSize (channels, blockSize);
        const int blocks = (int) std::ceil (seconds * sampleRate / blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            editor_test::fillTone (buffer, amplitude, phase, sampleRate);
            rig.p().processBlock (buffer, midi);
            if ((b + 1) % 16 == 0 || b + 1 == blocks)
                if (! frame_capture::drawFrame (e(), *capture, false)) return false;
        }
        return true;
    }

    // The frame once the controls came to rest: three frames in a row the
    // same (a new value glides in over a few frames). Two were not enough
    // on a busy machine: the frame read after a tick may have begun before
    // it, so the one after can still show the state it replaced.
    frame_capture::Screen settled()
    {
        frame_capture::Screen last;
        int repeats = 0;
        for (int i = 0; i < 120 && repeats < 2; ++i)
        {
            // Messages the clicks left are run before the frame: nothing
            // else runs the loop here.
            while (dispatchNextMessageOnSystemQueue (true))
            {
            }
            EXPECT_TRUE (frame_capture::drawFrame (e(), *capture, true)) << "no frame";
            const bool same = capture->rgba == last.rgba && ! last.rgba.empty();
            repeats = same ? repeats + 1 : 0;
            last = *capture;
        }
        return last;
    }

    void clickTaskButton (QWTaskButtonId id) { user->click (user->centreOf (e().getMainToolbar().button (id))); }

    // Two blocks make one 60 Hz frame of audio.
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 400;

    EditorRig rig;
    std::shared_ptr<FrameCapture> capture;
    AudioBuffer<float> buffer;
    MidiBuffer midi;
    double phase = 0.0;
    std::optional<editor_test::OnScreen> shown;
    std::optional<UserInput> user;
};

void loadFromBrowser (Session& s, std::uint32_t index)
{
    editor_test::loadFromBrowser (s.e(), *s.user, s.store(), index, [&s] { s.settled(); });
}

// Pixels of the control's rectangle whose colour differs by more than a
// few levels between the two frames.
int differingPixels (const frame_capture::Screen& a, const frame_capture::Screen& b, Rectangle<int> r)
{
    if (a.width != b.width || a.height != b.height) return r.getWidth() * r.getHeight();
    r = r.getIntersection ({ 0, 0, a.width, a.height });
    int n = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
        {
            const auto *p = a.at (x, y), *q = b.at (x, y);
            for (int k = 0; k < 3; ++k)
                if (std::abs ((int) p[k] - (int) q[k]) > 8)
                {
                    ++n;
                    break;
                }
        }
    return n;
}

// What a control draws of its own: its bounds, or for the control of a
// live view's handle the rectangle its value is drawn in (the view around
// it moves with the clock: the gain-reduction history scrolls).
Rectangle<int> ownArea (QWKControl& control)
{
    if (auto* sketch = dynamic_cast<QWKSketchControl*> (&control))
    {
        const auto r = sketch->getSketchPainter()->drawRect.load();
        return Rectangle<float> (r.x, r.y, r.width, r.height).getSmallestIntegerContainer();
    }
    return control.getLocalBounds();
}

// The pixels a control's picture may differ by between the two editors: the
// anti-aliased end of a number's value bar (its shown value eases on the
// render thread) lands a fraction of a pixel apart. A value text that is
// missing differs in well over a hundred.
constexpr int tolerance = 12;

// With OSTREL_BROWSER_PICTURES set to a folder, the two frames of a preset
// whose controls differ are written there, to look at what a failure names.
void keep (const frame_capture::Screen& frame, const std::string& name)
{
    const char* folder = std::getenv ("OSTREL_BROWSER_PICTURES");
    if (folder == nullptr) return;
    frame_capture::writePng (
        frame, File (String (folder)).getChildFile (String (name).replaceCharacters (" :&", "___") + ".png"));
}

class BrowserLoad : public ::testing::TestWithParam<const BrowserCase*>
{};

} // namespace

INSTANTIATE_TEST_SUITE_P (Editor, BrowserLoad, ::testing::Values (&compressor(), &softClipper()),
                          editor_test::productCaseName<BrowserCase>);

TEST_P (BrowserLoad, EveryFactoryPresetLoadedFromTheBrowserShowsWhatTheArrowsShow)
{
    const auto& c = *GetParam();
    for (const bool paneOpen : { false, true })
    {
        SCOPED_TRACE (paneOpen ? "pane open" : "pane closed");

        // The frames of every preset reached with the > arrow, from the
        // preset after the one the editor opened on, round to that one.
        std::map<std::uint32_t, frame_capture::Screen> reference;
        std::uint32_t count = 0;
        {
            Session arrows (c, paneOpen);
            count = (std::uint32_t) arrows.store().mPresets.size();
            ASSERT_GT (count, 1u);
            for (std::uint32_t i = 0; i < count; ++i)
            {
                arrows.clickTaskButton (QWTaskButtonId::nextPreset);
                ASSERT_TRUE (arrows.store().mHasCurrent);
                reference[arrows.store().mCurrentIndex] = arrows.settled();
            }
            ASSERT_EQ (reference.size(), count) << "the arrows did not reach every preset";
        }

        // Every preset from the browser, each loaded over the one before
        // (the first over the preset the editor opened on, the last one
        // that preset itself).
        Session browser (c, paneOpen);
        const std::uint32_t first = browser.store().mCurrentIndex;
        for (std::uint32_t k = 1; k <= count; ++k)
        {
            const std::uint32_t index = (first + k) % count;
            const auto name = browser.store().mPresets.at (index).name;
            SCOPED_TRACE ("preset " + name.toStdString());
            loadFromBrowser (browser, index);
            if (::testing::Test::HasFatalFailure()) return;
            const auto shownFrame = browser.settled();
            const auto& expected = reference.at (index);
            ASSERT_EQ (shownFrame.width, expected.width);
            ASSERT_EQ (shownFrame.height, expected.height);
            const float scale = (float) shownFrame.width / (float) browser.e().getWidth();
            bool same = true;
            for (const auto& control : browser.e().getControls())
            {
                if (control == nullptr || ! control->isShowing()) continue;
                const auto area = browser.e().getLocalArea (control.get(), ownArea (*control)).toFloat() * scale;
                const int differing = differingPixels (shownFrame, expected, area.getSmallestIntegerContainer());
                same = same && differing <= tolerance;
                EXPECT_LE (differing, tolerance)
                    << "parameter " << control->getParameterIndex() << " (" << control->getDescriptor().name
                    << ") differs from the arrows' frame in " << differing << " pixels";
            }
            if (! same)
            {
                const std::string base = std::string (c.name) + (paneOpen ? " open " : " closed ") + name.toStdString();
                keep (shownFrame, base + " browser");
                keep (expected, base + " arrows");
            }
        }
    }
}

// Ostrel3 with its factory presets and a host feeding it: music, then
// silence, then a preset loaded from the browser. The makeup suggestion
// beside "A" shows the gap between the level the compressor takes and
// Makeup Gain, measured on the input's and the compressed signal's levels,
// both held and falling slowly in silence. The music here is a tone below
// the threshold of the preset it plays under (the default's 0 dB), so no
// level is lost and the gap after the load is the new preset's makeup,
// negated: what a reading of that silence says. The new Threshold and Ratio
// restart the measure; a restart of the compressed level alone measured the
// input's fading music against silence and showed +33 dB.
TEST (MakeupSuggestion, InSilenceAfterMusicAPresetFromTheBrowserShowsItsOwnMakeupNegated)
{
    for (const char* name : { "Glue 2:1", "Gentle Lift" })
    {
        SCOPED_TRACE (name);
        Session s (compressor(), false, true);
        auto& e = s.e();
        std::uint32_t index = 0;
        while (index < s.store().mPresets.size() && s.store().mPresets[index].name != name)
            ++index;
        ASSERT_LT (index, s.store().mPresets.size()) << "no factory preset of that name";

        // Four seconds of a tone at -6 dBFS, two of silence; the host goes on
        // calling with silence while the user loads the preset and after.
        ASSERT_TRUE (s.play (0.5f, 4.0));
        ASSERT_TRUE (s.play (0.0f, 2.0));
        ASSERT_NO_FATAL_FAILURE (
            editor_test::loadFromBrowser (e, *s.user, s.store(), index, [&s] { s.play (0.0f, 0.5); }));
        ASSERT_TRUE (s.play (0.0f, 4.0));

        // What the box shows once a full frame (the readouts redraw in it)
        // has drawn the last reading.
        const auto& spec = e.getSketchHost().product.spec (MRV0066QWKSketch::deltaId);
        const auto box = Rectangle<float> (spec.bounds.x, spec.bounds.y, spec.bounds.width, spec.bounds.height)
                             .getSmallestIntegerContainer();
        const auto shownAfter = [&] {
            editor_test::redrawReadingsNextFrame (e);
            EXPECT_TRUE (frame_capture::drawFrame (e, *s.capture, false));
            EXPECT_TRUE (frame_capture::drawFrame (e, *s.capture, true));
            return frame_capture::Screen (*s.capture);
        };
        const auto shown = shownAfter();

        // The same box with the reading the silence gives: no level lost,
        // the preset's makeup negated, sent as the DSP sends its reading.
        auto& makeup = s.rig.p().parameter ((int) MRV0066Param::kMakeupGain);
        const float gap = -normalisedToPlain (makeup.getTable(), MRV0066Param::kMakeupGain, makeup.getValue());
        ASSERT_LT (gap, 0.0f);
        e.getSketchHost().meterHub->push (MRV0066QWKSketch::makeupGapMeter, 0, gap);
        const auto expected = shownAfter();
        ASSERT_EQ (shown.width, expected.width);
        EXPECT_EQ (differingPixels (shown, expected, box), 0)
            << "the suggestion box does not show " << gap << " dB";
        keep (shown, std::string ("makeup suggestion ") + name + " shown");
        keep (expected, std::string ("makeup suggestion ") + name + " expected");
    }
}

} // namespace test_QWKEditorBrowserLoad
