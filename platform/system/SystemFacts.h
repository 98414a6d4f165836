#pragma once

// What the diagnostics report tells about the machine and the process: the
// time of day, the processor, the machine model, the operating system, the
// core count and the host application.
//
// Every fact goes through one interface, SystemFacts, so that a test hands
// the report a machine of its own and the report never depends on the
// machine the test runs on. machineFacts() is the running machine:
//
//   processor  the CPUID brand string (leaves 0x80000002-4), else the first
//              "model name" of /proc/cpuinfo
//   model      the DMI vendor and product name (/sys/class/dmi/id)
//   OS         "Linux " and the kernel release (uname)
//   cores      the physical core count of JUCE, taken once per process (the
//              logical count when that is below 1)
//   host       JUCE's description of the detected host ("Unknown" when it
//              recognises none); no application bundle on this platform
//
// Each query measures anew (apart from the core count); none throws. A fact
// the machine does not give is an empty text.

#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace systemfacts
{

// The application package the host executable lies in: its file name
// without extension and its short version text (empty when it has none).
struct HostBundle
{
    std::string name;
    std::string version;
};

class SystemFacts
{
public:
    virtual ~SystemFacts() = default;

    // Milliseconds since 1970-01-01 UTC by the time of day.
    virtual std::int64_t millisecondsSince1970() const = 0;
    // UTF-8.
    virtual std::string processorBrand() const = 0;
    virtual std::string machineModel() const = 0;
    virtual std::string operatingSystem() const = 0;
    virtual int physicalCoreCount() const = 0;
    virtual std::string hostDescription() const = 0;
    virtual std::optional<HostBundle> hostBundle() const = 0;
};

// The running machine. Thread-safe.
SystemFacts& machineFacts();

// ---- The readers behind the machine's facts, open to tests -----------------

// Bytes up to the first zero byte (or the end), each byte taken as one
// character: bytes of 128 and above become two-byte UTF-8 sequences.
std::string latin1ToUtf8 (std::string_view bytes);

// The 48-byte brand string of the processor as CPUID gives it; empty when the
// processor has no brand leaves (or this is no x86 processor) or the string
// is empty.
std::string cpuidBrand();

// The value of the first "model name" line of a /proc/cpuinfo text, without
// the spaces around it; empty when there is none.
std::string cpuinfoModelName (std::istream& cpuinfo);

// "<sys_vendor> <product_name>" from a DMI folder such as /sys/class/dmi/id,
// each value without the spaces around it; a missing or empty file leaves
// its part (and the blank) out, so both missing give an empty text.
std::string dmiMachineModel (const std::filesystem::path& dmiFolder);

} // namespace systemfacts
