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

// How long a condition may take on a loaded two-core machine, where one
// frame can outlast many ticks: the bound only turns what never happens
// into a failure.
constexpr std::chrono::seconds patience { 180 };

// Ticks until 30 ticks in a row, and a second and a half, composited
// nothing and no frame was running; false when that does not happen within
// the bound. A readout that changed last waits for the views' next full
// frame, which comes once a second.
bool comesToRest (QWKAudioProcessorEditor& e)
{
    constexpr int quietTicks = 30;
    constexpr std::chrono::milliseconds quietTime { 1500 };
    const auto end = std::chrono::steady_clock::now() + patience;
    int quiet = 0;
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end)
    {
        const auto before = e.framesComposited.load();
        tick (e);
        const auto now = std::chrono::steady_clock::now();
        if (e.framesComposited.load() == before && ! e.frameInProgress.load())
            ++quiet;
        else
        {
            quiet = 0;
            quietSince = now;
        }
        if (quiet >= quietTicks && now - quietSince >= quietTime) return true;
    }
    return false;
}

// Ticks until a frame was composited; false when none comes within the
// bound.
bool draws (QWKAudioProcessorEditor& e)
{
    const auto end = std::chrono::steady_clock::now() + patience;
    const auto before = e.framesComposited.load();
    while (std::chrono::steady_clock::now() < end)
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
    ASSERT_TRUE (comesToRest (e)) << "the editor never stopped compositing";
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
        EXPECT_TRUE (draws (e));
        EXPECT_TRUE (comesToRest (e));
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
    ASSERT_TRUE (comesToRest (e));

    const int channels = std::max (rig.p().getTotalNumInputChannels(), rig.p().getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;
    // A tick's worth of audio before each tick, until the views have drawn
    // five frames for it: a frame per tick on an idle machine, fewer on a
    // loaded one, whose frames outlast ticks.
    std::int64_t frames = 0;
    const auto end = std::chrono::steady_clock::now() + patience;
    while (frames < 5 && std::chrono::steady_clock::now() < end)
    {
        for (int b = 0; b < 2; ++b)
        {
            editor_test::fillTone (buffer, 0.5f, phase, sampleRate);
            rig.p().processBlock (buffer, midi);
        }
        frames += framesOver (e, 1);
    }
    EXPECT_GE (frames, 5) << "the live views did not follow the audio";

    // The host stops calling: the needles fall, the history flattens, and
    // then nothing moves.
    EXPECT_TRUE (comesToRest (e)) << "the live views never came to rest after the sound";
    EXPECT_EQ (framesOver (e, 30), 0);
}

INSTANTIATE_TEST_SUITE_P (Editor, IdleFrames, ::testing::Values (&compressorCase(), &softClipperCase()),
                          productCaseName<ProductCase>);

} // namespace

} // namespace test_QWKEditorIdleFrames
