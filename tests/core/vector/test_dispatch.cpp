// Processor detection, the choice of build, the process-wide object and its
// test hooks, the control register and the denormal scope guard.

#include "tests/core/vector/KernelTestSupport.h"

#include <map>
#include <stdexcept>
#include <typeinfo>
#include <xmmintrin.h>

using namespace kt;

namespace
{

// Levels form a ladder, so each comparison tests both directions at once: the level reaches a rung
// exactly when the compiler's runtime check finds the feature. Rung 6 stands for two features, and
// neither SSE4.2 nor POPCNT alone is enough for it.
TEST (CPUDetect, AgreesWithTheCompilersFeatureTests)
{
    __builtin_cpu_init();
    const int level = MRVCPUDetect::instrset_detect();
    EXPECT_EQ (level >= 5, (bool) __builtin_cpu_supports ("sse4.1"));
    EXPECT_EQ (level >= 6, __builtin_cpu_supports ("sse4.2") && __builtin_cpu_supports ("popcnt"));
    EXPECT_EQ (level >= 7, (bool) __builtin_cpu_supports ("avx"));
    EXPECT_EQ (level >= 8, (bool) __builtin_cpu_supports ("avx2"));
    EXPECT_EQ (level >= 9, (bool) __builtin_cpu_supports ("avx512f"));
    EXPECT_EQ (MRVCPUDetect::hasFMA3(), (bool) __builtin_cpu_supports ("fma"));
    EXPECT_EQ (level, MRVCPUDetect::instrset_detect()) << "cached";
}

// A made-up processor: the CPUID leaves the detection reads, and XCR0.
struct FakeCpu
{
    // The member order matters, because the tables below fill the struct by position: maxLeaf,
    // ecx1, edx1, ebx7, eaxD, xcr0.
    unsigned maxLeaf = 0xD;
    unsigned ecx1 = 0, edx1 = 0, ebx7 = 0, eaxD = 0;
    unsigned long long xcr0 = 0;
};

// The two fake functions get no processor argument, so the description reaches them through this
// pointer. It must point to a living FakeCpu whenever a query runs.
FakeCpu* gFake = nullptr;

// Registers go into r in the order EAX, EBX, ECX, EDX. The subleaf is ignored, and whatever a
// description does not set reads as zero, that is, as a missing feature.
void fakeCpuid (unsigned leaf, unsigned, unsigned r[4])
{
    r[0] = r[1] = r[2] = r[3] = 0;
    if (leaf == 0) r[0] = gFake->maxLeaf;
    if (leaf == 1)
    {
        r[2] = gFake->ecx1;
        r[3] = gFake->edx1;
    }
    if (leaf == 7) r[1] = gFake->ebx7;
    if (leaf == 0xD) r[0] = gFake->eaxD;
}

unsigned long long fakeXgetbv() { return gFake->xcr0; }

// Takes the description by value because gFake needs a non-const object and the table rows are
// const. A query made without this function has to set gFake itself first, as the FMA3 checks do.
int levelOf (FakeCpu cpu)
{
    gFake = &cpu;
    return MRVCPUDetect::levelFrom (MRVCPUQuery { fakeCpuid, fakeXgetbv });
}

TEST (CPUDetect, LevelFromProcessorDescriptions)
{
    constexpr unsigned base = 0x3808001u | (1u << 26); // x87 … SSE, SSE2
    // The ECX masks of leaf 1 build on each other: bits 0, 9 and 19 for SSE4.1, then 20 and 23
    // (0x900000) for SSE4.2 and POPCNT, then 27 and 28 for AVX.
    constexpr unsigned sse41 = 1u | (1u << 9) | (1u << 19);
    constexpr unsigned sse42 = sse41 | 0x900000u;
    constexpr unsigned avx = sse42 | (1u << 27) | (1u << 28);
    constexpr unsigned fma = 1u << 12;
    constexpr unsigned avx2 = 1u << 5, avx512f = 1u << 16;

    struct Row
    {
        const char* what;
        FakeCpu cpu;
        int level;
    };
    // Most rows take one condition away from a processor that would otherwise reach the next rung.
    // With XCR0 = 0x3, bit 2 (YMM) is clear, so a processor reporting AVX stays at 6, while 0x7
    // lifts it to 7. For AVX-512, leaf 0xD must show bits 5 and 6 (0x60): 0x40 and 0x20 each lack
    // one and end at 8.
    const Row rows[] = {
        { "no standard leaves", { 0, avx, base, avx2, 0x60, 0xE7 }, 0 },
        { "missing FXSAVE", { 0xD, avx, base & ~(1u << 24), 0, 0, 0 }, 0 },
        { "SSE2 only", { 0xD, 0, base, 0, 0, 0 }, 2 },
        { "SSE4.1", { 0xD, sse41, base, 0, 0, 0 }, 5 },
        { "SSE4.2 without POPCNT", { 0xD, sse41 | (1u << 20), base, 0, 0, 0 }, 5 },
        { "SSE4.2 + POPCNT", { 0xD, sse42, base, 0, 0, 0 }, 6 },
        { "AVX but OS does not save YMM", { 0xD, avx, base, 0, 0, 0x3 }, 6 },
        { "AVX", { 0xD, avx, base, 0, 0, 0x7 }, 7 },
        { "AVX2", { 0xD, avx | fma, base, avx2, 0, 0x7 }, 8 },
        { "AVX2, leaf 0xD lacks bit 5", { 0xD, avx | fma, base, avx2 | avx512f, 0x40, 0xE7 }, 8 },
        { "AVX2, leaf 0xD lacks bit 6", { 0xD, avx | fma, base, avx2 | avx512f, 0x20, 0xE7 }, 8 },
        { "AVX-512F", { 0xD, avx | fma, base, avx2 | avx512f, 0x60, 0xE7 }, 9 },
        // On Linux, AVX-512 instructions fault unless the OS enabled the state.
        { "AVX-512 state not enabled by the OS", { 0xD, avx | fma, base, avx2 | avx512f, 0xE0, 0x7 }, 8 },
    };
    for (const auto& r : rows)
        EXPECT_EQ (r.level, levelOf (r.cpu)) << r.what;

    // Each of the two FMA3 checks fails on one condition alone: here the level is high enough but
    // ECX bit 12 is clear, below the bit is set but the level is 6.
    FakeCpu noFma { 0xD, avx, base, avx2, 0, 0x7 };
    gFake = &noFma;
    EXPECT_FALSE (MRVCPUDetect::fma3From (MRVCPUQuery { fakeCpuid, fakeXgetbv }, 8));
    FakeCpu withFmaBelowAvx { 0xD, sse42 | fma, base, 0, 0, 0 };
    gFake = &withFmaBelowAvx;
    EXPECT_FALSE (MRVCPUDetect::fma3From (MRVCPUQuery { fakeCpuid, fakeXgetbv }, 6)) << "FMA3 counts only from level 7";
}

// A processor without SSE4.1 gets no build, and the library says what it
// lacks: the lowest build's instruction set, not an older one the processor
// may well have.
TEST (Dispatch, RefusesAProcessorWithoutSSE41AndNamesIt)
{
    constexpr unsigned base = 0x3808001u | (1u << 26); // x87 … SSE, SSE2
    // Each mask contains the one before it, so the rows climb one instruction set at a time and
    // SSSE3 is the last step before the lowest build.
    constexpr unsigned sse3 = 1u, ssse3 = sse3 | (1u << 9), sse41 = ssse3 | (1u << 19);
    struct Row
    {
        const char* what;
        FakeCpu cpu;
        bool refused;
    };
    const Row rows[] = {
        { "SSE2 only", { 0xD, 0, base, 0, 0, 0 }, true },
        { "SSE3", { 0xD, sse3, base, 0, 0, 0 }, true },
        { "SSSE3", { 0xD, ssse3, base, 0, 0, 0 }, true },
        { "SSE4.1", { 0xD, sse41, base, 0, 0, 0 }, false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        const int level = levelOf (r.cpu);
        // The target is overwritten, also with null.
        const std::unique_ptr<MRVSIMD> before (GetSIMDFor (5, false));
        // Starts out non-null, so a null at the end proves that the call wrote it. This is only a
        // second pointer to the object; the unique_ptr keeps ownership, so overwriting it leaks
        // nothing.
        MRVSIMD* made = before.get();
        if (! r.refused)
        {
            vMRV_createSIMDFor (level, false, &made);
            ASSERT_NE (nullptr, made);
            EXPECT_EQ (typeid (MRVSSE41), typeid (*made));
            // The factory hands ownership to the caller, so the new object is deleted here, while
            // the earlier one goes with its unique_ptr.
            delete made;
            continue;
        }
        // Caught by hand instead of with EXPECT_THROW, because the text of the message is checked
        // as well as the type.
        try
        {
            vMRV_createSIMDFor (level, false, &made);
            ADD_FAILURE() << "no exception at level " << level;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ ("vMRV: CPU does not support SSE4.1", e.what());
        }
        // The null has to be stored even though the call ends in an exception; otherwise the
        // caller would keep using the earlier object.
        EXPECT_EQ (nullptr, made);
    }
}

TEST (Dispatch, ChoiceTable)
{
    struct Row
    {
        int level;
        bool fma;
        const std::type_info* type; // null: no build
    };
    // FMA3 matters from level 7 up. Without it, levels 8 and 9 fall back to the plain AVX build,
    // not to a wider one; at 6 and below the flag changes nothing.
    const Row rows[] = {
        { 9, true, &typeid (MRVAVX512F) },
        { 9, false, &typeid (MRVAVX) },
        { 8, true, &typeid (MRVAVX2FMA) },
        { 8, false, &typeid (MRVAVX) },
        { 7, true, &typeid (MRVAVXFMA) },
        { 7, false, &typeid (MRVAVX) },
        { 6, true, &typeid (MRVSSE41) },
        { 5, false, &typeid (MRVSSE41) },
        { 4, true, nullptr },
        { 0, false, nullptr },
    };
    for (const auto& r : rows)
    {
        // The choice follows the arguments, not the processor running the test, so a level 9
        // object may be made on a machine without AVX-512. Only its type is looked at; no kernel
        // is called.
        std::unique_ptr<MRVSIMD> s (GetSIMDFor (r.level, r.fma));
        if (r.type == nullptr)
            EXPECT_EQ (nullptr, s) << r.level;
        else
        {
            ASSERT_NE (nullptr, s);
            EXPECT_EQ (*r.type, typeid (*s)) << "level " << r.level << " fma " << r.fma;
        }
    }
}

TEST (Dispatch, BuildProperties)
{
    // Uses GetSIMDFor and not makeBuild, which can return null and would drop a build from the
    // map. Here each build has to answer, whatever the processor.
    const std::map<std::string, std::unique_ptr<MRVSIMD>> all = [] {
        std::map<std::string, std::unique_ptr<MRVSIMD>> m;
        for (const auto& b : builds())
            m[b.name].reset (GetSIMDFor (b.level, b.fma));
        return m;
    }();
    // Reporting properties touches no build-specific instruction.
    for (const auto& b : builds())
    {
        const auto& s = all.at (b.name);
        EXPECT_EQ (b.align, s->getAlignment()) << b.name;
        // The null pointer only selects the float or double overload; there is no array behind it.
        EXPECT_EQ (b.wFloat, s->getNumParallel ((const float*) nullptr)) << b.name;
        EXPECT_EQ (b.wDouble, s->getNumParallel ((const double*) nullptr)) << b.name;
        // 0x8040 is flush-to-zero (bit 15, 0x8000) together with denormals-are-zero (bit 6,
        // 0x0040).
        EXPECT_EQ (0x8040, s->getDAZFTZMask());
    }
    // These addresses are made up and not read from; only their low bits count. 0x1010 is a
    // multiple of 16 but not of 32, 0x1020 of 32 but not of 64, and 0x1040 of 64.
    auto addr = [] (std::uintptr_t a) { return reinterpret_cast<const float*> (a); };
    EXPECT_TRUE (all.at ("SSE41")->getIsAligned (addr (0x1010)));
    EXPECT_FALSE (all.at ("SSE41")->getIsAligned (addr (0x1008)));
    EXPECT_TRUE (all.at ("AVX")->getIsAligned (addr (0x1020)));
    EXPECT_FALSE (all.at ("AVX")->getIsAligned (addr (0x1010)));
    EXPECT_FALSE (all.at ("AVX512F")->getIsAligned (addr (0x1020)));
    EXPECT_TRUE (all.at ("AVX512F")->getIsAligned (reinterpret_cast<const double*> (0x1040)));
}

// Restores the best build whatever a test forced.
class ProcessWideInstance : public testing::Test
{
protected:
    // Needed after each test because the instance is shared by the whole process: a forced build,
    // or the null left by a level 4 request, would carry over into later tests.
    void TearDown() override { ASSERT_TRUE (vMRV_wrapperReset()); }
};

TEST_F (ProcessWideInstance, InstalledForThisProcessor)
{
    ASSERT_NE (nullptr, vMRV_simdInstance);
    std::unique_ptr<MRVSIMD> best (GetSIMDFor (MRVCPUDetect::instrset_detect(), MRVCPUDetect::hasFMA3()));
    EXPECT_EQ (typeid (*best), typeid (*vMRV_simdInstance));
    EXPECT_EQ (best->getAlignment(), vMRV_alignment());
}

TEST_F (ProcessWideInstance, TestInitReplacesOnlyWhatTheProcessorSupports)
{
    const int level = MRVCPUDetect::instrset_detect();

    ASSERT_TRUE (vMRV_vSSETestInit (5, false));
    EXPECT_EQ (typeid (MRVSSE41), typeid (*vMRV_simdInstance));
    EXPECT_EQ (16, vMRV_alignment());

    // Kept as an address, so the later comparison also notices an object that was replaced by
    // another of the same type.
    const MRVSIMD* before = vMRV_simdInstance;
    if (level < 9)
    {
        EXPECT_FALSE (vMRV_vSSETestInit (9, true));
    }
    // FMA3 is not asked for, so the level is the only ground for refusal, and level + 1 is out of
    // reach even on a level 9 machine.
    EXPECT_FALSE (vMRV_vSSETestInit (level + 1, false)) << "above this processor's level";
    EXPECT_EQ (before, vMRV_simdInstance) << "a refused request changes nothing";
    if (! MRVCPUDetect::hasFMA3())
    {
        EXPECT_FALSE (vMRV_vSSETestInit (7, true));
    }

    // A level below the lowest build is accepted and not refused: the call returns true and leaves
    // no instance. The reset must then work starting from null.
    ASSERT_TRUE (vMRV_vSSETestInit (4, false));
    EXPECT_EQ (nullptr, vMRV_simdInstance);
    ASSERT_TRUE (vMRV_wrapperReset());
    ASSERT_NE (nullptr, vMRV_simdInstance);
}

//------------------------------------------------------------------------------
constexpr unsigned kDAZ = 0x0040, kFTZ = 0x8000;
constexpr unsigned kStatusFlags = 0x003F; // sticky exception flags, set by arithmetic

// The volatile copies force the multiplication to happen at run time. A product worked out by the
// compiler would not feel the control register.
float multiplyOpaque (float a, float b)
{
    volatile float x = a, y = b;
    return x * y;
}

class ControlRegister : public testing::Test
{
protected:
    // The sticky flags are masked off because any arithmetic between two reads may set them and
    // spoil a comparison of the other bits.
    void SetUp() override { mSaved = _mm_getcsr() & ~kStatusFlags; }
    void TearDown() override { _mm_setcsr (mSaved); }
    unsigned mSaved = 0;
};

TEST_F (ControlRegister, SentryFlushesDenormalsInsideItsScopeOnly)
{
    _mm_setcsr (mSaved & ~(kDAZ | kFTZ));
    // About 1.4e-42, far below the smallest normal float of about 1.2e-38. It is computed after
    // DAZ is cleared, since with DAZ on the factor denorm_min would itself read as zero.
    const float tiny = std::numeric_limits<float>::denorm_min() * 1000.0f;
    ASSERT_NE (0.0f, multiplyOpaque (tiny, 1.0f));
    {
        vMRV_dazftzSentry guard;
        EXPECT_EQ (0.0f, multiplyOpaque (tiny, 1.0f)) << "a denormal input reads as zero";
        // Both inputs are normal and only the product, 1e-40, is denormal, so this exercises FTZ
        // where the line before exercises DAZ.
        EXPECT_EQ (0.0f, multiplyOpaque (1.0e-30f, 1.0e-10f)) << "a denormal result flushes to zero";
    }
    EXPECT_NE (0.0f, multiplyOpaque (tiny, 1.0f));
    EXPECT_EQ (mSaved & ~(kDAZ | kFTZ | kStatusFlags), _mm_getcsr() & ~kStatusFlags);
}

TEST_F (ControlRegister, SentryRestoresAPartlySetRegister)
{
    _mm_setcsr ((mSaved & ~kFTZ) | kDAZ);
    {
        vMRV_dazftzSentry guard;
        EXPECT_EQ (kDAZ | kFTZ, _mm_getcsr() & (kDAZ | kFTZ));
    }
    // The guard must put back the value it found: clearing both bits on exit would lose the DAZ
    // set by the caller.
    EXPECT_EQ (kDAZ, _mm_getcsr() & (kDAZ | kFTZ)) << "restored with FTZ clear";

    _mm_setcsr (mSaved | kDAZ | kFTZ);
    {
        vMRV_dazftzSentry guard;
        EXPECT_EQ (guard.saved, guard.wanted) << "nothing to write when both are set";
    }
    EXPECT_EQ (mSaved | kDAZ | kFTZ, _mm_getcsr());
}

TEST_F (ControlRegister, SetDAZFTZKeepsTheOtherBits)
{
    // Rounding toward zero is not the default mode, so a setDAZFTZ that rebuilt the register from
    // default values would be caught.
    const unsigned others = (mSaved & ~(kDAZ | kFTZ) & ~_MM_ROUND_MASK) | _MM_ROUND_TOWARD_ZERO;
    for (const auto& b : builds())
    {
        std::string why;
        auto s = makeBuild (b, why);
        if (! s) continue;
        _mm_setcsr (others);
        s->setDAZFTZ (true);
        EXPECT_EQ (others | kDAZ | kFTZ, (unsigned) s->getCSR()) << b.name;
        s->setDAZFTZ (false);
        EXPECT_EQ (others, (unsigned) s->getCSR()) << b.name;
        s->setCSR (mSaved);
        EXPECT_EQ (mSaved, _mm_getcsr());
    }
}

} // namespace

//------------------------------------------------------------------------------
// The kernel object outlives the exit sequence: a thread still running DSP
// code while the process exits (a DSP being built on the work thread) must
// find it working. A handler registered before the library initialises
// (static initialisation at a higher priority) runs after everything the
// library registered, and uses the kernels there.
namespace
{
// The exit handler is registered in every run of the program; while this is false it does nothing
// and the normal exit status stands.
bool gCheckPointerAtExit = false;

void reportPointerAtExit()
{
    if (gCheckPointerAtExit) std::_Exit (vMRV_simdInstance != nullptr && vMRV_alignment() > 0 ? 0 : 1);
}

struct RegisterBeforeTheLibrary
{
    // Handlers registered with atexit run in reverse order, so the earliest registration runs
    // last.
    RegisterBeforeTheLibrary() { std::atexit (reportPointerAtExit); }
};
// Lower priority numbers are constructed first, and objects without a number come after them, so
// 900 puts this ahead of ordinary globals.
RegisterBeforeTheLibrary gRegisterBeforeTheLibrary __attribute__ ((init_priority (900)));
} // namespace

TEST (ProcessExit, KernelsStillWorkAtTheEndOfTheExitSequence)
{
    // The statement runs in a child process, so the flag stays false in the parent. Status 0 means
    // the handler found a working instance, 1 that it did not, and 7 that the handler did not take
    // over the exit.
    EXPECT_EXIT (
        {
            gCheckPointerAtExit = true;
            std::exit (7);
        },
        testing::ExitedWithCode (0), "");
}
