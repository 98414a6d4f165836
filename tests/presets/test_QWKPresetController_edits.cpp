// Edits of the user preset file: the written text byte for byte against
// files Python's own serialiser produced (data/make_edit_expectations.py),
// and the cases where nothing may be written.

#include "tests/presets/PresetTestSupport.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace
{

// Each case's files sit here as "<case name>.before.json" and "<case name>.after.json".
const std::filesystem::path kData = std::filesystem::path (OSTREL_PRESET_TEST_DATA) / "edits";

// juce::String's plain char constructor is meant for ASCII, so text with accents or symbols has to
// be decoded explicitly.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Edits shift positions, so the tests look an index up right where it is used instead of keeping
// it across a successful edit.
std::uint32_t indexOf (QWKPresetController& store, const char* uuid) { return store.indexOfUuid (uuid).value(); }

// One edit run against a prepared folder. The name is both the stem of the data files and the
// suffix of the test's name, so it must be unique and hold only letters, digits and underscores.
struct EditCase
{
    const char* name;
    // Null means that the test writes no factory file for the case.
    const char* factory;
    // Returns the store's own verdict. False fails the test before any text is compared.
    std::function<bool (QWKPresetController&)> edit;
};

// GoogleTest finds this overload by argument-dependent lookup. Without it a failing case would be
// shown as the raw bytes of the struct.
void PrintTo (const EditCase& c, std::ostream* os) { *os << c.name; }

// The float arguments differ on purpose in how they print: 0.25f, 0.5f and 1.5f are exact in
// binary, while 0.1f is not, so its digits show how a float is turned into text. Adding a case
// needs a matching after file, and a before file if the edit starts from existing content.
const EditCase kEditCases[] = {
    { "save_creates_file", nullptr,
      [] (auto& s) { return s.savePreset ("First", "", "u", "n-1", plainValues (0.1f)); } },
    { "save_replaces_by_name", nullptr,
      [] (auto& s) { return s.savePreset ("B", "new note", "u2", "n-2", plainValues (0.25f)); } },
    { "save_name_elsewhere_appends", nullptr,
      [] (auto& s) { return s.savePreset ("C", "", "u3", "n-3", plainValues (0.5f)); } },
    { "save_adds_sections", nullptr, [] (auto& s) { return s.savePreset ("P", "n", "u", "n-4", plainValues (1.5f)); } },
    { "save_into_empty_sections", nullptr,
      [] (auto& s) { return s.savePreset ("P", "n", "u", "n-4", plainValues (1.5f)); } },
    { "replace_by_uuid_in_second_section", nullptr,
      [] (auto& s) { return s.replacePreset ("c-1", "C renamed", "x", "u5", plainValues (2.0f)); } },
    { "update_by_uuid_in_second_section", nullptr,
      [] (auto& s) { return s.updatePreset ("c-1", "u6", plainValues (0.75f)); } },
    { "edit_in_second_section", nullptr,
      [] (auto& s) {
          return s.editPreset ("c-1", utf8 ("Caf\xc3\xa9 \xe2\x98\x95 \"loud\""), utf8 ("line\nnext\ttab\x01"));
      } },
    { "delete_every_entry_of_uuid", nullptr, [] (auto& s) { return s.deletePreset (indexOf (s, "a-1")); } },
    { "delete_last_of_section", nullptr, [] (auto& s) { return s.deletePreset (0); } },
    { "move_to_front", nullptr, [] (auto& s) { return s.movePreset (indexOf (s, "d-1"), 0); } },
    { "move_to_own_position", nullptr, [] (auto& s) { return s.movePreset (indexOf (s, "b-1"), 1); } },
    { "favorite_on_empty_file",
      R"({"OST1": {"sections": [{"section": "F", "presets": [{"name": "X", "uuid": "x"}, {"name": "D", "uuid": "d-1"}]}]}})",
      [] (auto& s) { return s.setFavorite (indexOf (s, "d-1")); } },
    { "favorite_keeps_other_product", nullptr, [] (auto& s) { return s.setFavorite (indexOf (s, "b-1")); } },
};

// The folders come from PresetFolders, so only the parameter interface is added here instead of
// deriving from TestWithParam.
class PresetEdits : public PresetFolders, public ::testing::WithParamInterface<EditCase>
{};

TEST_P (PresetEdits, WriteTheExpectedTextExactly)
{
    const auto& c = GetParam();
    const auto before = kData / (std::string (c.name) + ".before.json");
    // A case without a before file starts with no user file at all.
    if (std::filesystem::exists (before)) writeFile (userFile(), readFile (before));
    if (c.factory != nullptr) writeFile (factoryFile(), c.factory);

    // Both files must be in place first: the edits look presets up by uuid straight after this,
    // with no separate load.
    auto store = makeStore();
    // The assertion ends the test here, so a refused edit shows the store's error rather than a
    // long text difference.
    ASSERT_TRUE (c.edit (*store)) << store->lastError();
    EXPECT_EQ (readFile (userFile()), readFile (kData / (std::string (c.name) + ".after.json")));
    // Nothing but the file and its lock file is left behind.
    for (const auto& entry : std::filesystem::directory_iterator (userFile().parent_path()))
        EXPECT_TRUE (entry.path() == userFile() || entry.path().filename() == "MrvUserPresets.json.lock")
            << entry.path();
}

// The generator puts the case name in place of a number, as in
// UserFile/PresetEdits.WriteTheExpectedTextExactly/move_to_front, which allows filtering for a
// single case.
INSTANTIATE_TEST_SUITE_P (UserFile, PresetEdits, ::testing::ValuesIn (kEditCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Starts each test with one user preset, "a", and one factory preset, "f1", both already loaded.
class PresetEditFailures : public PresetFolders
{
protected:
    void SetUp() override
    {
        PresetFolders::SetUp();
        writeFile (userFile(), kUser);
        writeFile (factoryFile(),
                   R"({"OST1": {"sections": [{"section": "F", "presets": [{"name": "F1", "uuid": "f1"}]}]}})");
        store = makeStore();
    }

    // Tests compare the file with this as text, not as parsed JSON, so even a rewrite that only
    // changed the spacing would show up.
    static constexpr const char* kUser =
        R"({"OST1": {"sections": [{"section": "S", "presets": [{"name": "A", "uuid": "a"}]}]}})";

    // Keeps the list loaded in SetUp. A test that rewrites the file afterwards calls loadPresets()
    // if the store should know the new content, and leaves it out to check an edit against a file
    // that changed underneath.
    std::shared_ptr<QWKPresetController> store;
};

TEST_F (PresetEditFailures, EditsWithoutATargetInTheUserFileWriteNothing)
{
    // Factory presets share the index range with user presets, so an index alone does not say that
    // a preset can be edited.
    const auto f1 = indexOf (*store, "f1");
    EXPECT_FALSE (store->updatePreset ("f1", "u", plainValues (1.0f)));
    EXPECT_FALSE (store->updatePreset ("unknown", "u", plainValues (1.0f)));
    EXPECT_FALSE (store->editPreset ("f1", "renamed", ""));
    EXPECT_FALSE (store->editPreset ("unknown", "renamed", ""));
    EXPECT_FALSE (store->deletePreset (f1));
    EXPECT_FALSE (store->movePreset (f1, 0));
    // Far past the end of the two loaded presets.
    EXPECT_FALSE (store->deletePreset (99));
    // True means that the preset is as requested, not that a write took place.
    EXPECT_TRUE (store->editPreset ("a", "A", "")) << "unchanged name and note: nothing to do";
    EXPECT_EQ (readFile (userFile()), kUser);
}

TEST_F (PresetEditFailures, MovingNextToAPresetStaysWithinTheAnchorsSection)
{
    writeFile (userFile(), R"({"OST1": {"sections": [
        {"section": "S", "presets": [{"name": "A", "uuid": "a"}, {"name": "B", "uuid": "b"}]},
        {"section": "T", "presets": [{"name": "C", "uuid": "c"}]}]}})");
    // The store still holds the list from SetUp, without "b" and "c".
    store->loadPresets();
    const auto before = readFile (userFile());
    // The anchor is in another section, a factory preset, unknown, or the
    // preset itself: nothing is written.
    EXPECT_FALSE (store->movePresetNextTo (indexOf (*store, "a"), "c", false));
    EXPECT_FALSE (store->movePresetNextTo (indexOf (*store, "a"), "f1", true));
    EXPECT_FALSE (store->movePresetNextTo (indexOf (*store, "a"), "unknown", true));
    EXPECT_FALSE (store->movePresetNextTo (indexOf (*store, "a"), "a", true));
    EXPECT_FALSE (store->movePresetNextTo (99, "b", true));
    EXPECT_EQ (readFile (userFile()), before);

    // The last argument picks the side of the anchor: true puts the preset after it, false before
    // it. From A, B this gives B, A, and the call below with false restores A, B. The list is
    // checked without a loadPresets() between, so the edit itself has to refresh it.
    EXPECT_TRUE (store->movePresetNextTo (indexOf (*store, "a"), "b", true)) << store->lastError();
    EXPECT_EQ (store->mPresets[0].uuid, "b");
    EXPECT_EQ (store->mPresets[1].uuid, "a");
    EXPECT_TRUE (store->movePresetNextTo (indexOf (*store, "a"), "b", false));
    EXPECT_EQ (store->mPresets[0].uuid, "a");
}

TEST_F (PresetEditFailures, ADamagedUserFileIsNeverReplaced)
{
    // The first 40 characters end just after "S", with the object and both outer levels still
    // open, so this is not valid JSON.
    const std::string damaged = std::string (kUser).substr (0, 40);
    writeFile (userFile(), damaged);
    // The store is not reloaded, so "a" and index 0 are still known below, and the refusals come
    // from the file as it is at the time of the edit.
    EXPECT_FALSE (store->savePreset ("n", "", "", "u", plainValues (1.0f)));
    EXPECT_FALSE (store->lastError().empty());
    EXPECT_FALSE (store->setFavorite (indexOf (*store, "a")));
    EXPECT_FALSE (store->deletePreset (0));
    EXPECT_EQ (readFile (userFile()), damaged);

    // A top level of the wrong shape is reported, not thrown.
    writeFile (userFile(), "[1]");
    EXPECT_FALSE (store->savePreset ("n", "", "", "u", plainValues (1.0f)));
    // Here the outer levels are right and only the section entry is a number instead of an object.
    writeFile (userFile(), R"({"OST1": {"sections": [5]}})");
    EXPECT_FALSE (store->savePreset ("n", "", "", "u", plainValues (1.0f)));
    EXPECT_EQ (readFile (userFile()), R"({"OST1": {"sections": [5]}})");

    // Values of the wrong count are refused before the file is touched.
    EXPECT_FALSE (store->savePreset ("n", "", "", "u", std::vector<float> (3, 0.0f)));
}

// A user preset file kept elsewhere (a folder under version control, say)
// and linked where the store looks for it: each save, as the browser's save
// form makes it, reaches the file the link names, and the link stays a
// link. A rename onto the link would replace it by a regular file, and the
// linked file would see neither that save nor any later one.
TEST_F (PresetEditFailures, SavingThroughALinkedUserFileWritesTheLinkedFile)
{
    namespace fs = std::filesystem;
    const fs::path elsewhere = root / "kept elsewhere";
    const struct
    {
        const char* what;
        std::vector<fs::path> links; // from the user file on, each to the next, the last to the real file
        bool relative;
    } forms[] = {
        { "an absolute link", { userFile() }, false },
        { "a relative link", { userFile() }, true },
        { "a link to a link", { userFile(), elsewhere / "middle.json" }, false },
    };
    for (const auto& form : forms)
    {
        SCOPED_TRACE (form.what);
        fs::remove_all (elsewhere);
        const fs::path real = elsewhere / "user presets.json";
        // Also brings back the folder removed above, so each form starts from the same single
        // preset.
        writeFile (real, kUser);
        // Removes the link itself, not what it points to. In the first round this is the regular
        // file from SetUp. create_symlink fails if the name is still taken.
        fs::remove (userFile());
        for (std::size_t k = 0; k < form.links.size(); ++k)
        {
            // For the link to a link, the first step points the user file at middle.json and the
            // second points middle.json at the real file. A link may be made before its target
            // exists.
            const fs::path next = k + 1 < form.links.size() ? form.links[k + 1] : real;
            // A relative target is resolved from the folder that holds the link, not from the
            // working directory.
            fs::create_symlink (form.relative ? fs::relative (next, form.links[k].parent_path()) : next, form.links[k]);
        }
        // Drops the presets that the previous round saved.
        store->loadPresets();

        const auto first = store->saveNewPreset ("First", "", "", plainValues (0.25f));
        // A second save shows that the first one left the link usable.
        const auto second = store->saveNewPreset ("Second", "", "", plainValues (0.75f));
        ASSERT_FALSE (first.isEmpty()) << store->lastError();
        ASSERT_FALSE (second.isEmpty()) << store->lastError();

        // symlink_status looks at the link itself, where status would follow it and report a
        // regular file.
        for (const auto& link : form.links)
            EXPECT_TRUE (fs::is_symlink (fs::symlink_status (link))) << link;
        const auto document = nlohmann::json::parse (readFile (real));
        std::set<std::string> names;
        for (const auto& section : document["OST1"]["sections"])
            for (const auto& preset : section["presets"])
                names.insert (preset["name"].get<std::string>());
        // "A" was only in the linked file, so its presence shows that the saves added to that
        // content. A set leaves order and section open.
        EXPECT_EQ (names, (std::set<std::string> { "A", "First", "Second" }));

        // The temporary file and the lock went beside the linked file:
        // nothing but the link carries the user file's name here.
        std::string besideTheLink;
        for (const auto& entry : fs::directory_iterator (userFile().parent_path()))
            if (entry.path() != userFile()
                && entry.path().filename().string().find (userFile().filename().string()) != std::string::npos)
                besideTheLink += entry.path().filename().string() + " ";
        // Collected as text so that a failure names the stray files.
        EXPECT_EQ (besideTheLink, "");
    }
}

// A link that leads to itself is no file to write: the save fails and the
// link is left as it was.
TEST_F (PresetEditFailures, SavingThroughALinkLoopFailsAndKeepsTheLink)
{
    namespace fs = std::filesystem;
    fs::remove (userFile());
    // The target is the link's own file name, resolved in its own folder, so following it never
    // reaches a file.
    fs::create_symlink (userFile().filename(), userFile());
    EXPECT_TRUE (store->saveNewPreset ("Lost", "", "", plainValues (0.5f)).isEmpty());
    EXPECT_FALSE (store->lastError().empty());
    EXPECT_TRUE (fs::is_symlink (fs::symlink_status (userFile())));
    // Being a link is not enough: it must also still have the same target.
    EXPECT_EQ (fs::read_symlink (userFile()), userFile().filename());
}

TEST_F (PresetEditFailures, DeletingWithoutAUserFileCreatesNone)
{
    // The loaded list stays as it was, so index 0 still stands for a preset whose file is gone.
    std::filesystem::remove (userFile());
    EXPECT_FALSE (store->deletePreset (0));
    EXPECT_FALSE (store->movePreset (0, 0));
    EXPECT_FALSE (std::filesystem::exists (userFile()));
}

TEST_F (PresetEditFailures, SavingLoadsTheSavedPresetAsOneAnnouncedStep)
{
    std::vector<std::string> log;
    struct Receiver : QWKSignals::Trackable
    {
        std::vector<std::string>* log;
        void begins (juce::String u) { log->push_back ("begins " + u.toStdString()); }
        void ends (juce::String u) { log->push_back ("ends " + u.toStdString()); }
        void modified (bool m) { log->push_back (m ? "modified 1" : "modified 0"); }
    } receiver;
    receiver.log = &log;
    store->mPresetLoadBegins.connect (&receiver, &Receiver::begins);
    store->mPresetLoadEnds.connect (&receiver, &Receiver::ends);
    store->mModifiedChanged.connect (&receiver, &Receiver::modified);

    // The expected log below begins with "f1" only if this holds.
    ASSERT_EQ (store->mPresets[store->mCurrentIndex].uuid, "f1") << "the factory default is current";
    const auto uuid = store->saveNewPreset ("New", "", "", plainValues (0.5f));
    // 32 hex digits and 4 hyphens.
    ASSERT_EQ (uuid.length(), 36);
    EXPECT_EQ (uuid, uuid.toLowerCase());
    // Index 14 opens the third group, after 8 digits, a hyphen, 4 digits and a hyphen; that digit
    // is the version.
    EXPECT_EQ (uuid[14], '4') << "a version 4 uuid";
    // The begin signal carries the uuid of the preset being left, the end signal that of the new
    // one. The whole log is compared, so an extra load or a changed order fails too.
    EXPECT_EQ (log,
               (std::vector<std::string> { "begins f1", "modified 0", "ends " + uuid.toStdString(), "modified 0" }));
    EXPECT_EQ (store->mPresets[store->mCurrentIndex].uuid, uuid);
    EXPECT_EQ (host.recorded, uuid);
}

TEST_F (PresetEditFailures, ChangingTheCurrentPresetsNoteAnnouncesItsNameBeforeTheFileChanges)
{
    ASSERT_TRUE (store->loadPresetByUuid ("a"));
    struct Receiver : QWKSignals::Trackable
    {
        // A local struct's methods cannot use the test's local variables, so the work is handed to
        // a lambda that captures them.
        std::function<void (const juce::String&, bool)> onName;
        void name (const juce::String& n, bool loaded) { onName (n, loaded); }
    } receiver;
    std::vector<std::string> names;
    std::string fileWhenAnnounced;
    receiver.onName = [&] (const juce::String& n, bool loaded) {
        // Only the first announcement is of interest; by the second one the file has been
        // rewritten.
        if (names.empty()) fileWhenAnnounced = readFile (userFile());
        names.push_back (n.toStdString() + (loaded ? " 1" : " 0"));
    };
    // Connected after the load above, so that load's own announcement stays out of the list.
    store->mPresetNameChanged.connect (&receiver, &Receiver::name);

    ASSERT_TRUE (store->editPreset ("a", "A", "new note")) << store->lastError();
    // Then the re-reading selects the preset again, as every reading does.
    EXPECT_EQ (names, (std::vector<std::string> { "A 0", "A 1" }));
    // The old text at that moment shows that the announcement came before the write.
    EXPECT_EQ (fileWhenAnnounced, kUser);
    EXPECT_EQ (store->getPresetNote ("a"), "new note");
}

} // namespace
