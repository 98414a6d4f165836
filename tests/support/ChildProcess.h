#pragma once

// Processes a test starts (helper programs, hosts, debuggers): a child with
// its output in a file, in this process's environment with changes; the
// scratch folder its files go to; and numbers the environment sets.

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test_support
{

// The positive number in the environment variable, or `fallback`.
inline int environmentNumber (const char* name, int fallback)
{
    const char* text = std::getenv (name);
    const int value = text != nullptr ? std::atoi (text) : 0;
    return value > 0 ? value : fallback;
}

// A fresh folder below the temporary directory (`prefix`-XXXXXX), removed
// with everything in it; empty when it could not be made.
class ScratchFolder
{
public:
    explicit ScratchFolder (const std::string& prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp (pattern.data()) != nullptr) folder = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (! folder.empty()) std::filesystem::remove_all (folder, ignored);
    }
    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return folder; }

private:
    std::filesystem::path folder;
};

// A process started with its output (both streams) in a file of its own and
// stdin from /dev/null, in this process's environment less the variables
// named in `unset` and those `set` gives ("NAME=value").
class Child
{
public:
    Child (const std::vector<std::string>& arguments, const std::filesystem::path& outputFile,
           const std::vector<std::string>& set = {}, const std::vector<std::string>& unset = {})
        : output (outputFile)
    {
        std::vector<char*> argv;
        for (const auto& a : arguments)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        std::vector<std::string> dropped = unset;
        for (const auto& s : set)
            dropped.push_back (s.substr (0, s.find ('=')));
        std::vector<std::string> environment = set;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry = *e;
            if (std::find (dropped.begin(), dropped.end(), entry.substr (0, entry.find ('='))) == dropped.end())
                environment.push_back (entry);
        }
        std::vector<char*> envp;
        for (auto& e : environment)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init (&actions);
        ::posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen (&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        if (::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        ::posix_spawn_file_actions_destroy (&actions);
    }

    // How it ended: "exit N" or "signal NAME"; "not started".
    std::string wait()
    {
        if (pid < 0) return "not started";
        int status = 0;
        while (::waitpid (pid, &status, 0) < 0)
            if (errno != EINTR) return "lost";
        if (WIFSIGNALED (status)) return std::string ("signal ") + sigabbrev_np (WTERMSIG (status));
        return "exit " + std::to_string (WEXITSTATUS (status));
    }

    // As wait(), for `seconds` at most: a child still running then is
    // killed (SIGKILL), and "hung" is returned. The limit only decides a
    // failure; a child that ends returns at once.
    std::string waitAtMost (int seconds)
    {
        if (pid < 0) return "not started";
        for (int waited = 0; waited < seconds * 100; ++waited)
        {
            int status = 0;
            const pid_t ended = ::waitpid (pid, &status, WNOHANG);
            if (ended == pid)
            {
                if (WIFSIGNALED (status)) return std::string ("signal ") + sigabbrev_np (WTERMSIG (status));
                return "exit " + std::to_string (WEXITSTATUS (status));
            }
            if (ended < 0 && errno != EINTR) return "lost";
            ::usleep (10000);
        }
        ::kill (pid, SIGKILL);
        wait();
        return "hung";
    }

    // Whether its output holds `line` so far.
    bool wrote (const std::string& line) const { return text().find (line) != std::string::npos; }

    std::string text() const
    {
        std::ifstream in (output);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    pid_t id() const { return pid; }

private:
    std::filesystem::path output;
    pid_t pid = -1;
};

} // namespace test_support
