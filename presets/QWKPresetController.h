#pragma once

// The preset store of one plug-in instance.
//
// It reads the user preset file and the factory preset file, holds every
// preset that survived reading as a flat list grouped into sections, knows
// which preset is current and which is the default, and whether the
// parameters still match the current preset (the modified flag). Presets
// change parameters only through loadPreset; an announced load is framed by
// mPresetLoadBegins / mPresetLoadEnds, which the processor binds to the
// parameter manager so that a load is exactly one undo step.
//
// The files are the source of truth: every edit reads the user file afresh,
// changes its JSON document, writes it back whole and re-reads both files.
// Edits hold an advisory lock across the read-modify-write, because every
// instance of both products shares the user file. The factory file is never
// written.
//
// Edits never throw: they are called from message-thread handlers of the
// editor, where an escaping exception would end the host. They return
// whether they succeeded and leave a one-line reason in lastError(). The
// queries getPresetNote and loadPresetByUuid keep their MRVChecked error for
// a uuid no preset has (their callers pass uuids of listed presets), and
// differsFromPreset raises it while presets exist but none is current.
//
// Message thread only; the store takes no lock of its own.

#include "core/utils/MRVChecked.h"
#include "core/utils/QWKSignals.h"
#include "params/host/QWKParameterManager.h"
#include "presets/QWKPresetProduct.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the store needs of its processor. The processor implements it; tests
// use a small fake.
class QWKPresetHost
{
public:
    virtual ~QWKPresetHost() = default;

    // Channel counts of the main buses as configured now (0: no such bus).
    virtual int mainInputChannels() const = 0;
    virtual int mainOutputChannels() const = 0;

    // The plug-in state property "LastPresetRecorded" (empty when absent).
    virtual juce::String lastPresetRecorded() const = 0;

    // One flag per parameter index from "ParameterLockStates" (all false when
    // absent); a shorter list leaves the missing parameters unlocked.
    virtual std::vector<bool> parameterLockStates() const = 0;

    // Whether the processor has a host parameter at the index, its current
    // normalised value, and setting it with the host notified (no gesture).
    virtual bool hasParameter (unsigned index) const = 0;
    virtual float parameterValue (unsigned index) const = 0;
    virtual void setParameterNotifyingHost (unsigned index, float normalised) = 0;
};

// The parameter manager holds the store weakly as its QWKPresetSelection:
// undoing or redoing a preset load re-selects the recorded preset and
// restores the modified flag through it.
class QWKPresetController : public QWKSignals::Trackable, public QWKPresetSelection
{
public:
    // Where a preset comes from: the numbers the stored sources and the
    // presets carry.
    enum SourceKind : int
    {
        factorySource = 0, // read only
        userSource = 1     // read and written
    };

    struct Source
    {
        int kind = userSource; // a SourceKind
        juce::String path;
        bool operator== (const Source&) const = default;
    };

    struct Section
    {
        juce::String name;
        bool expanded = false;
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        std::uint32_t end = 0;
        int sourceKind = userSource; // a SourceKind
        bool operator== (const Section&) const = default;
    };

    struct StoredValue
    {
        float normalised = 0.0f;
        bool present = false;
        bool operator== (const StoredValue&) const = default;
    };

    struct Preset
    {
        std::uint32_t section = 0;
        juce::String name;
        juce::String note;
        juce::String uuid;
        std::vector<StoredValue> values;
        int sourceKind = userSource; // a SourceKind
        bool operator== (const Preset&) const = default;
    };

    static constexpr const char* kUserFilePath = "~/Music/Morvane/MrvUserPresets.json";
    static constexpr const char* kFactoryFilePath = "Contents/Resources/QWPresets.json";

    QWKPresetController (QWKPresetHost& host, QWKPresetProduct product);
    ~QWKPresetController() override;

    QWKPresetController (const QWKPresetController&) = delete;
    QWKPresetController& operator= (const QWKPresetController&) = delete;

    QWKSignals::Signal<void()> mDefaultPresetChanged;
    QWKSignals::Signal<void (bool)> mModifiedChanged;
    QWKSignals::Signal<void (const juce::String&, bool)> mPresetNameChanged;
    QWKSignals::Signal<void (const juce::String&)> mPresetUuidChanged;
    QWKSignals::Signal<void (juce::String)> mPresetLoadBegins;
    QWKSignals::Signal<void (unsigned int)> mPresetIndexChanged;
    QWKSignals::Signal<void (unsigned int)> mSectionExpanded;
    QWKSignals::Signal<void (juce::String)> mPresetLoadEnds;
    QWKSignals::Signal<void()> mPresetsReloaded;

    // Registers the user file, then the factory file, and reads them.
    void initSources();

    // Rebuilds sections and presets from the files, picks the default and
    // selects the current preset. Never throws; a damaged file contributes
    // what was read before the damage, whole sections only.
    void loadPresets();

    // Makes the preset current; with apply, sets every unlocked stored value
    // (clamped to the parameter's range); with announce (and a preset current
    // before), frames it as one undo step. The index must be valid.
    bool loadPreset (std::uint32_t index, bool announce, bool apply);
    // Throws the MRVChecked error when no preset has the uuid.
    bool loadPresetByUuid (const std::string& uuid);
    // Re-selects a preset after undo or redo, without touching parameters.
    void selectPresetByUuid (const juce::String& uuid, bool modified) override;
    // Whether the value would store differently from the current preset's:
    // both are compared as plain values at the parameter's resolution.
    bool differsFromPreset (std::uint32_t parameterIndex, float normalised);
    void updateModified (std::optional<std::uint32_t> parameterIndex = std::nullopt,
                         std::optional<float> normalised = std::nullopt);

    // What undo needs besides selectPresetByUuid: the flag, and restoring it
    // (announced only when it changes).
    bool isPresetModified() const override { return mModified; }
    void restorePresetModified (bool modified) override;

    std::optional<std::uint32_t> indexOfUuid (const juce::String& uuid) const;
    juce::String getPresetName (const juce::String& uuid) const;
    juce::String getPresetNote (const juce::String& uuid) const;
    juce::String getLastPresetName() const;
    juce::String getLastPresetRecorded() const;

    // Edits of the user file. plainValues: one plain value per parameter in
    // table order. Each returns whether it took effect.
    bool savePreset (const juce::String& name, const juce::String& note, const juce::String& url,
                     const juce::String& uuid, const std::vector<float>& plainValues);
    // The new preset's uuid; empty when saving failed.
    juce::String saveNewPreset (const juce::String& name, const juce::String& note, const juce::String& url,
                                const std::vector<float>& plainValues);
    bool replacePreset (const juce::String& uuid, const juce::String& name, const juce::String& note,
                        const juce::String& url, const std::vector<float>& plainValues);
    bool updatePreset (const juce::String& uuid, const juce::String& url, const std::vector<float>& plainValues);
    bool editPreset (const juce::String& uuid, const juce::String& name, const juce::String& note);
    bool deletePreset (std::uint32_t index);
    bool movePreset (std::uint32_t index, std::uint32_t position);
    // Moves the preset to just before (with after: just after) the preset
    // anchorUuid of the same section of the user file. The browser's drop
    // uses it: its rows are the listed presets only, and a position counted
    // in listed rows lands in the wrong place when the file holds presets
    // that this instance does not list (other channel layouts).
    bool movePresetNextTo (std::uint32_t index, const juce::String& anchorUuid, bool after);
    bool setFavorite (std::uint32_t index);

    // Why the last edit that returned false failed (empty after a success).
    const std::string& lastError() const noexcept { return mLastError; }

    // Where a registered source lives on disk.
    static std::filesystem::path locate (const Source& source);
    std::filesystem::path userFile() const;

    const QWKPresetProduct& product() const noexcept { return mProduct; }

    QWKPresetHost& mProcessor;
    std::uint32_t mDefaultIndex = 0;
    std::uint32_t mCurrentIndex = 0;
    bool mHasCurrent = false;
    bool mModified = false;
    std::vector<Section> mSections;
    std::vector<Preset> mPresets;
    std::vector<Source> mSources;

private:
    void readSource (const Source& source, std::vector<juce::String>& favourites);
    bool savePresetMatching (const juce::String& name, const juce::String& note, const juce::String& url,
                             const juce::String& uuid, const std::vector<float>& plainValues, bool matchUuid);
    bool fail (std::string reason);
    // The ending of an edit that rewrites the user file: on success the
    // presets are read again and the last error cleared; otherwise the
    // reason becomes the last error. Returns written.
    bool reloadAfterEdit (bool written, const std::string& error);

    QWKPresetProduct mProduct;
    std::string mLastError;
};
