#pragma once

// Argument types shared by the kernel interface and the vector functions.

template <typename T>
struct MRVComplex
{
    T re;
    T im;
};

template <typename T>
struct MRVSplitComplex
{
    T* re;
    T* im;
};

template <typename T>
struct MRVRange
{
    T lo;
    T hi;
};

// The constants of a gain curve built from two offset arc tangents (see
// vMRV_vAtanPairGain): the input scale and the magnitude floor, then per arc
// tangent its offset o, its inverse knee 1/k, its knee k, its shift d and
// its weight w.
struct MRVAtanPairCurve
{
    double scale;
    double floor;
    double offset1, inverseKnee1, knee1, shift1, weight1;
    double offset2, inverseKnee2, knee2, shift2, weight2;
};
