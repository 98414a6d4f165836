// Reading the preset files, the store's queries, applying presets and the
// modified state.

#include "tests/presets/PresetTestSupport.h"

#include "params/ParameterConversions.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

namespace test_QWKPresetController
{

namespace
{

// The whole store as one line: sections, then presets with their stored
// values in plain units, then the default and current indices.
std::string describe (const QWKPresetController& store)
{
    // Gives text such as "[S:0+1u*] (0:V||u 5=-12 10=55.5) default=0 current=0", so one string
    // comparison covers the order, the contents and the selection.
    const auto& table = MRV0066::parameterTable();
    std::string out;
    // "[S:0+1u*]" reads as section S, first preset at index 0, one preset, from the user file,
    // expanded. The letter is f for sourceKind 0 and u otherwise.
    for (const auto& s : store.mSections)
        out += "[" + s.name.toStdString() + ":" + std::to_string (s.first) + "+" + std::to_string (s.count)
               + (s.sourceKind == 0 ? "f" : "u") + (s.expanded ? "*" : "") + "]";
    out += " ";
    for (const auto& p : store.mPresets)
    {
        // The source letter follows the uuid without a separator: a user preset with uuid a ends
        // in "au", one without a uuid in just "u".
        out += "(" + std::to_string (p.section) + ":" + p.name.toStdString() + "|" + p.note.toStdString() + "|"
               + p.uuid.toStdString() + (p.sourceKind == 0 ? "f" : "u");
        // Values that are not present are left out, which keeps "not stored" distinct from a
        // stored 0.
        for (unsigned i = 0; i < p.values.size(); ++i)
            if (p.values[i].present)
            {
                char text[32];
                // Four significant digits hide the rounding error of the trip to normalised and
                // back, so a stored -12 prints as -12.
                std::snprintf (text, sizeof text, " %u=%.4g", i,
                               (double) normalisedToPlain (table, i, p.values[i].normalised));
                out += text;
            }
        out += ")";
    }
    out += " default=" + std::to_string (store.mDefaultIndex);
    // With no current preset mCurrentIndex means nothing, so a dash is printed instead of a
    // number.
    out += store.mHasCurrent ? " current=" + std::to_string (store.mCurrentIndex) : std::string (" current=-");
    return out;
}

const char* const kFactory = R"({"OST1": {"sections": [{"section": "F", "presets": [{"name": "F1", "uuid": "f1"}]}]}})";
// What the store holds when the user file adds nothing: the one factory preset is the default, is
// selected, and has its section expanded.
const char* const kFactoryOnly = "[F:0+1f*] (0:F1||f1f) default=0 current=0";

// One pair of preset files with the store they should produce. The label names the case both in
// the test listing and in a failure.
struct ReadCase
{
    const char* label;
    const char* user;    // null: no user file
    const char* factory; // null: no factory file
    // Used for the input and the output bus alike, so a case is either mono in and out or stereo
    // in and out.
    int inputs;
    // The text describe() gives. The star is on the section holding the current preset, and
    // sections that end up without presets do not appear.
    const char* expected;
};

// Worked examples: [2.9, 2.2] truncates to 2 and 2 and fits stereo, [true, true] counts as 1 and 1
// and fits only mono, and [-2.9, 2] fits neither. With the link at 22 switched on, the 6 stored
// for 23 gives 27 the value -6 whatever the file says for 27; without a value for 23, the file's 4
// stays. In the case of the damaged section, S1 was complete before the error and is kept, S2
// loses even its valid preset B, and S3 is never reached.
const ReadCase kReadCases[] = {
    { "lists given as objects are read in key order; null is an empty list",
      R"({"OST1": {"sections": {"b": {"section": "Second", "presets": {"k": {"name": "P2"}}},
                                "a": {"section": "First", "presets": [{"name": "P1", "note": null, "uuid": "p1"}]},
                                "c": {"section": "Empty", "presets": null}}}})",
      nullptr, 2, "[First:0+1u*][Second:1+1u] (0:P1||p1u)(1:P2||u) default=0 current=0" },
    { "an error inside a section drops that section whole and the rest of the file; the factory file still loads",
      R"({"OST1": {"sections": [{"section": "S1", "presets": [{"name": "A", "uuid": "a"}]},
                                {"section": "S2", "presets": [{"name": "B", "uuid": "b"}, {"name": 5}]},
                                {"section": "S3", "presets": [{"name": "C"}]}]}})",
      kFactory, 2, "[S1:0+1u][F:1+1f*] (0:A||au)(1:F1||f1f) default=1 current=1" },
    { "a null uuid is a read error",
      R"({"OST1": {"sections": [{"section": "S", "presets": [{"name": "A", "uuid": null}]}]}})", kFactory, 2,
      kFactoryOnly },
    { "a numeric note is a read error",
      R"({"OST1": {"sections": [{"section": "S", "presets": [{"name": "A", "note": 5}]}]}})", kFactory, 2,
      kFactoryOnly },
    { "a section without a title is a read error", R"({"OST1": {"sections": [{"presets": [{"name": "A"}]}]}})",
      kFactory, 2, kFactoryOnly },
    { "a preset that is not an object is a read error",
      R"({"OST1": {"sections": [{"section": "S", "presets": ["A"]}]}})", kFactory, 2, kFactoryOnly },
    { "a numeric favourite is a read error before any section",
      R"({"OST1": {"favorite": 3, "sections": [{"section": "S", "presets": [{"name": "A"}]}]}})", kFactory, 2,
      kFactoryOnly },
    { "a syntax error (trailing comma) is a read error", R"({"OST1": {"sections": [],}})", kFactory, 2, kFactoryOnly },
    { "comments are not allowed",
      "// mine\n{\"OST1\": {\"sections\": [{\"section\": \"S\", \"presets\": [{\"name\": \"A\"}]}]}}", kFactory, 2,
      kFactoryOnly },
    { "a top level that is not an object contributes nothing", "[1, 2]", kFactory, 2, kFactoryOnly },
    { "channel pairs: floats truncate toward zero, booleans count 1 and 0, other entries are ignored",
      R"({"OST1": {"sections": [{"section": "S", "presets": [
            {"name": "mono", "channels": [[1, 1]]},
            {"name": "stereo-float", "channels": [[2.9, 2.2]]},
            {"name": "bools", "channels": [[true, true]]},
            {"name": "empty", "channels": []},
            {"name": "null", "channels": null},
            {"name": "junk", "channels": [[2, 2, 2], "x", 5, null, {"a": 1}]},
            {"name": "negative", "channels": [[-2.9, 2]]}]}]}})",
      nullptr, 2, "[S:0+4u*] (0:stereo-float||u)(0:empty||u)(0:null||u)(0:junk||u) default=0 current=0" },
    { "channel pairs on mono buses",
      R"({"OST1": {"sections": [{"section": "S", "presets": [
            {"name": "mono", "channels": [[1, 1]]}, {"name": "bools", "channels": [[true, true], [2, 2]]},
            {"name": "stereo", "channels": [[2, 2]]}]}]}})",
      nullptr, 1, "[S:0+2u*] (0:mono||u)(0:bools||u) default=0 current=0" },
    { "a channel count that is a string is a read error",
      R"({"OST1": {"sections": [{"section": "S", "presets": [{"name": "A", "channels": [["2", 2]]}]}]}})", kFactory, 2,
      kFactoryOnly },
    { "a channel pair written as a two-member object is a read error",
      R"({"OST1": {"sections": [{"section": "S", "presets": [{"name": "A", "channels": [{"in": 2, "out": 2}]}]}]}})",
      kFactory, 2, kFactoryOnly },
    { "only numbers under index keys are stored; values are not range-checked when read",
      R"({"OST1": {"sections": [{"section": "S", "presets": [{"name": "V", "values":
            {"3": "-12", "1": true, "5": -12, "999": 1, "05": 7, "7": null, "8": [1], "10": 55.5, "-1": 2}}]}]}})",
      nullptr, 2, "[S:0+1u*] (0:V||u 5=-12 10=55.5) default=0 current=0" },
    { "a switched-on follow link stores the mirrored source for the follower",
      R"({"OST1": {"sections": [{"section": "S", "presets": [
            {"name": "on", "values": {"22": 1, "23": 6, "27": 0}},
            {"name": "off", "values": {"22": 0, "23": 6, "27": 0}},
            {"name": "no source", "values": {"22": 1, "27": 4}}]}]}})",
      nullptr, 2,
      "[S:0+3u*] (0:on||u 22=1 23=6 27=-6)(0:off||u 22=0 23=6 27=0)(0:no source||u 22=1 27=4) default=0 current=0" },
    { "the user's favourite naming a user preset wins",
      R"({"OST1": {"favorite": "u2", "sections": [{"section": "S", "presets": [{"name": "U1", "uuid": "u1"}, {"name": "U2", "uuid": "u2"}]}]}})",
      R"({"OST1": {"favorite": "f2", "sections": [{"section": "F", "presets": [{"name": "F1", "uuid": "f1"}, {"name": "F2", "uuid": "f2"}]}]}})",
      2, "[S:0+2u*][F:2+2f] (0:U1||u1u)(0:U2||u2u)(1:F1||f1f)(1:F2||f2f) default=1 current=1" },
    { "the user's favourite naming a factory preset yields to the factory's own favourite",
      R"({"OST1": {"favorite": "f1", "sections": [{"section": "S", "presets": [{"name": "U1", "uuid": "u1"}]}]}})",
      R"({"OST1": {"favorite": "f2", "sections": [{"section": "F", "presets": [{"name": "F1", "uuid": "f1"}, {"name": "F2", "uuid": "f2"}]}]}})",
      2, "[S:0+1u][F:1+2f*] (0:U1||u1u)(1:F1||f1f)(1:F2||f2f) default=2 current=2" },
    { "favourites that name nothing, or count as absent, leave the first factory preset",
      R"({"OST1": {"favorite": {}, "sections": [{"section": "S", "presets": [{"name": "U1", "uuid": "u1"}]}]}})",
      R"({"OST1": {"favorite": "gone", "sections": [{"section": "F", "presets": [{"name": "F1", "uuid": "f1"}]}]}})", 2,
      "[S:0+1u][F:1+1f*] (0:U1||u1u)(1:F1||f1f) default=1 current=1" },
    { "the older product key is read when the plug-in code is missing",
      R"({"0066": {"sections": [{"section": "Old", "presets": [{"name": "A"}]}]}})", nullptr, 2,
      "[Old:0+1u*] (0:A||u) default=0 current=0" },
    { "another product's presets are not ours",
      R"({"OSS1": {"sections": [{"section": "Theirs", "presets": [{"name": "T"}]}]}})", kFactory, 2, kFactoryOnly },
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in ReadCase's namespace.
// Without it the parameter would be printed as raw bytes.
void PrintTo (const ReadCase& c, std::ostream* os) { *os << c.label; }

// Takes WithParamInterface rather than TestWithParam because PresetFolders already derives from
// ::testing::Test, and a second Test base would be ambiguous.
class PresetReading : public PresetFolders, public ::testing::WithParamInterface<ReadCase>
{};

TEST_P (PresetReading, StoreMatchesTheFiles)
{
    const auto& c = GetParam();
    // A null leaves the file absent, which is a different case from an empty or damaged one.
    if (c.user != nullptr) writeFile (userFile(), c.user);
    if (c.factory != nullptr) writeFile (factoryFile(), c.factory);
    // Has to be set before makeStore(), whose initSources() reads the files and leaves out presets
    // that do not fit the channel counts.
    host.inputs = host.outputs = c.inputs;

    auto store = makeStore();
    EXPECT_EQ (describe (*store), c.expected) << c.label;
}

// The tests are numbered by position in the table, so a case inserted in the middle renames those
// after it; append new ones if a filter relies on the numbers.
INSTANTIATE_TEST_SUITE_P (Files, PresetReading, ::testing::ValuesIn (kReadCases));

using PresetStore = PresetFolders;

TEST_F (PresetStore, MigrationWritesTheUserFileButNeverTheFactoryFile)
{
    // Both files have only the older key, so each needs migrating before its preset can be found
    // under the plug-in code.
    const std::string user = R"({"0066": {"sections": [{"section": "Old", "presets": [{"name": "A", "uuid": "a"}]}]}})";
    const std::string factory =
        R"({"0066": {"sections": [{"section": "F", "presets": [{"name": "F1", "uuid": "f1"}]}]}})";
    writeFile (userFile(), user);
    writeFile (factoryFile(), factory);

    auto store = makeStore();
    ASSERT_EQ (store->mPresets.size(), 2u) << "the migrated documents are used in memory";

    // The factory file is compared byte for byte. The user file is compared as parsed JSON,
    // because rewriting may change its layout but not its content.
    EXPECT_EQ (readFile (factoryFile()), factory);
    const auto migrated = nlohmann::json::parse (readFile (userFile()));
    EXPECT_EQ (migrated["OST1"], nlohmann::json::parse (user)["0066"]);
    EXPECT_TRUE (migrated.contains ("0066")) << "the older member stays";
}

TEST_F (PresetStore, MigrationOfAReadOnlyUserFolderStillLoads)
{
    // Root can write despite the folder's mode, so the failure this test relies on would not
    // occur.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    const std::string user = R"({"0066": {"sections": [{"section": "Old", "presets": [{"name": "A", "uuid": "a"}]}]}})";
    writeFile (userFile(), user);
    // Read and execute on the folder still let the file be opened, but nothing in the folder can
    // be created, renamed or removed.
    std::filesystem::permissions (userFile().parent_path(),
                                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);

    auto store = makeStore();
    // Given back before the checks, because the sandbox cannot delete the file from a folder
    // without write permission and its destructor ignores the error, which would leave the folder
    // behind.
    std::filesystem::permissions (userFile().parent_path(), std::filesystem::perms::owner_all);
    EXPECT_EQ (store->mPresets.size(), 1u);
    EXPECT_EQ (readFile (userFile()), user);
}

TEST_F (PresetStore, QueriesTakeTheFirstMatchAndFallBackAsDocumented)
{
    // In the store these become indices 0 to 2, ahead of the factory preset, which repeats the
    // uuid "same" under another name.
    writeFile (userFile(), R"({"OST1": {"sections": [{"section": "S", "presets": [
        {"name": "Mine", "note": "n", "uuid": "same"}, {"name": "", "uuid": "blank"}, {"name": "No id"}]}]}})");
    writeFile (factoryFile(),
               R"({"OST1": {"sections": [{"section": "F", "presets": [{"name": "Theirs", "uuid": "same"}]}]}})");
    auto store = makeStore();

    // The user's preset at index 0 hides the factory one with the same uuid from every lookup by
    // uuid below.
    EXPECT_EQ (store->indexOfUuid ("same"), std::optional<std::uint32_t> (0));
    EXPECT_EQ (store->getPresetName ("same"), "Mine");
    // A preset that exists but has an empty name gets the same answer as an unknown uuid.
    EXPECT_EQ (store->getPresetName ("blank"), "None");
    EXPECT_EQ (store->getPresetName ("unknown"), "None");
    EXPECT_EQ (store->getPresetNote ("same"), "n");
    // EXPECT_THROW checks only the type, so the inner handler checks the message and rethrows for
    // the outer check to see. Unlike the name query, the note query has no fallback text for an
    // unknown uuid.
    EXPECT_THROW (
        {
            try
            {
                store->getPresetNote ("unknown");
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ (e.what(), "MRVChecked: value not valid");
                throw;
            }
        },
        std::runtime_error);

    // The reading selected the default and recorded it.
    EXPECT_EQ (host.recorded, "same");
    host.recorded = "";
    // With nothing recorded the answer is the product's default uuid, even though no preset in
    // these two files has it. A caller cannot assume that the uuid returned is in the store.
    EXPECT_EQ (store->getLastPresetRecorded(), "749aec3b-d3b3-4986-9a7f-38ed25851747");
    EXPECT_EQ (store->getLastPresetName(), "No id") << "the raw empty property matches the preset without uuid";
}

TEST_F (PresetStore, EmptyStoreAnswersWithoutPresets)
{
    // Neither file exists in the fresh sandbox, so both sources come up empty.
    auto store = makeStore();
    EXPECT_TRUE (store->mPresets.empty());
    EXPECT_FALSE (store->mHasCurrent);
    // Index 0 is no valid position here, so code must look at mPresets or mHasCurrent before using
    // the default index.
    EXPECT_EQ (store->mDefaultIndex, 0u);
    EXPECT_FALSE (store->indexOfUuid ("x").has_value());
    EXPECT_THROW (store->getPresetNote ("x"), std::runtime_error);
    // A load by index past the end is refused with false, while the note query above throws for a
    // uuid it does not find.
    EXPECT_FALSE (store->loadPreset (0, true, true));
    EXPECT_FALSE (store->differsFromPreset (3, 0.5f));
}

TEST_F (PresetStore, ExpandedFlagsSurviveARereadByName)
{
    // The sections land at 0 (A), 1 (the user's Twin) and 2 (the factory's Twin).
    writeFile (userFile(), R"({"OST1": {"sections": [{"section": "A", "presets": [{"name": "a", "uuid": "a"}]},
                                                    {"section": "Twin", "presets": [{"name": "b", "uuid": "b"}]}]}})");
    writeFile (factoryFile(),
               R"({"OST1": {"sections": [{"section": "Twin", "presets": [{"name": "f", "uuid": "f"}]}]}})");
    auto store = makeStore();
    ASSERT_EQ (store->mSections.size(), 3u);
    // The two Twins get opposite flags to tell the ways of matching apart: by position section 2
    // would stay closed, by name it takes the true of section 1.
    store->mSections[0].expanded = false;
    store->mSections[1].expanded = true;
    store->mSections[2].expanded = false;
    // Makes the second reading select the preset in section A. That section was closed just above,
    // so only the selection can open it.
    host.recorded = "a";
    store->loadPresets();
    // Both sections named "Twin" take the flag the first of them had; the
    // current preset's section is expanded by the selection.
    EXPECT_TRUE (store->mSections[0].expanded);
    EXPECT_TRUE (store->mSections[1].expanded);
    EXPECT_TRUE (store->mSections[2].expanded);
}

TEST_F (PresetStore, AReadingThatLosesTheRecordedPresetSelectsTheDefaultAndChecksTheParameters)
{
    // The favourite is the second preset, so a fallback to the first one would show as index 0.
    writeFile (userFile(), R"({"OST1": {"favorite": "d", "sections": [{"section": "S", "presets": [
        {"name": "X", "uuid": "x", "values": {"3": -20}}, {"name": "D", "uuid": "d", "values": {"3": -10}}]}]}})");
    host.recorded = "deleted";
    // The parameter already stands at D's -10. The store selects D without loading it and finds no
    // difference, so the flag is false.
    host.values[3] = plainToNormalised (table(), 3, -10.0f);
    auto store = makeStore();
    EXPECT_EQ (store->mCurrentIndex, 1u);
    EXPECT_EQ (host.recorded, "d");
    EXPECT_FALSE (store->mModified);

    host.values[3] = plainToNormalised (table(), 3, -11.0f);
    // Set again because the first reading recorded "d". The fallback takes the same path, but the
    // parameter is now at -11 against D's -10, which makes it modified.
    host.recorded = "deleted";
    store->loadPresets();
    EXPECT_TRUE (store->mModified);
}

// ---------------------------------------------------------------------------
// Applying

class PresetApplying : public PresetFolders
{
protected:
    void SetUp() override
    {
        // Creates the sandbox that userFile() needs on the next line.
        PresetFolders::SetUp();
        // A, B and C get indices 0, 1 and 2. B's 100 lies beyond the range of parameter 1, to test
        // clamping, and C sits alone in a second section, to test expanding.
        writeFile (userFile(), R"({"OST1": {"sections": [
            {"section": "S", "presets": [
                {"name": "A", "uuid": "a", "values": {"1": 4, "3": -12}},
                {"name": "B", "uuid": "b", "values": {"1": 100, "3": -20, "5": 6, "0": 0}}]},
            {"section": "T", "presets": [{"name": "C", "uuid": "c", "values": {"5": 3}}]}]}})");
        store = makeStore();
        // Connected only after the store has read its files, so the signals of that first
        // selection are not in the log.
        connectLog();
    }

    void connectLog()
    {
        // Every signal goes into the same list, which lets a test check the order between
        // different signals and not just that each one came.
        store->mDefaultPresetChanged.connect (&log, &SignalLog::defaultChanged);
        store->mModifiedChanged.connect (&log, &SignalLog::modified);
        store->mPresetNameChanged.connect (&log, &SignalLog::name);
        store->mPresetUuidChanged.connect (&log, &SignalLog::uuid);
        store->mPresetLoadBegins.connect (&log, &SignalLog::begins);
        store->mPresetIndexChanged.connect (&log, &SignalLog::index);
        store->mSectionExpanded.connect (&log, &SignalLog::expanded);
        store->mPresetLoadEnds.connect (&log, &SignalLog::ends);
        store->mPresetsReloaded.connect (&log, &SignalLog::reloaded);
    }

    // Turns each signal into one line of text: its word, then its argument. Name lines end in the
    // flag, so "name C 1" is name C with the flag true.
    struct SignalLog : QWKSignals::Trackable
    {
        void defaultChanged() { lines.push_back ("default"); }
        void modified (bool m) { lines.push_back (std::string ("modified ") + (m ? "1" : "0")); }
        void name (const juce::String& n, bool loaded)
        {
            lines.push_back ("name " + n.toStdString() + (loaded ? " 1" : " 0"));
        }
        void uuid (const juce::String& u) { lines.push_back ("uuid " + u.toStdString()); }
        void begins (juce::String u) { lines.push_back ("begins " + u.toStdString()); }
        void index (unsigned int i) { lines.push_back ("index " + std::to_string (i)); }
        void expanded (unsigned int s) { lines.push_back ("expanded " + std::to_string (s)); }
        void ends (juce::String u) { lines.push_back ("ends " + u.toStdString()); }
        void reloaded() { lines.push_back ("reloaded"); }
        std::vector<std::string> lines;
    };

    // Reads the fake host's values, which are what a load really wrote, rather than anything the
    // store remembers.
    float plain (unsigned i) const { return normalisedToPlain (table(), i, host.values[i]); }

    std::shared_ptr<QWKPresetController> store;
    SignalLog log;
};

TEST_F (PresetApplying, AnAnnouncedLoadEmitsInOrderAndAppliesClampedUnlockedValues)
{
    // Parameter 5 is locked at 1 while C stores 3, so a load that ignored the lock would show.
    host.locks[5] = true;
    host.values[5] = plainToNormalised (table(), 5, 1.0f);
    // Set to 1 so that the 0 that B stores for this parameter makes a visible change.
    host.values[0] = 1.0f;

    ASSERT_TRUE (store->loadPresetByUuid ("c"));
    // "begins" carries the uuid being left and "ends" the uuid now loaded. "expanded 1" comes
    // first because C's section was still closed.
    EXPECT_EQ (log.lines, (std::vector<std::string> { "expanded 1", "begins a", "modified 0", "name C 1", "uuid c",
                                                      "index 2", "ends c" }));
    EXPECT_FLOAT_EQ (plain (5), 1.0f) << "a locked parameter keeps its value";

    log.lines.clear();
    ASSERT_TRUE (store->loadPreset (1, true, true));
    // No "expanded" line this time: B is in the first section, which has been open since the
    // reading selected A.
    EXPECT_EQ (log.lines,
               (std::vector<std::string> { "begins c", "modified 0", "name B 1", "uuid b", "index 1", "ends b" }));
    // The load clamps to the range end of 20, although reading the file kept the 100.
    EXPECT_FLOAT_EQ (plain (1), 20.0f) << "a stored 100 is held at the range end";
    EXPECT_FLOAT_EQ (plain (3), -20.0f);
    EXPECT_FLOAT_EQ (host.values[0], 0.0f) << "Master On/Off is applied like any other parameter";
    EXPECT_EQ (host.recorded, "b");
}

TEST_F (PresetApplying, LoadingTheCurrentUnmodifiedPresetDoesNothingAndAModifiedOneReverts)
{
    // The reading selected A while the parameters differ from it: modified.
    ASSERT_EQ (store->mCurrentIndex, 0u);
    ASSERT_TRUE (store->mModified);
    // This load succeeds although A is already current, because the parameters differ from it. It
    // clears the flag, which is what makes the next call a refusal.
    ASSERT_TRUE (store->loadPreset (0, true, true));
    log.lines.clear();
    EXPECT_FALSE (store->loadPreset (0, true, true));
    EXPECT_TRUE (log.lines.empty());

    host.values[3] = plainToNormalised (table(), 3, -30.0f);
    // The fake host does not tell the store about a changed value, so the test has to report it.
    store->updateModified (3u, host.values[3]);
    EXPECT_TRUE (store->mModified);
    log.lines.clear();
    ASSERT_TRUE (store->loadPreset (0, true, true));
    // A revert is a full load, with the same uuid on both ends because A is left and loaded again.
    EXPECT_EQ (log.lines.front(), "begins a");
    EXPECT_EQ (log.lines.back(), "ends a");
    EXPECT_FLOAT_EQ (plain (3), -12.0f);
    EXPECT_FALSE (store->mModified);
}

TEST_F (PresetApplying, TheModifiedFlagComparesPlainValuesOfStoredParametersOnly)
{
    ASSERT_TRUE (store->loadPreset (0, true, true)); // A: Ratio 4, Threshold -12
    // Parameter 0 and parameters the preset does not store never count.
    EXPECT_FALSE (store->differsFromPreset (0, 1.0f));
    // A stores only parameters 1 and 3, so parameter 7 has nothing to be compared with, whatever
    // its value.
    EXPECT_FALSE (store->differsFromPreset (7, 0.9f));
    EXPECT_TRUE (store->differsFromPreset (3, plainToNormalised (table(), 3, -11.0f)));
    EXPECT_FALSE (store->differsFromPreset (3, plainToNormalised (table(), 3, -12.0f)));
    // Compared as a preset stores them, at the parameter's resolution: a
    // normalised value a few bits off the stored one (a value that came by
    // another conversion) stores alike.
    for (const float off : { 1.0f, -1.0f })
    {
        // Two nextafter steps move the value by two representable floats, once upwards and once
        // downwards. An exact comparison of normalised values would call both modified.
        const float n = plainToNormalised (table(), 1, 4.0f);
        EXPECT_FALSE (store->differsFromPreset (1, std::nextafter (std::nextafter (n, n + off), n + off))) << off;
    }

    // The reported parameter is back at the preset's value while another differs.
    host.values[1] = plainToNormalised (table(), 1, 5.0f);
    log.lines.clear();
    // Parameter 3 matches the preset, but parameter 1 is at 5 against the stored 4. The flag must
    // turn true, so a match in the reported parameter cannot settle the answer alone.
    store->updateModified (3u, plainToNormalised (table(), 3, -12.0f));
    EXPECT_TRUE (store->mModified);
    EXPECT_EQ (log.lines, (std::vector<std::string> { "modified 1" }));
    // The same report again leaves the flag as it was, so the log stays at one line.
    store->updateModified (3u, plainToNormalised (table(), 3, -12.0f));
    EXPECT_EQ (log.lines.size(), 1u) << "announced only on a change";

    host.values[1] = plainToNormalised (table(), 1, 4.0f);
    // Without arguments the check is made against the host's current values, and parameter 1 is
    // back at 4.
    store->updateModified();
    EXPECT_FALSE (store->mModified);

    // A value clamped on loading differs from what the preset stores.
    ASSERT_TRUE (store->loadPreset (1, true, true));
    // B stores 100 for parameter 1 but the load left it at 20. A fresh comparison therefore
    // reports B as modified straight after loading.
    store->updateModified();
    EXPECT_TRUE (store->mModified);
}

TEST_F (PresetApplying, SelectingByUuidRestoresSelectionAndFlagWithoutTouchingParameters)
{
    // Both are kept because a setter call with an unchanged value would leave the values equal and
    // show only in the notification count.
    const auto before = host.values;
    const auto notifications = host.notifications;
    store->selectPresetByUuid ("b", true);
    // The selection is announced first as if freshly loaded, with "name B 1". The requested flag
    // follows, and the name and uuid are sent once more, now with the flag at 0.
    EXPECT_EQ (log.lines,
               (std::vector<std::string> { "name B 1", "uuid b", "index 1", "modified 1", "name B 0", "uuid b" }));
    EXPECT_EQ (host.values, before);
    EXPECT_EQ (host.notifications, notifications);
    EXPECT_TRUE (store->mModified);

    log.lines.clear();
    // An unknown uuid changes nothing at all: no signal is sent, and the false passed here does
    // not reach the flag, which stays true.
    store->selectPresetByUuid ("deleted", false);
    EXPECT_TRUE (log.lines.empty());
    EXPECT_TRUE (store->mModified);
    // Loading is stricter than selecting: the uuid that was quietly ignored above makes this call
    // throw.
    EXPECT_THROW (store->loadPresetByUuid ("deleted"), std::runtime_error);
}

} // namespace

} // namespace test_QWKPresetController
