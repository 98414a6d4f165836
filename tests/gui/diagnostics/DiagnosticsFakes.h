#pragma once

// A machine and a preference store of the tests' own for the diagnostics.

#include "gui/diagnostics/QWKDiagnosticsCollection.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

struct FakeFacts final : systemfacts::SystemFacts
{
    std::int64_t ms = 1'700'000'000'999;
    std::string brand = "Example CPU @ 3.00GHz";
    std::string model = "Example Computers Workstation 5";
    std::string os = "Linux 6.1.0-test";
    int cores = 8;
    std::string host = "Unknown";
    std::optional<systemfacts::HostBundle> bundle;
    // Queries of the host and the machine (the time of day not counted).
    mutable int queries = 0;

    std::int64_t millisecondsSince1970() const override { return ms; }
    std::string processorBrand() const override { return ++queries, brand; }
    std::string machineModel() const override { return ++queries, model; }
    std::string operatingSystem() const override { return ++queries, os; }
    int physicalCoreCount() const override { return ++queries, cores; }
    std::string hostDescription() const override { return ++queries, host; }
    std::optional<systemfacts::HostBundle> hostBundle() const override { return ++queries, bundle; }
};

// Keeps texts in memory; can refuse writes, refuse to synchronise, or hand
// back something else than was written.
struct FakeStore final : DiagnosticsPreferenceStore
{
    bool acceptsWrites = true;
    bool writesToDisk = true;
    std::optional<std::string> answer; // replaces what a read gives
    std::map<std::pair<std::string, std::string>, std::string> texts;
    int syncs = 0;

    void setString (const QWKPreferenceDomain& domain, const std::string& key, const std::string& text) override
    {
        if (acceptsWrites) texts[{ domain.text(), key }] = text;
    }
    bool synchronize (const QWKPreferenceDomain&) override
    {
        ++syncs;
        return writesToDisk;
    }
    std::string getString (const QWKPreferenceDomain& domain, const std::string& key) override
    {
        if (answer) return *answer;
        const auto it = texts.find ({ domain.text(), key });
        return it != texts.end() ? it->second : std::string();
    }
};
