// Two processes editing the one user preset file at once: every edit
// survives, and a reader never sees a damaged file.

#include "tests/presets/PresetTestSupport.h"

#include "presets/QWKPresetFiles.h"

#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <set>

namespace
{

using PresetFileLock = PresetFolders;

// Two writers make 2 * 200 = 400 presets, the number the final check expects.
constexpr int kEditsPerProcess = 200;

// Saves kEditsPerProcess presets named "<tag> <k>", each under its own uuid.
int runWriter (const std::string& tag)
{
    // Host and store are built in the child after the fork, so the two writers share the preset
    // file and no store state in memory.
    FakePresetHost writerHost (MRV0066::kParameterCount);
    QWKPresetController store (writerHost, presetproducts::compressor (MRV0066::parameterTable()));
    store.initSources();
    const std::vector<float> values (MRV0066::kParameterCount, 1.0f);
    int failures = 0;
    for (int k = 0; k < kEditsPerProcess; ++k)
    {
        const auto name = tag + " " + std::to_string (k);
        // The name doubles as the uuid. The tag in front keeps "left 0" and "right 0" apart, so
        // neither writer replaces the other's preset.
        if (! store.savePreset (name, "", "", name, values)) ++failures;
    }
    // The result becomes the process's exit status, which holds only 8 bits: a raw count of 256
    // failures would read as success.
    return failures == 0 ? 0 : 1;
}

TEST_F (PresetFileLock, TwoProcessesSavingAtOnceLoseNothing)
{
    pid_t writers[2] {};
    const char* tags[2] = { "left", "right" };
    for (int w = 0; w < 2; ++w)
    {
        writers[w] = ::fork();
        ASSERT_GE (writers[w], 0);
        // The child must leave here, or it would carry on with the loop and fork again. _exit also
        // skips the fixture's TearDown, which would delete the folder the others are still using.
        if (writers[w] == 0) ::_exit (runWriter (tags[w]));
    }

    // While both write, every reading of the file parses.
    int readings = 0, damaged = 0, running = 2;
    // -1 marks a writer that has not been collected yet.
    int status[2] { -1, -1 };
    while (running > 0)
    {
        std::string text;
        // Before the first save there may be no file to read, so only a reading that yields text
        // is counted.
        if (presetfiles::readWholeFile (userFile(), text) && ! text.empty())
        {
            ++readings;
            try
            {
                (void) presetfiles::parseDocument (text);
            }
            catch (...)
            {
                ++damaged;
            }
        }
        // WNOHANG keeps the loop reading instead of blocking: waitpid gives 0 while the child runs
        // and its pid once it has ended. The status is then no longer -1, so that child is not
        // waited for twice.
        for (int w = 0; w < 2; ++w)
            if (status[w] == -1 && ::waitpid (writers[w], &status[w], WNOHANG) == writers[w]) --running;
    }
    for (int w = 0; w < 2; ++w)
    {
        // WEXITSTATUS means something only for a child that exited by itself, not for one ended by
        // a signal.
        ASSERT_TRUE (WIFEXITED (status[w]));
        EXPECT_EQ (WEXITSTATUS (status[w]), 0) << tags[w] << " had failed saves";
    }
    EXPECT_EQ (damaged, 0) << "of " << readings << " readings";

    const auto document = nlohmann::json::parse (readFile (userFile()));
    std::set<std::string> names;
    for (const auto& preset : document["OST1"]["sections"][0]["presets"])
        names.insert (preset["name"].get<std::string>());
    // Had one writer saved over a document it read before the other's edit, names would be missing
    // and the set would be smaller than 400.
    EXPECT_EQ (names.size(), 2u * kEditsPerProcess);
    for (const char* tag : tags)
        for (int k = 0; k < kEditsPerProcess; ++k)
            EXPECT_TRUE (names.count (std::string (tag) + " " + std::to_string (k))) << tag << " " << k;
}

} // namespace
