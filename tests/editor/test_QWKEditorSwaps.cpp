// The buffer swaps of an editor on screen (virtual X server, Mesa's software
// OpenGL) while a host keeps feeding its processor: each swap is a whole
// window composited and put on screen, which on a software driver costs
// cores. Blocks of silence after a burst of sound settle the meters, and
// from then on the window is not swapped at all, however many blocks still
// arrive; a steady tone swaps at most once per tick of the editor (its
// display pace). Swaps are counted at glXSwapBuffers, the call JUCE's
// context makes once per frame it renders; the audio blocks go through the
// processor as a host's would, two 400-sample blocks at 48 kHz per 16 ms
// tick (real time).
//
// Views off screen ask for no frames, and neither do readings that move
// less than the view can show (see MeterMessaging::FrameRule), nor the
// wavers of a steady sound in the level bar and the reduction history.
//
// The compressor's makeup measurement keeps going after the sound stops:
// it follows the held input and output levels, which fall together towards
// their -72 dB floor over about a minute and a half, so the measurement
// changes every block by rounding noise while what it shows stays put. The
// window must come to rest well before that: within 48 s of audio
// (3000 ticks), time enough for the slowest view's own motion on a loaded
// machine whose frames lag the ticks.

#include "tests/editor/EditorProducts.h"
#include "tests/editor/EditorRig.h"
#include "tools/swapcount/SwapCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace test_QWKEditorSwaps
{

namespace
{

using namespace editor_test;
using editor_test::OnScreen;
using editor_test::ProductCase;
using juce::QWKAudioProcessorEditor;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 400;
constexpr int blocksPerTick = 2;

enum class Input
{
    silence,
    tone
};

// A host's processor fed block by block, the editor ticked between.
class Feed
{
public:
    explicit Feed (EditorRig& rigIn)
        : rig (rigIn),
          buffer (std::max (rig.p().getTotalNumInputChannels(), rig.p().getTotalNumOutputChannels()), blockSize)
    {}

    // Ticks with the input's blocks before each; the swaps they made.
    std::int64_t swapsOver (Input input, int ticks)
    {
        const auto before = swap_counter::buffersSwapped();
        for (int t = 0; t < ticks; ++t)
            tick (input);
        return swap_counter::buffersSwapped() - before;
    }

    // Ticks with the input until `quietTicks` ticks in a row swapped nothing,
    // no frame was running and none was asked for (a readout that changed
    // last waits a second for its views' next full frame, longer than 60
    // quick ticks); false when that does not happen within `limit` ticks.
    bool settles (Input input, int limit, int quietTicks = 60)
    {
        int quiet = 0;
        for (int i = 0; i < limit && quiet < quietTicks; ++i)
        {
            const auto before = swap_counter::buffersSwapped();
            tick (input);
            const bool still = swap_counter::buffersSwapped() == before && ! rig.e().frameInProgress.load()
                               && ! rig.e().frameAskedFor();
            quiet = still ? quiet + 1 : 0;
        }
        return quiet >= quietTicks;
    }

    // Ticks with the input until a window has been swapped since the feed
    // began (the context is up); false when that does not happen within `limit` ticks.
    bool firstSwapWithin (Input input, int limit)
    {
        for (int i = 0; i < limit && swap_counter::buffersSwapped() == atStart; ++i)
            tick (input);
        return swap_counter::buffersSwapped() > atStart;
    }

private:
    void tick (Input input)
    {
        for (int b = 0; b < blocksPerTick; ++b)
        {
            if (input == Input::tone)
                fillTone (buffer, 0.5f, phase, sampleRate);
            else
                buffer.clear();
            rig.p().processBlock (buffer, midi);
        }
        rig.e().timerCallback();
        std::this_thread::sleep_for (std::chrono::milliseconds (QWKAudioProcessorEditor::tickIntervalMs));
    }

    EditorRig& rig;
    // The process's count as the feed began (earlier windows swapped too).
    const std::int64_t atStart = swap_counter::buffersSwapped();
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    double phase = 0.0;
};

class Swaps : public ::testing::TestWithParam<const ProductCase*>
{};

TEST_P (Swaps, MetersAtRestSwapNothingAndAToneSwapsAtMostOncePerTick)
{
    const auto& c = *GetParam();
    EditorRig rig (c.product(), c.editorProduct(), [] (juce::QWKAudioProcessor& p, juce::QWKUserPrefs&) {
        p.setRateAndBufferSizeDetails (sampleRate, blockSize);
        p.prepareToPlay (sampleRate, blockSize);
    });
    OnScreen shown (rig.e());
    Feed feed (rig);

    // The window opens and its first frames are drawn (a loaded machine
    // takes a while to set up the context).
    ASSERT_TRUE (feed.firstSwapWithin (Input::silence, 3000)) << "the window was never drawn";
    ASSERT_TRUE (feed.settles (Input::silence, 9000)) << "the opened window kept swapping";

    // A burst: the meters rise and the views follow.
    EXPECT_GT (feed.swapsOver (Input::tone, 60), 0) << "the views did not follow the sound";

    // The input goes silent while the host keeps calling: the meters fall
    // to rest, and then the window is left alone.
    ASSERT_TRUE (feed.settles (Input::silence, 3000)) << "silence kept the window swapping";
    EXPECT_EQ (feed.swapsOver (Input::silence, 120), 0);

    // A steady tone: the views move, never faster than the ticks.
    constexpr int ticks = 120;
    const auto swaps = feed.swapsOver (Input::tone, ticks);
    EXPECT_GT (swaps, 0) << "the views did not follow the tone";
    // One frame may already be running as the count starts.
    EXPECT_LE (swaps, ticks + 1);

    // On the compressor's main panel a steady tone comes to rest too: once
    // the needle, the meters and the reduction history have followed it,
    // its blocks change nothing that can be seen. (The soft clipper's main
    // panel plots the samples passing its clipper, which move every frame.)
    if (&c == &compressorCase())
    {
        EXPECT_TRUE (feed.settles (Input::tone, 3000)) << "a steady tone kept the window swapping";
    }
}

INSTANTIATE_TEST_SUITE_P (Editor, Swaps, ::testing::Values (&compressorCase(), &softClipperCase()),
                          productCaseName<ProductCase>);

} // namespace

} // namespace test_QWKEditorSwaps
