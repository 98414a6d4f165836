// A second process for the preference store's tests. Arguments, applied in
// order: "set <domain> <key> <integer>", "text <domain> <key> <text>",
// "sync <domain>", "expect <domain> <key> <integer>" (exit code 3 unless the
// domain holds that integer), "loop <domain> <prefix> <count>" (sets and synchronises
// <prefix>0 ... <prefix><count - 1>, one key per synchronise).
#include "platform/preferences/PreferenceStore.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    for (int i = 1; i < argc;)
    {
        const std::string op = argv[i];

        if (op == "set" && i + 3 < argc)
        {
            preferences::setValue (argv[i + 1], argv[i + 2], std::int64_t (std::atoll (argv[i + 3])));
            i += 4;
        }
        else if (op == "text" && i + 3 < argc)
        {
            preferences::setValue (argv[i + 1], argv[i + 2], std::string (argv[i + 3]));
            i += 4;
        }
        else if (op == "sync" && i + 1 < argc)
        {
            if (! preferences::synchronize (argv[i + 1])) return 2;
            i += 2;
        }
        else if (op == "expect" && i + 3 < argc)
        {
            const auto v = preferences::copyValue (argv[i + 1], argv[i + 2]);
            if (! v || ! v->isInteger() || v->integer() != std::atoll (argv[i + 3])) return 3;
            i += 4;
        }
        else if (op == "loop" && i + 3 < argc)
        {
            const int count = std::atoi (argv[i + 3]);
            for (int k = 0; k < count; ++k)
            {
                preferences::setValue (argv[i + 1], argv[i + 2] + std::to_string (k), std::int64_t (k));
                if (! preferences::synchronize (argv[i + 1])) return 2;
            }
            i += 4;
        }
        else
        {
            std::fprintf (stderr, "preferences_tool: bad arguments\n");
            return 1;
        }
    }
    return 0;
}
