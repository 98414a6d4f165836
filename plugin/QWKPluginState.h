#pragma once

// What a session stores of an instance besides its parameter values: the
// preset last made current, whether the advanced pane is open, the version
// that created the instance, the per-parameter locks and the MIDI map. They
// are text attributes of one XML element named "PluginState", which the host
// state blob carries as a child (see QWKStateBlob.h), so an attribute this
// version does not know survives a save and a reload.
//
//   "LastPresetRecorded"    uuid, "" for none
//   "AdvancedPaneIsOpen"    "0" or "1"
//   "InstantiationVersion"  version text, e.g. "3.12.2"
//   "ParameterLockStates"   {"0":false,"1":true,"10":false,...} (keys in text order)
//   "MidiMap"               [[[type,number],index],...] (absent until first set)
//
// Reading is forgiving: a malformed property is read as far as it goes and
// never throws. The MIDI map is also read defensively, because its indices
// end up on the audio thread: an entry whose parameter index is not one of
// this product's parameters is dropped.
//
// Message thread only.

#include "core/utils/MRVChecked.h"
#include "core/utils/QWKSignals.h"
#include "plugin/QWKMidiMap.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

namespace juce
{

class QWKPluginState : public QWKSignals::Trackable
{
public:
    // A fresh record: the first three properties in table order, then every
    // lock false.
    QWKPluginState (std::size_t parameterCount, const String& instantiationVersion);

    QWKPluginState (const QWKPluginState&) = delete;
    QWKPluginState& operator= (const QWKPluginState&) = delete;

    // Emitted after the whole record was replaced from a host state.
    QWKSignals::Signal<void()> stateChanged;
    // Emitted after a setter changed the record (a property that takes the
    // text it had emits nothing); never by restore, which is the host's.
    QWKSignals::Signal<void()> edited;

    static constexpr const char* tagName = "PluginState";
    static constexpr const char* lastPresetKey = "LastPresetRecorded";
    static constexpr const char* advancedPaneKey = "AdvancedPaneIsOpen";
    static constexpr const char* versionKey = "InstantiationVersion";
    static constexpr const char* lockStatesKey = "ParameterLockStates";
    static constexpr const char* midiMapKey = "MidiMap";
    // What a restored state without a version counts as: states were
    // written without one until then.
    static constexpr const char* versionBeforeRecorded = "3.6.4";

    std::size_t parameterCount() const noexcept { return mParameterCount; }

    // Slot of the preset controller's current-preset signal.
    void setLastPresetRecorded (const String& uuid);
    String getLastPresetRecorded() const;

    void setAdvancedPaneOpen (bool open);
    bool isAdvancedPaneOpen() const;

    String getInstantiationVersion() const;

    // One flag per parameter. Emits edited, not stateChanged.
    void setParameterLockStates (const std::vector<bool>& locks);
    // parameterCount() flags: true only for the indices 0, 1, 2, ... read
    // as JSON booleans before the first missing or non-boolean one; all
    // false for a missing property or text that is not JSON.
    std::vector<bool> getParameterLockStates() const;

    // Stores the map as "MidiMap" and caches it. Emits edited, not
    // stateChanged: the callers hand the map to the audio thread themselves.
    void setMidiMap (const MidiMap& map);
    // The cached map, parsing "MidiMap" first when the cache is stale (see
    // parseMidiMap).
    MidiMap getMidiMap();
    // The cache itself; throws std::runtime_error "MRVChecked: value not
    // valid" while it is stale.
    MidiMap cachedMidiMap() const { return mMidiMapCache.value(); }

    // Replaces the whole record by a restored "PluginState" element (every
    // attribute and child kept, a missing or empty version set to
    // versionBeforeRecorded), makes the cache stale and emits stateChanged.
    void restore (const XmlElement& restored);

    // The record as the host state blob stores it.
    const XmlElement& getRecord() const noexcept { return mRecord; }

    // The MIDI map of a "MidiMap" text: elements [[type, number], index] in
    // order, a later equal key replacing an earlier one. Text that is not
    // JSON, or not an array, gives an empty map; the first element that is
    // not of that form (or whose numbers are not integers of 32 bits) ends
    // the reading; an element whose index is not below parameterCount is
    // dropped and reading goes on.
    static MidiMap parseMidiMap (const String& text, std::size_t parameterCount);
    static String midiMapToText (const MidiMap& map);

private:
    // Sets one attribute of the record; emits edited when its text changed.
    void setProperty (const char* key, const String& text);

    XmlElement mRecord { tagName };
    MRVChecked<MidiMap> mMidiMapCache;
    const std::size_t mParameterCount;
};

} // namespace juce
