// The audio block: segments at MIDI changes, MIDI control and learn, bypass,
// momentary parameters, transport per segment and host blocks larger than
// the prepared size.

#include "tests/plugin/processor/ProcessorRig.h"

#include "params/ParameterConversions.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LockCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

using juce::QWKAudioProcessor;
using processor_test::ProcessorRig;
using Type = QWKMidiMessageType;

constexpr int threshold = 3;      // -60 … 0 dB, continuous
constexpr int compressionOn = 11; // two values
constexpr int apply = 6;          // momentary
// Serves as a learn target that has to be refused, see HQModeAndNoTargetAreNeverLearnt.
constexpr int hqMode = 53;

// Stands in for the host as a listener on the processor: per parameter index it counts the
// notifications and keeps the last normalised value. The start value -1 lies outside 0 … 1, so an
// entry that was never notified can be told from one set to 0. The index is not range checked;
// both vectors hold 57 entries, as the arrays in Seen do.
struct HostSpy : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        ++changes[index];
        last[index] = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::vector<int> changes = std::vector<int> (57, 0);
    std::vector<float> last = std::vector<float> (57, -1.0f);
};

// Builds a buffer from pairs of frame offset and raw bytes. JUCE sorts the events by offset and
// keeps events of equal offset in the order they were added, which the test of two changes at one
// offset relies on. Offsets are not checked against a block length, so a test can place an event
// past the end.
juce::MidiBuffer midiOf (std::initializer_list<std::pair<int, std::vector<std::uint8_t>>> events)
{
    juce::MidiBuffer b;
    for (const auto& [offset, bytes] : events)
        b.addEvent (bytes.data(), (int) bytes.size(), offset);
    return b;
}

// The expected plain value for a normalised one, converted by the table and then snapped to the
// parameter's precision. Without the snap an exact comparison with the parameter's own value could
// fail in the last digits.
float plainAt (const ProcessorRig& rig, int index, float normalised)
{
    const auto& t = rig.product->table;
    return snapToPrecision (t, (unsigned) index, normalisedToPlain (t, (unsigned) index, normalised));
}

// Drives a prepared processor one block at a time on the test's own thread. The test plays both
// roles: run() is the audio thread, runMessageThread() the message thread, so what has happened
// between the two can be checked in a fixed order.
class Block : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The prepared size of 512 is also the longest piece the product DSP gets, so a run of up
        // to 512 frames is cut by MIDI alone.
        rig.prepare (48000.0, 512);
        // Added after prepare(), so nothing the preparation may report enters the counts.
        rig.p().addListener (&spy);
    }
    // The spy is declared after the rig and so destroyed before it; the processor must have let go
    // of it by then.
    void TearDown() override { rig.p().removeListener (&spy); }

    // Makes a map with this one entry and hands it over in two steps: the plug-in state gets it
    // first, then the processor is told that it changed. The key has a type and a number but no
    // channel, so a message on any channel matches.
    void mapKey (Type type, int number, int parameter)
    {
        MidiMap map { { { type, number }, (std::uint32_t) parameter } };
        rig.p().pluginState.setMidiMap (map);
        rig.p().midiMapUpdated();
    }

    // One block of n frames; returns what the product DSP saw.
    std::vector<processor_test::Seen> run (int n, juce::MidiBuffer midi = {}, bool bypassed = false)
    {
        juce::AudioBuffer<float> buffer (4, n);
        buffer.clear();
        // Drops what earlier blocks recorded, so the result covers this block alone.
        rig.recorder.seen.clear();
        if (bypassed)
            rig.p().processBlockBypassed (buffer, midi);
        else
            rig.p().processBlock (buffer, midi);
        // Returned by value: a later run() clears the recorder but leaves results a test already
        // holds as they are.
        return rig.recorder.seen;
    }

    // The message thread's part: what the audio thread queued for it.
    void runMessageThread() { rig.p().asyncQueue->handleAsyncUpdate(); }

    ProcessorRig rig;
    HostSpy spy;
};

TEST_F (Block, ControllerChangesCutTheBlockAndReachTheHostOnceAfterIt)
{
    mapKey (Type::controller, 7, threshold);
    const float before = rig.p().parameter (threshold).getPlainValue();
    // If the threshold already stood at -60 dB, the check of the second segment would prove
    // nothing.
    ASSERT_NE (before, -60.0f);

    // The changes at 10 and 300 cut 512 frames into 10, 290 and 212. They come on channels 4 and 1
    // and both match the map. Value 0 is normalised 0, or -60 dB; value 127 is normalised 1, or 0
    // dB.
    const auto seen = run (512, midiOf ({ { 10, { 0xB3, 7, 0 } }, { 300, { 0xB0, 7, 127 } } }));
    ASSERT_EQ (seen.size(), 3u);
    EXPECT_EQ (seen[0].frames, 10u);
    EXPECT_EQ (seen[1].frames, 290u);
    EXPECT_EQ (seen[2].frames, 212u);
    EXPECT_EQ (seen[0].value[threshold], before);
    EXPECT_EQ (seen[1].value[threshold], -60.0f);
    EXPECT_EQ (seen[2].value[threshold], 0.0f);

    EXPECT_EQ (spy.changes[threshold], 0) << "the host hears nothing on the audio thread";
    runMessageThread();
    // Two moves in one block become one notification that carries the last value, normalised 1.0
    // for 0 dB.
    EXPECT_EQ (spy.changes[threshold], 1);
    EXPECT_EQ (spy.last[threshold], 1.0f);
    // A gesture left open would look to the host like a control still being held.
    EXPECT_EQ (rig.p().parameter (threshold).openGestures(), 0);
}

// A block in which MIDI moves a parameter hands the host notification to
// the message thread without taking a lock or allocating on the audio
// thread.
TEST_F (Block, MidiMovedBlocksNeitherLockNorAllocate)
{
    mapKey (Type::controller, 7, threshold);
    juce::AudioBuffer<float> buffer (4, 512);
    buffer.clear();
    // Each block's MIDI is built before the measured call.
    auto moved = [] (int value) { return midiOf ({ { 10, { 0xB0, 7, (std::uint8_t) value } } }); };
    juce::MidiBuffer midi = moved (0);
    // One moved block runs before the counting starts, so costs of a first block are not measured.
    rig.p().processBlock (buffer, midi);
    runMessageThread();
    // The blocks send 40, 41, 80 and 81, so no value repeats and every measured block really moves
    // the parameter. Locks and allocations are counted in separate blocks.
    for (const int value : { 40, 80 })
    {
        midi = moved (value);
        EXPECT_EQ (test_support::locksDuring ([&] { rig.p().processBlock (buffer, midi); }), 0u) << value;
        runMessageThread();
        midi = moved (value + 1);
        // The recorder reserves its 4096 entries up front, so the recording DSP's own push_back
        // does not show up in this count.
        EXPECT_EQ (test_support::allocationsDuring ([&] { rig.p().processBlock (buffer, midi); }), 0u) << value;
        runMessageThread();
    }
    // The first block and the four measured ones, each followed by the message thread's part. A
    // smaller count would mean that a measured block had nothing to hand over.
    EXPECT_EQ (spy.changes[threshold], 5);
    EXPECT_EQ (rig.p().parameter (threshold).openGestures(), 0);
}

TEST_F (Block, ChangesAtOneOffsetApplyInOrderAndLateOffsetsAtTheLastFrame)
{
    mapKey (Type::controller, 7, threshold);
    // The two changes at 40 make a single cut, with no empty segment between them. Offset 900 is
    // moved to 511, so the segments are 40, 511 - 40 = 471 and 1 frames long.
    auto seen = run (512, midiOf ({ { 40, { 0xB0, 7, 127 } }, { 40, { 0xB0, 7, 0 } }, { 900, { 0xB0, 7, 127 } } }));
    ASSERT_EQ (seen.size(), 3u);
    EXPECT_EQ (seen[0].frames, 40u);
    EXPECT_EQ (seen[1].frames, 471u);
    EXPECT_EQ (seen[1].value[threshold], -60.0f) << "the later of two changes at one offset holds";
    EXPECT_EQ (seen[2].frames, 1u) << "an offset past the block applies at n - 1";
    EXPECT_EQ (seen[2].value[threshold], 0.0f);

    // Here n - 1 is 0, so the change applies before the first frame and no empty segment precedes
    // it.
    seen = run (1, midiOf ({ { 5, { 0xB0, 7, 0 } } }));
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (seen[0].value[threshold], -60.0f) << "a one-frame block applies at frame 0";
}

// Calls the static parser directly, without a processor, so a wrong mapping of status bytes shows
// here rather than as a parameter that fails to move.
TEST (MidiParsing, StatusBytesGiveTypeNumberAndValue)
{
    struct Row
    {
        std::vector<std::uint8_t> bytes;
        Type type;
        int number;
        double value;
        bool noteOn, isNote;
    };
    // Data bytes are divided by 127. Pitch bend joins two 7-bit halves, low one first: 0x00, 0x40
    // is 64 * 128 = 8192 of 16383, a little above one half. It has no number of its own and
    // reports -1. Key pressure shares the type of notes, and isNote false is what tells it apart.
    // A note off keeps its velocity as the value, so on or off has to be read from noteOn.
    const Row rows[] = {
        { { 0x9F, 60, 127 }, Type::note, 60, 1.0, true, true },
        { { 0x90, 61, 0 }, Type::note, 61, 0.0, false, true }, // velocity 0: a note off
        { { 0x83, 62, 64 }, Type::note, 62, 64.0 / 127, false, true },
        { { 0xA5, 63, 10 }, Type::note, 63, 10.0 / 127, false, false }, // key pressure
        { { 0xB0, 7, 64 }, Type::controller, 7, 64.0 / 127, false, false },
        { { 0xE0, 0x00, 0x40 }, Type::pitchBend, -1, 8192.0 / 16383, false, false }, // centre
        { { 0xEF, 0x7F, 0x7F }, Type::pitchBend, -1, 1.0, false, false },
        { { 0xF8 }, Type::other, 0, 0.0, false, false },
        { { 0xC0, 5 }, Type::other, 0, 0.0, false, false },
        { { 0xD0, 5 }, Type::other, 0, 0.0, false, false },
    };
    for (const auto& r : rows)
    {
        // The offset 17 is arbitrary; it has to come back unchanged.
        const auto e = QWKAudioProcessor::parseMidiEvent (r.bytes.data(), (int) r.bytes.size(), 17);
        SCOPED_TRACE (testing::Message() << std::hex << (int) r.bytes[0]);
        EXPECT_EQ (e.offset, 17);
        EXPECT_EQ (e.type, r.type);
        EXPECT_EQ (e.number, r.number);
        EXPECT_NEAR (e.value, r.value, 1e-7);
        EXPECT_EQ (e.noteOn, r.noteOn);
        EXPECT_EQ (e.isNote, r.isNote);
    }
}

TEST_F (Block, NotesSwitchTwoValuedParametersAndKeyPressureDoesNot)
{
    mapKey (Type::note, 60, compressionOn);
    run (64, midiOf ({ { 0, { 0x90, 60, 100 } } }));
    EXPECT_EQ (rig.p().parameter (compressionOn).getPlainValue(), 1.0f);
    // A pressure of 0 would switch the parameter off if it were taken for a note, so the value
    // staying at 1 shows that it was ignored.
    run (64, midiOf ({ { 0, { 0xA0, 60, 0 } } }));
    EXPECT_EQ (rig.p().parameter (compressionOn).getPlainValue(), 1.0f) << "key pressure is ignored";
    run (64, midiOf ({ { 0, { 0x90, 60, 0 } } }));
    EXPECT_EQ (rig.p().parameter (compressionOn).getPlainValue(), 0.0f) << "velocity 0 is a note off";

    // The number has to be -1, which the parser reports for pitch bend; another number would not
    // match.
    mapKey (Type::pitchBend, -1, threshold);
    run (64, midiOf ({ { 0, { 0xE0, 0x00, 0x40 } } }));
    EXPECT_EQ (rig.p().parameter (threshold).getPlainValue(), plainAt (rig, threshold, 8192.0f / 16383.0f));
}

// Learning spans both threads: the block picks the message and moves the target, and the map is
// checked after the message thread's part has run.
TEST_F (Block, LearningTakesTheLastUnmappedMessageOfTheBlock)
{
    auto& p = rig.p();
    p.midiLearnActive = true;
    p.midiLearnTarget = threshold;

    // A clock message after the controller: the last unmapped message is of
    // the kind that is never mapped, so nothing is learnt.
    run (256, midiOf ({ { 10, { 0xB0, 20, 0 } }, { 20, { 0xF8 } } }));
    runMessageThread();
    EXPECT_TRUE (p.pluginState.getMidiMap().empty());
    EXPECT_NE (p.parameter (threshold).getPlainValue(), -60.0f);

    // The learning message already moves its parameter in its block.
    const auto seen = run (256, midiOf ({ { 5, { 0xB0, 21, 127 } }, { 50, { 0xB2, 22, 0 } } }));
    // Controller 21 makes no cut although it comes first and is unmapped as well; the one cut
    // comes from controller 22 at frame 50, the last unmapped message.
    ASSERT_EQ (seen.size(), 2u);
    EXPECT_EQ (seen[1].value[threshold], -60.0f);
    runMessageThread();
    // The message came on channel 3, but the learnt key holds type and number only.
    const MidiMap expected { { { Type::controller, 22 }, (std::uint32_t) threshold } };
    EXPECT_EQ (p.pluginState.getMidiMap(), expected);

    // Mapped from now on; the old message is unmapped and learns nothing new
    // while learning is off.
    p.midiLearnActive = false;
    // Sent on channel 1 although learnt on channel 3: the channel plays no part.
    run (64, midiOf ({ { 0, { 0xB0, 22, 127 } } }));
    EXPECT_EQ (p.parameter (threshold).getPlainValue(), 0.0f);
}

TEST_F (Block, HQModeAndNoTargetAreNeverLearnt)
{
    auto& p = rig.p();
    p.midiLearnActive = true;
    // Learning stays on for both targets, so it is the target that prevents the entry, not the
    // switch.
    for (int target : { hqMode, -1 })
    {
        p.midiLearnTarget = target;
        run (64, midiOf ({ { 0, { 0xB0, 30, 127 } } }));
        runMessageThread();
        EXPECT_TRUE (p.pluginState.getMidiMap().empty()) << target;
    }
    // Value 127 would have turned it on: a refused target is not moved by the message either.
    EXPECT_EQ (p.parameter (hqMode).getPlainValue(), 0.0f);
}

TEST_F (Block, BypassSendsMasterOffInEverySegmentAndTheRealValueAfter)
{
    mapKey (Type::controller, 7, threshold);
    // Index 0 is Master On/Off. MIDI still cuts a bypassed block and moves parameters, and each of
    // the three segments has to see the master off, not just the first.
    auto seen = run (512, midiOf ({ { 100, { 0xB0, 7, 0 } }, { 300, { 0xB0, 7, 127 } } }), true);
    ASSERT_EQ (seen.size(), 3u);
    for (const auto& s : seen)
        EXPECT_EQ (s.value[0], 0.0f);
    // Nobody sets the parameter back: the 0 was meant for the DSP alone, and the next normal block
    // sends the real value 1 again.
    seen = run (128);
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (seen[0].value[0], 1.0f);
}

TEST_F (Block, ATriggerPressedAndReleasedBetweenBlocksReachesTheDSP)
{
    // Gets the first sending of the values over with, so the edges seen below come from the press
    // and release.
    run (64);
    auto& a = rig.p().parameter (apply);
    // Both calls fall between two blocks. Comparing the value at the start of each block would
    // find 0 both times and miss the press, so the DSP has to be sent 1 and then 0 ahead of the
    // same process() call.
    a.setValue (1.0f);
    a.setValue (0.0f);
    const auto seen = run (64);
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_TRUE (seen[0].rose[apply]) << "1 was sent";
    EXPECT_TRUE (seen[0].fell[apply]) << "then 0";
    EXPECT_EQ (seen[0].value[apply], 0.0f);

    const auto next = run (64);
    EXPECT_FALSE (next[0].rose[apply] || next[0].fell[apply]) << "sent once";
}

// Gives the same position at every call, so any movement inside a host block is the processor's
// own doing. The numbers agree with each other: 12.5 s at 90 bpm is 12.5 * 90 / 60 = 18.75 quarter
// notes.
struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSeconds (12.5);
        info.setBpm (90.0);
        info.setPpqPosition (18.75);
        info.setFrameRate (juce::AudioPlayHead::FrameRate().withBaseRate (30).withDrop());
        return info;
    }
};

TEST_F (Block, TransportMovesOnWithEverySegment)
{
    FixedPlayHead head;
    rig.p().setPlayHead (&head);
    mapKey (Type::controller, 7, threshold);
    const auto seen = run (512, midiOf ({ { 100, { 0xB0, 7, 0 } }, { 300, { 0xB0, 7, 127 } } }));
    ASSERT_EQ (seen.size(), 3u);
    const long double rate = 48000.0L;
    const int starts[] = { 0, 100, 300 };
    for (int i = 0; i < 3; ++i)
    {
        // The third segment starts at 300 / 48000 = 0.00625 s, which at 90 bpm is 0.009375 quarter
        // notes, so it should see 12.50625 s and position 18.759375.
        const long double dt = (long double) starts[i] / rate;
        EXPECT_NEAR (seen[i].time, (double) (12.5L + dt), 1e-12) << i;
        EXPECT_NEAR (seen[i].position, (double) (18.75L + dt * 90.0L / 60.0L), 1e-12) << i;
        EXPECT_EQ (seen[i].tempo, 90.0);
        EXPECT_EQ (seen[i].frameRate, 7) << "30 fps drop frame, no pull-down";
    }
    // The play head is local to the test while the processor lives on into TearDown, so the
    // pointer must not stay behind.
    rig.p().setPlayHead (nullptr);
}

// What an open editor hears of the host's transport and reset, through its
// two queues: each queue holds at most one transport call however many
// blocks run between two editor frames, the call reads the newest tempo and
// position when it runs, queuing takes neither a lock nor an allocation, and
// the host's reset asks the editor's render thread to reset its views.
struct NewsRecorder : juce::QWKEditorNews
{
    void hostTempoArrived (double tempo) override { tempos.push_back (tempo); }
    void hostTransportArrived (double position, double tempo) override { transports.push_back ({ position, tempo }); }
    void hostStartedPlaying() override { ++starts; }
    void hostReset() override { ++resets; }
    std::vector<double> tempos;
    std::vector<std::pair<double, double>> transports;
    int starts = 0, resets = 0;
};

// A play head whose state the test changes between blocks; a start of playback is the step of
// `playing` from false to true.
struct TempoPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        return info;
    }
    bool playing = false;
    double bpm = 120.0, ppq = 0.0;
};

TEST_F (Block, TransportAndResetReachAnOpenEditorThroughItsQueues)
{
    auto& p = rig.p();
    NewsRecorder news;
    TempoPlayHead head;
    p.setPlayHead (&head);
    // One frame of the editor: runs what waits in both queues.
    const auto drain = [&] {
        p.editorQueue.drain (nullptr);
        p.renderQueue.drain (nullptr);
    };

    // No editor: nothing is queued.
    run (64);
    head.playing = true;
    run (64);
    // Stopped again, so that the later block with an open editor sees a new start rather than
    // playback already under way.
    head.playing = false;
    run (64);
    EXPECT_EQ (p.editorQueue.size() + p.renderQueue.size(), 0);

    // An editor opens: it registers and shows up as both queues' consumer.
    p.editorQueue.consumerArrived();
    p.renderQueue.consumerArrived();
    p.editorNewsDiscarded();
    // Stored last, when both queues already have their consumer. Closing goes the other way round:
    // the pointer is cleared before the consumers leave.
    p.editorNews.store (&news);

    juce::AudioBuffer<float> buffer (4, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    head.playing = true;
    p.processBlock (buffer, midi);
    EXPECT_EQ (news.starts, 0) << "nothing runs before the editor drains";
    drain();
    EXPECT_EQ (news.starts, 1) << "playback started";
    EXPECT_EQ (news.tempos, std::vector<double> { 120.0 });

    // Many blocks between two frames, the tempo changing: one waiting call
    // per queue, and it brings the newest values.
    for (const double bpm : { 100.0, 90.0, 87.5 })
    {
        head.bpm = bpm;
        head.ppq += 1.0;
        // Every tempo runs two blocks, one for each count, so six blocks pass before the next
        // drain.
        EXPECT_EQ (test_support::allocationsDuring ([&] { p.processBlock (buffer, midi); }), 0u) << bpm;
        EXPECT_EQ (test_support::locksDuring ([&] { p.processBlock (buffer, midi); }), 0u) << bpm;
    }
    EXPECT_EQ (p.editorQueue.size(), 1);
    EXPECT_EQ (p.renderQueue.size(), 1);
    drain();
    // The tempos 100 and 90 never arrive: the one waiting call reads the tempo when it runs, and
    // by then it is 87.5.
    EXPECT_EQ (news.tempos, (std::vector<double> { 120.0, 87.5 }));
    ASSERT_FALSE (news.transports.empty());
    // The position is the newest too, 3.0 after three steps of 1.0.
    EXPECT_EQ (news.transports.back(), std::make_pair (head.ppq, 87.5));
    EXPECT_EQ (news.starts, 1) << "still playing: no second start";

    // The host resets the processor.
    p.reset();
    drain();
    EXPECT_EQ (news.resets, 1);

    // The editor closes: nothing more is queued.
    p.editorNews.store (nullptr);
    p.editorQueue.consumerLeft();
    p.renderQueue.consumerLeft();
    p.processBlock (buffer, midi);
    p.reset();
    EXPECT_EQ (p.editorQueue.size() + p.renderQueue.size(), 0);
    p.setPlayHead (nullptr);
}

TEST (FrameRateCodes, EveryBaseRateAndVariant)
{
    using FR = juce::AudioPlayHead::FrameRate;
    struct Row
    {
        int base;
        bool pull, drop;
        int code;
    };
    // The code depends on base rate, pull-down and drop together: at base 30 the four combinations
    // give 4 to 7. The last row has a base rate without a code and gets 0.
    const Row rows[] = { { 24, true, false, 1 },   { 24, false, true, 2 },  { 25, true, true, 3 },
                         { 30, true, false, 4 },   { 30, true, true, 5 },   { 30, false, false, 6 },
                         { 30, false, true, 7 },   { 48, true, false, 8 },  { 48, false, false, 9 },
                         { 50, false, true, 10 },  { 60, true, false, 11 }, { 60, true, true, 12 },
                         { 60, false, false, 13 }, { 60, false, true, 14 }, { 100, true, true, 15 },
                         { 120, true, false, 16 }, { 120, true, true, 17 }, { 120, false, false, 18 },
                         { 120, false, true, 19 }, { 23, false, false, 0 } };
    for (const auto& r : rows)
    {
        const auto rate = FR().withBaseRate (r.base).withPullDown (r.pull).withDrop (r.drop);
        EXPECT_EQ (QWKAudioProcessor::frameRateCode (rate), r.code) << r.base << r.pull << r.drop;
    }
}

// A host block four times the prepared size: the processor works in sub-blocks
// of at most the prepared size, the audio passes unchanged, and a change late
// in the block lands at its own frame with the transport moved on to it.
TEST_F (Block, LargerHostBlockRunsInPiecesOfThePreparedSize)
{
    FixedPlayHead head;
    rig.p().setPlayHead (&head);
    mapKey (Type::controller, 7, threshold);

    const int n = 2048;
    juce::AudioBuffer<float> buffer (4, n);
    // The phase differs per channel, so swapped channels would show as well as shifted frames.
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < n; ++i)
            buffer.setSample (c, i, std::sin (0.01f * (float) i + (float) c));
    // processBlock works in place, so the input has to be copied first.
    juce::AudioBuffer<float> input (buffer);
    auto midi = midiOf ({ { 1500, { 0xB0, 7, 0 } } });
    rig.recorder.seen.clear();
    rig.p().processBlock (buffer, midi);

    const auto& seen = rig.recorder.seen;
    // Pieces end at 512, 1024, 1536 and 2048, and the change at 1500 cuts the third one: 1500 -
    // 1024 = 476 frames before it and 1536 - 1500 = 36 after. The grid of 512 does not restart at
    // the change.
    const unsigned expected[] = { 512, 512, 476, 36, 512 };
    ASSERT_EQ (seen.size(), std::size (expected));
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ (seen[i].frames, expected[i]) << i;
    EXPECT_NE (seen[2].value[threshold], -60.0f);
    EXPECT_EQ (seen[3].value[threshold], -60.0f);
    EXPECT_NEAR (seen[3].time, 12.5 + 1500.0 / 48000.0, 1e-12);
    // The piece after the change starts at 1536 / 48000 = 0.032 s, so time runs on across pieces
    // as well as across MIDI cuts.
    EXPECT_NEAR (seen[4].time, 12.5 + 1536.0 / 48000.0, 1e-12);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << c << " " << i;
    rig.p().setPlayHead (nullptr);
}

TEST_F (Block, ClearingTheMapStopsControlAndEmptiesTheSavedMap)
{
    mapKey (Type::controller, 7, threshold);
    // Shows first that the map works; otherwise the unmoved value after clearing would prove
    // nothing.
    run (64, midiOf ({ { 0, { 0xB0, 7, 0 } } }));
    EXPECT_EQ (rig.p().parameter (threshold).getPlainValue(), -60.0f);

    rig.p().midiClearMap();
    run (64, midiOf ({ { 0, { 0xB0, 7, 127 } } }));
    // Value 127 would have brought 0 dB had the entry still been in force.
    EXPECT_EQ (rig.p().parameter (threshold).getPlainValue(), -60.0f);
    EXPECT_TRUE (rig.p().pluginState.getMidiMap().empty());
}

TEST_F (Block, SwappingInAClearedMapFreesNothingOnTheAudioThread)
{
    if (! test_support::countsCAllocations()) GTEST_SKIP() << "releases are not counted under a sanitizer";
    // A map with heap nodes, in the audio thread's hands.
    MidiMap map;
    for (int cc = 0; cc < 16; ++cc)
        map[{ Type::controller, cc }] = (std::uint32_t) threshold;
    rig.p().pluginState.setMidiMap (map);
    rig.p().midiMapUpdated();
    // Lets the audio thread take over the filled map, so the measured block has nodes to give up.
    run (64);

    rig.p().midiClearMap();
    juce::AudioBuffer<float> buffer (4, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    // Freeing the sixteen old entries inside the block would count here; they have to be released
    // outside it.
    EXPECT_EQ (test_support::releasesDuring ([&] { rig.p().processBlock (buffer, midi); }), 0u);
    // The swap did happen in that block: the cleared map controls nothing.
    ASSERT_NE (rig.p().parameter (threshold).getPlainValue(), -60.0f);
    // Controller 3 was one of the sixteen, and its value 0 would bring -60 dB if the old map were
    // still in use.
    run (64, midiOf ({ { 0, { 0xB0, 3, 0 } } }));
    EXPECT_NE (rig.p().parameter (threshold).getPlainValue(), -60.0f);
}

TEST_F (Block, ResetResendsEverythingButMasterOnOff)
{
    run (64, {}, true); // the DSP holds Master On/Off at 0
    // No block runs between this and reset(), so the -60 dB found in the DSP can only have come
    // from the reset.
    rig.p().parameter (threshold).setValue (0.0f);
    rig.p().reset();
    const auto& dsp = rig.p().dspHost->getActiveDSP();
    EXPECT_EQ (dsp.getParameterState (threshold).value, -60.0f);
    // Still the 0 of the bypassed block, although the parameter itself was never switched off:
    // reset() leaves Master On/Off as the DSP last got it.
    EXPECT_EQ (dsp.getParameterState (0).value, 0.0f);
}

} // namespace
