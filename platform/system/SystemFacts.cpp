/*
 * Gathers facts about the running computer from CPUID, procfs, sysfs, uname and JUCE, and serves
 * them through one shared object that holds no state. The parsing sits in free functions, while
 * Machine supplies the real paths and chooses the fallbacks. The text readers return an empty
 * string when a source gives nothing, and their callers test for that to decide what to use
 * instead.
 */
#include "platform/system/SystemFacts.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <chrono>
#include <cstring>
#include <fstream>

#include <sys/utsname.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace systemfacts
{

std::string latin1ToUtf8 (std::string_view bytes)
{
    std::string text;
    text.reserve (bytes.size());
    for (char c : bytes)
    {
        // Where char is signed, a byte such as 0xAE is negative and would pass the ASCII test
        // below without this cast.
        const auto b = static_cast<unsigned char> (c);
        if (b == 0) break;
        if (b < 0x80)
        {
            text.push_back (c);
        }
        else
        {
            // The top two bits go into the lead byte and the low six into the continuation byte:
            // 0xAE gives 0xC2 0xAE.
            text.push_back (static_cast<char> (0xC0 | (b >> 6)));
            text.push_back (static_cast<char> (0x80 | (b & 0x3F)));
        }
    }
    return text;
}

std::string cpuidBrand()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Leaf 0x80000000 reports the highest extended leaf in EAX; the brand needs all three leaves
    // up to 0x80000004.
    if (__get_cpuid (0x80000000u, &a, &b, &c, &d) == 0 || a < 0x80000004u) return {};

    std::array<char, 49> brand {};
    for (unsigned leaf = 0; leaf < 3; ++leaf)
    {
        unsigned regs[4] {};
        __get_cpuid (0x80000002u + leaf, &regs[0], &regs[1], &regs[2], &regs[3]);
        // Each leaf yields 16 bytes of text in the order EAX, EBX, ECX, EDX, so the three land at
        // offsets 0, 16 and 32.
        std::memcpy (brand.data() + 16 * leaf, regs, sizeof (regs));
    }
    return latin1ToUtf8 (std::string_view (brand.data(), 48));
#else
    return {};
#endif
}

namespace
{

std::string trimmed (std::string_view s)
{
    const auto isBlank = [] (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (! s.empty() && isBlank (s.front()))
        s.remove_prefix (1);
    while (! s.empty() && isBlank (s.back()))
        s.remove_suffix (1);
    return std::string (s);
}

std::string firstLineOf (const std::filesystem::path& file)
{
    std::ifstream in (file);
    std::string line;
    if (! in || ! std::getline (in, line)) return {};
    return trimmed (line);
}

} // namespace

std::string cpuinfoModelName (std::istream& cpuinfo)
{
    std::string line;
    while (std::getline (cpuinfo, line))
    {
        const auto colon = line.find (':');
        if (colon == std::string::npos) continue;
        // The whole key must match, so a plain "model" line is passed over. Splitting at the first
        // colon keeps any later colon in the value.
        if (trimmed (std::string_view (line).substr (0, colon)) == "model name")
            return trimmed (std::string_view (line).substr (colon + 1));
    }
    return {};
}

std::string dmiMachineModel (const std::filesystem::path& dmiFolder)
{
    const auto vendor = firstLineOf (dmiFolder / "sys_vendor");
    const auto product = firstLineOf (dmiFolder / "product_name");
    // With both parts empty this returns the empty product, so no stray blank appears.
    if (vendor.empty()) return product;
    if (product.empty()) return vendor;
    return vendor + " " + product;
}

namespace
{

class Machine final : public SystemFacts
{
public:
    std::int64_t millisecondsSince1970() const override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds> (system_clock::now().time_since_epoch()).count();
    }

    std::string processorBrand() const override
    {
        if (auto brand = cpuidBrand(); ! brand.empty()) return brand;
        // Reached only when CPUID gave no brand. If the file can't be opened, the first getline
        // fails and the result is empty.
        std::ifstream cpuinfo ("/proc/cpuinfo");
        return latin1ToUtf8 (cpuinfoModelName (cpuinfo));
    }

    std::string machineModel() const override { return dmiMachineModel ("/sys/class/dmi/id"); }

    std::string operatingSystem() const override
    {
        utsname names {};
        if (::uname (&names) != 0) return "Linux";
        return std::string ("Linux ") + names.release;
    }

    int physicalCoreCount() const override
    {
        // JUCE reads the processor information once per process.
        const int physical = juce::SystemStats::getNumPhysicalCpus();
        return physical >= 1 ? physical : juce::SystemStats::getNumCpus();
    }

    std::string hostDescription() const override { return juce::PluginHostType().getHostDescription(); }

    // Hosts on this platform are plain executables, never application
    // packages with a version record.
    std::optional<HostBundle> hostBundle() const override { return std::nullopt; }
};

} // namespace

SystemFacts& machineFacts()
{
    static Machine machine;
    return machine;
}

} // namespace systemfacts
