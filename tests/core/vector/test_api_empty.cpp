// A count of 0 reads and writes nothing, in every function of the vector
// API that takes a count (reductions still write their one result, checked
// with the reductions).

#include "core/vector/vMRV.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace test_api_empty
{

namespace
{

// Five arrays of each type, filled with a pattern no function writes.
struct Arrays
{
    // Each call passes a count of 0, so eight elements only give a stray write somewhere to land
    // inside the object, where untouched() finds it.
    static constexpr int kSize = 8;
    float f[5][kSize];
    double d[5][kSize];
    int i[2][kSize];
    unsigned int u[kSize];
    unsigned long ul[2][kSize];
    short s[2][kSize];
    char c[2][kSize];
    bool b[2][kSize];

    // The whole object is filled, any padding between the members included, so that untouched()
    // can compare raw bytes without knowing the layout.
    Arrays() { std::memset (this, 0x5A, sizeof (*this)); }
    // Compares bytes and not values, since a float comparison would treat different bit patterns
    // such as +0 and -0 as equal.
    bool untouched() const
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (this);
        for (std::size_t k = 0; k < sizeof (*this); ++k)
            if (bytes[k] != 0x5A) return false;
        return true;
    }
};

// Appends one named entry per group of functions to calls. Passing &Arrays::f or &Arrays::d as
// arrays sets both T and the member the pointers come from, so one list serves both types.
template <typename T>
void realCalls (std::vector<std::pair<const char*, std::function<void (Arrays&)>>>& calls,
                T (Arrays::*arrays)[5][Arrays::kSize])
{
    // Wraps a lambda over five array pointers into the Arrays& signature that calls stores. The
    // fifth pointer, named o where it is used, serves as a separate output, and the Arrays& gives
    // access to arrays of other types.
    auto add = [&] (const char* name, std::function<void (T*, T*, T*, T*, T*, Arrays&)> f) {
        // The stored closure outlives realCalls, so arrays and f are captured by value; a
        // reference to either would dangle when the test runs it.
        calls.push_back ({ name, [arrays, f] (Arrays& x) {
                              auto& a = x.*arrays;
                              f (a[0], a[1], a[2], a[3], a[4], x);
                          } });
    };
    add ("vCopy", [] (T* a, T* b, T*, T*, T*, Arrays&) { vMRV_vCopy (a, b, 0); });
    add ("vCopy strided", [] (T* a, T* b, T*, T*, T*, Arrays&) { vMRV_vCopy (a, 2u, b, 2u, 0); });
    add ("vMove", [] (T* a, T* b, T*, T*, T*, Arrays&) { vMRV_vMove (a, b, 0); });
    add ("vClr", [] (T* a, T*, T*, T*, T*, Arrays&) { vMRV_vClr (a, 0); });
    add ("vClr strided", [] (T* a, T*, T*, T*, T*, Arrays&) { vMRV_vClr (a, 2, 0); });
    add ("vFill", [] (T* a, T*, T*, T*, T*, Arrays&) { vMRV_vFill (a, T (1), 0); });
    // T alone does not decide the types here: the last two copies, between x.f and x.d, are the
    // same in both instantiations.
    add ("conversions", [] (T* a, T*, T*, T*, T*, Arrays& x) {
        vMRV_vCopy (x.i[0], a, 0);
        vMRV_vCopy (x.i[0], 1, a, 1, 0);
        vMRV_vCopy (a, 1, x.i[0], 1, 0);
        vMRV_vCopy (x.s[0], a, 0);
        vMRV_vCopy (a, x.i[0], 0, vMRV_kRoundToNearest);
        vMRV_vCopy (a, x.s[0], 0, vMRV_kRoundTowardZero);
        vMRV_vCopy (x.f[0], x.d[0], 0);
        vMRV_vCopy (x.d[0], x.f[0], 0);
    });
    add ("sums and products", [] (T* a, T* b, T* c, T* d, T* o, Arrays& x) {
        vMRV_vAdd (a, b, o, 0);
        vMRV_vAdd (a, o, 0);
        vMRV_vAdd (a, 1, b, 1, o, 1, 0);
        vMRV_vSub (a, b, o, 0);
        vMRV_vMul (a, b, o, 0);
        vMRV_vMul (a, o, 0);
        vMRV_vMul (x.i[0], a, x.i[1], 0);
        vMRV_vDiv (a, b, o, 0);
        vMRV_vsAdd (a, T (1), o, 0);
        vMRV_vsMul (a, T (1), o, 0);
        vMRV_vsDiv (a, T (1), o, 0);
        vMRV_svDiv (T (1), a, o, 0);
        vMRV_vAddMul (a, b, c, o, 0);
        vMRV_vSubMul (a, b, c, o, 0);
        vMRV_vSubsMul (a, b, T (1), o, 0);
        vMRV_vAddsMul (a, b, T (1), o, 0);
        vMRV_vMulAdd (a, b, c, o, 0);
        vMRV_vMulSub (a, b, c, o, 0);
        vMRV_vMulMul (a, b, c, o, 0);
        vMRV_vMulMulAdd (a, b, c, d, o, 0);
        vMRV_vMulMulSub (a, b, c, d, o, 0);
        vMRV_vsMulAdd (a, T (1), b, o, 0);
        vMRV_vsMulsAdd (a, T (1), T (2), o, 0);
        vMRV_vsMulsMulAdd (a, T (1), b, T (2), o, 0);
        vMRV_vMulOneMinus (a, b, o, 0);
        vMRV_vOneMinus (a, o, 0);
    });
    add ("crossfades and unary", [] (T* a, T* b, T* c, T* d, T* o, Arrays&) {
        vMRV_vCrossfade (a, b, c, o, 0);
        vMRV_vsCrossfade (a, b, T (0.5), o, 0);
        vMRV_vMidSide (a, b, d, o, 0, vMRV_kMidSideHalved);
        vMRV_vNeg (a, o, 0);
        vMRV_vAbs (a, o, 0);
        vMRV_vCopySign (a, b, o, 0);
        vMRV_vSq (o, 0);
        vMRV_vSq (a, o, 0);
        vMRV_vSqrt (a, o, 0);
        vMRV_vInvSqrt (a, o, 0);
        vMRV_vRec (a, o, 0);
        vMRV_vUndenormalize (a, o, 0);
    });
    add ("comparisons", [] (T* a, T* b, T* c, T*, T* o, Arrays&) {
        vMRV_vMax (a, b, o, 0);
        vMRV_vMin (a, b, o, 0);
        vMRV_vMaxMag (a, b, o, 0);
        vMRV_vsMax (a, T (0), o, 0);
        vMRV_vsMin (a, T (0), o, 0);
        vMRV_vClip (a, T (-1), T (1), o, 0);
        vMRV_vClip (a, o, 0);
        vMRV_vThreshold (a, T (0), o, 0, true);
        vMRV_vThreshold (a, T (0), o, 0, false);
        vMRV_vSignedThreshold (a, T (0), o, 0);
        vMRV_vThreshSignedConst (a, T (0), T (1), o, 0);
        vMRV_vSignSplit (a, c, o, 0, true);
    });
    add ("reordering and filters", [] (T* a, T* b, T* c, T* d, T* o, Arrays& x) {
        vMRV_vSwap (a, b, 0);
        vMRV_vReverse (a, 0);
        vMRV_vIndex (a, b, o, 0);
        // Only one of the two lengths is 0. The 3 stays nonzero, so the call must stop on the 0
        // alone.
        vMRV_vConv (a, 1, b, 1, o, 1, 0, 3);
        vMRV_vDownsample (a, 2, b, 2, o, 0);
        vMRV_vDownsample2 (a, b, 2, c, 2, d, o, 0);
        vMRV_vPoly (a, b, 2, o, 0);
        // The count of 0 is the second argument here. One section is active, with b as its
        // coefficients and c as its state, so c must keep its bytes as well as the data in a.
        vMRV_vBiquadProcess (a, 0, b, c, 1);
        vMRV_vSortIndex (a, x.i[0], 0, vMRV_kSortAscending);
    });
    add ("running operations", [] (T* a, T*, T*, T*, T* o, Arrays&) {
        vMRV_vRunningSum (a, T (1), o, 0);
        vMRV_vrsumMod (o, 0);
        vMRV_vRunningMax (a, o, 0, false);
        vMRV_vRunningMaxMag (a, o, 0, true);
        // The 2 is the window length. An input span of count + window - 1 would still be one
        // element here, yet no output may be written.
        vMRV_vSlideWinSum (a, o, 0, 2);
    });
}

TEST (ApiZeroLength, NothingIsReadOrWritten)
{
    std::vector<std::pair<const char*, std::function<void (Arrays&)>>> calls;
    realCalls<float> (calls, &Arrays::f);
    realCalls<double> (calls, &Arrays::d);
    calls.push_back ({ "integer copies, clears and fills", [] (Arrays& x) {
                          vMRV_vCopy (x.i[0], x.i[1], 0);
                          // Arrays holds a single unsigned int array, so it is both source and
                          // destination; with no elements to copy the overlap has no effect.
                          vMRV_vCopy (x.u, x.u, 0);
                          vMRV_vCopy (x.ul[0], x.ul[1], 0);
                          vMRV_vCopy (x.s[0], x.s[1], 0);
                          vMRV_vCopy (x.c[0], x.c[1], 0);
                          vMRV_vCopy (x.b[0], x.b[1], 0);
                          vMRV_vClr (x.i[0], 0);
                          vMRV_vClr (x.u, 0);
                          vMRV_vClr (x.s[0], 0);
                          vMRV_vClr (x.c[0], 0);
                          vMRV_vFill (x.i[0], 1, 0);
                          vMRV_vFill (x.u, 1u, 0);
                          vMRV_vFill (x.s[0], (short) 1, 0);
                          vMRV_vFill (x.c[0], 'x', 0);
                          vMRV_vAdd (x.i[0], x.i[1], x.i[1], 0);
                          vMRV_vsAdd (x.i[0], 1, x.i[1], 0);
                          vMRV_vsMul (x.i[0], 1, x.i[1], 0);
                      } });
    for (auto& [name, call] : calls)
    {
        // A new object for each entry keeps one stray write from failing the entries after it.
        Arrays arrays;
        call (arrays);
        // The name identifies a group and not a single function, so a failure narrows the search
        // to the calls within that entry.
        EXPECT_TRUE (arrays.untouched()) << name;
    }
}

} // namespace

} // namespace test_api_empty
