#pragma once

// Our stand-in for the platform's per-user preference store.
//
// Values live under text keys in named domains ("com.maker", "com.maker.0066"),
// each domain kept in one JSON file, <config>/<domain>.json, where <config> is
// $XDG_CONFIG_HOME or, when that is unset or not absolute, ~/.config. Values
// carry their type: numbers (integer or real) and strings.
//
// Reads and sets work on an in-process copy of the domain, loaded on first
// use and shared by every caller in the process. Nothing reaches the disk
// until synchronize(), which, under an exclusive lock of the domain held
// across processes, re-reads the file, lays this process's changes over it
// key by key, writes the result atomically (temporary file and rename) and
// keeps it as the new in-process copy. Two writers of one domain therefore
// never lose each other's keys; for one key the last synchronise wins.
//
// A file that cannot be read or parsed, or is larger than 1 MB or nests
// arrays and objects more than 16 deep, reads as an empty domain. Before a
// synchronise replaces it, it is moved aside to <domain>.json.corrupt (or
// .corrupt.1, .corrupt.2, ...), never silently destroyed.
//
// A domain file that is a symbolic link is written through: the lock, the
// temporary file and the replace happen beside the file the link names, and
// the link stays.
//
// The lock is <domain>.json.lock, created when absent and opened read-only,
// so one left behind by another account (a run as root) still serves.
// Temporary files (<domain>.json.tmp.<pid>) that a process killed during a
// write left behind are removed by the next synchronise.
//
// All functions are thread-safe.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace preferences
{

enum class ValueType
{
    number,
    string,
    other // a type this store does not hand out (kept in the file untouched)
};

class Value
{
public:
    Value (std::int64_t integer) : content (integer) {}
    Value (int integer) : content (std::int64_t (integer)) {}
    Value (double real) : content (real) {}
    Value (std::string text) : content (std::move (text)) {}
    Value (const char* text) : content (std::string (text)) {}

    static Value otherType() { return Value (Other {}); }

    ValueType type() const;

    bool isInteger() const { return std::holds_alternative<std::int64_t> (content); }
    bool isReal() const { return std::holds_alternative<double> (content); }

    // Only meaningful for the matching type.
    std::int64_t integer() const { return std::get<std::int64_t> (content); }
    double real() const { return std::get<double> (content); }
    const std::string& string() const { return std::get<std::string> (content); }

    bool operator== (const Value&) const = default;

private:
    struct Other
    {
        bool operator== (const Other&) const = default;
    };

    explicit Value (Other o) : content (o) {}

    std::variant<std::int64_t, double, std::string, Other> content;
};

// The value of key in the domain, as this process sees it (its own unsaved
// changes included); empty when there is none.
std::optional<Value> copyValue (std::string_view domain, std::string_view key);

// Stores a value in this process's copy of the domain; written by the next
// synchronize().
void setValue (std::string_view domain, std::string_view key, const Value& value);

// Removes the key; written by the next synchronize().
void removeValue (std::string_view domain, std::string_view key);

// Writes this process's changes to the domain file and reloads the domain
// from it. Returns false when the file could not be written (the changes are
// then kept and written by a later synchronise).
bool synchronize (std::string_view domain);

// Where the domain is stored. Characters that cannot appear in a plain file
// name are escaped, so every domain stays inside the configuration folder.
std::filesystem::path domainFile (std::string_view domain);

// Forgets every in-process copy and unsaved change, as a new process would
// start. For tests.
void discardProcessState();

} // namespace preferences
