/*
 * Builds the child's argument and environment arrays from strings that outlive the spawn, then
 * blocks until that child ends.
 */
#include "tests/plugin/hosting/HostedEditors.h"

#include <algorithm>
#include <filesystem>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace hosting_test
{

int runThisExecutable (const std::string& filter, const std::vector<std::string>& replaced,
                       const std::vector<std::string>& added)
{
    const std::string self = std::filesystem::read_symlink ("/proc/self/exe").string();
    const std::string filterOption = "--gtest_filter=" + filter;
    char* argv[] = { const_cast<char*> (self.c_str()), const_cast<char*> (filterOption.c_str()), nullptr };

    std::vector<std::string> dropped { "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE" };
    dropped.insert (dropped.end(), replaced.begin(), replaced.end());
    // A name in `added` that is not also in `replaced` can reach the child twice, since inherited
    // entries are checked against `dropped` alone.
    std::vector<std::string> environment = added;
    for (char** v = environ; *v != nullptr; ++v)
    {
        const std::string entry = *v;
        const std::string name = entry.substr (0, entry.find ('='));
        if (std::find (dropped.begin(), dropped.end(), name) == dropped.end()) environment.push_back (entry);
    }
    // These pointers lead into the strings of `environment`, which must not change from here until
    // the spawn.
    std::vector<char*> envp;
    for (auto& v : environment)
        envp.push_back (v.data());
    envp.push_back (nullptr);

    pid_t child = 0;
    if (::posix_spawn (&child, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    if (::waitpid (child, &status, 0) != child) return -1;
    // Still encoded as waitpid gives it: on Linux an exit code of 1 reads as 256, so WIFEXITED and
    // WEXITSTATUS must unpack it.
    return status;
}

} // namespace hosting_test
