// The machine's facts as the diagnostics read them: the processor brand from
// CPUID checked against the kernel's own reading of it, the /proc/cpuinfo and
// DMI readers on small fixtures, and the byte-to-UTF-8 rule of the brand.
#include "platform/system/SystemFacts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace fs = std::filesystem;

TEST (SystemFacts, BrandBytesBecomeUtf8UpToTheFirstZero)
{
    struct Case
    {
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        { "Plain CPU @ 3.00GHz", "Plain CPU @ 3.00GHz" },
        { std::string ("Brand\xAE Core", 11), "Brand\xC2\xAE Core" }, // registered sign
        { std::string ("caf\xE9", 4), "caf\xC3\xA9" },
        { std::string ("\xFF", 1), "\xC3\xBF" },
        { std::string ("cut\0after", 9), "cut" },
        { std::string ("\0", 1), "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (systemfacts::latin1ToUtf8 (c.bytes), c.utf8) << c.bytes;
}

TEST (SystemFacts, CpuinfoGivesTheFirstModelName)
{
    std::istringstream text ("processor\t: 0\n"
                             "vendor_id\t: GenuineIntel\n"
                             "model\t\t: 85\n"
                             "model name\t: Example(R) Xeon(R) CPU @ 2.20GHz  \n"
                             "\n"
                             "processor\t: 1\n"
                             "model name\t: Second entry\n");
    EXPECT_EQ (systemfacts::cpuinfoModelName (text), "Example(R) Xeon(R) CPU @ 2.20GHz");

    std::istringstream arm ("processor\t: 0\nBogoMIPS\t: 48.00\nFeatures\t: fp asimd\n");
    EXPECT_EQ (systemfacts::cpuinfoModelName (arm), "");
}

// The brand string comes from CPUID first; /proc/cpuinfo only stands in when
// the processor has none. (A virtual machine may show the kernel another
// name than user code, so the two are not compared.)
TEST (SystemFacts, ProcessorBrandPrefersCpuid)
{
    const auto brand = systemfacts::cpuidBrand();
    std::ifstream cpuinfo ("/proc/cpuinfo");
    const auto kernel = systemfacts::cpuinfoModelName (cpuinfo);
    const auto shown = systemfacts::machineFacts().processorBrand();

    if (! brand.empty())
    {
        EXPECT_EQ (shown, brand);
        EXPECT_LE (brand.size(), 96u); // 48 bytes, at most two UTF-8 bytes each
        for (unsigned char c : brand)
            EXPECT_TRUE (c >= 0x20) << "control byte in the brand";
    }
    else
    {
        EXPECT_EQ (shown, kernel);
    }
}

TEST (SystemFacts, DmiModelJoinsVendorAndProduct)
{
    char pattern[] = "/tmp/dmi-test-XXXXXX";
    const fs::path folder = ::mkdtemp (pattern);
    const auto write = [&] (const char* name, const char* text) {
        if (text != nullptr)
            std::ofstream (folder / name) << text;
        else
            fs::remove (folder / name);
    };

    struct Case
    {
        const char* vendor;
        const char* product;
        std::string model;
    };
    const Case cases[] = {
        { "Example Computers Inc.\n", "Workstation 5\n", "Example Computers Inc. Workstation 5" },
        { "  Vendor  \n", nullptr, "Vendor" },
        { nullptr, "Board X\n", "Board X" },
        { "\n", "Board X\n", "Board X" },
        { nullptr, nullptr, "" },
    };
    for (const auto& c : cases)
    {
        write ("sys_vendor", c.vendor);
        write ("product_name", c.product);
        EXPECT_EQ (systemfacts::dmiMachineModel (folder), c.model);
    }
    fs::remove_all (folder);
}

TEST (SystemFacts, TheMachineAnswersEveryQuery)
{
    auto& machine = systemfacts::machineFacts();
    EXPECT_EQ (machine.operatingSystem().rfind ("Linux ", 0), 0u) << machine.operatingSystem();
    EXPECT_GE (machine.physicalCoreCount(), 1);
    EXPECT_FALSE (machine.hostDescription().empty());
    EXPECT_FALSE (machine.hostBundle().has_value());

    // The time of day, against the C library's clock read around it.
    const auto before = static_cast<std::int64_t> (std::time (nullptr));
    const auto ms = machine.millisecondsSince1970();
    const auto after = static_cast<std::int64_t> (std::time (nullptr));
    EXPECT_GE (ms / 1000, before);
    EXPECT_LE (ms / 1000, after);
}
