// The host's transport and reset reaching the editor the way a host drives
// them: a prepared processor whose play head reports a tempo, blocks through
// processBlock, the host's reset() on the processor, and the editor on
// screen with its timer ticks and its render thread's frames. The editor's
// tempo follows the host's, a tempo fraction typed into a time control gives
// that tempo's note length, and a reset clears the views that hold what the
// meters last showed.

#include "tests/editor/EditorProducts.h"
#include "tests/editor/EditorRig.h"
#include "tests/editor/UserInput.h"

#include "params/ParameterConversions.h"
#include "products/0066/view/MRV0066QWKSketch.h"
#include "products/0067/view/MRV0067QWKSketch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace juce;
using editor_test::EditorRig;
using editor_test::UserInput;

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 400;

struct TransportCase : editor_test::ProductCase
{
    // A control that takes its time as a tempo fraction (none: -1).
    int timeParameter;
    // Parameters set before the editor opens (plain values), so that the
    // test signal moves the readout.
    std::vector<std::pair<unsigned, float>> settings;
    // The readout that holds the meters' last value while no audio comes.
    std::function<std::shared_ptr<MRVSketch> (QWKSketchAbstract&)> readout;
};

const TransportCase& compressor()
{
    // Attack Time takes 1 … 5000 ms; at this Threshold the test signal compresses.
    static const TransportCase c { editor_test::compressorCase(), MRV0066Param::kAttackTime,
                                   { { MRV0066Param::kThreshold, -24.0f } },
                                   [] (QWKSketchAbstract& s) { return dynamic_cast<MRV0066QWKSketch&> (s).mGrDisplay; } };
    return c;
}

const TransportCase& softClipper()
{
    static const TransportCase c { editor_test::softClipperCase(), -1, {}, [] (QWKSketchAbstract& s) {
                                      return dynamic_cast<MRV0067QWKSketch&> (s).mNumericDisplay;
                                  } };
    return c;
}

// A host's play head at a tempo it may change between blocks.
struct PlayHead : AudioPlayHead
{
    Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setTimeInSeconds (ppq * 60.0 / bpm);
        return info;
    }
    double bpm = 120.0, ppq = 0.0;
};

class HostTransport : public ::testing::TestWithParam<const TransportCase*>
{
protected:
    void SetUp() override
    {
        const auto& c = *GetParam();
        rig = std::make_unique<EditorRig> (c.product(), c.editorProduct(), [&c] (QWKAudioProcessor& p, QWKUserPrefs& prefs) {
            // The sketches draw in memory, where the test reads a view's own
            // pixels.
            prefs.gpuAcceleration.set (QWKUserPrefs::GPUAcceleration::reduced);
            for (const auto& [index, plain] : c.settings)
            {
                auto& parameter = p.parameter ((int) index);
                parameter.setValueNotifyingHost (plainToNormalised (parameter.getTable(), index, plain));
            }
            p.setRateAndBufferSizeDetails (sampleRate, blockSize);
            p.prepareToPlay (sampleRate, blockSize);
        });
        rig->p().setPlayHead (&head);
        channels = std::max (rig->p().getTotalNumInputChannels(), rig->p().getTotalNumOutputChannels());
        buffer.setSize (channels, blockSize);
        e().stopTimer(); // the test ticks
        frames.emplace (e());
        shown.emplace (e());
        user.emplace (e());
    }

    void TearDown() override
    {
        user.reset();
        shown.reset();
        frames.reset();
        rig->p().setPlayHead (nullptr);
        rig->editor.reset();
        rig->p().releaseResources();
        rig.reset();
    }

    QWKAudioProcessorEditor& e() { return rig->e(); }

    // A frame's worth of audio (two blocks) at the amplitude, the play head
    // moving on with it.
    void play (float amplitude)
    {
        for (int b = 0; b < 2; ++b)
        {
            editor_test::fillTone (buffer, amplitude, phase, sampleRate);
            rig->p().processBlock (buffer, midi);
            head.ppq += blockSize / sampleRate * head.bpm / 60.0;
        }
    }

    // The readout's own pixels (its texture in memory); empty before the
    // product sketch exists.
    std::vector<std::uint8_t> readoutPixels()
    {
        auto& host = e().getSketchHost();
        const std::lock_guard lock (host.sketchMutex);
        if (! host.hasProductSketch()) return {};
        const auto sketch = GetParam()->readout (*host.productSketch);
        if (sketch == nullptr || sketch->backingTexture == nullptr || sketch->backingTexture->texture == nullptr)
            return {};
        const auto* data = reinterpret_cast<const std::uint8_t*> (sketch->backingTexture->rasterPixels.data());
        return { data, data + sketch->backingTexture->rasterPixels.size() };
    }

    // Frames until `done`, at most `bound` of them.
    bool drawUntil (const std::function<bool()>& done, int bound)
    {
        for (int frame = 0; frame < bound; ++frame)
        {
            if (! frames->waitForFrames (1)) return false;
            if (done()) return true;
        }
        return false;
    }

    std::unique_ptr<EditorRig> rig;
    PlayHead head;
    std::optional<editor_test::FrameWatch> frames;
    std::optional<editor_test::OnScreen> shown;
    std::optional<UserInput> user;
    int channels = 0;
    AudioBuffer<float> buffer;
    MidiBuffer midi;
    double phase = 0.0;
};

} // namespace

INSTANTIATE_TEST_SUITE_P (Editor, HostTransport, ::testing::Values (&compressor(), &softClipper()),
                          editor_test::productCaseName<TransportCase>);

TEST_P (HostTransport, TheEditorsTempoFollowsTheHostAndATypedFractionUsesIt)
{
    const auto& c = *GetParam();
    for (const double bpm : { 120.0, 90.0, 120.0 })
    {
        SCOPED_TRACE (bpm);
        head.bpm = bpm;
        play (0.0f);
        e().timerCallback();
        EXPECT_EQ (e().getHostTempo().value, bpm);
        if (c.timeParameter < 0) continue;

        // An eighth note typed into the time control: a click gives it the
        // keyboard, the text and Return go through the window.
        auto& control = *e().getControls()[(std::size_t) c.timeParameter];
        user->click (user->centreOf (control));
        ASSERT_TRUE (control.hasKeyboardFocus (false));
        user->type ("1/8");
        user->key (KeyPress (KeyPress::returnKey));
        // An eighth is half a beat: 30 000 / bpm milliseconds.
        const long double expected = 30000.0L / (long double) bpm;
        const auto& table = rig->p().product().table;
        const float plain = normalisedToPlain (table, (unsigned) c.timeParameter, control.getParameter().getValue());
        // Within half a step of the control's 1 ms grid.
        EXPECT_NEAR ((long double) plain, expected, 0.5L);
    }
}

TEST_P (HostTransport, AHostResetClearsTheReadoutTheMetersLeftBehind)
{
    // What the readout shows before any sound.
    ASSERT_TRUE (drawUntil ([&] { return ! readoutPixels().empty(); }, 600)) << "no product sketch";
    ASSERT_TRUE (frames->waitForFrames (10));
    const auto idle = readoutPixels();

    // Sound, then the host stops calling: the readout keeps the last value.
    bool moved = false;
    for (int frame = 0; frame < 120 && ! moved; ++frame)
    {
        play (2.0f);
        ASSERT_TRUE (frames->waitForFrames (1));
        moved = readoutPixels() != idle;
    }
    ASSERT_TRUE (moved) << "the sound never reached the readout";
    ASSERT_TRUE (frames->waitForFrames (30));
    ASSERT_NE (readoutPixels(), idle) << "the readout dropped its value by itself";

    // The host resets the processor: the readout shows no reading again.
    rig->p().reset();
    EXPECT_TRUE (drawUntil ([&] { return readoutPixels() == idle; }, 300)) << "the reset never reached the readout";
}
