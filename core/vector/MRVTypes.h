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
