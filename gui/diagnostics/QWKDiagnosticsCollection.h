#pragma once

// The facts the diagnostics report is made of, gathered into a map from a
// fixed key to a value text.
//
// Two forms. The short one (for the menu item, built each time the right-
// click menu opens) holds "architecture", "version", "format", the four
// audio keys "sampleRate", "bufferSize", "channels" and "latency" (only
// once the editor has an audio configuration), "scale", the two preset
// counts and "prefsTest". The full one (for the copied report, built when
// the user clicks) adds "daw", "setting", "model", "os", "processor",
// "cores" and "preferences". Nothing is cached: every call measures anew,
// and every call writes the preference self-test's key.
//
// The editor fills DiagnosticsSources from what it holds and calls
//
//   auto map = collectDiagnostics (sources, DiagnosticsDetail::shortForm);
//
// on the message thread. The machine's facts and the preference store are
// reached through interfaces that tests replace.

#include "core/utils/QWKAppPreference.h"
#include "platform/system/SystemFacts.h"
#include "prefs/QWKUserPrefs.h"
#include "presets/QWKPresetController.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>
#include <string>

// Ordered by the keys' bytes.
using DiagnosticsMap = std::map<std::string, juce::String>;

enum class DiagnosticsDetail
{
    shortForm, // what the menu shows: no host, state, machine or preferences
    full       // everything, for the copied report
};

// The editor's copy of the processor's latest audio configuration, in host
// terms (the DSP's rate and block size divided by the oversampling factor).
struct DiagnosticsAudioConfig
{
    double hostSampleRate = 0.0; // Hz
    std::uint32_t hostBlockSize = 0;
    std::uint32_t latencySamples = 0;
    int inputLayout = -1; // QWChannelSet codes of the main buses
    int outputLayout = -1;
};

// The preference store as the self-test sees it: write a text, write the
// domain to disk, read the text back.
class DiagnosticsPreferenceStore
{
public:
    virtual ~DiagnosticsPreferenceStore() = default;
    virtual void setString (const QWKPreferenceDomain& domain, const std::string& key, const std::string& text) = 0;
    // False when the domain could not be written.
    virtual bool synchronize (const QWKPreferenceDomain& domain) = 0;
    // Empty when the key is absent or holds no text.
    virtual std::string getString (const QWKPreferenceDomain& domain, const std::string& key) = 0;
};

// The platform's store (QWKAppPreference, synchronizePreferences).
DiagnosticsPreferenceStore& platformPreferenceStore();

struct DiagnosticsSources
{
    // The plug-in's version text ("3.12.2").
    std::string version;
    // JUCE's wrapper type of the processor (0 Undefined ... 8 LV2).
    int wrapperType = 0;
    // Absent until the editor has received the first audio configuration.
    std::optional<DiagnosticsAudioConfig> audio;
    // Physical pixels per logical pixel of the editor, and the scale factor
    // the host last gave it.
    float pixelScale = 1.0f;
    float hostScaleFactor = 1.0f;
    // The presets the store lists for the current channel layout (the
    // store's own list, read at each collection; none: no presets).
    const std::vector<QWKPresetController::Preset>* presets = nullptr;
    // The editor's user preferences (full form; none: no preference lines).
    const juce::QWKUserPrefs* userPrefs = nullptr;
    // The state URL of the current parameter values (full form).
    std::function<std::string()> stateURL;
    systemfacts::SystemFacts* facts = &systemfacts::machineFacts();
    DiagnosticsPreferenceStore* preferenceStore = &platformPreferenceStore();
};

DiagnosticsMap collectDiagnostics (const DiagnosticsSources& sources, DiagnosticsDetail detail);

// The key the self-test writes into the maker-wide domain.
inline constexpr const char* kDiagnosticPreferenceKey = "Diagnostic";

// Writes the whole seconds of millisecondsSince1970 as decimal text under
// "Diagnostic" in the maker-wide domain, synchronises it and reads it back.
// True when the text read back is the number written and the domain was
// written to disk.
bool runPreferenceSelfTest (DiagnosticsPreferenceStore& store, std::int64_t millisecondsSince1970);

// Whether preference a's label sorts before b's, byte by byte; an id
// without an entry counts as an empty label.
bool comparePreferenceLabels (const juce::QWKUserPrefs& prefs, juce::QWKUserPrefs::Prefs a,
                              juce::QWKUserPrefs::Prefs b);

// "label: value\n" for each preference, sorted by label.
juce::String preferenceLines (const juce::QWKUserPrefs& prefs);

// The plug-in format's name for a JUCE wrapper type; empty outside 0..8.
juce::String pluginFormatName (int wrapperType);

// JUCE's description of the channel set of a QWChannelSet code, shortened:
// "Quadraphonic" becomes "Quad" and " Surround" is dropped ("5.1 Surround"
// gives "5.1"). The menu commands show layouts by the same names.
juce::String channelLayoutName (int channelSetCode);
