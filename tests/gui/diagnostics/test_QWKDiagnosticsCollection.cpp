// Collecting the diagnostics: which keys each form holds, the value formats,
// the preset counts, the preference self-test on the real store and on
// stores that fail, the host name, and the sorted preference lines.
#include "gui/diagnostics/QWKDiagnosticsCollection.h"
#include "plugin/QWKChannelLayouts.h"
#include "tests/gui/diagnostics/DiagnosticsFakes.h"
#include "tests/platform/preferences/ScopedConfigFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

namespace
{

// Checks the map that collectDiagnostics builds from a DiagnosticsSources, comparing its key sets
// and its formatted texts. Rig supplies fake facts and a fake preference store, and a test changes
// one source, collects again and looks at the resulting entry. The two collection tests that need
// a real preference folder put a ScopedConfigFolder in place before they touch preferences. The
// self-test is also called directly with stores that refuse writes, fail to synchronise or answer
// wrongly, and the label order is checked through its comparison function.
std::set<std::string> keysOf (const DiagnosticsMap& map)
{
    std::set<std::string> keys;
    for (const auto& [key, value] : map)
        keys.insert (key);
    return keys;
}

int code (const juce::AudioChannelSet& set) { return juce::channelSetIndexOf (set); }

// The sources point at this object's own facts and store, so a copied Rig would still refer to the
// members of the one it was copied from. Audio, presets and user preferences stay unset until a
// test supplies them.
struct Rig
{
    FakeFacts facts;
    FakeStore store;
    DiagnosticsSources sources;

    Rig()
    {
        sources.version = "3.12.2";
        sources.wrapperType = 2;
        sources.facts = &facts;
        sources.preferenceStore = &store;
        sources.stateURL = [] { return std::string ("https://example.com/ostrel/3.12.2?rat=4"); };
    }

    // Replaces the whole configuration, so both layouts return to stereo at each call. Until the
    // first call the collection has no audio entries.
    void withAudio (double rate, std::uint32_t block = 512, std::uint32_t latency = 64)
    {
        sources.audio = DiagnosticsAudioConfig { rate, block, latency, code (juce::AudioChannelSet::stereo()),
                                                 code (juce::AudioChannelSet::stereo()) };
    }
};

// The key sets are compared for equality, so a key added to the collection must be added to one of
// these three sets too, and to the sizes the test expects: 7 here, 7 + 4 = 11 with audio, and 11 +
// 7 = 18 in the full form.
const std::set<std::string> shortKeysWithoutAudio = { "architecture",      "version",        "format",   "scale",
                                                      "numFactoryPresets", "numUserPresets", "prefsTest" };
const std::set<std::string> audioKeys = { "sampleRate", "bufferSize", "channels", "latency" };
const std::set<std::string> fullOnlyKeys = { "daw", "setting", "model", "os", "processor", "cores", "preferences" };

// Takes the first set by value, so the shared constants stay unchanged. A key listed in both sets
// would merge silently; the size checks in the test reveal that.
std::set<std::string> unite (std::set<std::string> a, const std::set<std::string>& b)
{
    a.insert (b.begin(), b.end());
    return a;
}

} // namespace

TEST (DiagnosticsCollection, EachFormHoldsItsKeys)
{
    Rig rig;
    auto shortMap = collectDiagnostics (rig.sources, DiagnosticsDetail::shortForm);
    EXPECT_EQ (keysOf (shortMap), shortKeysWithoutAudio); // before the host prepared the plug-in
    EXPECT_EQ (shortMap.size(), 7u);

    auto fullMap = collectDiagnostics (rig.sources, DiagnosticsDetail::full);
    EXPECT_EQ (keysOf (fullMap), unite (shortKeysWithoutAudio, fullOnlyKeys));

    rig.withAudio (48000.0);
    shortMap = collectDiagnostics (rig.sources, DiagnosticsDetail::shortForm);
    EXPECT_EQ (keysOf (shortMap), unite (shortKeysWithoutAudio, audioKeys));
    EXPECT_EQ (shortMap.size(), 11u);

    fullMap = collectDiagnostics (rig.sources, DiagnosticsDetail::full);
    EXPECT_EQ (keysOf (fullMap), unite (unite (shortKeysWithoutAudio, audioKeys), fullOnlyKeys));
    EXPECT_EQ (fullMap.size(), 18u);

    // The short form (built whenever the right-click menu opens) asks
    // nothing of the host, the machine or the state URL.
    Rig quiet;
    bool urlBuilt = false;
    // Records the call instead of returning a useful URL, because the point is whether the
    // collection asks for it at all.
    quiet.sources.stateURL = [&urlBuilt] {
        urlBuilt = true;
        return std::string();
    };
    collectDiagnostics (quiet.sources, DiagnosticsDetail::shortForm);
    EXPECT_EQ (quiet.facts.queries, 0);
    EXPECT_FALSE (urlBuilt);
    collectDiagnostics (quiet.sources, DiagnosticsDetail::full);
    EXPECT_GT (quiet.facts.queries, 0);
    EXPECT_TRUE (urlBuilt);
}

TEST (DiagnosticsCollection, AudioConfigurationValues)
{
    struct Case
    {
        double rate;
        const char* kHz;
    };
    // The rate is shown in kHz without trailing zeros: 48000 gives "48", 88200 gives "88.2" and
    // 22050 keeps both decimals as "22.05".
    const Case rates[] = { { 44100.0, "44.1" }, { 48000.0, "48" },    { 88200.0, "88.2" },
                           { 96000.0, "96" },   { 22050.0, "22.05" }, { 192000.0, "192" } };
    Rig rig;
    for (const auto& c : rates)
    {
        // A latency of 70000 is above 65535, so a value squeezed into 16 bits would come out as
        // 4464 and fail.
        rig.withAudio (c.rate, 4096, 70000);
        const auto map = collectDiagnostics (rig.sources, DiagnosticsDetail::shortForm);
        EXPECT_EQ (map.at ("sampleRate"), c.kHz) << c.rate;
        EXPECT_EQ (map.at ("bufferSize"), "4096");
        EXPECT_EQ (map.at ("latency"), "70000");
        EXPECT_EQ (map.at ("channels"), "Stereo -> Stereo");
    }

    // Layout names as JUCE describes the sets, shortened.
    struct Layout
    {
        juce::AudioChannelSet set;
        const char* name;
    };
    const Layout layouts[] = { { juce::AudioChannelSet::mono(), "Mono" },
                               { juce::AudioChannelSet::quadraphonic(), "Quad" },
                               { juce::AudioChannelSet::create5point1(), "5.1" },
                               { juce::AudioChannelSet::create7point1(), "7.1" } };
    for (const auto& l : layouts)
    {
        // A negative index would mean the set is not in the table, so the test stops here before
        // using it as a layout code.
        ASSERT_GE (code (l.set), 0) << l.name;
        EXPECT_EQ (channelLayoutName (code (l.set)), l.name);
        // Writes through the configuration left by the rate loop above; without an earlier
        // withAudio call there would be nothing to dereference.
        rig.sources.audio->inputLayout = rig.sources.audio->outputLayout = code (l.set);
        EXPECT_EQ (collectDiagnostics (rig.sources, DiagnosticsDetail::shortForm).at ("channels"),
                   juce::String (l.name) + " -> " + l.name);
    }
}

TEST (DiagnosticsCollection, FormatScaleAndPresetCounts)
{
    const char* formats[] = { "Undefined", "VST", "VST3", "AU", "AUv3", "AAX", "Standalone", "Unity", "LV2" };
    Rig rig;
    // Runs one step past each end of the table (-1 and 9). Those types must still produce a
    // "format" entry, with empty text, since at() throws for a missing key.
    for (int type = -1; type <= 9; ++type)
    {
        rig.sources.wrapperType = type;
        const auto expected = type >= 0 && type <= 8 ? juce::String (formats[type]) : juce::String();
        EXPECT_EQ (collectDiagnostics (rig.sources, DiagnosticsDetail::shortForm).at ("format"), expected) << type;
    }

    struct Scale
    {
        float pixels, host;
        const char* text;
    };
    // The scale is the product of both factors with two decimals. The pair 2.0 and 1.25 is the
    // telling one: it must give 2.50, which neither factor alone would.
    for (const auto& s : { Scale { 2.0f, 1.0f, "2.00" }, Scale { 1.0f, 1.5f, "1.50" }, Scale { 1.25f, 1.0f, "1.25" },
                           Scale { 2.0f, 1.25f, "2.50" }, Scale { 0.0f, 1.0f, "0.00" } })
    {
        rig.sources.pixelScale = s.pixels;
        rig.sources.hostScaleFactor = s.host;
        EXPECT_EQ (collectDiagnostics (rig.sources, DiagnosticsDetail::shortForm).at ("scale"), s.text);
    }

    std::vector<QWKPresetController::Preset> presets (120);
    for (auto& p : presets)
        p.sourceKind = 0;
    // The sources hold a pointer to this vector, so the edits to sourceKind further down are seen
    // by the next collection without setting it again.
    rig.sources.presets = &presets;
    auto map = collectDiagnostics (rig.sources, DiagnosticsDetail::shortForm);
    EXPECT_EQ (map.at ("numFactoryPresets"), "120");
    EXPECT_EQ (map.at ("numUserPresets"), "0");

    // Two of the 120 entries change from kind 0 to kind 1, which moves them from the factory count
    // to the user count: 118 and 2.
    presets[3].sourceKind = 1;
    presets[70].sourceKind = 1;
    map = collectDiagnostics (rig.sources, DiagnosticsDetail::shortForm);
    EXPECT_EQ (map.at ("numFactoryPresets"), "118");
    EXPECT_EQ (map.at ("numUserPresets"), "2");
}

// The test writes the time into the maker-wide domain of the real store,
// where another process (a new editor) finds it on disk.
TEST (DiagnosticsCollection, PreferenceSelfTestOnTheRealStore)
{
    ScopedConfigFolder folder;
    FakeFacts facts;
    // The 987 ms must be cut off, not rounded: the stored text is 1734100000, where rounding would
    // give 1734100001.
    facts.ms = 1'734'100'000'987;
    DiagnosticsSources sources;
    sources.facts = &facts;

    EXPECT_EQ (collectDiagnostics (sources, DiagnosticsDetail::shortForm).at ("prefsTest"), "Passed");

    const auto file = preferences::domainFile (makePreferencesAppID ("").text());
    std::ifstream in (file);
    ASSERT_TRUE (in) << file;
    // Parses the file itself rather than asking the preference API, which could answer from
    // memory.
    const auto stored = nlohmann::json::parse (in);
    EXPECT_EQ (stored.at ("Diagnostic"), "1734100000");

    // Every collection overwrites it.
    facts.ms = 1'734'100'061'000;
    EXPECT_EQ (collectDiagnostics (sources, DiagnosticsDetail::full).at ("prefsTest"), "Passed");
    // Drops what this process holds in memory, so the read below has to come from the file.
    preferences::discardProcessState();
    EXPECT_EQ (QWKAppPreference ("Diagnostic", makePreferencesAppID ("")).getString(), "1734100061");
}

TEST (DiagnosticsCollection, PreferenceSelfTestFailures)
{
    struct Case
    {
        const char* what;
        bool acceptsWrites, writesToDisk;
        // When empty, the store answers with what was written; when set, that text replaces every
        // read, even if it is an empty string.
        std::optional<std::string> answer;
        bool passes;
    };
    // Passing takes a successful synchronise and a read that yields the seconds just written. Only
    // the leading number of the answer counts, so "1700000000 s" passes while "1699999999" does
    // not.
    const Case cases[] = {
        { "working store", true, true, std::nullopt, true },
        { "refuses writes", false, true, std::nullopt, false },
        { "cannot write to disk", true, false, std::nullopt, false },
        { "key holds another type", true, true, std::string(), false },
        { "another number", true, true, std::string ("1699999999"), false },
        { "digits then text", true, true, std::string ("1700000000 s"), true },
    };
    for (const auto& c : cases)
    {
        FakeStore store;
        store.acceptsWrites = c.acceptsWrites;
        store.writesToDisk = c.writesToDisk;
        store.answer = c.answer;
        EXPECT_EQ (runPreferenceSelfTest (store, 1'700'000'000'999), c.passes) << c.what;
        // One synchronise is expected even when the write was refused, so the self-test does not
        // stop early.
        EXPECT_EQ (store.syncs, 1) << c.what;
        // A store that refuses writes has no such entry, and at() would throw.
        if (c.acceptsWrites)
        {
            EXPECT_EQ (store.texts.at ({ makePreferencesAppID ("").text(), "Diagnostic" }), "1700000000") << c.what;
        }
    }

    // The real store when its folder cannot be created: it keeps the value
    // in memory and reads it back, but nothing reached the disk.
    ScopedConfigFolder folder;
    // A regular file stands where the path needs a folder, so the "config" folder below it cannot
    // be created. The temporary stream closes the file at the end of the statement.
    std::ofstream (folder.path / "not-a-folder") << "x";
    ::setenv ("XDG_CONFIG_HOME", (folder.path / "not-a-folder" / "config").c_str(), 1);
    // Comes after the environment change, so that values held from the earlier folder cannot
    // answer for the new one.
    preferences::discardProcessState();
    EXPECT_FALSE (runPreferenceSelfTest (platformPreferenceStore(), 1'700'000'000'000));
    EXPECT_EQ (QWKAppPreference ("Diagnostic", makePreferencesAppID ("")).getString(), "1700000000");
}

TEST (DiagnosticsCollection, FullFormFacts)
{
    Rig rig;
    // A count of -1 is passed through as text, not hidden or replaced.
    rig.facts.cores = -1;
    auto map = collectDiagnostics (rig.sources, DiagnosticsDetail::full);
    EXPECT_EQ (map.at ("daw"), "Unknown");
    EXPECT_EQ (map.at ("model"), "Example Computers Workstation 5");
    EXPECT_EQ (map.at ("os"), "Linux 6.1.0-test");
    EXPECT_EQ (map.at ("processor"), "Example CPU @ 3.00GHz");
    EXPECT_EQ (map.at ("cores"), "-1");
    EXPECT_EQ (map.at ("setting"), "https://example.com/ostrel/3.12.2?rat=4");
    EXPECT_EQ (map.at ("preferences"), "");

    // Once a bundle is known, its name and version replace the plain host description. An empty
    // version still leaves the parentheses, as the "Name ()" case shows.
    rig.facts.bundle = systemfacts::HostBundle { "Host", "2.1" };
    EXPECT_EQ (collectDiagnostics (rig.sources, DiagnosticsDetail::full).at ("daw"), "Host (2.1)");
    rig.facts.bundle = systemfacts::HostBundle { "Name", "" };
    EXPECT_EQ (collectDiagnostics (rig.sources, DiagnosticsDetail::full).at ("daw"), "Name ()");

    // Non-ASCII facts stay UTF-8.
    rig.facts.brand = "Proc\xC2\xAE";
    EXPECT_EQ (collectDiagnostics (rig.sources, DiagnosticsDetail::full).at ("processor"),
               juce::String::fromUTF8 ("Proc\xC2\xAE"));
}

TEST (DiagnosticsCollection, PreferenceLinesSortedByLabel)
{
    ScopedConfigFolder folder;
    // Created after the scoped folder, so the two values set below do not end up in the user's own
    // preferences.
    juce::QWKUserPrefs prefs ("0066");
    prefs.uiScale.set (140);
    prefs.darkMode.set (juce::QWKUserPrefs::DarkMode::on);

    using P = juce::QWKUserPrefs::Prefs;
    // Ordered by label, not by identifier: DoubleClickKeyEntry is labelled "Keyboard Focus" and so
    // falls between "GPU Acceleration" and "Language".
    const std::pair<P, const char*> expected[] = {
        { P::AlwaysOpenAdvPane, "Always Open Advanced Pane" },
        { P::Granularity, "Control Granularity" },
        { P::DarkMode, "Dark Mode" },
        { P::HoverMarkers, "Enable Hover Markers" },
        { P::Metering, "Enable Metering" },
        { P::Scrolling, "Enable Scroll Input" },
        { P::Tooltips, "Enable Tooltips" },
        { P::GPUAcceleration, "GPU Acceleration" },
        { P::DoubleClickKeyEntry, "Keyboard Focus" },
        { P::Language, "Language" },
        { P::UIScale, "Window Size" },
    };
    // The option texts come from the same preferences object, so this comparison proves order and
    // layout, with a newline after the last line too. The two literal checks below pin actual
    // option texts.
    juce::String lines;
    for (const auto& [id, label] : expected)
        lines += juce::String (label) + ": " + prefs.entry (id).currentOptionLabel() + "\n";

    Rig rig;
    rig.sources.userPrefs = &prefs;
    const auto text = collectDiagnostics (rig.sources, DiagnosticsDetail::full).at ("preferences");
    EXPECT_EQ (text, lines);
    EXPECT_TRUE (text.contains ("Window Size: Extra Large (1.4x)\n"));
    EXPECT_TRUE (text.contains ("Dark Mode: On\n"));

    // Checks the 10 neighbouring pairs of the 11 entries in both directions, so a comparison that
    // returned true either way round would fail.
    for (std::size_t i = 0; i + 1 < std::size (expected); ++i)
    {
        EXPECT_TRUE (comparePreferenceLabels (prefs, expected[i].first, expected[i + 1].first)) << i;
        EXPECT_FALSE (comparePreferenceLabels (prefs, expected[i + 1].first, expected[i].first)) << i;
    }
    // An id without an entry counts as the empty label, before every other.
    const auto unknown = static_cast<P> (42);
    EXPECT_TRUE (comparePreferenceLabels (prefs, unknown, P::AlwaysOpenAdvPane));
    EXPECT_FALSE (comparePreferenceLabels (prefs, P::AlwaysOpenAdvPane, unknown));
    // An element must not sort before itself; std::sort requires this of its comparison, also for
    // ids without an entry.
    EXPECT_FALSE (comparePreferenceLabels (prefs, unknown, unknown));
}
