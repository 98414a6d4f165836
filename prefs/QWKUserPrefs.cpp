#include "prefs/QWKUserPrefs.h"

#include <cstdlib>
#include <stdexcept>

namespace juce
{
namespace
{

// A value found in the store. exact is false when the store held something
// the value does not reproduce (a number that is not a 32-bit integer), so
// that the entry is rewritten even if the converted value is valid.
template <typename StoredT>
struct Reading
{
    StoredT value;
    bool exact = true;
};

// A number counts only as a number, a text only as a text: a value of the
// other type reads as absent.
std::optional<Reading<int>> readStored (const QWKPreferenceDomain& domain, const std::string& key, const int*)
{
    QWKPreferenceValue v;
    if (! copyPreferenceValue (domain, key, QWKPreferenceType::integer, v)) return std::nullopt;
    return Reading<int> { v.integer, v.exact };
}

std::optional<Reading<std::string>> readStored (const QWKPreferenceDomain& domain, const std::string& key,
                                                const std::string*)
{
    QWKAppPreference p (key, domain);
    auto text = p.getString();
    if (! p.succeeded()) return std::nullopt;
    return Reading<std::string> { std::move (text), true };
}

void writeStored (const QWKPreferenceDomain& domain, const std::string& key, int value)
{
    QWKAppPreference (key, domain).setInt (value);
}

void writeStored (const QWKPreferenceDomain& domain, const std::string& key, const std::string& value)
{
    QWKAppPreference (key, domain).setString (value);
}

const char* const onOff[] = { "Disabled", "Enabled" };
const char* const darkModes[] = { "Off", "On", "Auto" };
const char* const keyEntries[] = { "Single-Click", "Double-Click" };
const char* const granularities[] = { "Standard", "Coarse" };
const char* const gpuModes[] = { "Reduced", "Enabled" };

template <std::size_t n>
constexpr QWKUserPrefs::ChoiceInfo choices (const char* key, const char* label, const char* const (&options)[n],
                                            int defaultOption)
{
    return { key, label, options, int (n), defaultOption };
}

const QWKUserPrefs::ChoiceInfo alwaysOpenAdvPaneInfo =
    choices ("AlwaysOpenAdvPane", "Always Open Advanced Pane", onOff, 0);
const QWKUserPrefs::ChoiceInfo darkModeInfo = choices ("DarkMode", "Dark Mode", darkModes, 2);
const QWKUserPrefs::ChoiceInfo meteringInfo = choices ("Metering", "Enable Metering", onOff, 1);
const QWKUserPrefs::ChoiceInfo keyEntryInfo = choices ("DoubleClickKeyEntry", "Keyboard Focus", keyEntries, 0);
const QWKUserPrefs::ChoiceInfo scrollingInfo = choices ("Scrolling", "Enable Scroll Input", onOff, 1);
const QWKUserPrefs::ChoiceInfo tooltipsInfo = choices ("Tooltips", "Enable Tooltips", onOff, 1);
const QWKUserPrefs::ChoiceInfo hoverMarkersInfo = choices ("HoverMarkers", "Enable Hover Markers", onOff, 1);
const QWKUserPrefs::ChoiceInfo granularityInfo = choices ("Granularity", "Control Granularity", granularities, 0);
const QWKUserPrefs::ChoiceInfo gpuInfo = choices ("GPUAcceleration", "GPU Acceleration", gpuModes, 1);

QWKUserPrefs::Domains domainsOf (const std::string& productNumber)
{
    if (productNumber.empty()) throw std::invalid_argument ("QWKUserPrefs: empty product number");
    return { makePreferencesAppID (""), makePreferencesAppID (productNumber) };
}

} // namespace

template <typename T, typename StoredT>
void QWKUserPrefs::Pref<T, StoredT>::set (T newValue)
{
    value = newValue;
    if (! domain) return; // not initialised: nothing to write to

    // A store that fails (no memory left, say) keeps the choice for this
    // editor only: a menu command must not end in an exception.
    try
    {
        writeStored (*domain, key(), toStored (value));
        synchronizePreferences (*domain);
    }
    catch (const std::exception&)
    {}
}

template <typename T, typename StoredT>
void QWKUserPrefs::Pref<T, StoredT>::init (PrefScope entryScope, Prefs id, EntryMap& registry,
                                           const Domains& productDomains)
{
    scope = entryScope;
    domain = productDomains.of (scope);
    registry[id] = this;

    // The store reads files a user or another program may have damaged.
    // Whatever it throws, the entry takes its default in memory and the
    // editor that reads it still opens.
    try
    {
        readAndRepair (productDomains);
    }
    catch (const std::exception&)
    {
        value = defaultValue();
    }
}

template <typename T, typename StoredT>
void QWKUserPrefs::Pref<T, StoredT>::readAndRepair (const Domains& productDomains)
{
    const auto k = key();

    auto stored = readStored (*domain, k, static_cast<const StoredT*> (nullptr));

    // Only once, and only from the product's domain to the maker's.
    const bool fellBack = ! stored && scope == PrefScope::product && fallsBackToMakerDomain();
    if (fellBack) stored = readStored (productDomains.maker, k, static_cast<const StoredT*> (nullptr));

    if (stored)
    {
        value = fromStored (stored->value);
        // A repaired value goes into the entry's own domain; a valid one
        // found through the fallback stays where it is.
        if (! stored->exact || toStored (value) != stored->value) writeStored (*domain, k, toStored (value));
    }
    else
    {
        value = defaultValue();
        writeStored (*domain, k, toStored (value));
    }

    synchronizePreferences (*domain);
    if (fellBack) synchronizePreferences (productDomains.maker);
}

template class QWKUserPrefs::Pref<QWKUserPrefs::AlwaysOpenAdvPane, int>;
template class QWKUserPrefs::Pref<QWKUserPrefs::DarkMode, int>;
template class QWKUserPrefs::Pref<QWKUserPrefs::Metering, int>;
template class QWKUserPrefs::Pref<QWKUserPrefs::DoubleClickKeyEntry, int>;
template class QWKUserPrefs::Pref<QWKUserPrefs::Scrolling, int>;
template class QWKUserPrefs::Pref<QWKUserPrefs::Tooltips, int>;
template class QWKUserPrefs::Pref<QWKUserPrefs::HoverMarkers, int>;
template class QWKUserPrefs::Pref<QWKUserPrefs::Granularity, int>;
template class QWKUserPrefs::Pref<QWKUserPrefs::GPUAcceleration, int>;
template class QWKUserPrefs::Pref<QWKLanguage::Language, std::string>;
template class QWKUserPrefs::Pref<int, int>;

QWKUserPrefs::AlwaysOpenAdvPanePref::AlwaysOpenAdvPanePref() : ChoicePref (alwaysOpenAdvPaneInfo) {}
QWKUserPrefs::DarkModePref::DarkModePref() : ChoicePref (darkModeInfo) {}
QWKUserPrefs::MeteringPref::MeteringPref() : ChoicePref (meteringInfo) {}
QWKUserPrefs::DoubleClickKeyEntryPref::DoubleClickKeyEntryPref() : ChoicePref (keyEntryInfo) {}
QWKUserPrefs::ScrollingPref::ScrollingPref() : ChoicePref (scrollingInfo) {}
QWKUserPrefs::TooltipsPref::TooltipsPref() : ChoicePref (tooltipsInfo) {}
QWKUserPrefs::HoverMarkersPref::HoverMarkersPref() : ChoicePref (hoverMarkersInfo) {}
QWKUserPrefs::GranularityPref::GranularityPref() : ChoicePref (granularityInfo) {}
QWKUserPrefs::GPUAccelerationPref::GPUAccelerationPref() : ChoicePref (gpuInfo) {}

std::string QWKUserPrefs::LanguagePref::optionLabel (QWKLanguage::Language option) const
{
    return QWKLanguage::languageName (option);
}

QWKLanguage::Language QWKUserPrefs::LanguagePref::fromStored (const std::string& stored) const
{
    return QWKLanguage::languageFromName (stored);
}

std::string QWKUserPrefs::LanguagePref::toStored (QWKLanguage::Language option) const
{
    return QWKLanguage::languageName (option);
}

std::string QWKUserPrefs::UIScalePref::optionLabel (int percent) const
{
    const char* name = "Custom";
    switch (percent)
    {
        case 80: name = "Small"; break;
        case 100: name = "Standard"; break;
        case 120: name = "Large"; break;
        case 140: name = "Extra Large"; break;
        case 200: name = "XXL"; break;
        default: break;
    }

    // Tenths of the multiplier, halves away from zero, in integers: the
    // label then never depends on how a binary fraction rounds.
    const long long p = percent;
    const long long tenths = p >= 0 ? (p + 5) / 10 : -((-p + 5) / 10);
    const long long magnitude = std::llabs (tenths);

    return std::string (name) + " (" + (tenths < 0 ? "-" : "") + std::to_string (magnitude / 10) + "."
           + std::to_string (magnitude % 10) + "x)";
}

QWKUserPrefs::QWKUserPrefs (const std::string& productNumber) : domains (domainsOf (productNumber))
{
    // The order in which the entries are read and repaired.
    alwaysOpenAdvPane.init (PrefScope::product, Prefs::AlwaysOpenAdvPane, entries, domains);
    darkMode.init (PrefScope::maker, Prefs::DarkMode, entries, domains);
    doubleClickKeyEntry.init (PrefScope::maker, Prefs::DoubleClickKeyEntry, entries, domains);
    gpuAcceleration.init (PrefScope::maker, Prefs::GPUAcceleration, entries, domains);
    language.init (PrefScope::maker, Prefs::Language, entries, domains);
    metering.init (PrefScope::maker, Prefs::Metering, entries, domains);
    scrolling.init (PrefScope::maker, Prefs::Scrolling, entries, domains);
    tooltips.init (PrefScope::maker, Prefs::Tooltips, entries, domains);
    uiScale.init (PrefScope::product, Prefs::UIScale, entries, domains);
    hoverMarkers.init (PrefScope::maker, Prefs::HoverMarkers, entries, domains);
    granularity.init (PrefScope::maker, Prefs::Granularity, entries, domains);
}

} // namespace juce
