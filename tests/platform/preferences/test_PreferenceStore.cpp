#include "platform/preferences/PreferenceStore.h"
#include "tests/platform/preferences/ScopedConfigFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

namespace fs = std::filesystem;
using json = nlohmann::json;
using preferences::Value;

std::string slurp (const fs::path& p)
{
    std::ifstream in (p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit (const fs::path& p, const std::string& text) { std::ofstream (p, std::ios::binary) << text; }

// Runs the helper process with the given arguments; returns its exit code.
pid_t startTool (std::vector<std::string> args)
{
    args.insert (args.begin(), PREFERENCES_TOOL);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    pid_t pid = 0;
    if (::posix_spawn (&pid, PREFERENCES_TOOL, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

int finish (pid_t pid)
{
    int status = 0;
    if (pid <= 0 || ::waitpid (pid, &status, 0) != pid || ! WIFEXITED (status)) return -1;
    return WEXITSTATUS (status);
}

int runTool (std::vector<std::string> args) { return finish (startTool (std::move (args))); }

class PreferenceStoreTest : public ::testing::Test
{
protected:
    ScopedConfigFolder config;
    const std::filesystem::path folder = config.path;

    json onDisk (const std::string& name) const { return json::parse (slurp (preferences::domainFile (name))); }

    const std::string domain = "com.example.product";
};

TEST_F (PreferenceStoreTest, DomainFilesStayInTheConfigurationFolder)
{
    EXPECT_EQ (preferences::domainFile (domain), folder / "com.example.product.json");

    std::vector<fs::path> seen;
    for (const char* d : { "", ".", "..", "../escape", "a/b", "a%2Fb", "/etc/passwd", "com.example", "com.example " })
    {
        const auto p = preferences::domainFile (d);
        EXPECT_EQ (p.parent_path(), folder) << d;
        EXPECT_EQ (std::find (seen.begin(), seen.end(), p), seen.end()) << "two domains share " << p;
        seen.push_back (p);
    }

    // A relative XDG_CONFIG_HOME is ignored in favour of ~/.config.
    const std::string oldHome = std::getenv ("HOME") ? std::getenv ("HOME") : "";
    ::setenv ("XDG_CONFIG_HOME", "relative/dir", 1);
    ::setenv ("HOME", folder.c_str(), 1);
    EXPECT_EQ (preferences::domainFile (domain), folder / ".config" / "com.example.product.json");
    ::setenv ("HOME", oldHome.c_str(), 1);
}

TEST_F (PreferenceStoreTest, TypedValuesRoundTripThroughTheFile)
{
    preferences::setValue (domain, "int", Value (42));
    preferences::setValue (domain, "big", Value (std::int64_t (1) << 40));
    preferences::setValue (domain, "real", Value (0.25));
    preferences::setValue (domain, "text", Value ("Melbourn \xE2\x80\x9C"));
    preferences::setValue (domain, "gone", Value (1));
    preferences::removeValue (domain, "gone");

    // Not on disk before the synchronise.
    EXPECT_FALSE (fs::exists (preferences::domainFile (domain)));
    ASSERT_TRUE (preferences::synchronize (domain));

    const json expected = {
        { "int", 42 }, { "big", std::int64_t (1) << 40 }, { "real", 0.25 }, { "text", "Melbourn \xE2\x80\x9C" }
    };
    EXPECT_EQ (onDisk (domain), expected);

    preferences::discardProcessState();
    EXPECT_EQ (preferences::copyValue (domain, "int"), Value (42));
    EXPECT_EQ (preferences::copyValue (domain, "big"), Value (std::int64_t (1) << 40));
    EXPECT_EQ (preferences::copyValue (domain, "real"), Value (0.25));
    EXPECT_EQ (preferences::copyValue (domain, "text"), Value ("Melbourn \xE2\x80\x9C"));
    EXPECT_FALSE (preferences::copyValue (domain, "gone"));
    EXPECT_FALSE (preferences::copyValue ("com.example", "int")) << "domains are disjoint";
}

TEST_F (PreferenceStoreTest, SecondProcessKeysSurviveAndLastWriteWins)
{
    preferences::setValue (domain, "mine", Value (1));
    preferences::setValue (domain, "both", Value (1));

    ASSERT_EQ (runTool ({ "set", domain, "theirs", "2", "set", domain, "both", "2", "sync", domain }), 0);

    ASSERT_TRUE (preferences::synchronize (domain));
    EXPECT_EQ (onDisk (domain), json ({ { "mine", 1 }, { "theirs", 2 }, { "both", 1 } }));
    EXPECT_EQ (preferences::copyValue (domain, "theirs"), Value (2)) << "reloaded after the write";

    // A synchronise with nothing pending only reloads.
    ASSERT_EQ (runTool ({ "set", domain, "both", "3", "sync", domain }), 0);
    ASSERT_TRUE (preferences::synchronize (domain));
    EXPECT_EQ (preferences::copyValue (domain, "both"), Value (3));

    // And the other process reads what this one wrote.
    EXPECT_EQ (runTool ({ "expect", domain, "mine", "1", "expect", domain, "both", "3" }), 0);
    EXPECT_NE (runTool ({ "expect", domain, "mine", "2" }), 0);
}

// Writers in several processes and several threads of this process, each
// synchronising after every key: no key of any writer may be lost.
TEST_F (PreferenceStoreTest, ConcurrentWritersLoseNoKeys)
{
    constexpr int keysEach = 20;
    std::vector<pid_t> tools;
    for (int p = 0; p < 3; ++p)
        tools.push_back (startTool ({ "loop", domain, "proc" + std::to_string (p) + "_", std::to_string (keysEach) }));

    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
    {
        threads.emplace_back ([this, t] {
            for (int k = 0; k < keysEach; ++k)
            {
                const auto key = "thread" + std::to_string (t) + "_" + std::to_string (k);
                preferences::setValue (domain, key, Value (k));
                EXPECT_TRUE (preferences::synchronize (domain));
                EXPECT_EQ (preferences::copyValue (domain, key), Value (k));
            }
        });
    }

    for (auto& t : threads)
        t.join();
    for (auto pid : tools)
        EXPECT_EQ (finish (pid), 0);

    ASSERT_TRUE (preferences::synchronize (domain));
    const auto all = onDisk (domain);
    EXPECT_EQ (all.size(), std::size_t (6 * keysEach));
    for (const char* prefix : { "proc0_", "proc1_", "proc2_", "thread0_", "thread1_", "thread2_" })
        for (int k = 0; k < keysEach; ++k)
            EXPECT_EQ (all.value (prefix + std::to_string (k), -1), k) << prefix << k;
}

// A file that cannot be read or parsed reads as an empty domain and is moved
// aside, not overwritten, when the domain is next written.
TEST_F (PreferenceStoreTest, UnusableFileReadsEmptyAndIsKeptAsBackup)
{
    const auto file = preferences::domainFile (domain);
    const char* contents[] = { "{ \"truncated\": ", "[1, 2, 3]", "", "\xFF\xFE{}" };

    for (const char* corrupt : contents)
    {
        SCOPED_TRACE (corrupt);
        fs::remove_all (folder);
        fs::create_directories (folder);
        preferences::discardProcessState();
        spit (file, corrupt);

        EXPECT_FALSE (preferences::copyValue (domain, "truncated"));
        EXPECT_TRUE (preferences::synchronize (domain));
        EXPECT_EQ (slurp (file), corrupt) << "reading and reloading leave the file alone";

        preferences::setValue (domain, "fresh", Value (1));
        ASSERT_TRUE (preferences::synchronize (domain));
        EXPECT_EQ (onDisk (domain), json ({ { "fresh", 1 } }));
        EXPECT_EQ (slurp (fs::path (file.string() + ".corrupt")), corrupt);
    }

    // A second damaged file gets the next backup name.
    spit (file, "second");
    preferences::setValue (domain, "fresh", Value (2));
    ASSERT_TRUE (preferences::synchronize (domain));
    EXPECT_EQ (slurp (fs::path (file.string() + ".corrupt.1")), "second");

    // Something that is not a file at all.
    fs::remove (file);
    fs::create_directories (file / "inside");
    preferences::discardProcessState();
    EXPECT_FALSE (preferences::copyValue (domain, "fresh"));
    preferences::setValue (domain, "fresh", Value (3));
    ASSERT_TRUE (preferences::synchronize (domain));
    EXPECT_EQ (onDisk (domain), json ({ { "fresh", 3 } }));
    EXPECT_TRUE (fs::is_directory (fs::path (file.string() + ".corrupt.2") / "inside"));
}

// A domain holds a few dozen short values. A file beyond 1 MB, or one that
// nests arrays and objects more than 16 deep, is no file of ours: it reads
// as unusable (and is kept as a backup like any other) before it is parsed.
// Brackets inside strings do not count.
TEST_F (PreferenceStoreTest, FilesBeyondTheSizeOrNestingBoundReadAsUnusable)
{
    const auto nested = [] (int levels) { return std::string (levels, '[') + std::string (levels, ']'); };
    const auto padded = [] (std::size_t total) {
        const std::string head = R"({"n": 1, "pad": ")", tail = "\"}";
        return head + std::string (total - head.size() - tail.size(), 'a') + tail;
    };
    const struct
    {
        const char* what;
        std::string text;
        bool usable;
    } files[] = {
        { "nested 16 deep", R"({"n": 1, "x": )" + nested (15) + "}", true },
        { "nested 17 deep", R"({"n": 1, "x": )" + nested (16) + "}", false },
        { "nested 100,000 deep", R"({"n": 1, "x": )" + nested (100'000) + "}", false },
        { "brackets in a string", R"({"n": 1, "x": ")" + std::string (1000, '[') + "\"}", true },
        { "an escaped quote", R"({"n": 1, "x": "\")" + std::string (1000, '{') + "\"}", true },
        { "an escaped backslash", R"({"n": 1, "x": "\\", "y": )" + nested (16) + "}", false },
        { "1 MB", padded (std::size_t (1) << 20), true },
        { "1 MB and a byte", padded ((std::size_t (1) << 20) + 1), false },
    };
    const auto file = preferences::domainFile (domain);
    for (const auto& f : files)
    {
        SCOPED_TRACE (f.what);
        fs::remove_all (folder);
        fs::create_directories (folder);
        preferences::discardProcessState();
        spit (file, f.text);

        const auto n = preferences::copyValue (domain, "n");
        EXPECT_EQ (n.has_value(), f.usable);
        preferences::setValue (domain, "fresh", Value (1));
        ASSERT_TRUE (preferences::synchronize (domain));
        EXPECT_EQ (fs::exists (fs::path (file.string() + ".corrupt")), ! f.usable);
        if (! f.usable)
        {
            EXPECT_EQ (onDisk (domain), json ({ { "fresh", 1 } }));
        }
    }
}

// A domain file kept elsewhere and linked into the configuration folder is
// written where it lies, and the link stays: the lock, the temporary file and
// the rename all happen beside the linked file.
TEST_F (PreferenceStoreTest, ALinkedDomainFileIsWrittenThrough)
{
    const auto file = preferences::domainFile (domain);
    const fs::path real = folder / "kept elsewhere" / "product.json";
    fs::create_directories (real.parent_path());
    spit (real, R"({"n": 1})");
    fs::create_symlink (fs::relative (real, folder), file);
    preferences::discardProcessState();

    ASSERT_EQ (preferences::copyValue (domain, "n"), Value (1));
    for (const int n : { 2, 3 })
    {
        preferences::setValue (domain, "n", Value (n));
        ASSERT_TRUE (preferences::synchronize (domain));
        EXPECT_TRUE (fs::is_symlink (fs::symlink_status (file)));
        EXPECT_EQ (json::parse (slurp (real)), json ({ { "n", n } }));
    }
    std::string besideTheLink;
    for (const auto& entry : fs::directory_iterator (folder))
        if (entry.path() != file && entry.path().filename().string().find (file.filename().string()) == 0)
            besideTheLink += entry.path().filename().string() + " ";
    EXPECT_EQ (besideTheLink, "");
}

// Entries of types the store does not hand out (written by hand or by other
// software) are not offered as values but survive every write.
TEST_F (PreferenceStoreTest, ForeignEntriesAreKept)
{
    spit (preferences::domainFile (domain), R"({"flag": true, "list": [1, 2], "n": 1})");

    const auto flag = preferences::copyValue (domain, "flag");
    ASSERT_TRUE (flag);
    EXPECT_EQ (flag->type(), preferences::ValueType::other);

    preferences::setValue (domain, "n", Value (2));
    ASSERT_TRUE (preferences::synchronize (domain));
    EXPECT_EQ (onDisk (domain), json::parse (R"({"flag": true, "list": [1, 2], "n": 2})"));
}

TEST_F (PreferenceStoreTest, FailedWriteIsReportedAndRetried)
{
    const fs::path blocker = folder / "not-a-folder";
    spit (blocker, "");
    ::setenv ("XDG_CONFIG_HOME", (blocker / "config").c_str(), 1);

    preferences::setValue (domain, "kept", Value (7));
    EXPECT_FALSE (preferences::synchronize (domain));
    EXPECT_EQ (preferences::copyValue (domain, "kept"), Value (7));

    ::setenv ("XDG_CONFIG_HOME", folder.c_str(), 1);
    ASSERT_TRUE (preferences::synchronize (domain));
    EXPECT_EQ (onDisk (domain), json ({ { "kept", 7 } }));
}

// Runs f in a child process as an ordinary account and returns its exit code.
// Under root, which may write any file whatever its mode, the child takes
// the unprivileged "nobody" account (65534), and the folder it writes in is
// handed to that account first; otherwise it runs as this user.
int runAsOrdinaryUser (const fs::path& folder, const std::function<int()>& f)
{
    const bool root = ::geteuid() == 0;
    if (root && ::chown (folder.c_str(), 65534, 65534) != 0) return -1;

    const pid_t pid = ::fork();
    if (pid == 0)
    {
        if (root && (::setgid (65534) != 0 || ::setuid (65534) != 0)) ::_exit (100);
        preferences::discardProcessState();
        ::_exit (f());
    }
    return finish (pid);
}

// A lock file this account cannot write, as a run under another account
// leaves it, still locks: the store needs only to read it.
TEST_F (PreferenceStoreTest, LockFileThatCannotBeWrittenStillLocks)
{
    fs::path lockPath = preferences::domainFile (domain);
    lockPath += ".lock";
    spit (lockPath, "");
    fs::permissions (lockPath, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const int code = runAsOrdinaryUser (folder, [&] {
        preferences::setValue (domain, "saved", Value (std::int64_t (7)));
        return preferences::synchronize (domain) ? 0 : 1;
    });
    EXPECT_EQ (code, 0);
    EXPECT_EQ (onDisk (domain).value ("saved", 0), 7);
}

// Without a lock file, the first synchronise creates it.
TEST_F (PreferenceStoreTest, MissingLockFileIsCreated)
{
    fs::path lockPath = preferences::domainFile (domain);
    lockPath += ".lock";
    ASSERT_FALSE (fs::exists (lockPath));
    preferences::setValue (domain, "k", Value (std::int64_t (1)));
    ASSERT_TRUE (preferences::synchronize (domain));
    EXPECT_TRUE (fs::is_regular_file (lockPath));
}

// Temporary files that writers killed mid-write left behind are removed by
// the next synchronise, also one that writes nothing; other domains' files
// and names that only look alike stay.
TEST_F (PreferenceStoreTest, StaleTemporaryFilesAreRemovedUnderTheLock)
{
    const fs::path file = preferences::domainFile (domain);
    const fs::path other = preferences::domainFile ("com.example.other");
    const pid_t dead = startTool ({});
    ASSERT_EQ (finish (dead), 0); // a process that no longer runs

    const auto named = [] (fs::path p, const std::string& suffix) { return p += suffix; };
    const std::vector<fs::path> stale = { named (file, ".tmp." + std::to_string (dead)), named (file, ".tmp.4194303") };
    const std::vector<fs::path> kept = { named (other, ".tmp." + std::to_string (dead)), named (file, ".tmp.12x"),
                                         named (file, ".tmp."), named (file, ".corrupt") };
    for (const auto& p : stale)
        spit (p, "{\"half\": ");
    for (const auto& p : kept)
        spit (p, "{}");

    ASSERT_TRUE (preferences::synchronize (domain)); // nothing to write
    for (const auto& p : stale)
        EXPECT_FALSE (fs::exists (p)) << p;
    for (const auto& p : kept)
        EXPECT_TRUE (fs::exists (p)) << p;

    // A write leaves no temporary file of its own either.
    spit (stale[0], "{");
    preferences::setValue (domain, "k", Value (std::int64_t (2)));
    ASSERT_TRUE (preferences::synchronize (domain));
    std::vector<fs::path> temporaries;
    for (const auto& entry : fs::directory_iterator (folder))
        if (entry.path().filename().string().starts_with (file.filename().string() + ".tmp."))
            temporaries.push_back (entry.path());
    std::sort (temporaries.begin(), temporaries.end());
    EXPECT_EQ (temporaries, (std::vector<fs::path> { kept[2], kept[1] }));
    EXPECT_EQ (onDisk (domain).value ("k", 0), 2);
}

} // namespace
