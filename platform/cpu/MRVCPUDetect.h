#pragma once

// Processor detection: the instruction-set level and the feature flags every
// instruction-set unit of the vector library is chosen by. The kernel builds
// and the stand-in's vForce and FFT levels all ask here, so one processor
// description decides every choice, and tests can hand in a made-up one.

#include <atomic>

// Raw processor queries, replaceable so detection can be tested against
// made-up processors.
struct MRVCPUQuery
{
    // Fills abcd[0..3] with EAX, EBX, ECX, EDX of CPUID(leaf, subleaf).
    void (*cpuid) (unsigned leaf, unsigned subleaf, unsigned abcd[4]);
    // Returns XCR0 (XGETBV with ECX = 0).
    unsigned long long (*xgetbv0)();
};

class MRVCPUDetect
{
public:
    // Instruction-set level 0-9 of this processor, detected once and cached:
    // 5 = SSE4.1, 6 = SSE4.2 + POPCNT, 7 = AVX, 8 = AVX2, 9 = AVX-512F, each
    // with the operating system saving the registers it needs.
    static int instrset_detect();
    static bool hasFMA3();
    static bool hasFMA4();
    static bool hasXOP();

    // The detection itself, on any processor description.
    static int levelFrom (const MRVCPUQuery& query);
    static bool fma3From (const MRVCPUQuery& query, int level);

    static const MRVCPUQuery& hostQuery();

private:
    static std::atomic<int> sLevel;
};
