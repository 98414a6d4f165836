#include "platform/cpu/MRVCPUDetect.h"

#include <cpuid.h>

std::atomic<int> MRVCPUDetect::sLevel { -1 };

namespace
{
void hostCpuid (unsigned leaf, unsigned subleaf, unsigned abcd[4])
{
    __cpuid_count (leaf, subleaf, abcd[0], abcd[1], abcd[2], abcd[3]);
}

unsigned long long hostXgetbv0()
{
    unsigned eax = 0, edx = 0;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return ((unsigned long long) edx << 32) | eax;
}

constexpr unsigned kEAX = 0, kEBX = 1, kECX = 2, kEDX = 3;

bool bit (unsigned value, int b) { return ((value >> b) & 1u) != 0; }
} // namespace

const MRVCPUQuery& MRVCPUDetect::hostQuery()
{
    static const MRVCPUQuery q { hostCpuid, hostXgetbv0 };
    return q;
}
int MRVCPUDetect::levelFrom (const MRVCPUQuery& q)
{
    unsigned r[4];
    q.cpuid (0, 0, r);
    if (r[kEAX] == 0) return 0;
    const unsigned maxLeaf = r[kEAX];

    q.cpuid (1, 0, r);
    const unsigned ecx1 = r[kECX], edx1 = r[kEDX];
    if ((edx1 & 0x3808001u) != 0x3808001u) return 0; // x87, CMOV, MMX, FXSAVE, SSE
    if (! bit (edx1, 26)) return 1;                  // SSE2
    if (! bit (ecx1, 0)) return 2;                   // SSE3
    if (! bit (ecx1, 9)) return 3;                   // SSSE3
    if (! bit (ecx1, 19)) return 4;                  // SSE4.1
    if ((ecx1 & 0x900000u) != 0x900000u) return 5;   // SSE4.2, POPCNT
    if (! bit (ecx1, 27)) return 6;                  // OSXSAVE
    const unsigned long long xcr0 = q.xgetbv0();
    if ((xcr0 & 6u) != 6u) return 6; // OS saves XMM and YMM state
    if (! bit (ecx1, 28)) return 6;  // AVX
    if (maxLeaf < 7) return 7;

    q.cpuid (7, 0, r);
    const unsigned ebx7 = r[kEBX];
    if (! bit (ebx7, 5)) return 7; // AVX2
    if (maxLeaf < 0xD) return 8;

    q.cpuid (0xD, 0, r);
    if ((r[kEAX] & 0x60u) != 0x60u) return 8; // opmask and ZMM state components

    // The processor must also have AVX-512F and the operating system must have
    // enabled the opmask and ZMM state: unlike a system that enables that
    // state on first use, Linux faults on AVX-512 instructions otherwise.
    if (! bit (ebx7, 16)) return 8;
    if ((xcr0 & 0xE0u) != 0xE0u) return 8;
    return 9;
}

bool MRVCPUDetect::fma3From (const MRVCPUQuery& q, int level)
{
    if (level < 7) return false;
    unsigned r[4];
    q.cpuid (1, 0, r);
    return bit (r[kECX], 12);
}

// Two threads racing on the first call compute and store the same level.
int MRVCPUDetect::instrset_detect()
{
    const int cached = sLevel.load (std::memory_order_relaxed);
    if (cached >= 0) return cached;
    const int level = levelFrom (hostQuery());
    sLevel.store (level, std::memory_order_relaxed);
    return level;
}

bool MRVCPUDetect::hasFMA3() { return fma3From (hostQuery(), instrset_detect()); }

namespace
{
bool extendedBit (int b)
{
    if (MRVCPUDetect::instrset_detect() < 7) return false;
    unsigned r[4];
    hostCpuid (0x80000000u, 0, r);
    if (r[kEAX] < 0x80000001u) return false;
    hostCpuid (0x80000001u, 0, r);
    return bit (r[kECX], b);
}
} // namespace

bool MRVCPUDetect::hasFMA4() { return extendedBit (16); }
bool MRVCPUDetect::hasXOP() { return extendedBit (11); }
