#include "plugin/QWKPluginState.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace juce
{

namespace
{

using Json = nlohmann::json;

// Parses without throwing; a discarded value for text that is not JSON.
Json parseJson (const String& text) { return Json::parse (text.toStdString(), nullptr, false); }

// A JSON number as the library would convert it to an integer (fractions
// truncated), but only when the result lies in [lowest, highest]: an
// out-of-range conversion is undefined behaviour, and the value came from a
// file.
std::optional<long long> integerOf (const Json& value, long long lowest, long long highest)
{
    long long result = 0;
    if (value.is_number_integer() && ! value.is_number_unsigned())
        result = value.get<long long>();
    else if (value.is_number_unsigned())
    {
        const auto u = value.get<unsigned long long>();
        if (u > (unsigned long long) std::numeric_limits<long long>::max()) return std::nullopt;
        result = (long long) u;
    }
    else if (value.is_number_float())
    {
        const double d = std::trunc (value.get<double>());
        if (! std::isfinite (d) || d < (double) lowest || d > (double) highest) return std::nullopt;
        result = (long long) d;
    }
    else
        return std::nullopt;

    if (result < lowest || result > highest) return std::nullopt;
    return result;
}

constexpr long long int32Lowest = std::numeric_limits<std::int32_t>::min();
constexpr long long int32Highest = std::numeric_limits<std::int32_t>::max();

} // namespace

QWKPluginState::QWKPluginState (std::size_t parameterCount, const String& instantiationVersion)
    : mParameterCount (parameterCount)
{
    mRecord.setAttribute (lastPresetKey, String());
    mRecord.setAttribute (advancedPaneKey, "0");
    mRecord.setAttribute (versionKey, instantiationVersion);
    setParameterLockStates (std::vector<bool> (parameterCount, false));
}

void QWKPluginState::setProperty (const char* key, const String& text)
{
    // Absent and empty differ: a first MIDI map, even an empty one, is a
    // change of the stored record.
    if (mRecord.hasAttribute (key) && mRecord.getStringAttribute (key) == text) return;
    mRecord.setAttribute (key, text);
    edited.emit();
}

void QWKPluginState::setLastPresetRecorded (const String& uuid) { setProperty (lastPresetKey, uuid); }

String QWKPluginState::getLastPresetRecorded() const { return mRecord.getStringAttribute (lastPresetKey); }

void QWKPluginState::setAdvancedPaneOpen (bool open) { setProperty (advancedPaneKey, open ? "1" : "0"); }

bool QWKPluginState::isAdvancedPaneOpen() const { return mRecord.getBoolAttribute (advancedPaneKey, false); }

String QWKPluginState::getInstantiationVersion() const { return mRecord.getStringAttribute (versionKey); }

void QWKPluginState::setParameterLockStates (const std::vector<bool>& locks)
{
    // An object keyed by text: the library keeps the keys sorted as text,
    // which is the order the stored form has always had ("0", "1", "10", ...).
    Json object = Json::object();
    for (std::size_t i = 0; i < locks.size(); ++i)
        object[std::to_string (i)] = (bool) locks[i];
    setProperty (lockStatesKey, String::fromUTF8 (object.dump().c_str()));
}

std::vector<bool> QWKPluginState::getParameterLockStates() const
{
    std::vector<bool> locks (mParameterCount, false);
    const auto text = mRecord.getStringAttribute (lockStatesKey);
    if (text.isEmpty()) return locks;

    const Json parsed = parseJson (text);
    if (! parsed.is_object()) return locks;

    for (std::size_t i = 0; i < mParameterCount; ++i)
    {
        const auto member = parsed.find (std::to_string (i));
        if (member == parsed.end() || ! member->is_boolean()) break;
        locks[i] = member->get<bool>();
    }
    return locks;
}

String QWKPluginState::midiMapToText (const MidiMap& map)
{
    Json array = Json::array();
    for (const auto& [key, index] : map)
        array.push_back (Json::array ({ Json::array ({ (std::int32_t) key.first, key.second }), index }));
    return String::fromUTF8 (array.dump().c_str());
}

MidiMap QWKPluginState::parseMidiMap (const String& text, std::size_t parameterCount)
{
    MidiMap map;
    if (text.isEmpty()) return map;

    const Json parsed = parseJson (text);
    if (! parsed.is_array()) return map;

    for (const auto& element : parsed)
    {
        if (! element.is_array() || element.size() < 2) break;
        const auto& key = element[0];
        if (! key.is_array() || key.size() < 2) break;

        const auto type = integerOf (key[0], int32Lowest, int32Highest);
        const auto number = integerOf (key[1], int32Lowest, int32Highest);
        if (! type || ! number || ! element[1].is_number()) break;

        // The index drives a parameter lookup on the audio thread: one that
        // names no parameter of this product is dropped here, once, so the
        // audio thread never has to check.
        const auto index = integerOf (element[1], 0, (long long) parameterCount - 1);
        if (! index) continue;

        map[{ (QWKMidiMessageType) *type, (std::int32_t) *number }] = (std::uint32_t) *index;
    }
    return map;
}

void QWKPluginState::setMidiMap (const MidiMap& map)
{
    mMidiMapCache.set (map);
    setProperty (midiMapKey, midiMapToText (map));
}

MidiMap QWKPluginState::getMidiMap()
{
    if (! mMidiMapCache.isValid())
        mMidiMapCache.set (parseMidiMap (mRecord.getStringAttribute (midiMapKey), mParameterCount));
    return mMidiMapCache.value();
}

void QWKPluginState::restore (const XmlElement& restored)
{
    XmlElement copy (restored);
    if (copy.getStringAttribute (versionKey).isEmpty()) copy.setAttribute (versionKey, versionBeforeRecorded);

    mMidiMapCache.reset();
    mRecord = std::move (copy);
    stateChanged.emit();
}

} // namespace juce
