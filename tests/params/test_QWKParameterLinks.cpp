#include "params/ParameterConversions.h"
#include "params/ParameterSettings.h"
#include "params/host/QWKAudioParameter.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0066/params/MRV0066Parameters.h"
#include "tests/params/ParameterModelRig.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace test_QWKParameterLinks
{

using namespace params_test;

namespace
{

// The rows the links join, by the product's names; Soft Clip In/Out Link,
// which its DSP does not read, by its short code.
constexpr int kThreshold = (int) MRV0066Param::kThreshold, kMakeup = (int) MRV0066Param::kMakeupGain,
              kApply = (int) MRV0066Param::kApply, kSoftClipInput = (int) MRV0066Param::kSoftClipInput,
              kSoftClipOutput = (int) MRV0066Param::kSoftClipOutput;
constexpr int kLinkSwitch = findShortCode (MRV0066::parameterShortInfos, "sciol");
static_assert (kLinkSwitch >= 0);

// Soft Clip Input and Output share the symmetric -30 … 30 dB scale, so the
// mirrored output is the negated input: normalised 1 - n.
float dBToNormalised (float dB) { return (dB + 30.0f) / 60.0f; }

class ParameterLinks : public testing::Test
{
protected:
    ParameterLinks() { processor.addListener (&spy); }
    ~ParameterLinks() override { processor.removeListener (&spy); }

    juce::QWKAudioParameter& p (int index) { return processor.parameter (index); }

    // Every value the host is told of Soft Clip Output once the calls that
    // moved it have returned and the message thread has run: all of them
    // the value it holds, and at least one.
    void expectHostHears (float dB)
    {
        processor.runMessageThreadTasks();
        const auto told = spy.changesOf (kSoftClipOutput);
        ASSERT_FALSE (told.empty()) << "the host was not told the output";
        for (const auto& change : told)
            EXPECT_FLOAT_EQ (dBToNormalised (dB), change.value);
        spy.clear();
    }

    HeadlessProcessor processor { MRV0066::parameterTable() };
    HostSpy spy;
};

TEST_F (ParameterLinks, WiringFollowsTheTable)
{
    using Kind = QWKMetaParameter::LinkKind;
    EXPECT_EQ (Kind::dspLink, p (kApply).getLinkKind());
    EXPECT_EQ (Kind::linkSwitch, p (kLinkSwitch).getLinkKind());
    EXPECT_EQ (Kind::valueSource, p (kSoftClipInput).getLinkKind());
    EXPECT_EQ (Kind::noLink, p (kSoftClipOutput).getLinkKind());
    for (int source : { kLinkSwitch, kSoftClipInput })
    {
        ASSERT_EQ (1u, p (source).getLinkTargets().size());
        EXPECT_EQ (&p (kSoftClipOutput), p (source).getLinkTargets().at (kSoftClipOutput));
    }
    EXPECT_EQ (2u, p (kSoftClipOutput).getLinkSources().size());
    EXPECT_EQ (&p (kApply), p (kMakeup).getLinkSources().at (kApply));
    EXPECT_TRUE (p (kSoftClipOutput).isInverted());
    EXPECT_FALSE (p (kSoftClipInput).isInverted());
    // The link starts off, so the output takes values.
    EXPECT_TRUE (p (kSoftClipOutput).isLinkEnabled());
}

// The whole life of the In/Out link: switched on, the output mirrors the
// input and refuses other values; switched on again, nothing happens;
// switched off, the output takes values again. The host hears every value
// the link gives the output, once the call that moved it has returned (a
// host's wrapper drops what it hears during its own call).
TEST_F (ParameterLinks, InOutLinkMirrorsTheInputWhileOn)
{
    auto& output = p (kSoftClipOutput);
    p (kSoftClipInput).setValueNotifyingHost (dBToNormalised (3.0f));
    spy.clear();
    p (kLinkSwitch).setValueNotifyingHost (1.0f);
    EXPECT_EQ (-3.0f, output.getPlainValue());
    EXPECT_FALSE (output.isLinkEnabled());
    EXPECT_TRUE (spy.changesOf (kSoftClipOutput).empty());
    expectHostHears (-3.0f);

    p (kSoftClipInput).setValueNotifyingHost (dBToNormalised (6.0f));
    EXPECT_EQ (-6.0f, output.getPlainValue());
    float newValue = 0.0f, previous = 0.0f;
    ASSERT_TRUE (output.consumeChange (newValue, previous));
    EXPECT_FLOAT_EQ (dBToNormalised (-6.0f), newValue);
    EXPECT_TRUE (spy.changesOf (kSoftClipOutput).empty());
    expectHostHears (-6.0f);

    output.setValueNotifyingHost (dBToNormalised (12.0f));
    EXPECT_EQ (-6.0f, output.getPlainValue());

    // Already on: nothing changes, nothing is told.
    spy.clear();
    p (kLinkSwitch).setValueNotifyingHost (1.0f);
    EXPECT_EQ (-6.0f, output.getPlainValue());
    EXPECT_FALSE (output.isLinkEnabled());
    processor.runMessageThreadTasks();
    EXPECT_TRUE (spy.changesOf (kSoftClipOutput).empty());

    p (kLinkSwitch).setValueNotifyingHost (0.0f);
    EXPECT_TRUE (output.isLinkEnabled());
    EXPECT_EQ (-6.0f, output.getPlainValue());
    EXPECT_TRUE (spy.changesOf (kSoftClipOutput).empty());
    expectHostHears (-6.0f);

    output.setValue (dBToNormalised (12.0f));
    EXPECT_EQ (12.0f, output.getPlainValue());
    // With the link off the input moves alone.
    p (kSoftClipInput).setValue (dBToNormalised (-9.0f));
    EXPECT_EQ (12.0f, output.getPlainValue());
}

TEST (ParameterLinksAtConstruction, ALinkOnFromTheStartHoldsTheOutput)
{
    HeadlessProcessor processor (MRV0066::parameterTable(), {}, { { kLinkSwitch, 1.0f } });
    auto& output = processor.parameter (kSoftClipOutput);
    EXPECT_FALSE (output.isLinkEnabled());
    output.setValue (dBToNormalised (5.0f));
    EXPECT_EQ (0.0f, output.getPlainValue());
    processor.parameter (kSoftClipInput).setValue (dBToNormalised (4.5f));
    EXPECT_EQ (-4.5f, output.getPlainValue());
}

// Every link decision is taken on the stored, snapped value: the one the
// host shows and the state saves. A switch value that snaps to Off (from
// automation, a state's text or an off-grid default preset) holds nothing,
// one that snaps to On holds the output, and Off always frees it.
TEST (ParameterLinksOnSnappedValues, TheSwitchActsAsItsSnappedValue)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, float>> initialPlain;
        std::vector<float> switchValues; // set one after the other
        bool held;
    };
    const Case cases[] = {
        { "automation 0.3", {}, { 0.3f }, false },
        { "a state's text 1e-45", {}, { 1e-45f }, false },
        { "0.49", {}, { 0.49f }, false },
        { "0.51", {}, { 0.51f }, true },
        { "0.7, then 0.3", {}, { 0.7f, 0.3f }, false },
        { "0.3, then 0", {}, { 0.3f, 0.0f }, false },
        { "1, then 0.2, then 0.8", {}, { 1.0f, 0.2f, 0.8f }, true },
        { "an initial 0.3", { { kLinkSwitch, 0.3f } }, {}, false },
        { "an initial 0.7", { { kLinkSwitch, 0.7f } }, {}, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HeadlessProcessor processor (MRV0066::parameterTable(), {}, c.initialPlain);
        auto& link = processor.parameter (kLinkSwitch);
        auto& input = processor.parameter (kSoftClipInput);
        auto& output = processor.parameter (kSoftClipOutput);
        input.setValue (dBToNormalised (4.5f));
        for (float v : c.switchValues)
            link.setValueNotifyingHost (v);

        EXPECT_EQ (link.getSnappedPlainValue(), c.held ? 1.0f : 0.0f);
        EXPECT_EQ (output.isLinkEnabled(), ! c.held);
        output.setValue (dBToNormalised (12.0f));
        input.setValue (dBToNormalised (6.0f));
        EXPECT_EQ (output.getPlainValue(), c.held ? -6.0f : 12.0f);

        // Off frees the output, whatever came before.
        link.setValueNotifyingHost (0.0f);
        EXPECT_TRUE (output.isLinkEnabled());
        output.setValue (dBToNormalised (3.0f));
        EXPECT_EQ (output.getPlainValue(), 3.0f);
    }
}

// Values given all together (ParameterSettings.h, the offline renderer's
// settings) settle by the wired parameters' own rules: for switch values on
// either side of its snapping and every Soft Clip Input value on its grid
// and between, the output (given a value of its own) and the input hold
// what settledValues gives, and the output refuses its own value exactly
// when findHeldFollower says it does.
TEST (ParameterLinksAsSettings, SettledValuesAreThoseTheParametersHold)
{
    const ParameterTable& table = MRV0066::parameterTable();
    for (const float linkValue : { 0.0f, 0.3f, 0.7f, 1.0f })
    {
        SCOPED_TRACE (testing::Message() << "link " << linkValue);
        HeadlessProcessor processor (table);
        auto& input = processor.parameter (kSoftClipInput);
        auto& output = processor.parameter (kSoftClipOutput);
        processor.parameter (kLinkSwitch).setValue (plainToNormalised (table, kLinkSwitch, linkValue));
        output.setValue (plainToNormalised (table, kSoftClipOutput, 12.04f));
        std::vector<PlainSetting> settings { { kLinkSwitch, linkValue }, { kSoftClipOutput, 12.04f }, {} };
        for (int step = 0; step <= 1200; ++step)
        {
            const float dB = -30.0f + 0.05f * (float) step;
            input.setValue (plainToNormalised (table, kSoftClipInput, dB));
            settings.back() = { kSoftClipInput, dB };
            const auto settled = settledValues (table, { 1, 1 }, settings);
            ASSERT_EQ (settled[kSoftClipInput], input.getPlainValue()) << dB << " dB";
            ASSERT_EQ (settled[kSoftClipOutput], output.getPlainValue()) << dB << " dB";
        }
        EXPECT_EQ (findHeldFollower (table, settings).has_value(), ! output.isLinkEnabled());
    }
}

// While a state restore holds the link side effects, followers still follow
// and are held or freed, but nothing is announced and the DSP is not asked
// (a restore sets Apply; it does not press it). Released, links act again.
TEST_F (ParameterLinks, HeldLinkSideEffectsMoveValuesButTellNobody)
{
    processor.buildDSPHost();
    LinkTestDSP::suggestedMakeup = 0.5f; // 6 dB
    LinkTestDSP::linkCalls = 0;
    auto& output = p (kSoftClipOutput);
    p (kLinkSwitch).setValue (1.0f);
    spy.clear();
    {
        const juce::QWKLinkSideEffectsHeld held (processor.parameters);
        p (kSoftClipInput).setValue (dBToNormalised (9.0f));
        EXPECT_EQ (-9.0f, output.getPlainValue());
        p (kLinkSwitch).setValue (0.0f);
        EXPECT_TRUE (output.isLinkEnabled());
        p (kApply).setValue (1.0f);
    }
    EXPECT_TRUE (spy.changes.empty());
    EXPECT_EQ (0, LinkTestDSP::linkCalls.load());
    EXPECT_EQ (0.0f, p (kMakeup).getPlainValue());
    EXPECT_EQ (-9.0f, output.getPlainValue());

    p (kApply).setValue (0.0f);
    p (kApply).setValue (1.0f);
    EXPECT_EQ (6.0f, p (kMakeup).getPlainValue());
    p (kLinkSwitch).setValue (1.0f);
    p (kLinkSwitch).setValue (0.0f);
    expectHostHears (-9.0f);
}

TEST_F (ParameterLinks, OnlyParametersWithTargetsRecordTheirLinkValue)
{
    const auto before = p (kThreshold).getLinkValue();
    p (kThreshold).setValue (0.25f);
    EXPECT_EQ (before.value, p (kThreshold).getLinkValue().value);
    EXPECT_EQ (before.replaced, p (kThreshold).getLinkValue().replaced);

    p (kSoftClipInput).setValue (0.75f);
    EXPECT_EQ (0.75f, p (kSoftClipInput).getLinkValue().value);
    EXPECT_EQ (0.0f, p (kSoftClipInput).getLinkValue().replaced); // the plain value replaced
}

// Apply switched on makes the DSP set Makeup Gain inside a source-2
// gesture with host notification, which the parameter manager records; the
// host is told the value once more after the call that switched Apply has
// returned (a host's wrapper drops what it hears during its own call).
// Apply set on again, or off, leaves Makeup Gain alone.
TEST_F (ParameterLinks, ApplySetsMakeupThroughTheDSP)
{
    processor.buildDSPHost();
    LinkTestDSP::suggestedMakeup = 0.5f; // 6 dB
    LinkTestDSP::linkCalls = 0;

    p (kApply).setValueNotifyingHost (1.0f);
    EXPECT_EQ (1, LinkTestDSP::linkCalls.load());
    EXPECT_EQ (6.0f, p (kMakeup).getPlainValue());
    EXPECT_EQ (std::vector<int> { kMakeup }, spy.gestureBegins);
    EXPECT_EQ (std::vector<int> { kMakeup }, spy.gestureEnds);
    ASSERT_EQ (1u, spy.changesOf (kMakeup).size());
    EXPECT_EQ (0.5f, spy.changesOf (kMakeup)[0].value);
    EXPECT_EQ (0, p (kMakeup).openGestures());
    EXPECT_TRUE (processor.undoManager.canUndo());
    const auto steps = processor.undoManager.getNumSteps();
    processor.runMessageThreadTasks();
    ASSERT_EQ (2u, spy.changesOf (kMakeup).size());
    EXPECT_EQ (0.5f, spy.changesOf (kMakeup)[1].value);
    EXPECT_EQ (1u, spy.gestureBegins.size());
    EXPECT_EQ (steps, processor.undoManager.getNumSteps());

    LinkTestDSP::suggestedMakeup = 1.0f;
    p (kApply).setValueNotifyingHost (1.0f);
    p (kApply).setValueNotifyingHost (0.0f);
    EXPECT_EQ (3, LinkTestDSP::linkCalls.load());
    EXPECT_EQ (6.0f, p (kMakeup).getPlainValue());
    EXPECT_EQ (1u, spy.gestureBegins.size());

    // No host: the link does nothing.
    processor.dropDSPHost();
    p (kApply).setValueNotifyingHost (1.0f);
    EXPECT_EQ (3, LinkTestDSP::linkCalls.load());
    EXPECT_EQ (6.0f, p (kMakeup).getPlainValue());
}

// Links set off the message thread (MIDI on the audio thread): values that
// follow change at once, while the DSP's gesture-wrapped set and what the
// host is told of the output wait for the message thread.
TEST_F (ParameterLinks, LinkWorkOffTheMessageThreadIsHandedOver)
{
    processor.buildDSPHost();
    LinkTestDSP::suggestedMakeup = 0.5f;

    std::thread audio ([&] {
        processor.midiSet (kLinkSwitch, 1.0f);
        processor.midiSet (kSoftClipInput, dBToNormalised (6.0f));
        processor.midiSet (kLinkSwitch, 0.0f);
        processor.midiSet (kApply, 1.0f);
    });
    audio.join();

    EXPECT_EQ (-6.0f, p (kSoftClipOutput).getPlainValue());
    EXPECT_TRUE (p (kSoftClipOutput).isLinkEnabled());
    EXPECT_EQ (0.0f, p (kMakeup).getPlainValue());
    EXPECT_TRUE (spy.changes.empty());
    EXPECT_TRUE (spy.gestureBegins.empty());
    // The output held, followed and freed; the DSP's Makeup gesture.
    EXPECT_EQ (4, processor.handOff.pending());

    processor.runMessageThreadTasks();
    EXPECT_EQ (6.0f, p (kMakeup).getPlainValue());
    const auto told = spy.changesOf (kSoftClipOutput);
    ASSERT_FALSE (told.empty());
    for (const auto& change : told)
        EXPECT_FLOAT_EQ (dBToNormalised (-6.0f), change.value);
    // The Makeup gesture changed a value and is undoable; the MIDI-moved
    // parameters' gestures changed nothing there and left no step.
    ASSERT_EQ (1u, processor.undoManager.getNumSteps());
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (0.0f, p (kMakeup).getPlainValue());
    EXPECT_EQ (0.0f, p (kLinkSwitch).getPlainValue());
    EXPECT_EQ (1.0f, p (kApply).getPlainValue());
}

} // namespace

} // namespace test_QWKParameterLinks
