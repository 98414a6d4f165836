#include "plugin/QWKAudioProcessor.h"

#include "params/ParameterConversions.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0066/params/MRV0066Layout.h"
#include "products/0066/params/MRV0066Parameters.h"
#include "products/0066/plugin/MRV0066Product.h"
#include "tests/products/ProductProcessorTest.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace
{

using juce::AudioChannelSet;
using juce::QWKAudioProcessor;

constexpr int parameterCount = MRV0066Param::kParameterCount;

// Counts host notifications per parameter.
struct HostSpy : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::vector<int> changes = std::vector<int> (parameterCount, 0);
};

struct Counter : QWKSignals::Trackable
{
    void bump() { ++count; }
    int count = 0;
};

// Every instance reads the user's and the factory preset files, from a
// fresh folder; the tests that need our factory file install it.
class Processor0066 : public product_test::ProcessorTest
{
protected:
    Processor0066() : ProcessorTest (MRV0066::product(), "0066") {}
};

TEST_F (Processor0066, FreshInstanceAnswersTheHost)
{
    auto p = make();

    const char* busNames[] = { "Input", "Sidechain" };
    ASSERT_EQ (p->getBusCount (true), 2);
    ASSERT_EQ (p->getBusCount (false), 1);
    for (int b = 0; b < 2; ++b)
    {
        EXPECT_EQ (p->getBus (true, b)->getName(), busNames[b]);
        EXPECT_EQ (p->getBus (true, b)->getCurrentLayout(), AudioChannelSet::stereo());
        EXPECT_TRUE (p->getBus (true, b)->isEnabled());
    }
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p->getBus (false, 0)->getCurrentLayout(), AudioChannelSet::stereo());

    const auto& parameters = p->getParameters();
    ASSERT_EQ (parameters.size(), parameterCount);
    for (int i = 0; i < parameterCount; ++i)
    {
        const auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (withID, nullptr);
        EXPECT_EQ (withID->paramID, juce::String (i));
        EXPECT_EQ (withID->getVersionHint(), 0x30C02);
        EXPECT_EQ (parameters[i]->getParameterIndex(), i);
        EXPECT_EQ (&p->parameter (i), parameters[i]);
    }

    EXPECT_EQ (p->getName(), "Ostrel");
    const auto names = p->getAlternateDisplayNames();
    ASSERT_EQ (names.size(), 7);
    EXPECT_EQ (names[0], "Mrv Ostrel 3 C1");
    EXPECT_EQ (names[1], "Ostrel 3");
    for (int i = 1; i < names.size(); ++i)
        EXPECT_LE (names[i].length(), names[i - 1].length()) << "longest first";
    EXPECT_EQ (names[6].length(), 1);
    // Hosts see the product identity's one list of names.
    const auto& identityNames = MRV0066::productIdentity().alternateDisplayNames;
    ASSERT_EQ ((std::size_t) names.size(), identityNames.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (names[i], juce::String (identityNames[(std::size_t) i])) << i;

    EXPECT_EQ (p->getNumPrograms(), 1);
    EXPECT_EQ (p->getCurrentProgram(), 0);
    p->setCurrentProgram (3);
    EXPECT_EQ (p->getCurrentProgram(), 0);
    // The one program carries the default preset's name (hosts list a
    // nameless program as a blank entry).
    EXPECT_EQ (p->getProgramName (0), "Default");
    EXPECT_EQ (p->getProgramName (5), "");
    EXPECT_FALSE (p->hasEditor());
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);

    EXPECT_EQ (p->processingLoad->load.load(), -1.0f);
    EXPECT_FALSE (p->processingLoad->enabled.load());
    EXPECT_EQ (p->midiLearnTarget.load(), -1);
}

TEST_F (Processor0066, ParametersStartAtTheirDefaultsWithTheTablesLinks)
{
    auto p = make();
    const auto& table = MRV0066::parameterTable();
    for (int i = 0; i < parameterCount; ++i)
        EXPECT_EQ (p->parameter (i).getDefaultPlain(), plainDefault (table, (unsigned) i)) << i;

    // Soft Clip In/Out Link switches Soft Clip Output to follow Soft Clip
    // Input; Apply is a DSP link to Makeup Gain.
    using namespace MRV0066Param;
    constexpr int link = kSoftClipInOutLink, input = kSoftClipInput, output = kSoftClipOutput, apply = kApply,
                  makeup = kMakeupGain;
    auto targetsOf = [&] (int i) {
        std::set<int> t;
        for (const auto& [index, target] : p->parameter (i).getLinkTargets())
            t.insert (index);
        return t;
    };
    EXPECT_EQ (targetsOf (link), std::set<int> { output });
    EXPECT_EQ (targetsOf (input), std::set<int> { output });
    EXPECT_EQ (targetsOf (apply), std::set<int> { makeup });
    EXPECT_EQ (p->parameter (link).getLinkKind(), QWKMetaParameter::linkSwitch);
    EXPECT_EQ (p->parameter (input).getLinkKind(), QWKMetaParameter::valueSource);
    EXPECT_EQ (p->parameter (apply).getLinkKind(), QWKMetaParameter::dspLink);
    for (int i = 0; i < parameterCount; ++i)
        if (i != link && i != input && i != apply)
        {
            EXPECT_EQ (p->parameter (i).getLinkKind(), QWKMetaParameter::noLink) << i;
            EXPECT_TRUE (targetsOf (i).empty()) << i;
        }
}

// The factory file's default preset, read here from the file's plain
// values, gives the parameters their defaults; what it does not store keeps
// the row's default.
TEST_F (Processor0066, DefaultsComeFromTheDefaultPreset)
{
    const auto document = installFactoryPresets()["OST1"];
    const std::string favourite = document["favorite"];
    const auto& stored = product_test::presetValues (document, favourite);
    ASSERT_TRUE (stored.is_object());

    auto p = make();
    const auto& table = MRV0066::parameterTable();
    int fromPreset = 0;
    for (int i = 0; i < parameterCount; ++i)
    {
        const float expected = product_test::expectedDefault (stored, table, (unsigned) i);
        fromPreset += stored.contains (std::to_string (i)) ? 1 : 0;
        const float tolerance = product_test::defaultTolerance (expected);
        EXPECT_NEAR (p->parameter (i).getDefaultPlain(), expected, tolerance) << i;
        EXPECT_NEAR (p->parameter (i).getPlainValue(), expected, tolerance) << i;
    }
    EXPECT_GT (fromPreset, 40);
    EXPECT_EQ (p->pluginState.getLastPresetRecorded(), juce::String (favourite));
}

// A default preset may hold a value outside a parameter's range (a file
// edited by hand, or written by another version): the parameter starts
// inside its range; made default later, the preset's value is taken as it
// converts.
TEST_F (Processor0066, AnOutOfRangePresetValueIsLimitedAtConstruction)
{
    auto document = installFactoryPresets();
    const std::string favourite = document["OST1"]["favorite"];
    constexpr unsigned mix = MRV0066Param::kMasterMix; // 0 ... 100 %
    product_test::presetValues (document["OST1"], favourite)[std::to_string (mix)] = 250.0;
    std::ofstream (factoryFile()) << document.dump();

    auto p = make();
    const auto& table = MRV0066::parameterTable();
    EXPECT_EQ (p->parameter (mix).getDefaultPlain(), rangeEnd (table, mix));

    p->applyPresetDefaults();
    const float converted = normalisedToPlain (table, mix, plainToNormalised (table, mix, 250.0f));
    EXPECT_GT (converted, rangeEnd (table, mix)); // the case shows the difference
    EXPECT_EQ (p->parameter (mix).getDefaultPlain(), converted);
}

// The processor wires the store to the undo history and the session: an
// announced load is one undo step, undoing it brings the values back and
// re-selects the preset before, and the current preset is recorded.
TEST_F (Processor0066, PresetLoadsAreUndoStepsAndRecordedWithTheSession)
{
    installFactoryPresets();
    auto p = make();
    auto& store = *p->presetController;
    ASSERT_GE (store.mPresets.size(), 2u);
    const auto first = store.mCurrentIndex;
    const auto other = first == 0 ? 1u : 0u;
    std::vector<float> before;
    for (int i = 0; i < parameterCount; ++i)
        before.push_back (p->parameter (i).getValue());

    ASSERT_TRUE (store.loadPreset (other, true, true));
    EXPECT_EQ (p->pluginState.getLastPresetRecorded(), store.mPresets[other].uuid);
    ASSERT_TRUE (p->undoManager.canUndo());

    ASSERT_TRUE (p->undoManager.undo());
    for (int i = 0; i < parameterCount; ++i)
        EXPECT_NEAR (p->parameter (i).getValue(), before[(std::size_t) i], 1e-6f) << i; // through plain and back
    EXPECT_EQ (store.mCurrentIndex, first);
}

TEST_F (Processor0066, PresetDefaultsWithoutADefaultPresetAreTheRowDefaults)
{
    auto p = make();
    const auto& table = MRV0066::parameterTable();
    for (int i = 0; i < parameterCount; ++i)
        p->parameter (i).setDefaultPlain (rangeEnd (table, (unsigned) i));
    const auto before = p->parameter (MRV0066Param::kAttackTime).getValue();
    p->applyPresetDefaults();
    for (int i = 0; i < parameterCount; ++i)
        EXPECT_EQ (p->parameter (i).getDefaultPlain(), plainDefault (table, (unsigned) i)) << i;
    EXPECT_EQ (p->parameter (MRV0066Param::kAttackTime).getValue(), before);
}

TEST_F (Processor0066, AcceptsOnlySupportedLayouts)
{
    auto p = make();
    const auto s714 = AudioChannelSet::create7point1point4();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses = { s714, s714 };
    layout.outputBuses = { s714 };
    EXPECT_TRUE (p->setBusesLayout (layout));
    EXPECT_EQ (p->getBus (false, 0)->getCurrentLayout(), s714);

    layout.inputBuses = { AudioChannelSet::mono(), AudioChannelSet::mono() };
    layout.outputBuses = { AudioChannelSet::stereo() };
    EXPECT_FALSE (p->setBusesLayout (layout));
    EXPECT_EQ (p->getBus (false, 0)->getCurrentLayout(), s714);
}

TEST_F (Processor0066, StateRoundTripThroughTheHostCalls)
{
    auto source = make();
    std::mt19937 random (3);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (int i = 0; i < parameterCount; ++i)
        source->parameter (i).setValueNotifyingHost (unit (random));
    std::vector<bool> locks (parameterCount, false);
    locks[MRV0066Param::kRatio] = locks[MRV0066Param::kSidechainBlend] = true;
    source->pluginState.setParameterLockStates (locks);
    const MidiMap map { { { QWKMidiMessageType::controller, 7 }, MRV0066Param::kSoftClipMix },
                        { { QWKMidiMessageType::note, 60 }, MRV0066Param::kMasterOnOff } };
    source->pluginState.setMidiMap (map);

    juce::MemoryBlock blob;
    source->getStateInformation (blob);

    auto restored = make();
    HostSpy spy;
    Counter mapChanges;
    restored->addListener (&spy);
    restored->midiMapChanged.connect (&mapChanges, &Counter::bump);
    restored->setStateInformation (blob.getData(), (int) blob.getSize());

    for (int i = 0; i < parameterCount; ++i)
        EXPECT_EQ (restored->parameter (i).getValue(), source->parameter (i).getValue()) << i;
    EXPECT_EQ (restored->pluginState.getParameterLockStates(), locks);
    EXPECT_EQ (restored->pluginState.getMidiMap(), map);
    EXPECT_EQ (spy.changes, std::vector<int> (parameterCount, 1));
    EXPECT_EQ (mapChanges.count, 1); // the restored map went to the audio thread
    restored->removeListener (&spy);

    // The map reached the audio thread's queue; a block takes it.
    EXPECT_EQ (restored->audioQueue.size(), 1);
    juce::AudioBuffer<float> buffer (2, 16);
    juce::MidiBuffer midi;
    restored->processBlock (buffer, midi);
    EXPECT_EQ (restored->audioQueue.size(), 0);
}

// A host restores a state into a live, prepared instance whose link differs
// from it. Live: Soft Clip In/Out Link on. The state: the link off but
// stored as "1e-45" (which snaps to off), Soft Clip Output -18 dB. Every
// value must be in place before the first announcement, each parameter
// announced once with its final value (a host echoes back what it is told),
// and the output must take values again.
TEST_F (Processor0066, RestoreAnnouncesOnlyTheFinalValues)
{
    constexpr int linkSwitch = MRV0066Param::kSoftClipInOutLink, input = MRV0066Param::kSoftClipInput,
                  output = MRV0066Param::kSoftClipOutput;
    const auto& table = MRV0066::parameterTable();
    const auto normalised = [&] (int index, float plain) { return plainToNormalised (table, (unsigned) index, plain); };

    juce::MemoryBlock blob;
    {
        auto source = make();
        source->parameter (input).setValueNotifyingHost (normalised (input, 12.0f));
        source->parameter (output).setValueNotifyingHost (normalised (output, -18.0f));
        source->getStateInformation (blob);
        auto document = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        ASSERT_NE (document, nullptr);
        document->setAttribute ("_" + juce::String (linkSwitch), "1e-45");
        blob.reset();
        juce::AudioProcessor::copyXmlToBinary (*document, blob);
    }

    auto p = make();
    p->setRateAndBufferSizeDetails (48000.0, 512);
    p->prepareToPlay (48000.0, 512);
    p->parameter (linkSwitch).setValueNotifyingHost (1.0f);
    p->parameter (input).setValueNotifyingHost (normalised (input, 6.0f));
    ASSERT_EQ (p->parameter (output).getPlainValue(), -6.0f);

    struct Announcements : juce::AudioProcessorListener
    {
        explicit Announcements (QWKAudioProcessor& q) : processor (q) {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            if (seen.empty())
                for (int i = 0; i < parameterCount; ++i)
                    valuesAtFirst.push_back (processor.parameter (i).getValue());
            seen.push_back ({ index, value });
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        QWKAudioProcessor& processor;
        std::vector<std::pair<int, float>> seen;
        std::vector<float> valuesAtFirst;
    } announcements (*p);
    p->addListener (&announcements);
    p->setStateInformation (blob.getData(), (int) blob.getSize());
    p->removeListener (&announcements);

    EXPECT_EQ (p->parameter (linkSwitch).getPlainValue(), 0.0f);
    EXPECT_EQ (p->parameter (input).getPlainValue(), 12.0f);
    EXPECT_EQ (p->parameter (output).getPlainValue(), -18.0f);

    std::vector<float> finalValues;
    for (int i = 0; i < parameterCount; ++i)
        finalValues.push_back (p->parameter (i).getValue());
    EXPECT_EQ (announcements.valuesAtFirst, finalValues);
    ASSERT_EQ (announcements.seen.size(), (std::size_t) parameterCount);
    for (int i = 0; i < parameterCount; ++i)
    {
        EXPECT_EQ (announcements.seen[(std::size_t) i].first, i);
        EXPECT_EQ (announcements.seen[(std::size_t) i].second, finalValues[(std::size_t) i]) << i;
    }

    p->parameter (output).setValueNotifyingHost (normalised (output, 12.0f));
    EXPECT_EQ (p->parameter (output).getPlainValue(), 12.0f);
    p->releaseResources();
}

// The real parameters behind hostile stored values: nothing outside 0 ... 1
// and nothing that is not a number, whatever the blob says.
TEST_F (Processor0066, HostileValuesLeaveEveryParameterFiniteAndInRange)
{
    auto p = make();
    juce::MemoryBlock blob;
    p->getStateInformation (blob);
    auto document = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (document, nullptr);

    const char* hostile[] = { "nan", "inf", "-inf", "1e39", "-1e39", "7", "-3", "abc", "", "1e-45" };
    std::mt19937 random (11);
    for (int round = 0; round < 200; ++round)
    {
        for (int i = 0; i < parameterCount; ++i)
            document->setAttribute ("_" + juce::String (i), hostile[random() % std::size (hostile)]);
        juce::MemoryBlock hostileBlob;
        juce::AudioProcessor::copyXmlToBinary (*document, hostileBlob);
        p->setStateInformation (hostileBlob.getData(), (int) hostileBlob.getSize());
        for (int i = 0; i < parameterCount; ++i)
        {
            // The normalised value is derived from the stored plain value
            // through the parameter's curve, which at the ends of a dB range
            // lands a few 1e-8 outside 0 ... 1 (Sidechain Trim at -96 dB
            // reads -1.5e-8): a rounding of the conversion, not a stored
            // value that got through.
            constexpr float rounding = 1.0e-6f;
            const float v = p->parameter (i).getValue();
            ASSERT_TRUE (std::isfinite (v) && v >= -rounding && v <= 1.0f + rounding)
                << "round " << round << " parameter " << i << " value " << v << " stored "
                << document->getStringAttribute ("_" + juce::String (i));
            const float plain = p->parameter (i).getPlainValue();
            const auto& table = MRV0066::parameterTable();
            ASSERT_TRUE (std::isfinite (plain)
                         && plain >= std::min (rangeStart (table, (unsigned) i), rangeEnd (table, (unsigned) i))
                         && plain <= std::max (rangeStart (table, (unsigned) i), rangeEnd (table, (unsigned) i)))
                << "round " << round << " parameter " << i << " plain " << plain;
        }
    }
}

} // namespace

// The state URL a user copies points at the product page the editor links to.
TEST (Product0066, StateURLStartsWithTheProductPage)
{
    EXPECT_EQ (std::string (MRV0066::product().presets.webAddress), MRV0066::productIdentity().productPageAddress);
}
