/*
 * Reads the plug-in, audio, preset, machine and preference facts through the members of
 * DiagnosticsSources and turns them into display texts. The keys shared by both forms are filled
 * first, and the short form returns before the host, state, machine and preference texts are
 * fetched. The preference self-test runs ahead of that return and goes through a store interface,
 * which PlatformStore implements with the real preferences. The text helpers keep no state between
 * calls.
 */
#include "gui/diagnostics/QWKDiagnosticsCollection.h"

#include "plugin/QWKChannelLayouts.h"
#include "presets/QWKStateURL.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace
{

// Holds no state: reading and writing build a QWKAppPreference for the key and domain on each
// call, so one shared instance can serve any domain.
class PlatformStore final : public DiagnosticsPreferenceStore
{
public:
    void setString (const QWKPreferenceDomain& domain, const std::string& key, const std::string& text) override
    {
        QWKAppPreference (key, domain).setString (text);
    }

    bool synchronize (const QWKPreferenceDomain& domain) override { return synchronizePreferences (domain); }

    std::string getString (const QWKPreferenceDomain& domain, const std::string& key) override
    {
        return QWKAppPreference (key, domain).getString();
    }
};

// The leading decimal digits of a text (after an optional minus); 0 without
// digits.
std::int64_t leadingInteger (const std::string& text)
{
    std::int64_t value = 0;
    const auto* first = text.data();
    const auto* last = text.data() + text.size();
    // Parsing stops at the first non-digit, so "17x" gives 17. A text that does not begin with a
    // number, or a number too large for 64 bits, reports an error and gives 0.
    if (std::from_chars (first, last, value).ec != std::errc {}) return 0;
    return value;
}

juce::String unsignedText (std::uint32_t value) { return juce::String (static_cast<juce::uint32> (value)); }

juce::String twoDecimals (float value) { return juce::String (value, 2); }

// The host rate in kHz in the state URL's shortest form: 44100 Hz gives
// "44.1", 48000 Hz "48".
juce::String kilohertzText (double hertz) { return stateURLValueText (static_cast<float> (hertz / 1000.0)); }

std::string hostText (const systemfacts::SystemFacts& facts)
{
    if (const auto bundle = facts.hostBundle()) return bundle->name + " (" + bundle->version + ")";
    return facts.hostDescription();
}

} // namespace

DiagnosticsPreferenceStore& platformPreferenceStore()
{
    // Built on the first call and kept until the program ends, so DiagnosticsSources can hold its
    // address as a default.
    static PlatformStore store;
    return store;
}

bool runPreferenceSelfTest (DiagnosticsPreferenceStore& store, std::int64_t millisecondsSince1970)
{
    // Integer division drops the milliseconds: 1700000000999 becomes 1700000000, and that whole
    // number is what the text read back must match.
    const std::int64_t seconds = millisecondsSince1970 / 1000;
    const auto domain = makePreferencesAppID ("");

    store.setString (domain, kDiagnosticPreferenceKey, std::to_string (seconds));
    // A store that kept the value in memory but could not write it to disk
    // has failed the test, even though reading it back would succeed.
    const bool written = store.synchronize (domain);
    // After a failed disk write the value is not read back at all. An absent or non-numeric text
    // parses as 0 and so fails against any present-day time.
    return written && leadingInteger (store.getString (domain, kDiagnosticPreferenceKey)) == seconds;
}

bool comparePreferenceLabels (const juce::QWKUserPrefs& prefs, juce::QWKUserPrefs::Prefs a, juce::QWKUserPrefs::Prefs b)
{
    const auto label = [&prefs] (juce::QWKUserPrefs::Prefs id) -> std::string {
        const auto& entries = prefs.getEntries();
        const auto it = entries.find (id);
        // A null entry counts as a missing one, so sorting works for ids the preferences do not
        // hold.
        return it != entries.end() && it->second != nullptr ? it->second->label() : std::string();
    };
    // std::string compares its bytes as unsigned characters.
    return label (a) < label (b);
}

juce::String preferenceLines (const juce::QWKUserPrefs& prefs)
{
    using P = juce::QWKUserPrefs::Prefs;
    // Only the ids listed here can reach the report; a further preference needs its id added and
    // the array size raised. The order written here is not the output order, since the list is
    // sorted next.
    std::array<P, 11> ids { P::Language,     P::AlwaysOpenAdvPane, P::Granularity, P::DoubleClickKeyEntry,
                            P::DarkMode,     P::Metering,          P::Scrolling,   P::Tooltips,
                            P::HoverMarkers, P::GPUAcceleration,   P::UIScale };
    std::sort (ids.begin(), ids.end(), [&prefs] (P a, P b) { return comparePreferenceLabels (prefs, a, b); });

    std::string lines;
    const auto& entries = prefs.getEntries();
    // Missing ids were sorted to the front as empty labels; skipping them here keeps them from
    // leaving a stray ": " line.
    for (const auto id : ids)
        if (const auto it = entries.find (id); it != entries.end() && it->second != nullptr)
            lines += it->second->label() + ": " + it->second->currentOptionLabel() + "\n";
    return juce::String::fromUTF8 (lines.c_str());
}

juce::String pluginFormatName (int wrapperType)
{
    // Indexed directly by the wrapper type, so the order must follow JUCE's numbering: 3 gives
    // "AU", 8 gives "LV2".
    static constexpr const char* names[] = { "Undefined", "VST",        "VST3",  "AU", "AUv3",
                                             "AAX",       "Standalone", "Unity", "LV2" };
    if (wrapperType < 0 || wrapperType >= static_cast<int> (std::size (names))) return {};
    return names[wrapperType];
}

juce::String channelLayoutName (int channelSetCode)
{
    // Works on JUCE's wording of the description; one that contains neither phrase passes through
    // unchanged.
    return juce::channelSetFromIndex (channelSetCode)
        .getDescription()
        .replace ("Quadraphonic", "Quad")
        .replace (" Surround", "");
}

DiagnosticsMap collectDiagnostics (const DiagnosticsSources& sources, DiagnosticsDetail detail)
{
    DiagnosticsMap map;
    map["architecture"] = "x86_64";
    map["version"] = juce::String::fromUTF8 (sources.version.c_str());
    map["format"] = pluginFormatName (sources.wrapperType);

    // Without a configuration the four keys are left out instead of being set to blanks. The
    // report then shows "?" for the channels and buffer size and drops its latency line.
    if (const auto& audio = sources.audio)
    {
        map["sampleRate"] = kilohertzText (audio->hostSampleRate);
        map["bufferSize"] = unsignedText (audio->hostBlockSize);
        map["channels"] = channelLayoutName (audio->inputLayout) + " -> " + channelLayoutName (audio->outputLayout);
        map["latency"] = unsignedText (audio->latencySamples);
    }

    // The two factors multiply: a pixel scale of 2 under a host factor of 1.25 gives "2.50".
    map["scale"] = twoDecimals (sources.pixelScale * sources.hostScaleFactor);

    std::uint32_t factory = 0, user = 0;
    if (sources.presets != nullptr)
    {
        // A preset of any other source kind is counted in neither total.
        for (const auto& preset : *sources.presets)
        {
            if (preset.sourceKind == QWKPresetController::factorySource) ++factory;
            if (preset.sourceKind == QWKPresetController::userSource) ++user;
        }
    }
    map["numFactoryPresets"] = unsignedText (factory);
    map["numUserPresets"] = unsignedText (user);

    // The facts and the preference store are dereferenced unchecked, so neither pointer may be
    // null, unlike the presets and user preferences.
    const auto& facts = *sources.facts;
    map["prefsTest"] =
        runPreferenceSelfTest (*sources.preferenceStore, facts.millisecondsSince1970()) ? "Passed" : "Failed";
    if (detail == DiagnosticsDetail::shortForm) return map;

    map["daw"] = juce::String::fromUTF8 (hostText (facts).c_str());
    // Calling an empty std::function would throw, so an unset callback gives an empty text.
    map["setting"] = sources.stateURL ? juce::String::fromUTF8 (sources.stateURL().c_str()) : juce::String();
    map["model"] = juce::String::fromUTF8 (facts.machineModel().c_str());
    map["os"] = juce::String::fromUTF8 (facts.operatingSystem().c_str());
    map["processor"] = juce::String::fromUTF8 (facts.processorBrand().c_str());
    map["cores"] = juce::String (facts.physicalCoreCount());
    // The key is set even without preferences, so the report prints nothing under that heading
    // instead of "?".
    map["preferences"] = sources.userPrefs != nullptr ? preferenceLines (*sources.userPrefs) : juce::String();
    return map;
}
