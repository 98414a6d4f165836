// Our built plug-ins as a host loads them: each VST3 through JUCE's VST3
// hosting and each LV2 through JUCE's LV2 hosting (lilv inside), and each
// LV2 once more through the system's lilv, an LV2 host that shares no code
// with our wrapper. Every run: instantiate, check the parameters, process at
// several rates and block sizes, save the state, load it into a fresh
// instance and get the identical output.

#include "tests/plugin/hosting/BuiltPlugins.h"
#include "tests/plugin/hosting/HostedSound.h"
#include "tests/plugin/hosting/Lv2Features.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

namespace
{

using hosting_test::BuiltPlugin;

struct PluginUnderTest
{
    BuiltPlugin plugin;
    int parameterCount;
    const char* firstParameterName;
    const char* hqParameterName;
    const char* movedParameterName; // set away from its default in the state test
};

const PluginUnderTest plugins[] = {
    { hosting_test::compressorVST3, 57, "Master On/Off", "HQ Mode", "Threshold" },
    { hosting_test::compressorLV2, 57, "Master On/Off", "HQ Mode", "Threshold" },
    { hosting_test::softClipperVST3, 40, "Master On/Off", "HQ Mode", "Soft Clip Input" },
    { hosting_test::softClipperLV2, 40, "Master On/Off", "HQ Mode", "Soft Clip Input" },
};

class Hosted : public ::testing::TestWithParam<PluginUnderTest>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load (double rate, int block)
    {
        juce::String error;
        auto instance = loader.load (GetParam().plugin, rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static juce::AudioProcessorParameter& named (juce::AudioPluginInstance& p, const char* name)
    {
        for (auto* parameter : p.getParameters())
            if (parameter->getName (100) == name) return *parameter;
        throw std::runtime_error (std::string ("no parameter ") + name);
    }

    static void prepare (juce::AudioPluginInstance& p, double rate, int block)
    {
        p.setRateAndBufferSizeDetails (rate, block);
        p.prepareToPlay (rate, block);
    }

    // A deterministic stereo signal with a stereo sidechain, processed in
    // blocks of `block`; returns the main output.
    static std::vector<float> render (juce::AudioPluginInstance& p, int block, int length)
    {
        std::vector<float> out;
        const int channels = std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
        juce::AudioBuffer<float> b (channels, block);
        juce::MidiBuffer midi;
        for (int start = 0; start < length; start += block)
        {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < block; ++i)
                {
                    const double t = (double) (start + i);
                    b.setSample (c, i, (float) (0.7 * std::sin (0.031 * t + c) * std::sin (0.0007 * t)));
                }
            p.processBlock (b, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    out.push_back (b.getSample (c, i));
        }
        return out;
    }

    juce::ScopedJuceInitialiser_GUI juceRunning;
    hosting_test::PluginLoader loader;
};

TEST_P (Hosted, ParametersAreTheProductsTable)
{
    const auto& t = GetParam();
    auto p = load (48000.0, 512);
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), t.parameterCount == 57 ? "Ostrel" : "Ostrel Soft Clip");

    // A VST3 host may add the bypass parameter of its own protocol, in a
    // place of its choosing; the VST3 wrapper adds the MIDI controller
    // parameters through which VST3 hosts send controllers (MIDI control and
    // learn rely on them).
    std::vector<juce::String> names;
    for (auto* parameter : p->getParameters())
        if (const auto name = parameter->getName (100); name != "Bypass" && ! name.startsWith ("MIDI CC "))
            names.push_back (name);
    EXPECT_EQ ((int) names.size(), t.parameterCount);
    EXPECT_EQ (std::count (names.begin(), names.end(), juce::String (t.firstParameterName)), 1);
    EXPECT_EQ (std::count (names.begin(), names.end(), juce::String (t.hqParameterName)), 1);
    EXPECT_EQ (std::set<juce::String> (names.begin(), names.end()).size(), names.size()) << "no name twice";
}

TEST_P (Hosted, ProcessesAtSeveralRatesAndBlockSizes)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 64, 512, 1024 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << block);
            auto p = load (rate, block);
            ASSERT_NE (p, nullptr);
            prepare (*p, rate, block);
            const auto out = render (*p, block, 8192);
            double energy = 0.0;
            for (float x : out)
            {
                ASSERT_TRUE (std::isfinite (x));
                energy += (double) x * x;
            }
            EXPECT_GT (energy, 1.0) << "the plug-in passes audio";
            p->releaseResources();
        }
}

// An LV2 host hands parameter changes to the plug-in, and learns the
// plug-in's own changes, while it processes: values are set and read around
// processed blocks, as a host does.
TEST_P (Hosted, SavedStateReloadsIntoAFreshInstanceWithIdenticalOutput)
{
    const auto& t = GetParam();
    auto first = load (48000.0, 256);
    ASSERT_NE (first, nullptr);
    prepare (*first, 48000.0, 256);
    // Away from the defaults, HQ on.
    named (*first, t.hqParameterName).setValueNotifyingHost (1.0f);
    named (*first, t.movedParameterName).setValueNotifyingHost (0.75f);
    render (*first, 256, 256);
    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = load (48000.0, 256);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    prepare (*second, 48000.0, 256);
    render (*second, 256, 256);
    EXPECT_EQ (named (*second, t.hqParameterName).getValue(), 1.0f);
    EXPECT_EQ (named (*second, t.movedParameterName).getValue(), named (*first, t.movedParameterName).getValue());
    // The first switched in its first block, on the audio thread (so did
    // the second, where the state reached the plug-in after it was
    // prepared): the plug-in's message thread sets the new latency, which
    // reaches a VST3 host through its message loop and an LV2 host from the
    // latency port of a later block.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (first->getLatencySamples() != second->getLatencySamples() && std::chrono::steady_clock::now() < until)
    {
        hosting_test::runMessageLoop();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        render (*first, 256, 256);
        render (*second, 256, 256);
    }
    EXPECT_EQ (first->getLatencySamples(), second->getLatencySamples());

    // From the same starting point (both reset), the same output.
    first->reset();
    second->reset();
    const auto a = render (*first, 256, 16384);
    const auto b = render (*second, 256, 16384);
    ASSERT_EQ (a.size(), b.size());
    double energy = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_EQ (a[i], b[i]) << i;
        energy += (double) a[i] * a[i];
    }
    EXPECT_GT (energy, 1.0);
}

// ---- Hostile states ---------------------------------------------------------

// A state blob of ours around the XML text: "VC2!", the text's length, the
// text, a zero byte.
juce::MemoryBlock framedState (const std::string& xml)
{
    juce::MemoryBlock blob (8 + xml.size() + 1, true);
    auto* bytes = static_cast<char*> (blob.getData());
    const auto length = (std::uint32_t) xml.size();
    std::memcpy (bytes, "VC2!", 4);
    for (int b = 0; b < 4; ++b)
        bytes[4 + b] = (char) ((length >> (8 * b)) & 0xff);
    std::memcpy (bytes + 8, xml.data(), xml.size());
    return blob;
}

// A document of ours in every respect (its root, a value for every
// parameter, the state record) but its size or nesting: were it applied,
// every parameter would move to 0.123.
std::string hostileDocument (int parameterCount, int nesting, std::size_t padding)
{
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                      "\n<MYPLUGINSETTINGS";
    xml.reserve (xml.size() + padding + 12 * (std::size_t) nesting + 20 * (std::size_t) parameterCount + 200);
    for (int i = 0; i < parameterCount; ++i)
        xml.append (" _").append (std::to_string (i)).append ("=\"0.123\"");
    if (padding > 0) xml.append (" Padding=\"").append (padding, 'a').append ("\"");
    xml.append (">");
    for (int level = 1; level < nesting; ++level)
        xml.append ("<Nest>");
    for (int level = 1; level < nesting; ++level)
        xml.append ("</Nest>");
    xml.append (R"(<PluginState LastPresetRecorded="" AdvancedPaneIsOpen="1"/></MYPLUGINSETTINGS>)");
    return xml;
}

// The text between the first `open` and the following `close` replaced;
// empty when either is missing.
std::string replacedBetween (const std::string& text, const std::string& open, const std::string& close,
                             const std::string& replacement)
{
    const auto start = text.find (open);
    const auto end = start == std::string::npos ? start : text.find (close, start + open.size());
    if (end == std::string::npos) return {};
    return text.substr (0, start + open.size()) + replacement + text.substr (end);
}

// The host's own state of the instance with the plug-in's blob replaced:
// JUCE's VST3 host keeps the component's state as base64 text in an element
// of its own XML, framed as our blob is; its LV2 host keeps lilv's Turtle
// text, in which the plug-in's state is one base64 string literal.
juce::MemoryBlock withPluginBlob (const BuiltPlugin& plugin, const juce::MemoryBlock& hostState,
                                  const juce::MemoryBlock& blob)
{
    const auto encoded = blob.toBase64Encoding().toStdString();
    if (std::string (plugin.format) == "VST3")
    {
        const auto* bytes = static_cast<const char*> (hostState.getData());
        if (hostState.getSize() < 8) return {};
        const std::string xml (bytes + 8, juce::ByteOrder::littleEndianInt (bytes + 4));
        const auto replaced = replacedBetween (xml, "<IComponent>", "</IComponent>", encoded);
        return replaced.empty() ? juce::MemoryBlock() : framedState (replaced);
    }
    const std::string turtle (static_cast<const char*> (hostState.getData()), hostState.getSize());
    const auto property = turtle.find ("StateString");
    if (property == std::string::npos) return {};
    const auto replaced = turtle.substr (0, property) + replacedBetween (turtle.substr (property), "\"", "\"", encoded);
    return juce::MemoryBlock (replaced.data(), replaced.size());
}

} // namespace

namespace juce
{
// JUCE's own step of its message loop (juce_events); true while it
// dispatched something.
// a tie to JUCE's internals: docs/developers.md
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{

// Runs `job` on a thread with a 512 KB stack, as a host's loader thread may
// have, while this (the message) thread keeps the message loop going: JUCE's
// VST3 host takes the message manager's lock around a state.
void onSmallStack (const std::function<void()>& job)
{
    struct Run
    {
        const std::function<void()>& job;
        std::atomic<bool> done { false };
    } run { job };
    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, 512 * 1024);
    pthread_t thread;
    const int started = pthread_create (
        &thread, &attributes,
        [] (void* r) -> void* {
            auto* self = static_cast<Run*> (r);
            self->job();
            self->done.store (true);
            return nullptr;
        },
        &run);
    pthread_attr_destroy (&attributes);
    ASSERT_EQ (started, 0);
    while (! run.done.load())
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    pthread_join (thread, nullptr);
}

std::vector<float> valuesOf (juce::AudioPluginInstance& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// States nested deeper than any of ours, or far larger, restored on a small
// stack: refused whole, without a crash, every parameter as it was.
// Unbounded, they would overflow the stack in JUCE's recursive XML parser
// at a few thousand levels. The instance's own state, restored the
// same way afterwards, still applies.
TEST_P (Hosted, HostileStatesAreRefusedOnASmallStackAndChangeNothing)
{
    const auto& t = GetParam();
    auto p = load (48000.0, 512);
    ASSERT_NE (p, nullptr);
    prepare (*p, 48000.0, 512);
    // An LV2 host learns the plug-in's values from what it reports while it
    // runs: every comparison follows a processed block.
    named (*p, t.movedParameterName).setValueNotifyingHost (0.75f);
    render (*p, 512, 512);
    juce::MemoryBlock own;
    p->getStateInformation (own);
    const auto before = valuesOf (*p);

    const struct
    {
        const char* name;
        int nesting;
        std::size_t padding;
    } states[] = {
        { "nested 10 deep", 10, 0 },
        { "nested 1,000 deep", 1000, 0 },
        { "nested 100,000 deep", 100'000, 0 },
        { "a 50 MB attribute", 2, std::size_t (50) << 20 },
    };
    for (const auto& state : states)
    {
        SCOPED_TRACE (state.name);
        const auto hostState = withPluginBlob (
            t.plugin, own, framedState (hostileDocument (t.parameterCount, state.nesting, state.padding)));
        ASSERT_GT (hostState.getSize(), 0u);
        onSmallStack ([&] { p->setStateInformation (hostState.getData(), (int) hostState.getSize()); });
        render (*p, 512, 512);
        EXPECT_EQ (valuesOf (*p), before);
    }

    named (*p, t.movedParameterName).setValueNotifyingHost (0.25f);
    render (*p, 512, 512);
    onSmallStack ([&] { p->setStateInformation (own.getData(), (int) own.getSize()); });
    render (*p, 512, 512);
    EXPECT_EQ (named (*p, t.movedParameterName).getValue(), 0.75f);
}

INSTANTIATE_TEST_SUITE_P (Built, Hosted, ::testing::ValuesIn (plugins), hosting_test::builtPluginName<PluginUnderTest>);

// ---- The system's lilv ----------------------------------------------------

struct Lv2UnderTest
{
    BuiltPlugin plugin;
    int parameterCount;
};

const Lv2UnderTest lv2Plugins[] = { { hosting_test::compressorLV2, 57 }, { hosting_test::softClipperLV2, 40 } };

std::string lv2Name (const ::testing::TestParamInfo<Lv2UnderTest>& p) { return p.param.plugin.product; }

class Lilv : public ::testing::TestWithParam<Lv2UnderTest>
{};

TEST_P (Lilv, DescribesInstantiatesAndRunsThePlugin)
{
    const auto& t = GetParam();
    LilvWorld* world = lilv_world_new();
    LilvNode* path = lilv_new_string (world, t.plugin.path);
    lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path);
    lilv_world_load_all (world);

    LilvNode* uri = lilv_new_uri (world, t.plugin.lv2Uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    ASSERT_NE (plugin, nullptr) << t.plugin.lv2Uri;
    EXPECT_TRUE (lilv_plugin_verify (plugin));

    // The parameters are LV2 parameters the plug-in declares writable.
    LilvNode* writable = lilv_new_uri (world, "http://lv2plug.in/ns/ext/patch#writable");
    LilvNodes* properties = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), writable, nullptr);
    EXPECT_EQ ((int) lilv_nodes_size (properties), t.parameterCount);
    lilv_nodes_free (properties);

    LilvNode* audio = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
    LilvNode* atomPort = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* control = lilv_new_uri (world, LILV_URI_CONTROL_PORT);
    LilvNode* input = lilv_new_uri (world, LILV_URI_INPUT_PORT);
    LilvNode* output = lilv_new_uri (world, LILV_URI_OUTPUT_PORT);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin, audio, input, nullptr), 4u) << "main and sidechain";
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin, audio, output, nullptr), 2u);

    // Run it: every port connected, a sine in, sound out.
    constexpr int block = 512;
    hosting_test::Lv2Features features (block, 48000.0f);
    LilvInstance* instance = lilv_plugin_instantiate (plugin, 48000.0, features.get());
    ASSERT_NE (instance, nullptr);

    const uint32_t ports = lilv_plugin_get_num_ports (plugin);
    std::vector<std::vector<float>> audioBuffers;
    std::vector<float> controls (ports, 0.0f);
    struct AtomBuffer
    {
        alignas (8) std::uint8_t bytes[16384];
    };
    std::vector<std::unique_ptr<AtomBuffer>> atoms;
    const LV2_URID sequenceType = features.map (LV2_ATOM__Sequence);
    const LV2_URID chunkType = features.map (LV2_ATOM__Chunk);
    std::vector<float*> outputs;
    for (uint32_t i = 0; i < ports; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, input);
        if (lilv_port_is_a (plugin, port, audio))
        {
            audioBuffers.emplace_back (block, 0.0f);
            auto& b = audioBuffers.back();
            if (isInput)
                for (int k = 0; k < block; ++k)
                    b[(std::size_t) k] = 0.5f * std::sin (0.05f * (float) k);
            else
                outputs.push_back (b.data());
            lilv_instance_connect_port (instance, i, b.data());
        }
        else if (lilv_port_is_a (plugin, port, atomPort))
        {
            atoms.push_back (std::make_unique<AtomBuffer>());
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atoms.back()->bytes);
            // An empty sequence in; out, the capacity for the plug-in to fill.
            sequence->atom.size = isInput ? sizeof (LV2_Atom_Sequence_Body) : sizeof (AtomBuffer) - sizeof (LV2_Atom);
            sequence->atom.type = isInput ? sequenceType : chunkType;
            sequence->body = { 0, 0 };
            lilv_instance_connect_port (instance, i, sequence);
        }
        else if (lilv_port_is_a (plugin, port, control))
        {
            LilvNode* value = nullptr;
            lilv_port_get_range (plugin, port, &value, nullptr, nullptr);
            controls[i] = value != nullptr ? lilv_node_as_float (value) : 0.0f;
            lilv_node_free (value);
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
    }
    ASSERT_EQ (outputs.size(), 2u);

    lilv_instance_activate (instance);
    double energy = 0.0;
    for (int run = 0; run < 16; ++run)
    {
        for (auto& a : atoms)
        {
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (a->bytes);
            if (sequence->atom.type != sequenceType || sequence->atom.size != sizeof (LV2_Atom_Sequence_Body))
            {
                sequence->atom.size = sizeof (AtomBuffer) - sizeof (LV2_Atom);
                sequence->atom.type = chunkType;
            }
        }
        lilv_instance_run (instance, block);
        for (float* out : outputs)
            for (int k = 0; k < block; ++k)
            {
                ASSERT_TRUE (std::isfinite (out[k]));
                energy += (double) out[k] * out[k];
            }
    }
    EXPECT_GT (energy, 1.0);
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);

    lilv_node_free (output);
    lilv_node_free (input);
    lilv_node_free (control);
    lilv_node_free (atomPort);
    lilv_node_free (audio);
    lilv_node_free (writable);
    lilv_node_free (uri);
    lilv_node_free (path);
    lilv_world_free (world);
}

INSTANTIATE_TEST_SUITE_P (Built, Lilv, ::testing::ValuesIn (lv2Plugins), lv2Name);

} // namespace
