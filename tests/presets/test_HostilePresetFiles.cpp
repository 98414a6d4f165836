// Damaged and hostile user files: reading survives them, and no edit ever
// replaces a file it could not read, so no user preset is lost from it.

#include "tests/presets/PresetTestSupport.h"

#include "presets/QWKPresetFiles.h"

namespace
{

using HostilePresetFiles = PresetFolders;

// One factory preset with uuid f1: when a test then finds exactly one preset in the store, the
// user file has contributed nothing.
const char* const kFactory = R"({"OST1": {"sections": [{"section": "F", "presets": [{"name": "F1", "uuid": "f1"}]}]}})";
// A std::string, unlike kFactory, because the tests cut it in half and splice it into a larger
// object.
const std::string kGood = R"({"OST1": {"sections": [{"section": "S", "presets": [{"name": "Mine", "uuid": "m"}]}]}})";

TEST_F (HostilePresetFiles, UnreadableUserFilesAreNeverReplaced)
{
    // The texts are std::string so that the NUL entry keeps its full length. Its explicit count of
    // 13 includes the NUL after the key's closing quote; built from the bare literal, the string
    // would end after 7 characters.
    const std::pair<const char*, std::string> files[] = {
        { "truncated", kGood.substr (0, kGood.size() / 2) },
        { "deeply nested", std::string (200000, '[') + std::string (200000, ']') },
        { "deeply nested inside a preset",
          R"({"OST1": {"sections": [{"section": "S", "presets": [{"name": "Mine", "uuid": "m", "x": )"
              + std::string (5000, '[') + std::string (5000, ']') + "}]}]}}" },
        { "invalid UTF-8", R"({"OST1": {"sections": [{"section": "S", "presets": [{"name": "M)"
                               + std::string ("\xff\xfe") + R"(", "uuid": "m"}]}]}})" },
        { "NUL bytes", std::string ("{\"OST1\"\0: {}}", 13) },
    };
    writeFile (factoryFile(), kFactory);

    for (const auto& [label, text] : files)
    {
        // Replaces the previous case's text; the factory file written before the loop stays the
        // same for every case.
        writeFile (userFile(), text);
        auto store = makeStore();
        ASSERT_EQ (store->mPresets.size(), 1u) << label << ": only the factory preset is offered";
        EXPECT_EQ (store->mPresets[0].uuid, "f1") << label;

        EXPECT_FALSE (store->savePreset ("New", "", "", "n", std::vector<float> (MRV0066::kParameterCount, 0.0f)))
            << label;
        EXPECT_FALSE (store->deletePreset (0)) << label;
        EXPECT_EQ (readFile (userFile()), text) << label << ": the file is untouched";
    }
}

TEST_F (HostilePresetFiles, ALargeFileIsReadAndEditedWithoutLosingItsPresets)
{
    // About 50 MB, most of it in a member the reader ignores.
    std::string big = R"({"junk": ")" + std::string (50u << 20, 'x') + R"(", )" + kGood.substr (1);
    // Dropping kGood's opening brace makes its OST1 member the second member of the object that
    // starts with junk. The filler is 50 * 2^20 = 52428800 characters.
    writeFile (userFile(), big);
    big.clear();

    auto store = makeStore();
    ASSERT_EQ (store->mPresets.size(), 1u);
    ASSERT_TRUE (store->savePreset ("New", "", "", "n", std::vector<float> (MRV0066::kParameterCount, 0.0f)))
        << store->lastError();
    EXPECT_EQ (store->mPresets.size(), 2u);
    EXPECT_TRUE (store->indexOfUuid ("m").has_value());
    // The presets take up well under a kilobyte apart from the new one's values, so the file can
    // stay above 52428800 bytes only if the junk text was carried through the edit.
    EXPECT_GT (std::filesystem::file_size (userFile()), 50u << 20) << "the ignored member is written back";
}

TEST_F (HostilePresetFiles, AFileBeyondTheSizeLimitIsSkippedAndKept)
{
    writeFile (factoryFile(), kFactory);
    writeFile (userFile(), kGood);
    // Growing the file pads it with zero bytes to one byte past the limit, without the test having
    // to build a text of that size.
    std::filesystem::resize_file (userFile(), presetfiles::kMaxPresetFileBytes + 1);
    auto store = makeStore();
    // The one preset is the factory's; the user's would make it two.
    EXPECT_EQ (store->mPresets.size(), 1u);
    EXPECT_FALSE (store->savePreset ("New", "", "", "n", std::vector<float> (MRV0066::kParameterCount, 0.0f)));
    EXPECT_EQ (std::filesystem::file_size (userFile()), presetfiles::kMaxPresetFileBytes + 1);
}

} // namespace
