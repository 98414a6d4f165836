/*
 * Checks the plugin's saved state, an XML record whose attributes hold plain values as well as two
 * structures written as JSON text: the parameter locks and the MIDI map. Setters write into the
 * record, restore replaces it whole, and the getters read the structures back from the stored
 * text. Many cases therefore put odd text into a record or the parser and check how much of it is
 * still used. The parsed MIDI map is also cached, and the tests fix when that cache may be read.
 */
#include "plugin/QWKPluginState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using juce::QWKPluginState;
using juce::String;

// Both the number of locks and the limit for parameter indices in a MIDI map, so the highest valid
// index is 56.
constexpr std::size_t parameterCount = 57;

// Counts emissions of a signal.
struct Counter : QWKSignals::Trackable
{
    void bump() { ++count; }
    int count = 0;
};

// Lists the attribute names in the order they are stored, so that a property that moved is noticed
// as well as one that is missing.
std::vector<std::string> attributeNames (const juce::XmlElement& e)
{
    std::vector<std::string> names;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.push_back (e.getAttributeName (i).toStdString());
    return names;
}

TEST (PluginState, FreshRecordHoldsItsPropertiesInOrderWithEveryLockFalse)
{
    QWKPluginState state (parameterCount, "3.12.2");
    const auto& record = state.getRecord();

    EXPECT_TRUE (record.hasTagName ("PluginState"));
    EXPECT_EQ (attributeNames (record), (std::vector<std::string> { "LastPresetRecorded", "AdvancedPaneIsOpen",
                                                                    "InstantiationVersion", "ParameterLockStates" }));
    // JUCE returns an empty string for an absent attribute too, so it is the list of names above
    // that proves this one is present.
    EXPECT_EQ (record.getStringAttribute ("LastPresetRecorded"), "");
    EXPECT_EQ (record.getStringAttribute ("AdvancedPaneIsOpen"), "0");
    EXPECT_EQ (record.getStringAttribute ("InstantiationVersion"), "3.12.2");

    // The stored text: keys in text order ("0", "1", "10", ...), no blanks.
    std::vector<std::string> keys;
    // Sorting the numbers as text puts "10" before "2", which is the key order expected in the
    // stored text.
    for (std::size_t i = 0; i < parameterCount; ++i)
        keys.push_back (std::to_string (i));
    std::sort (keys.begin(), keys.end());
    std::string expected = "{";
    // The comma goes in front of every key but the first: only then is the text just the opening
    // brace, of length 1.
    for (const auto& key : keys)
        expected += (expected.size() > 1 ? "," : "") + ("\"" + key + "\":false");
    expected += "}";
    EXPECT_EQ (record.getStringAttribute ("ParameterLockStates").toStdString(), expected);
    EXPECT_EQ (state.getParameterLockStates(), std::vector<bool> (parameterCount, false));
}

// Setting a property that the record already has must keep its place, while the MIDI map, absent
// from a fresh record, goes to the end.
TEST (PluginState, PropertiesAreReplacedInPlaceAndNewOnesAppended)
{
    QWKPluginState state (parameterCount, "3.12.2");
    state.setLastPresetRecorded ("0b7c-uuid");
    state.setAdvancedPaneOpen (true);
    // A map entry leads from a message type and number to a parameter index, here from controller
    // 7 to parameter 26.
    state.setMidiMap ({ { { QWKMidiMessageType::controller, 7 }, 26 } });

    EXPECT_EQ (attributeNames (state.getRecord()),
               (std::vector<std::string> { "LastPresetRecorded", "AdvancedPaneIsOpen", "InstantiationVersion",
                                           "ParameterLockStates", "MidiMap" }));
    EXPECT_EQ (state.getLastPresetRecorded(), "0b7c-uuid");
    EXPECT_EQ (state.getRecord().getStringAttribute ("AdvancedPaneIsOpen"), "1");
    EXPECT_TRUE (state.isAdvancedPaneOpen());
}

TEST (PluginState, LockStatesRoundTripAndAreReadUpToTheFirstGap)
{
    QWKPluginState state (parameterCount, "3.12.2");
    std::vector<bool> locks (parameterCount, false);
    // Locks 0, 3, 6 and so on up to 54, an uneven pattern in which shifted or inverted indices
    // would show.
    for (std::size_t i = 0; i < parameterCount; i += 3)
        locks[i] = true;
    state.setParameterLockStates (locks);
    EXPECT_EQ (state.getParameterLockStates(), locks);

    struct Case
    {
        const char* text;
        // The indices expected to read as locked; all others must be false.
        std::vector<std::size_t> locked;
    };
    const Case cases[] = {
        { R"({"0":true,"2":true})", { 0 } },             // "1" missing: reading stops there
        { R"({"0":true,"1":"yes","2":true})", { 0 } },   // not a boolean: stops too
        { R"({"1":true,"0":true,"x":true})", { 0, 1 } }, // order in the text and other keys do not matter
        { "not json", {} },
        { "[true,true]", {} },
        { "", {} },
    };
    for (const auto& c : cases)
    {
        QWKPluginState s (parameterCount, "3.12.2");
        // This is a copy, so the text can be changed freely and takes effect only through restore.
        // That way the state gets text that its own setter would not write.
        auto record = s.getRecord();
        record.setAttribute ("ParameterLockStates", c.text);
        s.restore (record);
        std::vector<bool> expected (parameterCount, false);
        for (auto i : c.locked)
            expected[i] = true;
        EXPECT_EQ (s.getParameterLockStates(), expected) << c.text;
    }
}

// The map is listed here with the note first, but the text is ordered by type number (0 pitch
// bend, 1 controller, 2 note). Each entry is written as [[type, number], parameter index].
TEST (PluginState, MidiMapTextIsCompactInKeyOrder)
{
    const MidiMap map { { { QWKMidiMessageType::note, 60 }, 0 },
                        { { QWKMidiMessageType::controller, 7 }, 26 },
                        { { QWKMidiMessageType::pitchBend, -1 }, 3 } };
    EXPECT_EQ (QWKPluginState::midiMapToText (map), "[[[0,-1],3],[[1,7],26],[[2,60],0]]");
    EXPECT_EQ (QWKPluginState::midiMapToText ({}), "[]");
    EXPECT_EQ (QWKPluginState::parseMidiMap (QWKPluginState::midiMapToText (map), parameterCount), map);
}

// Two kinds of bad entry are told apart. A malformed one, such as "x" or a key with one number,
// ends the reading, and what came before it is kept. A well-formed one whose index is out of range
// is dropped alone, and the entry after it is still read.
TEST (PluginState, MidiMapIsReadAsFarAsItParsesAndKeepsOnlyIndicesOfThisProduct)
{
    using T = QWKMidiMessageType;
    struct Case
    {
        const char* text;
        MidiMap expected;
    };
    // When a key occurs twice the later entry wins, so controller 7 ends at 30. Whole numbers
    // written as 7.0 or 2.0 are accepted. The index 4294967296 is 2 to the power of 32, which
    // would become 0 if cut to 32 bits and so pass for a valid parameter; it must be dropped
    // instead.
    const Case cases[] = {
        { R"([[[1,7],26],"x",[[1,8],27]])", { { { T::controller, 7 }, 26 } } },
        { R"([[[1,7],26],[[1,7],30]])", { { { T::controller, 7 }, 30 } } },
        { R"([[[0,-1],5,"more"]])", { { { T::pitchBend, -1 }, 5 } } }, // further entries ignored
        { R"([[[1,7,9],5]])", { { { T::controller, 7 }, 5 } } },
        { R"([[[1,7],56],[[1,8],57]])", { { { T::controller, 7 }, 56 } } }, // 57 is past the table
        { R"([[[1,7],-1],[[1,8],27]])", { { { T::controller, 8 }, 27 } } }, // negative: dropped
        { R"([[[1,7],4294967296],[[1,8],27]])", { { { T::controller, 8 }, 27 } } },
        { R"([[[1,7],1e300],[[1,8],27]])", { { { T::controller, 8 }, 27 } } },
        { R"([[[1,7.0],2.0]])", { { { T::controller, 7 }, 2 } } },
        { R"([[[1,7],26],[[1,"8"],27]])", { { { T::controller, 7 }, 26 } } },
        { R"([[[1,7],26],[[1],27],[[1,9],3]])", { { { T::controller, 7 }, 26 } } },
        { R"([[[1,7],26],[[1,2147483648],27]])", { { { T::controller, 7 }, 26 } } }, // number past int32
        { R"([[[1,7],26],[[1,8],"3"]])", { { { T::controller, 7 }, 26 } } },
        { R"([[[1,7],26],[[1,8]]])", { { { T::controller, 7 }, 26 } } },
        { R"({"a":1})", {} },
        { "[[[1,7],26]", {} }, // not JSON
        { "", {} },
        { "[]", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (QWKPluginState::parseMidiMap (c.text, parameterCount), c.expected) << c.text;
}

// The cache may be read only after getMidiMap or setMidiMap has filled it; before that, and again
// after a restore, cachedMidiMap throws.
TEST (PluginState, MidiMapCacheFollowsTheStoredText)
{
    QWKPluginState state (parameterCount, "3.12.2");
    EXPECT_THROW (state.cachedMidiMap(), std::runtime_error);
    EXPECT_TRUE (state.getMidiMap().empty()); // no "MidiMap" yet
    // Reading an absent map counts as a read: the cache now holds an empty map.
    EXPECT_NO_THROW (state.cachedMidiMap());

    const MidiMap map { { { QWKMidiMessageType::controller, 1 }, 4 } };
    state.setMidiMap (map);
    // No getMidiMap is needed in between, since setting the map leaves the cache valid.
    EXPECT_EQ (state.cachedMidiMap(), map);
    EXPECT_EQ (state.getRecord().getStringAttribute ("MidiMap"), "[[[1,1],4]]");

    auto restored = state.getRecord();
    restored.setAttribute ("MidiMap", "[[[2,64],9]]");
    state.restore (restored);
    EXPECT_THROW (state.cachedMidiMap(), std::runtime_error); // stale until read again
    EXPECT_EQ (state.getMidiMap(), (MidiMap { { { QWKMidiMessageType::note, 64 }, 9 } }));
}

// Restores a record with an absent, an empty and a present version. The first two read as "3.6.4"
// afterwards, not as the "3.12.2" the state was constructed with.
TEST (PluginState, RestoreReplacesTheWholeRecordAndAnnouncesIt)
{
    struct Case
    {
        const char* version; // null: attribute absent
        const char* expected;
    };
    const Case cases[] = { { nullptr, "3.6.4" }, { "", "3.6.4" }, { "3.9.0", "3.9.0" } };
    for (const auto& c : cases)
    {
        QWKPluginState state (parameterCount, "3.12.2");
        Counter counter;
        // Connected after construction and before the only restore, so the count of 1 below
        // belongs to that restore.
        state.stateChanged.connect (&counter, &Counter::bump);

        juce::XmlElement restored ("PluginState");
        restored.setAttribute ("LastPresetRecorded", "abc");
        if (c.version != nullptr) restored.setAttribute ("InstantiationVersion", c.version);
        // Attributes and child elements that the state has no accessor for must survive, so that
        // saving again does not lose them.
        restored.setAttribute ("FromALaterVersion", "kept");
        restored.createNewChildElement ("Nested")->setAttribute ("x", "1");
        state.restore (restored);

        const auto& record = state.getRecord();
        EXPECT_EQ (record.getStringAttribute ("InstantiationVersion"), c.expected);
        EXPECT_EQ (record.getStringAttribute ("FromALaterVersion"), "kept");
        EXPECT_EQ (record.getStringAttribute ("LastPresetRecorded"), "abc");
        EXPECT_FALSE (record.hasAttribute ("AdvancedPaneIsOpen")); // replaced, not merged
        ASSERT_NE (record.getChildByName ("Nested"), nullptr);
        EXPECT_EQ (counter.count, 1);
        // A restored record without locks reads as every lock off.
        EXPECT_EQ (state.getParameterLockStates(), std::vector<bool> (parameterCount, false));
    }
}

} // namespace
