// An editor on screen (virtual X server, Mesa's software OpenGL) with
// nothing happening composites no frames: with a software driver each frame
// composites and swaps the whole window, which kept more than a core busy.
// Whatever changes still draws: a host's parameter change, JUCE's own
// repaint (exposure), the pane's background layers, audio reaching the live
// views; and once the sound stops the views come to rest again. The test
// ticks the editor as its timer does and counts composited frames; time
// only paces the ticks.

#include "tests/editor/EditorProducts.h"
#include "tests/editor/EditorRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace test_QWKEditorIdleFrames
{

namespace
{

using namespace editor_test;
// Taken by name: another file of the batch has its own of each.
using editor_test::OnScreen;
using editor_test::ProductCase;
using juce::QWKAudioProcessorEditor;

// Ticks of the editor's own period.
void tick (QWKAudioProcessorEditor& e)
{
    e.timerCallback();
    std::this_thread::sleep_for (std::chrono::milliseconds (QWKAudioProcessorEditor::tickIntervalMs));
}

// Ticks until `quietTicks` ticks in a row composited nothing and no frame
// was running (on a loaded machine one frame can outlast many ticks);
// false when that does not happen within `limit` ticks.
bool comesToRest (QWKAudioProcessorEditor& e, int limit, int quietTicks = 30)
{
    int quiet = 0;
    for (int i = 0; i < limit && quiet < quietTicks; ++i)
    {
        const auto before = e.framesComposited.load();
        tick (e);
        quiet = e.framesComposited.load() == before && ! e.frameInProgress.load() ? quiet + 1 : 0;
    }
    return quiet >= quietTicks;
}

// Ticks until a frame was composited; false when none comes within `limit`
// ticks.
bool drawsWithin (QWKAudioProcessorEditor& e, int limit)
{
    const auto before = e.framesComposited.load();
    for (int i = 0; i < limit; ++i)
    {
        tick (e);
        if (e.framesComposited.load() > before) return true;
    }
    return false;
}

// Frames composited over a number of ticks.
std::int64_t framesOver (QWKAudioProcessorEditor& e, int ticks)
{
    const auto before = e.framesComposited.load();
    for (int i = 0; i < ticks; ++i)
        tick (e);
    return e.framesComposited.load() - before;
}

class IdleFrames : public ::testing::TestWithParam<const ProductCase*>
{};

TEST_P (IdleFrames, AnIdleEditorCompositesNothingAndEveryChangeStillDraws)
{
    const auto& c = *GetParam();
    EditorRig rig (c.product(), c.editorProduct());
    auto& e = rig.e();
    OnScreen shown (e);

    // The window opens, the views are built and settle.
    ASSERT_TRUE (comesToRest (e, 600)) << "the editor never stopped compositing";
    EXPECT_EQ (framesOver (e, 60), 0);

    struct Change
    {
        const char* what;
        std::function<void()> make;
    };
    const unsigned parameter = (unsigned) c.controlOrder.front();
    const Change changes[] {
        { "a host's parameter change",
          [&] {
              auto& p = rig.p().parameter ((int) parameter);
              p.setValueNotifyingHost (p.getValue() < 0.5f ? 0.75f : 0.25f);
          } },
        { "JUCE repainting the window (exposure)", [&] { e.repaint(); } },
        { "the advanced pane opened", [&] { e.setAdvancedPaneOpen (true, false); } },
        { "the advanced pane closed", [&] { e.setAdvancedPaneOpen (false, false); } },
        { "a full frame asked for", [&] { e.requestFullFrame(); } },
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        change.make();
        EXPECT_TRUE (drawsWithin (e, 300));
        EXPECT_TRUE (comesToRest (e, 600));
    }
}

TEST_P (IdleFrames, AudioReachingTheLiveViewsDrawsAndTheViewsComeToRestAfterIt)
{
    const auto& c = *GetParam();
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 400; // two make one 60 Hz frame
    EditorRig rig (c.product(), c.editorProduct(), [] (juce::QWKAudioProcessor& p, juce::QWKUserPrefs&) {
        p.setRateAndBufferSizeDetails (sampleRate, blockSize);
        p.prepareToPlay (sampleRate, blockSize);
    });
    auto& e = rig.e();
    OnScreen shown (e);
    ASSERT_TRUE (comesToRest (e, 600));

    const int channels = std::max (rig.p().getTotalNumInputChannels(), rig.p().getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;
    std::int64_t frames = 0;
    for (int t = 0; t < 30; ++t)
    {
        for (int b = 0; b < 2; ++b)
        {
            editor_test::fillTone (buffer, 0.5f, phase, sampleRate);
            rig.p().processBlock (buffer, midi);
        }
        frames += framesOver (e, 1);
    }
    // A frame per tick on an idle machine; fewer on a loaded one, whose
    // frames outlast ticks.
    EXPECT_GE (frames, 5) << "the live views did not follow the audio";

    // The host stops calling: the needles fall, the history flattens, and
    // then nothing moves.
    EXPECT_TRUE (comesToRest (e, 1200)) << "the live views never came to rest after the sound";
    EXPECT_EQ (framesOver (e, 30), 0);
}

INSTANTIATE_TEST_SUITE_P (Editor, IdleFrames, ::testing::Values (&compressorCase(), &softClipperCase()),
                          productCaseName<ProductCase>);

} // namespace

} // namespace test_QWKEditorIdleFrames
