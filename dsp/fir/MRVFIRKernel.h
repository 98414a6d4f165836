#pragma once

#include "core/vector/MRVArray.h"

// The taps of a fixed FIR: h[0] … h[L − 1], h[0] applied to the newest
// sample. A new kernel is the unit impulse (h[0] = 1) and says so through its
// identity flag; whoever writes other taps clears the flag (or sets it again
// for a unit impulse placed elsewhere, as a linear-phase owner does).
template <typename T>
struct MRVFIRKernel
{
    explicit MRVFIRKernel (unsigned tapCount) : length (tapCount), identity (true), taps (tapCount, true)
    {
        if (tapCount > 0) taps[0] = T (1);
    }

    // Back to the unit impulse at tap `at`, identity set.
    void setUnitImpulse (unsigned at)
    {
        taps.clear();
        if (at < length) taps[at] = T (1);
        identity = true;
    }

    unsigned length;
    bool identity;
    MRVArray<T> taps;
};
