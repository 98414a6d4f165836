#pragma once

// The settings that belong to the user rather than to a plug-in instance.
//
// Eleven entries, each a key in the preference store: most in the maker's
// domain, which all of the maker's plug-ins share, two (the window size and
// "always open the advanced pane") in the product's own domain. The editor
// makes one QWKUserPrefs each time it opens; construction reads every entry,
// replaces a missing, mistyped or out-of-range value by its default, writes
// the repaired value back and synchronises, so that afterwards every key
// exists with a valid value. The object is a snapshot: two open editors do
// not see each other's changes until they are reopened. set() writes one
// entry at once and tells nobody; the caller applies the new setting.
//
// Message thread only.
//
//   juce::QWKUserPrefs prefs (table.productNumber);      // "0066"
//   if (prefs.darkMode.get() == juce::QWKUserPrefs::DarkMode::automatic) ...
//   prefs.uiScale.set (140);
//   prefs.entry (juce::QWKUserPrefs::Prefs::Language).currentOptionLabel();

#include "core/utils/QWKAppPreference.h"
#include "prefs/QWKLanguage.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace juce
{

class QWKUserPrefs
{
public:
    // Identifier of each entry.
    enum class Prefs : std::int32_t
    {
        AlwaysOpenAdvPane = 0,
        DarkMode = 1,
        Metering = 2,
        DoubleClickKeyEntry = 3,
        Scrolling = 4,
        Tooltips = 5,
        UIScale = 6,
        Language = 7,
        HoverMarkers = 8,
        Granularity = 9,
        GPUAcceleration = 10
    };

    // Where an entry lives: the maker's domain, shared by the maker's
    // plug-ins, or the product's (the maker's domain + "." + product number).
    enum class PrefScope : std::int32_t
    {
        maker = 0,
        product = 1
    };

    // The entries' values; the numbers are what the store holds.
    // clang-format off
    enum class AlwaysOpenAdvPane : std::int32_t { disabled = 0, enabled = 1 };
    enum class DarkMode : std::int32_t { off = 0, on = 1, automatic = 2 };
    enum class Metering : std::int32_t { disabled = 0, enabled = 1 };
    enum class DoubleClickKeyEntry : std::int32_t { singleClick = 0, doubleClick = 1 };
    enum class Scrolling : std::int32_t { disabled = 0, enabled = 1 };
    enum class Tooltips : std::int32_t { disabled = 0, enabled = 1 };
    enum class HoverMarkers : std::int32_t { disabled = 0, enabled = 1 };
    enum class Granularity : std::int32_t { standard = 0, coarse = 1 };
    enum class GPUAcceleration : std::int32_t { reduced = 0, enabled = 1 };
    // clang-format on

    // The two domains of one product.
    struct Domains
    {
        QWKPreferenceDomain maker;
        QWKPreferenceDomain product;

        const QWKPreferenceDomain& of (PrefScope scope) const { return scope == PrefScope::product ? product : maker; }
    };

    class PrefBase;
    using EntryMap = std::map<Prefs, PrefBase*>;

    // What menus and reports need of any entry, whatever its value type.
    class PrefBase
    {
    public:
        virtual ~PrefBase() = default;

        // The entry's key in the store.
        virtual std::string key() const = 0;
        // The text shown in the menu.
        virtual std::string label() const = 0;
        // The option label of the current value.
        virtual std::string currentOptionLabel() const = 0;

        // The current value as a number (the enumerator, the language or the
        // percentage), and the option label of a value given as a number.
        virtual int currentNumber() const = 0;
        virtual std::string optionLabelOfNumber (int number) const = 0;

        virtual PrefScope getScope() const = 0;
    };

    // An entry whose value is a T, stored in the preference store as a
    // StoredT (int, or std::string for the language).
    template <typename T, typename StoredT>
    class Pref : public PrefBase
    {
    public:
        virtual std::string optionLabel (T option) const = 0;
        virtual T defaultValue() const = 0;
        // Turns a stored value into a valid value; an invalid one becomes
        // the default.
        virtual T fromStored (const StoredT& stored) const = 0;
        virtual StoredT toStored (T option) const = 0;

        std::string currentOptionLabel() const override { return optionLabel (value); }
        int currentNumber() const override { return static_cast<int> (value); }
        std::string optionLabelOfNumber (int number) const override { return optionLabel (static_cast<T> (number)); }
        PrefScope getScope() const override { return scope; }

        T get() const noexcept { return value; }

        // Keeps newValue, writes it into the entry's domain and synchronises
        // that domain. Notifies nobody.
        void set (T newValue);

        // Reads the entry from its domain, repairs it there when it is
        // missing or invalid, registers the entry under id and synchronises.
        // Throws nothing: when the store fails, the entry holds its default.
        void init (PrefScope entryScope, Prefs id, EntryMap& registry, const Domains& productDomains);

    protected:
        // An entry of the product's domain that, missing there, takes a valid
        // value from the maker's domain, without copying it.
        virtual bool fallsBackToMakerDomain() const { return false; }

    private:
        // init's reading, repair and synchronise (may throw).
        void readAndRepair (const Domains& productDomains);

        PrefScope scope = PrefScope::maker;
        T value {};
        std::optional<QWKPreferenceDomain> domain;
    };

    // The entries with a fixed list of options numbered from 0.
    struct ChoiceInfo
    {
        const char* key;
        const char* label;
        const char* const* options;
        int numOptions;
        int defaultOption;
    };

    template <typename T>
    class ChoicePref : public Pref<T, int>
    {
    public:
        std::string key() const override { return info.key; }
        std::string label() const override { return info.label; }

        // Empty for a number that is no option.
        std::string optionLabel (T option) const override
        {
            return isOption (static_cast<int> (option)) ? info.options[static_cast<int> (option)] : "";
        }

        T defaultValue() const override { return static_cast<T> (info.defaultOption); }
        T fromStored (const int& stored) const override
        {
            return isOption (stored) ? static_cast<T> (stored) : defaultValue();
        }
        int toStored (T option) const override { return static_cast<int> (option); }

    protected:
        explicit ChoicePref (const ChoiceInfo& choices) : info (choices) {}

    private:
        bool isOption (int n) const { return n >= 0 && n < info.numOptions; }

        const ChoiceInfo& info;
    };

    class AlwaysOpenAdvPanePref final : public ChoicePref<AlwaysOpenAdvPane>
    {
    public:
        AlwaysOpenAdvPanePref();

    protected:
        bool fallsBackToMakerDomain() const override { return true; }
    };

    // clang-format off
    class DarkModePref final : public ChoicePref<DarkMode> { public: DarkModePref(); };
    class MeteringPref final : public ChoicePref<Metering> { public: MeteringPref(); };
    class DoubleClickKeyEntryPref final : public ChoicePref<DoubleClickKeyEntry> { public: DoubleClickKeyEntryPref(); };
    class ScrollingPref final : public ChoicePref<Scrolling> { public: ScrollingPref(); };
    class TooltipsPref final : public ChoicePref<Tooltips> { public: TooltipsPref(); };
    class HoverMarkersPref final : public ChoicePref<HoverMarkers> { public: HoverMarkersPref(); };
    class GranularityPref final : public ChoicePref<Granularity> { public: GranularityPref(); };
    class GPUAccelerationPref final : public ChoicePref<GPUAcceleration> { public: GPUAccelerationPref(); };
    // clang-format on

    // The interface language, stored by its name.
    class LanguagePref final : public Pref<QWKLanguage::Language, std::string>
    {
    public:
        std::string key() const override { return "Language"; }
        std::string label() const override { return "Language"; }
        std::string optionLabel (QWKLanguage::Language option) const override;
        QWKLanguage::Language defaultValue() const override { return QWKLanguage::none; }
        // A language's exact name gives the language, anything else none.
        QWKLanguage::Language fromStored (const std::string& stored) const override;
        std::string toStored (QWKLanguage::Language option) const override;
    };

    // The window size in percent of the base layout.
    //
    // Only sizes the editor's window can take are kept: the editor's size
    // constraints go no lower than 80 %, and above 800 % the window (8 times
    // a base width of 946 points) is wider than any display. A stored 0, a
    // negative or a huge value would otherwise size the window on the next
    // opening; such a value reads as 100 and is rewritten.
    class UIScalePref final : public Pref<int, int>
    {
    public:
        static constexpr int minPercent = 80;
        static constexpr int maxPercent = 800;
        static constexpr bool accepts (int percent) noexcept { return percent >= minPercent && percent <= maxPercent; }

        std::string key() const override { return "UIScale"; }
        std::string label() const override { return "Window Size"; }
        // A name by size ("Small" 80, "Standard" 100, "Large" 120,
        // "Extra Large" 140, "XXL" 200, else "Custom") and the multiplier to
        // one decimal: "Small (0.8x)", "Custom (1.0x)" for 95.
        std::string optionLabel (int percent) const override;
        int defaultValue() const override { return 100; }
        int fromStored (const int& stored) const override { return accepts (stored) ? stored : defaultValue(); }
        int toStored (int percent) const override { return percent; }
    };

    // Reads (and repairs) every entry of the maker's domain and of the
    // product's domain, makePreferencesAppID (productNumber), for example
    // "0066". Throws std::invalid_argument for an empty product number, which
    // would make the product's domain the maker's.
    explicit QWKUserPrefs (const std::string& productNumber);

    QWKUserPrefs (const QWKUserPrefs&) = delete;
    QWKUserPrefs& operator= (const QWKUserPrefs&) = delete;

    // The entry of an identifier; every identifier has one.
    PrefBase& entry (Prefs id) const { return *entries.at (id); }
    const EntryMap& getEntries() const noexcept { return entries; }

    const Domains& getDomains() const noexcept { return domains; }

private:
    const Domains domains;

public:
    AlwaysOpenAdvPanePref alwaysOpenAdvPane;
    DarkModePref darkMode;
    LanguagePref language;
    MeteringPref metering;
    DoubleClickKeyEntryPref doubleClickKeyEntry;
    GPUAccelerationPref gpuAcceleration;
    ScrollingPref scrolling;
    TooltipsPref tooltips;
    GranularityPref granularity;
    UIScalePref uiScale;
    HoverMarkersPref hoverMarkers;

private:
    EntryMap entries;
};

} // namespace juce
