#include "params/ParameterConversions.h"
#include "params/host/QWKAudioParameter.h"
#include "products/0066/params/MRV0066Parameters.h"
#include "tests/params/ParameterModelRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace params_test;

namespace
{

constexpr int kMasterOnOff = 0, kRatio = 1, kGRMeterRange = 2, kThreshold = 3, kMakeup = 5, kApply = 6, kMasterMix = 10,
              kSoftClipReadout = 18, kLinkSwitch = 22, kSoftClipInput = 23, kSoftClipOutput = 27,
              kSidechainFreqLow = 30, kSidechainScale = 36, kAdvPage = 52;

class HostParameter : public testing::Test
{
protected:
    HostParameter() { processor.addListener (&spy); }
    ~HostParameter() override { processor.removeListener (&spy); }

    juce::QWKAudioParameter& p (int index) { return processor.parameter (index); }

    HeadlessProcessor processor { MRV0066::parameterTable() };
    HostSpy spy;
};

// Identity as the host sees it: identifier = index, name, version hint,
// step counts, automation and meta flags, all from the table.
TEST_F (HostParameter, HostSeesEveryRowUnderItsIndex)
{
    const auto& table = MRV0066::parameterTable();
    ASSERT_EQ (table.size(), (std::size_t) processor.getParameters().size());
    const std::set<int> notAutomatable { kGRMeterRange, kApply, kSidechainScale, kAdvPage };
    // Hosts may not automate these choices, yet they list their values.
    const std::set<int> choicesNotAutomatable { kGRMeterRange, kSidechainScale, kAdvPage };
    const std::set<int> meta { kApply, kLinkSwitch, kSoftClipInput };
    for (int i = 0; i < (int) table.size(); ++i)
    {
        const auto& row = table.descriptor ((std::size_t) i);
        auto& parameter = p (i);
        SCOPED_TRACE (row.name);
        EXPECT_EQ (juce::String (i), parameter.getParameterID());
        EXPECT_EQ (i, parameter.getParameterIndex());
        EXPECT_EQ (juce::String (row.name), parameter.getName (100));
        EXPECT_EQ (row.versionHint, parameter.getVersionHint());
        EXPECT_EQ (row.numValues < 2.0f ? 1 : (int) row.numValues, parameter.getNumSteps());
        EXPECT_EQ (row.automationKind == AutomationKind::discrete || choicesNotAutomatable.contains (i),
                   parameter.isDiscrete());
        EXPECT_EQ (! notAutomatable.contains (i), parameter.isAutomatable());
        EXPECT_EQ (meta.contains (i), parameter.isMetaParameter());
        EXPECT_EQ (row.defaultValue, parameter.getPlainValue());
        EXPECT_FLOAT_EQ (plainToNormalised (table, (unsigned) i, row.defaultValue), parameter.getValue());
    }
}

TEST (HostParameterConstruction, AnIndexPastTheTableIsRejected)
{
    const auto& table = MRV0066::parameterTable();
    for (int index : { 57, -1 })
    {
        try
        {
            juce::QWKAudioParameter parameter (table, index, 0.0f);
            ADD_FAILURE() << "index " << index << " accepted";
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_STREQ ("array::at", e.what());
        }
    }
}

// setValue snaps to the resolution; the editor's value is the snapped
// value's normalised form, while the host reads back the value it set
// (held in 0 … 1), which snaps to the same plain value. References: Ratio
// 1 … 20 with 3 at the centre; Master Mix 0 … 100 % linear in whole
// percent, halves away from zero; Threshold -60 … 0 dB linear in 0.1 dB.
TEST_F (HostParameter, SetValueStoresTheSnappedPlainValue)
{
    struct Case
    {
        int index;
        float normalised;
        float plain;
    };
    const Case cases[] = {
        { kRatio, 0.5f, 3.0f },
        { kMasterMix, 0.505f, 51.0f },
        { kMasterMix, 0.494f, 49.0f },
        { kMasterMix, 1.0f, 100.0f },
        { kThreshold, 0.0f, -60.0f },
        { kThreshold, 0.5f, -30.0f },
        { kThreshold, 0.30001f, -42.0f },
        { kMasterOnOff, 0.4f, 0.0f },
        { kMasterOnOff, 0.6f, 1.0f },
        { kMasterOnOff, 0.254426f, 0.0f },
        { kSidechainFreqLow, 0.0f, 20.0f },
        { kSidechainFreqLow, 1.0f, 20000.0f },
        { kSidechainFreqLow, 1.5f, 20000.0f },
        { kMasterMix, -0.25f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "parameter " << c.index << " set to " << c.normalised);
        p (c.index).setValue (c.normalised);
        EXPECT_EQ (c.plain, p (c.index).getPlainValue());
        EXPECT_EQ (c.plain, p (c.index).getSnappedPlainValue());
        EXPECT_FLOAT_EQ (plainToNormalised (processor.table, (unsigned) c.index, c.plain), p (c.index).getUIValue());
        EXPECT_EQ (std::clamp (c.normalised, 0.0f, 1.0f), p (c.index).getValue());
    }
    EXPECT_NEAR (0.5f, p (kRatio).getValue(), 1e-6f);
    // setValue alone tells no listener.
    EXPECT_TRUE (spy.changes.empty());
}

TEST_F (HostParameter, NonFiniteValuesAreIgnored)
{
    p (kThreshold).setValue (0.25f);
    float newValue = 0.0f, previous = 0.0f;
    ASSERT_TRUE (p (kThreshold).consumeChange (newValue, previous));
    const float kept = p (kThreshold).getPlainValue();
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity() })
    {
        p (kThreshold).setValue (bad);
        EXPECT_EQ (kept, p (kThreshold).getPlainValue());
        EXPECT_FALSE (p (kThreshold).consumeChange (newValue, previous));
    }
}

// The changed flag and the two previous-value slots.
TEST_F (HostParameter, ConsumeChangeReportsTheLatestRealChange)
{
    auto& threshold = p (kThreshold);
    float newValue = -1.0f, previous = -1.0f;
    EXPECT_FALSE (threshold.consumeChange (newValue, previous));
    EXPECT_EQ (-1.0f, newValue);

    threshold.setValue (0.5f); // 0 dB -> -30 dB
    ASSERT_TRUE (threshold.consumeChange (newValue, previous));
    EXPECT_FLOAT_EQ (0.5f, newValue);
    EXPECT_FLOAT_EQ (1.0f, previous); // the initial 0 dB
    EXPECT_FALSE (threshold.consumeChange (newValue, previous));

    // The same value again raises the flag but keeps the slots.
    threshold.setValue (0.5f);
    ASSERT_TRUE (threshold.consumeChange (newValue, previous));
    EXPECT_FLOAT_EQ (0.5f, newValue);
    EXPECT_FLOAT_EQ (0.5f, previous);

    threshold.setValue (0.75f); // -15 dB
    threshold.setValue (0.75f);
    EXPECT_EQ (-30.0f, threshold.exchangePreviousForAudio());
    EXPECT_EQ (-15.0f, threshold.exchangePreviousForAudio());
    ASSERT_TRUE (threshold.consumeChange (newValue, previous));
    EXPECT_FLOAT_EQ (0.75f, newValue);
    EXPECT_FLOAT_EQ (0.5f, previous);
}

// The first previous value is the initial one, also where plain 0 lies
// outside a logarithmic range (Attack 1 … 5000 ms starts at 50 ms).
TEST_F (HostParameter, TheFirstPreviousValueIsTheInitialValue)
{
    auto& attack = p (7);
    const float initial = attack.getValue();
    attack.setValue (0.9f);
    float newValue = 0.0f, previous = 0.0f;
    ASSERT_TRUE (attack.consumeChange (newValue, previous));
    EXPECT_EQ (initial, previous);
    EXPECT_FLOAT_EQ (plainToNormalised (processor.table, 7, attack.getPlainValue()), newValue);
}

TEST_F (HostParameter, DefaultValueIsTheNormalisedDefaultHeldInRange)
{
    EXPECT_EQ (1.0f, p (kThreshold).getDefaultValue());
    EXPECT_NEAR (0.5f, p (kRatio).getDefaultValue(), 1e-6f);
    EXPECT_EQ (0.0f, p (kSoftClipReadout).getDefaultValue()); // range minimum
    p (kRatio).setDefaultPlain (1000.0f);
    EXPECT_EQ (1.0f, p (kRatio).getDefaultValue());
    p (kRatio).setDefaultPlain (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (0.0f, p (kRatio).getDefaultValue());
}

// Gestures counted per source: one host gesture however the sources
// overlap. Each script runs on a fresh count; the host's begin and end
// calls are counted after every step.
TEST_F (HostParameter, GesturesFromSeveralSourcesGiveOneHostGesture)
{
    struct Step
    {
        bool begin;
        int source;
        int hostBegins; // after the step
        int hostEnds;
    };
    struct Script
    {
        const char* name;
        std::vector<Step> steps;
    };
    const Script scripts[] = {
        { "overlapping sources", { { true, 1, 1, 0 }, { true, 2, 1, 0 }, { false, 1, 1, 0 }, { false, 2, 1, 1 } } },
        { "end with none open", { { false, 0, 0, 0 }, { true, 0, 1, 0 }, { false, 0, 1, 1 }, { false, 0, 1, 1 } } },
        { "same source twice", { { true, 1, 1, 0 }, { true, 1, 1, 0 }, { false, 1, 1, 0 }, { false, 1, 1, 1 } } },
        // An end from a source that opened nothing still counts down the
        // total only when that source has something open.
        { "end from an idle source", { { true, 2, 1, 0 }, { false, 0, 1, 0 }, { false, 2, 1, 1 } } },
        { "unknown source", { { true, 7, 1, 0 }, { false, 7, 1, 1 } } },
    };
    for (const auto& script : scripts)
    {
        SCOPED_TRACE (script.name);
        HeadlessProcessor fresh (MRV0066::parameterTable());
        HostSpy freshSpy;
        fresh.addListener (&freshSpy);
        auto& threshold = fresh.parameter (kThreshold);
        for (const auto& step : script.steps)
        {
            if (step.begin)
                threshold.beginGestureFrom (step.source);
            else
                threshold.endGestureFrom (step.source);
            EXPECT_EQ (step.hostBegins, (int) freshSpy.gestureBegins.size());
            EXPECT_EQ (step.hostEnds, (int) freshSpy.gestureEnds.size());
        }
        fresh.removeListener (&freshSpy);
    }
}

TEST_F (HostParameter, ParametersThatAreNotAutomatableNeverStartAHostGesture)
{
    for (int index : { kGRMeterRange, kApply, kSidechainScale, kAdvPage })
    {
        p (index).beginGestureFrom (1);
        EXPECT_EQ (1, p (index).openGestures());
        p (index).endGestureFrom (1);
        EXPECT_EQ (0, p (index).openGestures());
    }
    EXPECT_TRUE (spy.gestureBegins.empty());
    EXPECT_TRUE (spy.gestureEnds.empty());
}

TEST_F (HostParameter, EndGestureOnExitClosesAlsoWhenAnExceptionLeaves)
{
    auto& threshold = p (kThreshold);
    try
    {
        threshold.beginGestureFrom (1);
        juce::QWKAudioParameter::endGestureOnExit guard (threshold, 1);
        throw std::runtime_error ("control failed");
    }
    catch (const std::runtime_error&)
    {}
    EXPECT_EQ (0, threshold.openGestures());
    EXPECT_EQ (1u, spy.gestureEnds.size());

    threshold.beginGestureFrom (1);
    {
        juce::QWKAudioParameter::endGestureOnExit guard (threshold, 1);
        guard.release();
    }
    EXPECT_EQ (1, threshold.openGestures());
    threshold.endGestureFrom (1);
}

// setValueWithGesture on the message thread: a source-2 gesture around the
// value and the notification. Unavailable: no gesture, the value stays, the
// listeners still hear the value.
TEST_F (HostParameter, SetValueWithGestureWrapsTheChangeUnlessUnavailable)
{
    auto& makeup = p (kMakeup);
    makeup.setValueWithGesture (true, 0.5f);
    EXPECT_EQ (6.0f, makeup.getPlainValue()); // 6 dB at the centre
    EXPECT_EQ (std::vector<int> { kMakeup }, spy.gestureBegins);
    EXPECT_EQ (std::vector<int> { kMakeup }, spy.gestureEnds);
    ASSERT_EQ (1u, spy.changesOf (kMakeup).size());
    EXPECT_EQ (0.5f, spy.changesOf (kMakeup)[0].value);
    EXPECT_EQ (0, makeup.openGestures());

    spy.clear();
    makeup.setValueWithGesture (false, 1.0f);
    EXPECT_EQ (30.0f, makeup.getPlainValue());
    EXPECT_EQ (1u, spy.gestureBegins.size());
    EXPECT_TRUE (spy.changes.empty());

    spy.clear();
    makeup.setAvailable (false);
    makeup.setValueWithGesture (true, 0.0f);
    EXPECT_EQ (30.0f, makeup.getPlainValue());
    EXPECT_TRUE (spy.gestureBegins.empty());
    ASSERT_EQ (1u, spy.changesOf (kMakeup).size());
    EXPECT_EQ (0.0f, spy.changesOf (kMakeup)[0].value);
    // setValue is ignored as well while unavailable.
    makeup.setValue (0.0f);
    EXPECT_EQ (30.0f, makeup.getPlainValue());
}

// Off the message thread setValueWithGesture changes nothing there and
// then: the whole call reaches the message thread through the hand-off.
TEST_F (HostParameter, SetValueWithGestureOffTheMessageThreadIsHandedOver)
{
    std::thread other ([&] { p (kMakeup).setValueWithGesture (true, 0.5f); });
    other.join();
    EXPECT_EQ (0.0f, p (kMakeup).getPlainValue());
    EXPECT_TRUE (spy.gestureBegins.empty());
    EXPECT_EQ (1, processor.handOff.pending());

    processor.runMessageThreadTasks();
    EXPECT_EQ (6.0f, p (kMakeup).getPlainValue());
    EXPECT_EQ (std::vector<int> { kMakeup }, spy.gestureBegins);
    EXPECT_EQ (1u, spy.changesOf (kMakeup).size());
}

TEST_F (HostParameter, ExcludedValuesAreNotAllowed)
{
    // Soft Clip Readout excludes 3 … 11 in this product.
    for (int v = 0; v <= 11; ++v)
        EXPECT_EQ (v < 3, p (kSoftClipReadout).isValueAllowed ((float) v)) << v;
    p (kRatio).setExcludedValues ({ 4.0f });
    EXPECT_FALSE (p (kRatio).isValueAllowed (4.0f));
    EXPECT_TRUE (p (kRatio).isValueAllowed (4.1f));
    EXPECT_FALSE (p (kRatio).isValueAllowed (20.5f));
}

// Texts go through the table's value texts, with the unit after a space.
TEST_F (HostParameter, TextsRoundTripThroughTheHostInterface)
{
    EXPECT_EQ (juce::String ("3.0:1"), p (kRatio).getText (0.5f, 2));
    EXPECT_EQ (juce::String ("-30.0 dB"), p (kThreshold).getText (0.5f, 1024));
    EXPECT_FLOAT_EQ (0.5f, p (kThreshold).getValueForText ("-30.0 dB"));
}

} // namespace
