#pragma once

// A fresh, empty configuration folder for the preference store, used for as
// long as the object lives; the store starts like a new process on both ends.

#include "platform/preferences/PreferenceStore.h"

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

class ScopedConfigFolder
{
public:
    ScopedConfigFolder()
    {
        char pattern[] = "/tmp/prefs-test-XXXXXX";
        path = ::mkdtemp (pattern);
        ::setenv ("XDG_CONFIG_HOME", path.c_str(), 1);
        preferences::discardProcessState();
    }

    ~ScopedConfigFolder()
    {
        preferences::discardProcessState();
        ::unsetenv ("XDG_CONFIG_HOME");
        std::filesystem::remove_all (path);
    }

    ScopedConfigFolder (const ScopedConfigFolder&) = delete;
    ScopedConfigFolder& operator= (const ScopedConfigFolder&) = delete;

    std::filesystem::path path;
};
