// What hosts read about our built plug-ins besides their audio: the LV2
// descriptions through the system's lilv (class, sidechain ports, author,
// homepage, licence, version, preset, named choices) and checked against the LV2
// specifications with sord_validate; the VST3 factory's vendor record and
// version as a VST3 host reads them; and the factory preset file in each
// bundle's resource folder, found by the plug-in a host loaded.

#include "tests/plugin/hosting/BuiltPlugins.h"
#include "tests/plugin/hosting/HostChoices.h"

#include "core/version/OstrelVersion.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/presets/presets.h>
// The VST3 SDK's headers, as JUCE ships them, shadow names.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ipluginbase.h>
#pragma GCC diagnostic pop

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using hosting_test::BuiltPlugin;

// The maker's facts, as the plug-ins must declare them.
constexpr const char* makerName = "Morvane";
constexpr const char* makerSite = "https://www.morvane.com";
constexpr const char* makerMail = "support@morvane.com";
constexpr const char* licence = "http://spdx.org/licenses/GPL-3.0-or-later";

constexpr const char* doap = "http://usefulinc.com/ns/doap#";
// Not in the LV2 headers JUCE ships (they predate LV2 1.12).
constexpr const char* isSideChain = LV2_CORE_PREFIX "isSideChain";
constexpr const char* rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr const char* rdfValue = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value";

// The one .lv2 bundle in the folder a built LV2 plug-in lives in.
fs::path lv2Bundle (const BuiltPlugin& plugin)
{
    for (const auto& entry : fs::directory_iterator (plugin.path))
        if (entry.path().extension() == ".lv2") return entry.path();
    return {};
}

// ---- The LV2 descriptions through lilv -------------------------------------

struct Lv2Case
{
    BuiltPlugin plugin;
    const char* pluginClass;
    const char* homepage;
};

const Lv2Case lv2Cases[] = {
    { hosting_test::compressorLV2, LV2_CORE__CompressorPlugin, "https://www.morvane.com/ostrel" },
    { hosting_test::softClipperLV2, LV2_CORE__LimiterPlugin, "https://www.morvane.com/ostrel-soft-clip" },
};

std::string lv2CaseName (const ::testing::TestParamInfo<Lv2Case>& info) { return info.param.plugin.product; }
void PrintTo (const Lv2Case& c, std::ostream* out) { *out << c.plugin.product; }

class Lv2Description : public ::testing::TestWithParam<Lv2Case>
{
protected:
    using Node = std::unique_ptr<LilvNode, decltype (&lilv_node_free)>;

    void SetUp() override
    {
        // As a host's LV2 path: the specifications (which define the plug-in
        // classes), then our plug-in.
        const auto lv2Path = std::string (OSTREL_LV2_SPEC_DIR) + ":" + GetParam().plugin.path;
        Node path (lilv_new_string (world, lv2Path.c_str()), &lilv_node_free);
        lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path.get());
        lilv_world_load_all (world);
        const Node uri = node (GetParam().plugin.lv2Uri);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri.get());
        ASSERT_NE (plugin, nullptr) << GetParam().plugin.lv2Uri;
    }

    void TearDown() override { lilv_world_free (world); }

    Node node (const std::string& uri) const { return { lilv_new_uri (world, uri.c_str()), &lilv_node_free }; }

    // The one value of subject's predicate, null when there is none.
    Node value (const LilvNode* subject, const std::string& predicate) const
    {
        return { lilv_world_get (world, subject, node (predicate).get(), nullptr), &lilv_node_free };
    }

    // The plug-in's value of predicate, read as hosts do (lilv loads the
    // plug-in's data files on demand); null when there is none.
    Node pluginValue (const std::string& predicate) const
    {
        LilvNodes* values = lilv_plugin_get_value (plugin, node (predicate).get());
        Node first (values != nullptr && lilv_nodes_size (values) > 0
                        ? lilv_node_duplicate (lilv_nodes_get_first (values))
                        : nullptr,
                    &lilv_node_free);
        lilv_nodes_free (values);
        return first;
    }

    static std::string text (const LilvNode* n) { return n != nullptr ? lilv_node_as_string (n) : "(none)"; }

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
};

TEST_P (Lv2Description, DeclaresItsClassMakerHomepageAndLicence)
{
    const auto& c = GetParam();
    EXPECT_EQ (text (lilv_plugin_class_get_uri (lilv_plugin_get_class (plugin))), c.pluginClass);

    // Host listings show these as the author; JUCE alone left them pointing
    // at the bundle's own description file.
    const Node name (lilv_plugin_get_author_name (plugin), &lilv_node_free);
    const Node mail (lilv_plugin_get_author_email (plugin), &lilv_node_free);
    const Node page (lilv_plugin_get_author_homepage (plugin), &lilv_node_free);
    EXPECT_EQ (text (name.get()), makerName);
    EXPECT_EQ (text (mail.get()), std::string ("mailto:") + makerMail);
    EXPECT_EQ (text (page.get()), makerSite);

    EXPECT_EQ (text (pluginValue (std::string (doap) + "homepage").get()), c.homepage);
    EXPECT_EQ (text (pluginValue (std::string (doap) + "license").get()), licence);
}

// The project's one version: the LV2 minor and micro version and the
// release, in a form LV2 tools read as a stable release (an odd minor or
// micro version, or minor version 0, marks a development version).
TEST_P (Lv2Description, DeclaresTheProjectVersionAsAStableRelease)
{
    const Node minor = pluginValue (LV2_CORE__minorVersion);
    const Node micro = pluginValue (LV2_CORE__microVersion);
    ASSERT_TRUE (minor != nullptr && lilv_node_is_int (minor.get()));
    ASSERT_TRUE (micro != nullptr && lilv_node_is_int (micro.get()));
    EXPECT_EQ (lilv_node_as_int (minor.get()), ostrel::versionMinor);
    EXPECT_EQ (lilv_node_as_int (micro.get()), ostrel::versionMicro);
    EXPECT_TRUE (lilv_node_as_int (minor.get()) > 0 && lilv_node_as_int (minor.get()) % 2 == 0);
    EXPECT_EQ (lilv_node_as_int (micro.get()) % 2, 0);

    const Node release = pluginValue (std::string (doap) + "release");
    ASSERT_NE (release, nullptr);
    EXPECT_EQ (text (value (release.get(), std::string (doap) + "revision").get()), ostrel::versionText);
}

// The sidechain pair is marked so that a host counts two main inputs (and
// wires a multichannel track pair by pair), and its group names the group
// it is the sidechain of.
TEST_P (Lv2Description, MarksExactlyTheSidechainInputs)
{
    const Node audio = node (LILV_URI_AUDIO_PORT);
    const Node input = node (LILV_URI_INPUT_PORT);
    const Node sidechain = node (isSideChain);
    const Node mainInput = pluginValue (LV2_PORT_GROUPS__mainInput);
    ASSERT_NE (mainInput, nullptr);

    std::set<std::string> marked, unmarked;
    for (uint32_t i = 0, n = lilv_plugin_get_num_ports (plugin); i < n; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        if (! lilv_port_is_a (plugin, port, audio.get()) || ! lilv_port_is_a (plugin, port, input.get())) continue;
        const std::string symbol = text (lilv_port_get_symbol (plugin, port));
        const Node group (lilv_port_get (plugin, port, node (LV2_PORT_GROUPS__group).get()), &lilv_node_free);
        if (lilv_port_has_property (plugin, port, sidechain.get()))
        {
            marked.insert (symbol);
            EXPECT_FALSE (lilv_node_equals (group.get(), mainInput.get())) << symbol;
            EXPECT_EQ (text (value (group.get(), LV2_PORT_GROUPS__sideChainOf).get()), text (mainInput.get()))
                << symbol;
        }
        else
        {
            unmarked.insert (symbol);
            EXPECT_TRUE (lilv_node_equals (group.get(), mainInput.get())) << symbol;
        }
    }
    EXPECT_EQ (marked, (std::set<std::string> { "audio_in_3", "audio_in_4" }));
    EXPECT_EQ (unmarked, (std::set<std::string> { "audio_in_1", "audio_in_2" }));
}

// The preset JUCE writes (the processor's one program: the factory default
// state) is listed under the factory default preset's name, never as "".
TEST_P (Lv2Description, ListsItsPresetUnderARealLabel)
{
    const Node presetClass = node (LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related (plugin, presetClass.get());
    ASSERT_NE (presets, nullptr);
    EXPECT_EQ (lilv_nodes_size (presets), 1u);
    LILV_FOREACH (nodes, i, presets)
    {
        const LilvNode* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (world, preset);
        EXPECT_EQ (text (value (preset, rdfsLabel).get()), "Default") << text (preset);
    }
    lilv_nodes_free (presets);
}

// Every choice reaches an LV2 host as a list of named values: the parameter
// is an enumeration whose scale points carry the choices' names at the
// normalised values the plug-in stores for them (value i of n at
// i / (n - 1)); also the choices hosts may not automate, which are still
// set and saved. The description writes six significant digits.
TEST_P (Lv2Description, ListsEveryChoiceAsNamedValues)
{
    // The plug-in's parameters by label.
    std::map<std::string, Node> parameters;
    LilvNodes* writable = lilv_plugin_get_value (plugin, node (LV2_PATCH__writable).get());
    ASSERT_NE (writable, nullptr);
    LILV_FOREACH (nodes, i, writable)
    {
        const LilvNode* parameter = lilv_nodes_get (writable, i);
        parameters.emplace (text (value (parameter, rdfsLabel).get()),
                            Node (lilv_node_duplicate (parameter), &lilv_node_free));
    }
    lilv_nodes_free (writable);

    const Node enumeration = node (LV2_CORE__enumeration);
    for (const auto& choice : hosting_test::choicesOf (GetParam().plugin))
    {
        SCOPED_TRACE (choice.name);
        const auto found = parameters.find (choice.name);
        ASSERT_NE (found, parameters.end());
        const LilvNode* parameter = found->second.get();
        EXPECT_TRUE (lilv_world_ask (world, parameter, node (LV2_CORE__portProperty).get(), enumeration.get()));

        std::map<float, std::string> points;
        LilvNodes* scalePoints = lilv_world_find_nodes (world, parameter, node (LV2_CORE__scalePoint).get(), nullptr);
        LILV_FOREACH (nodes, i, scalePoints)
        {
            const LilvNode* point = lilv_nodes_get (scalePoints, i);
            const Node at = value (point, rdfValue);
            ASSERT_TRUE (at != nullptr && (lilv_node_is_float (at.get()) || lilv_node_is_int (at.get())));
            points.emplace (lilv_node_as_float (at.get()), text (value (point, rdfsLabel).get()));
        }
        lilv_nodes_free (scalePoints);

        ASSERT_EQ (points.size(), choice.labels.size());
        const auto last = (float) (choice.labels.size() - 1);
        auto point = points.begin();
        for (std::size_t v = 0; v < choice.labels.size(); ++v, ++point)
        {
            EXPECT_NEAR (point->first, (float) v / last, 5e-7f) << choice.labels[v];
            EXPECT_EQ (point->second, choice.labels[v]);
        }
    }
}

// sord_validate (Debian's sordi) reads the bundle with the LV2
// specifications (lv2-dev) and reports every statement they do not allow.
// The one kind allowed is the one the README lists: lv2:portProperty
// lv2:enumeration on a parameter (the specifications give lv2:portProperty
// to ports only, yet hosts read it on parameters to offer a list of named
// values).
TEST_P (Lv2Description, ValidatesAgainstTheSpecificationsButForParameterEnumerations)
{
    const auto bundle = lv2Bundle (GetParam().plugin);
    juce::StringArray command { OSTREL_SORD_VALIDATE };
    // Only the bundles that describe vocabularies (the specifications and
    // their schemas): plug-ins installed beside them are not rules.
    const auto describesVocabulary = [] (const fs::path& bundleDir) {
        const auto manifest = juce::File (juce::String ((bundleDir / "manifest.ttl").string())).loadFileAsString();
        return manifest.contains ("lv2:Specification") || manifest.contains ("owl:Ontology");
    };
    for (const auto& specBundle : fs::directory_iterator (OSTREL_LV2_SPEC_DIR))
        if (specBundle.is_directory() && describesVocabulary (specBundle.path()))
            for (const auto& entry : fs::recursive_directory_iterator (specBundle.path()))
                if (entry.path().extension() == ".ttl") command.add (entry.path().string());
    const int specFiles = command.size() - 1;
    for (const auto& entry : fs::directory_iterator (bundle))
        if (entry.path().extension() == ".ttl") command.add (entry.path().string());
    ASSERT_EQ (command.size() - 1 - specFiles, 3) << "manifest.ttl, dsp.ttl and ui.ttl in " << bundle;

    juce::ChildProcess validator;
    ASSERT_TRUE (validator.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto lines = juce::StringArray::fromLines (validator.readAllProcessOutput());

    // Each message: "error: <what>", then its subject, predicate and object
    // on indented lines (some messages put a blank line first).
    struct Message
    {
        juce::String what;
        juce::StringArray terms;
    };
    std::vector<Message> messages;
    juce::String summary;
    for (const auto& line : lines)
    {
        if (line.startsWith ("error: ") || line.startsWith ("warning: "))
            messages.push_back ({ line, {} });
        else if (line.startsWith ("Found "))
            summary = line;
        else if (line.trim().isNotEmpty() && ! messages.empty())
            messages.back().terms.add (line.trim());
    }
    const auto checkedFiles = juce::String (command.size() - 1);
    ASSERT_TRUE (summary.startsWith ("Found " + juce::String (messages.size()) + " errors among " + checkedFiles))
        << summary << " / " << messages.size() << " messages read";

    const juce::String parameterPrefix = juce::String (GetParam().plugin.lv2Uri) + ":p";
    for (const auto& m : messages)
    {
        const bool allowed = m.what == "error: Subject not in domain <" LV2_CORE__Port ">" && m.terms.size() == 3
                             && m.terms[0].startsWith (parameterPrefix) && m.terms[1] == LV2_CORE__portProperty
                             && m.terms[2] == LV2_CORE__enumeration;
        EXPECT_TRUE (allowed) << m.what << "\n  " << m.terms.joinIntoString ("\n  ");
    }
}

INSTANTIATE_TEST_SUITE_P (Built, Lv2Description, ::testing::ValuesIn (lv2Cases), lv2CaseName);

// ---- The VST3 factory -------------------------------------------------------

class Vst3Factory : public ::testing::TestWithParam<BuiltPlugin>
{};

std::string builtName (const ::testing::TestParamInfo<BuiltPlugin>& info)
{
    return std::string (info.param.product) + "_" + info.param.format;
}

// The vendor record a VST3 host reads from the module's factory (its own
// module entry, as hosts call it), and the version JUCE's VST3 hosting
// reads from the class record: the project's.
TEST_P (Vst3Factory, DeclaresTheMakersAddressesAndTheProjectVersion)
{
    const fs::path bundle = fs::weakly_canonical (GetParam().path);
    fs::path binary;
    for (const auto& entry : fs::directory_iterator (bundle / "Contents" / "x86_64-linux"))
        if (entry.path().extension() == ".so") binary = entry.path();
    ASSERT_FALSE (binary.empty()) << bundle;

    void* module = ::dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << ::dlerror();
    using Entry = bool (*) (void*);
    using Exit = bool (*)();
    using GetFactory = Steinberg::IPluginFactory* (*) ();
    const auto entry = reinterpret_cast<Entry> (::dlsym (module, "ModuleEntry"));
    const auto exit = reinterpret_cast<Exit> (::dlsym (module, "ModuleExit"));
    const auto getFactory = reinterpret_cast<GetFactory> (::dlsym (module, "GetPluginFactory"));
    ASSERT_TRUE (entry != nullptr && exit != nullptr && getFactory != nullptr);
    ASSERT_TRUE (entry (module));
    if (auto* factory = getFactory(); factory != nullptr)
    {
        Steinberg::PFactoryInfo info;
        EXPECT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
        EXPECT_STREQ (info.vendor, makerName);
        EXPECT_STREQ (info.url, makerSite);
        EXPECT_STREQ (info.email, makerMail);
        factory->release();
    }
    else
    {
        ADD_FAILURE() << "no factory";
    }
    exit();
    ::dlclose (module);

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.string());
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->version, ostrel::versionText);
    EXPECT_EQ (found[0]->manufacturerName, makerName);
}

INSTANTIATE_TEST_SUITE_P (Built, Vst3Factory,
                          ::testing::Values (hosting_test::compressorVST3, hosting_test::softClipperVST3), builtName);

// ---- The factory presets in the bundles --------------------------------------

struct PresetCase
{
    BuiltPlugin plugin;
    const char* pluginCode; // the product's key in the preset files
};

const PresetCase presetCases[] = {
    { hosting_test::compressorVST3, "OST1" },
    { hosting_test::compressorLV2, "OST1" },
    { hosting_test::softClipperVST3, "OSS1" },
    { hosting_test::softClipperLV2, "OSS1" },
};

// The folder a host sees as the bundle: the .vst3 bundle, or the .lv2
// bundle in the LV2 folder.
fs::path bundleOf (const BuiltPlugin& plugin)
{
    return std::string (plugin.format) == "VST3" ? fs::weakly_canonical (plugin.path) : lv2Bundle (plugin);
}

// HOME pointed at a fresh empty folder for the test's life, so the hosted
// plug-in reads no user preset file of the machine and writes none there.
class EmptyHome
{
public:
    EmptyHome()
    {
        if (const char* home = std::getenv ("HOME")) previous = home;
        fs::remove_all (folder);
        fs::create_directories (folder);
        ::setenv ("HOME", folder.c_str(), 1);
    }

    ~EmptyHome()
    {
        if (previous)
            ::setenv ("HOME", previous->c_str(), 1);
        else
            ::unsetenv ("HOME");
        std::error_code ignored;
        fs::remove_all (folder, ignored);
    }

private:
    fs::path folder = fs::temp_directory_path() / ("ostrel-hosting-home-" + std::to_string (::getpid()));
    std::optional<std::string> previous;
};

// Our own state blob inside what the host stored for an instance: JUCE's VST3
// hosting keeps the component's state in the "IComponent" element of its
// XML, JUCE's LV2 wrapper the blob as the text of its "StateString" state
// property; both in JUCE's base64 form.
std::unique_ptr<juce::XmlElement> pluginStateOf (const BuiltPlugin& plugin, const juce::MemoryBlock& hostState)
{
    juce::String encoded;
    if (std::string (plugin.format) == "VST3")
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr) return {};
        encoded = xml->getChildByName ("IComponent")->getAllSubText();
    }
    else
    {
        const auto turtle = hostState.toString();
        const auto value =
            turtle.fromFirstOccurrenceOf ("StateString>", false, false).fromFirstOccurrenceOf ("\"", false, false);
        encoded = value.upToFirstOccurrenceOf ("\"", false, false);
    }
    juce::MemoryBlock blob;
    if (! blob.fromBase64Encoding (encoded.trim())) return {};
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

class BundledPresets : public ::testing::TestWithParam<PresetCase>
{
protected:
    EmptyHome home;
    juce::ScopedJuceInitialiser_GUI juceRunning;
    hosting_test::PluginLoader loader;
};

std::string presetCaseName (const ::testing::TestParamInfo<PresetCase>& info)
{
    return std::string (info.param.plugin.product) + "_" + info.param.plugin.format;
}

// The factory file sits in the bundle's standard resource folder
// (<bundle>/Contents/Resources), and a fresh instance a host loads starts
// from the file's default preset, which it records in its state: the
// plug-in found the file from its own binary. The state also carries the
// project's version.
TEST_P (BundledPresets, AFreshInstanceStartsFromTheBundlesDefaultPreset)
{
    const auto& c = GetParam();
    const auto file = bundleOf (c.plugin) / "Contents" / "Resources" / "QWPresets.json";
    ASSERT_TRUE (fs::is_regular_file (file)) << file;
    const auto document = juce::JSON::parse (juce::File (file.string()));
    const juce::String favourite = document[c.pluginCode]["favorite"].toString();
    ASSERT_TRUE (favourite.isNotEmpty()) << file;

    juce::String error;
    const auto instance = loader.load (c.plugin, 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    const auto xml = pluginStateOf (c.plugin, state);
    ASSERT_NE (xml, nullptr);
    const auto* record = xml->getChildByName ("PluginState");
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (record->getStringAttribute ("LastPresetRecorded"), favourite);
    EXPECT_EQ (record->getStringAttribute ("InstantiationVersion"), ostrel::versionText);
}

INSTANTIATE_TEST_SUITE_P (Built, BundledPresets, ::testing::ValuesIn (presetCases), presetCaseName);

} // namespace
