/*
 * Implements the element-wise functions as thin calls that end in one of three places: the SIMD
 * kernel, a vDSP or vForce routine, or a small loop defined here. The element type is chosen by
 * overload, and the work lies in matching argument orders and in passing scalars and counts by
 * address where a routine wants them so. Nothing is stored between calls. No length, stride or
 * pointer is checked, so the caller must size the arrays as the header states.
 */
#include "core/vector/api/vMRV_arith.h"

#include "core/vector/MRVDispatch.h"

#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vForce.h"

#include <cmath>
#include <limits>

using namespace accelerate;

namespace
{
// The pointer is followed without a null check, so the instance must be set before the functions
// that use the kernel are called.
const MRVSIMD& kernel() { return *vMRV_simdInstance; }

// The vForce routines take the output first and their count by address.
int count (unsigned int n) { return (int) n; }

// Runs a one-input vForce routine. T is deduced from the routine as well as from both arrays, so
// pairing a float routine with double data fails to compile.
template <typename T>
void elementary (void (*routine) (T*, const T*, const int*), const T* x, T* out, unsigned int n)
{
    // The routine wants the address of an int, so the converted count needs a local that lives
    // through the call.
    const int c = count (n);
    routine (out, x, &c);
}

// x < s ? x : s, written as a select the compiler vectorises; exact aliasing
// of out and x is fine, each element is read before it is written.
template <typename T>
void scalarMin (const T* x, T s, T* out, unsigned int n)
{
    for (unsigned int i = 0; i < n; ++i)
    {
        const T v = x[i];
        // A NaN in s makes the comparison false throughout, so the whole output becomes NaN,
        // whereas a NaN in x is replaced by s.
        out[i] = v < s ? v : s;
    }
}

// Zeros of either sign and subnormals become +0: exactly the values whose
// magnitude is below the smallest normal number (a comparison that is false
// for NaN and infinities, and that denormals-are-zero does not change).
template <typename T>
void undenormalize (const T* x, T* out, unsigned int n)
{
    // For floating-point types min() is the smallest positive normal value, about 1.18e-38 for
    // float, and not the most negative one.
    constexpr T smallestNormal = std::numeric_limits<T>::min();
    for (unsigned int i = 0; i < n; ++i)
    {
        const T v = x[i];
        // The comparison is strict, so the smallest normal number itself is kept, while 1e-40f
        // becomes 0. Writing T (0) rather than v is what turns -0 into +0.
        out[i] = std::fabs (v) < smallestNormal ? T (0) : v;
    }
}
} // namespace

// --- Sums, differences, products, quotients -----------------------------------

void vMRV_vAdd (const float* a, const float* b, float* out, unsigned int n) { kernel().vAdd (a, b, out, n); }
void vMRV_vAdd (const double* a, const double* b, double* out, unsigned int n) { kernel().vAdd (a, b, out, n); }
void vMRV_vAdd (const int* a, const int* b, int* out, unsigned int n) { vDSP_vaddi (a, 1, b, 1, out, 1, n); }
// The three-argument form accumulates into its second array: a = 1, 2 and b = 10, 20 leave 11, 22
// in b.
void vMRV_vAdd (const float* a, float* b, unsigned int n) { kernel().vAdd (a, b, n); }
void vMRV_vAdd (const double* a, double* b, unsigned int n) { kernel().vAdd (a, b, n); }

void vMRV_vAdd (const float* a, int aStride, const float* b, int bStride, float* out, int outStride, unsigned int n)
{
    // Strides count elements and n counts sums, not the array length: with aStride = 2 and n = 3
    // the elements a[0], a[2] and a[4] are read.
    vDSP_vadd (a, aStride, b, bStride, out, outStride, n);
}

void vMRV_vAdd (const double* a, int aStride, const double* b, int bStride, double* out, int outStride, unsigned int n)
{
    vDSP_vaddD (a, aStride, b, bStride, out, outStride, n);
}

// The operands go to the kernel in reading order. vDSP_vsub takes the subtrahend first, so the two
// calls are not interchangeable without a swap.
void vMRV_vSub (const float* a, const float* b, float* out, unsigned int n) { kernel().vSub (a, b, out, n); }
void vMRV_vSub (const double* a, const double* b, double* out, unsigned int n) { kernel().vSub (a, b, out, n); }

void vMRV_vMul (const float* a, const float* b, float* out, unsigned int n) { kernel().vMul (a, b, out, n); }
void vMRV_vMul (const double* a, const double* b, double* out, unsigned int n) { kernel().vMul (a, b, out, n); }
void vMRV_vMul (const float* a, float* b, unsigned int n) { kernel().vMul (a, b, n); }
void vMRV_vMul (const double* a, double* b, unsigned int n) { kernel().vMul (a, b, n); }
// The product is cut toward zero rather than rounded: 7 · 0.5 gives 3 and -7 · 0.5 gives -3. A
// float holds integers exactly only up to 2^24, so 16777217 · 1.0f comes out as 16777216.
void vMRV_vMul (const int* a, const float* b, int* out, unsigned int n) { kernel().vMul (a, b, out, n); }
// A double represents each 32-bit int exactly, so large values do not lose their low bits in the
// conversion as they can in the float form.
void vMRV_vMul (const int* a, const double* b, int* out, unsigned int n) { kernel().vMul (a, b, out, n); }

void vMRV_vDiv (const float* a, const float* b, float* out, unsigned int n) { kernel().vDiv (a, b, out, n); }
void vMRV_vDiv (const double* a, const double* b, double* out, unsigned int n) { kernel().vDiv (a, b, out, n); }

void vMRV_vsAdd (const float* x, float s, float* out, unsigned int n) { kernel().vsAdd (x, s, out, n); }
void vMRV_vsAdd (const double* x, double s, double* out, unsigned int n) { kernel().vsAdd (x, s, out, n); }
void vMRV_vsAdd (const int* x, int s, int* out, unsigned int n) { kernel().vsAdd (x, s, out, n); }

void vMRV_vsMul (const float* x, float s, float* out, unsigned int n) { kernel().vsMul (x, s, out, n); }
void vMRV_vsMul (const double* x, double s, double* out, unsigned int n) { kernel().vsMul (x, s, out, n); }
void vMRV_vsMul (const int* x, int s, int* out, unsigned int n) { kernel().vsMul (x, s, out, n); }

// Multiplying by a precomputed 1 / s would be no equal replacement: the reciprocal is rounded
// first, so the last bit of a quotient could differ.
void vMRV_vsDiv (const float* x, float s, float* out, unsigned int n) { kernel().vsDiv (x, s, out, n); }
void vMRV_vsDiv (const double* x, double s, double* out, unsigned int n) { kernel().vsDiv (x, s, out, n); }

void vMRV_svDiv (float s, const float* x, float* out, unsigned int n) { kernel().svDiv (s, x, out, n); }
void vMRV_svDiv (double s, const double* x, double* out, unsigned int n) { kernel().svDiv (s, x, out, n); }

// --- Fused forms -------------------------------------------------------------------

void vMRV_vAddMul (const float* a, const float* b, const float* c, float* out, unsigned int n)
{
    // The names follow the order of the operations. With 2, 3 and 4 this gives (2 + 3) · 4 = 20,
    // while vMRV_vMulAdd gives 2 · 3 + 4 = 10.
    kernel().vAddMul (a, b, c, out, n);
}
void vMRV_vAddMul (const double* a, const double* b, const double* c, double* out, unsigned int n)
{
    kernel().vAddMul (a, b, c, out, n);
}
void vMRV_vSubMul (const float* a, const float* b, const float* c, float* out, unsigned int n)
{
    kernel().vSubMul (a, b, c, out, n);
}
void vMRV_vSubMul (const double* a, const double* b, const double* c, double* out, unsigned int n)
{
    kernel().vSubMul (a, b, c, out, n);
}
void vMRV_vSubsMul (const float* a, const float* b, float s, float* out, unsigned int n)
{
    kernel().vSubsMul (a, b, s, out, n);
}
void vMRV_vSubsMul (const double* a, const double* b, double s, double* out, unsigned int n)
{
    kernel().vSubsMul (a, b, s, out, n);
}
void vMRV_vAddsMul (const float* a, const float* b, float s, float* out, unsigned int n)
{
    // vDSP_vasm adds first and then scales: 1 and 3 with s = 0.5 give 2. The address of the
    // by-value parameter s is valid for the length of the call.
    vDSP_vasm (a, 1, b, 1, &s, out, 1, n);
}
void vMRV_vAddsMul (const double* a, const double* b, double s, double* out, unsigned int n)
{
    vDSP_vasmD (a, 1, b, 1, &s, out, 1, n);
}
void vMRV_vMulAdd (const float* a, const float* b, const float* c, float* out, unsigned int n)
{
    kernel().vMulAdd (a, b, c, out, n);
}
void vMRV_vMulAdd (const double* a, const double* b, const double* c, double* out, unsigned int n)
{
    kernel().vMulAdd (a, b, c, out, n);
}
void vMRV_vMulSub (const float* a, const float* b, const float* c, float* out, unsigned int n)
{
    kernel().vMulSub (a, b, c, out, n);
}
void vMRV_vMulSub (const double* a, const double* b, const double* c, double* out, unsigned int n)
{
    kernel().vMulSub (a, b, c, out, n);
}
void vMRV_vMulMul (const float* a, const float* b, const float* c, float* out, unsigned int n)
{
    kernel().vMulMul (a, b, c, out, n);
}
void vMRV_vMulMul (const double* a, const double* b, const double* c, double* out, unsigned int n)
{
    kernel().vMulMul (a, b, c, out, n);
}

void vMRV_vMulMulAdd (const float* a, const float* b, const float* c, const float* d, float* out, unsigned int n)
{
    // The operands are taken in pairs, a with b and c with d: 2, 3, 4, 5 give 6 + 20 = 26, and
    // vMRV_vMulMulSub gives 6 - 20 = -14.
    kernel().vMulMulAdd (a, b, c, d, out, n);
}
void vMRV_vMulMulAdd (const double* a, const double* b, const double* c, const double* d, double* out, unsigned int n)
{
    kernel().vMulMulAdd (a, b, c, d, out, n);
}
void vMRV_vMulMulSub (const float* a, const float* b, const float* c, const float* d, float* out, unsigned int n)
{
    kernel().vMulMulSub (a, b, c, d, out, n);
}
void vMRV_vMulMulSub (const double* a, const double* b, const double* c, const double* d, double* out, unsigned int n)
{
    kernel().vMulMulSub (a, b, c, d, out, n);
}

void vMRV_vsMulAdd (const float* a, float s, const float* b, float* out, unsigned int n)
{
    kernel().vsMulAdd (a, s, b, out, n);
}
void vMRV_vsMulAdd (const double* a, double s, const double* b, double* out, unsigned int n)
{
    kernel().vsMulAdd (a, s, b, out, n);
}
void vMRV_vsMulsAdd (const float* a, float s1, float s2, float* out, unsigned int n)
{
    // s1 is the factor and s2 the offset; both are plain pointers to the routine, so a swap would
    // go unnoticed by the compiler. a = 2, s1 = 3, s2 = 1 gives 7.
    vDSP_vsmsa (a, 1, &s1, &s2, out, 1, n);
}
void vMRV_vsMulsAdd (const double* a, double s1, double s2, double* out, unsigned int n)
{
    vDSP_vsmsaD (a, 1, &s1, &s2, out, 1, n);
}

void vMRV_vsMulsMulAdd (const float* a, float s1, const float* b, float s2, float* out, unsigned int n)
{
    // Each scalar follows the vector it weights: a = 1, s1 = 0.25, b = 2, s2 = 0.75 gives 0.25 +
    // 1.5 = 1.75.
    kernel().vsMulsMulAdd (a, s1, b, s2, out, n);
}
void vMRV_vsMulsMulAdd (const double* a, double s1, const double* b, double s2, double* out, unsigned int n)
{
    kernel().vsMulsMulAdd (a, s1, b, s2, out, n);
}

void vMRV_vMulOneMinus (const float* a, const float* b, float* out, unsigned int n)
{
    // a is passed twice, as a factor and as the value subtracted, which leaves a · b - a in out.
    // For a = 4 and b = 0.25 that is 1 - 4 = -3.
    vDSP_vmsb (a, 1, b, 1, a, 1, out, 1, n);
    // The second pass reads out alone and turns -3 into 3 = 4 · (1 - 0.25). As the inputs are no
    // longer needed, it does not matter if the first pass wrote over one of them.
    vDSP_vneg (out, 1, out, 1, n);
}
void vMRV_vMulOneMinus (const double* a, const double* b, double* out, unsigned int n)
{
    vDSP_vmsbD (a, 1, b, 1, a, 1, out, 1, n);
    vDSP_vnegD (out, 1, out, 1, n);
}

void vMRV_vOneMinus (const float* x, float* out, unsigned int n)
{
    // The routine takes its scalars by address, which a literal does not have, hence the named
    // constants. x = 0.25 gives -0.25 + 1 = 0.75.
    const float minusOne = -1.0f, one = 1.0f;
    vDSP_vsmsa (x, 1, &minusOne, &one, out, 1, n);
}
void vMRV_vOneMinus (const double* x, double* out, unsigned int n)
{
    const double minusOne = -1.0, one = 1.0;
    vDSP_vsmsaD (x, 1, &minusOne, &one, out, 1, n);
}

// --- Crossfades and mid/side ---------------------------------------------------------

void vMRV_vCrossfade (const float* a, const float* b, const float* t, float* out, unsigned int n)
{
    // t holds one weight per element, unlike the single s of vMRV_vsCrossfade: a = 10, b = 2, t =
    // 0.25 gives 2 + 0.25 · 8 = 4.
    kernel().vCrossfade (a, b, t, out, n);
}
void vMRV_vCrossfade (const double* a, const double* b, const double* t, double* out, unsigned int n)
{
    kernel().vCrossfade (a, b, t, out, n);
}

// The routine interpolates from its first vector to its second, so b goes
// first.
void vMRV_vsCrossfade (const float* a, const float* b, float s, float* out, unsigned int n)
{
    // With a = 10, b = 2 and s = 0.25 this gives 2 + 0.25 · 8 = 4; with a first it would give 8,
    // the fade running the wrong way.
    vDSP_vintb (b, 1, a, 1, &s, out, 1, n);
}
void vMRV_vsCrossfade (const double* a, const double* b, double s, double* out, unsigned int n)
{
    vDSP_vintbD (b, 1, a, 1, &s, out, 1, n);
}

void vMRV_vMidSide (const float* a, const float* b, float* sum, float* diff, unsigned int n, vMRV_vMidSide_Mode mode)
{
    // The kernel receives a flag for halving, and a mode other than 0 leaves the results at full
    // size. a = 3, b = 1 gives 2 and 1 when halved; feeding these back unhalved gives 3 and 1
    // again, so one call of each kind makes a round trip.
    kernel().vMidSide (a, b, sum, diff, n, mode == 0);
}
void vMRV_vMidSide (const double* a, const double* b, double* sum, double* diff, unsigned int n,
                    vMRV_vMidSide_Mode mode)
{
    kernel().vMidSide (a, b, sum, diff, n, mode == 0);
}

// --- Unary operations -----------------------------------------------------------------

void vMRV_vNeg (const float* x, float* out, unsigned int n) { vDSP_vneg (x, 1, out, 1, n); }
void vMRV_vNeg (const double* x, double* out, unsigned int n) { vDSP_vnegD (x, 1, out, 1, n); }
void vMRV_vAbs (const float* x, float* out, unsigned int n) { vDSP_vabs (x, 1, out, 1, n); }
void vMRV_vAbs (const double* x, double* out, unsigned int n) { vDSP_vabsD (x, 1, out, 1, n); }

void vMRV_vCopySign (const float* a, const float* b, float* out, unsigned int n)
{
    // Two inputs rule out the elementary helper, so the count is prepared here. The sign of a is
    // ignored: a = -3 with b = 2 gives 3.
    const int c = count (n);
    vvcopysignf (out, a, b, &c);
}
void vMRV_vCopySign (const double* a, const double* b, double* out, unsigned int n)
{
    const int c = count (n);
    vvcopysign (out, a, b, &c);
}

void vMRV_vSq (float* x, unsigned int n) { kernel().vSq (x, n); }
void vMRV_vSq (double* x, unsigned int n) { kernel().vSq (x, n); }
void vMRV_vSq (const float* x, float* out, unsigned int n) { kernel().vSq (x, out, n); }
void vMRV_vSq (const double* x, double* out, unsigned int n) { kernel().vSq (x, out, n); }

void vMRV_vSqrt (const float* x, float* out, unsigned int n) { elementary (vvsqrtf, x, out, n); }
void vMRV_vSqrt (const double* x, double* out, unsigned int n) { elementary (vvsqrt, x, out, n); }
// An input of 4 gives 0.5, 0 gives infinity and a negative value gives NaN; inputs are not limited
// beforehand.
void vMRV_vInvSqrt (const float* x, float* out, unsigned int n) { elementary (vvrsqrtf, x, out, n); }
void vMRV_vInvSqrt (const double* x, double* out, unsigned int n) { elementary (vvrsqrt, x, out, n); }

void vMRV_vRec (const float* x, float* out, unsigned int n) { kernel().vRec (x, out, n); }
void vMRV_vRec (const double* x, double* out, unsigned int n) { kernel().vRec (x, out, n); }

void vMRV_vUndenormalize (const float* x, float* out, unsigned int n) { undenormalize (x, out, n); }
void vMRV_vUndenormalize (const double* x, double* out, unsigned int n) { undenormalize (x, out, n); }

// --- Minimum, maximum, clipping, thresholds ------------------------------------------

void vMRV_vMax (const float* a, const float* b, float* out, unsigned int n) { vDSP_vmax (a, 1, b, 1, out, 1, n); }
void vMRV_vMax (const double* a, const double* b, double* out, unsigned int n) { vDSP_vmaxD (a, 1, b, 1, out, 1, n); }
void vMRV_vMin (const float* a, const float* b, float* out, unsigned int n) { vDSP_vmin (a, 1, b, 1, out, 1, n); }
void vMRV_vMin (const double* a, const double* b, double* out, unsigned int n) { vDSP_vminD (a, 1, b, 1, out, 1, n); }
// The result is a magnitude, not the winning operand: a = -5 and b = 3 give 5.
void vMRV_vMaxMag (const float* a, const float* b, float* out, unsigned int n) { vDSP_vmaxmg (a, 1, b, 1, out, 1, n); }
void vMRV_vMaxMag (const double* a, const double* b, double* out, unsigned int n)
{
    vDSP_vmaxmgD (a, 1, b, 1, out, 1, n);
}

// A threshold that replaces smaller values by the threshold itself is a maximum with a constant,
// so vDSP_vthr does the work: x = -2 with s = 0 gives 0.
void vMRV_vsMax (const float* x, float s, float* out, unsigned int n) { vDSP_vthr (x, 1, &s, out, 1, n); }
void vMRV_vsMax (const double* x, double s, double* out, unsigned int n) { vDSP_vthrD (x, 1, &s, out, 1, n); }
void vMRV_vsMin (const float* x, float s, float* out, unsigned int n) { scalarMin (x, s, out, n); }
void vMRV_vsMin (const double* x, double s, double* out, unsigned int n) { scalarMin (x, s, out, n); }

void vMRV_vClip (const float* x, float lo, float hi, float* out, unsigned int n)
{
    // lo must not exceed hi; the order is not checked before the call.
    vDSP_vclip (x, 1, &lo, &hi, out, 1, n);
}
void vMRV_vClip (const double* x, double lo, double hi, double* out, unsigned int n)
{
    vDSP_vclipD (x, 1, &lo, &hi, out, 1, n);
}
// Forwards to the overload with explicit limits; the argument counts differ, so the call cannot
// come back to this one.
void vMRV_vClip (const float* x, float* out, unsigned int n) { vMRV_vClip (x, -1.0f, 1.0f, out, n); }
void vMRV_vClip (const double* x, double* out, unsigned int n) { vMRV_vClip (x, -1.0, 1.0, out, n); }

void vMRV_vThreshold (const float* x, float t, float* out, unsigned int n, bool zeroBelow)
{
    // Both routines keep x where x >= t and differ in what replaces the rest: x = 0.2 with t = 0.5
    // gives 0 or 0.5. The test uses the signed value, so -0.9 counts as below 0.5 and is replaced
    // as well.
    if (zeroBelow)
        vDSP_vthres (x, 1, &t, out, 1, n);
    else
        vDSP_vthr (x, 1, &t, out, 1, n);
}
void vMRV_vThreshold (const double* x, double t, double* out, unsigned int n, bool zeroBelow)
{
    if (zeroBelow)
        vDSP_vthresD (x, 1, &t, out, 1, n);
    else
        vDSP_vthrD (x, 1, &t, out, 1, n);
}

void vMRV_vSignedThreshold (const float* x, float t, float* out, unsigned int n)
{
    // Here the threshold acts on the magnitude: with t = 0.5, -0.2 becomes -0.5 and -0.8 stays,
    // whereas vMRV_vThreshold would replace both.
    kernel().vSignedThreshold (x, t, out, n);
}
void vMRV_vSignedThreshold (const double* x, double t, double* out, unsigned int n)
{
    kernel().vSignedThreshold (x, t, out, n);
}

void vMRV_vThreshSignedConst (const float* x, float t, float c, float* out, unsigned int n)
{
    vDSP_vthrsc (x, 1, &t, &c, out, 1, n);
}
void vMRV_vThreshSignedConst (const double* x, double t, double c, double* out, unsigned int n)
{
    // The float form calls vDSP_vthrsc and this one the kernel, so a change to one path must keep
    // the two in step, including at x equal to t, which gives c and not -c.
    kernel().vThreshSignedConst (x, t, c, out, n);
}

void vMRV_vSignSplit (const float* x, float* pos, float* neg, unsigned int n, bool magnitude)
{
    // x = -3 gives pos = 0 and neg = -3, or neg = 3 with magnitude. Hence x is recovered as pos +
    // neg without the flag and as pos - neg with it.
    kernel().vSignSplit (x, pos, neg, n, magnitude);
}
void vMRV_vSignSplit (const double* x, double* pos, double* neg, unsigned int n, bool magnitude)
{
    kernel().vSignSplit (x, pos, neg, n, magnitude);
}

// --- Reordering and indexing ------------------------------------------------------------

void vMRV_vSwap (float* a, float* b, unsigned int n) { kernel().vSwap (a, b, n); }
void vMRV_vSwap (double* a, double* b, unsigned int n) { kernel().vSwap (a, b, n); }
void vMRV_vReverse (float* x, unsigned int n) { vDSP_vrvrs (x, 1, n); }
void vMRV_vReverse (double* x, unsigned int n) { vDSP_vrvrsD (x, 1, n); }
void vMRV_vIndex (const float* table, const float* index, float* out, unsigned int n)
{
    // The index is truncated without interpolation, so 2.9 reads table[2]. It is not checked
    // against the table length, which the function never receives. Float indices hit each entry
    // exactly only up to 2^24.
    vDSP_vindex (table, index, 1, out, 1, n);
}
void vMRV_vIndex (const double* table, const double* index, double* out, unsigned int n)
{
    vDSP_vindexD (table, index, 1, out, 1, n);
}

// --- Filtering --------------------------------------------------------------------------

void vMRV_vConv (const float* x, int xStride, const float* h, int hStride, float* out, int outStride, unsigned int nOut,
                 unsigned int nH)
{
    // With a positive hStride this correlates: x = 1, 2, 3 and h = 1, 10 give 21 and 32 for nOut =
    // 2. With hStride = -1 and h pointing at the 10, it convolves and gives 12 and 23.
    vDSP_conv (x, xStride, h, hStride, out, outStride, nOut, nH);
}
void vMRV_vConv (const double* x, int xStride, const double* h, int hStride, double* out, int outStride,
                 unsigned int nOut, unsigned int nH)
{
    vDSP_convD (x, xStride, h, hStride, out, outStride, nOut, nH);
}

void vMRV_vDownsample (const float* x, int step, const float* h, unsigned int nH, float* out, unsigned int n)
{
    // step is the decimation factor, the distance between the starts of two filter windows. x = 1,
    // 2, 3, 4 with step = 2, h = 0.5, 0.5 and n = 2 gives 1.5 and 3.5, using (2 - 1) · 2 + 2 = 4
    // samples.
    kernel().vDownsample (x, step, h, nH, out, n);
}
void vMRV_vDownsample (const double* x, int step, const double* h, unsigned int nH, double* out, unsigned int n)
{
    kernel().vDownsample (x, step, h, nH, out, n);
}
void vMRV_vDownsample2 (const float* x1, const float* x2, int step, const float* h, unsigned int nH, float* out1,
                        float* out2, unsigned int n)
{
    // The results correspond to two vMRV_vDownsample calls with the same step, filter and n, so
    // both inputs need the same length.
    kernel().vDownsample2 (x1, x2, step, h, nH, out1, out2, n);
}
void vMRV_vDownsample2 (const double* x1, const double* x2, int step, const double* h, unsigned int nH, double* out1,
                        double* out2, unsigned int n)
{
    kernel().vDownsample2 (x1, x2, step, h, nH, out1, out2, n);
}
void vMRV_vUpsamplePolyphase (const float* x, unsigned int factor, const float* table, unsigned int rows, float* out,
                              unsigned int frames)
{
    // out receives frames · factor values. With factor = 2, rows = 2, table 1, 0.5, 0, 0.5 and x =
    // 2, 4, 6, two frames give 2, 3, 4, 5: phase 0 copies a sample and phase 1 averages two
    // neighbours.
    kernel().vUpsamplePolyphase (x, factor, table, rows, out, frames);
}
void vMRV_vUpsamplePolyphase (const double* x, unsigned int factor, const double* table, unsigned int rows,
                              double* out, unsigned int frames)
{
    kernel().vUpsamplePolyphase (x, factor, table, rows, out, frames);
}

void vMRV_vPoly (const float* x, const float* coeff, unsigned int nCoeff, float* out, unsigned int n)
{
    // nCoeff counts coefficients, one more than the degree: 2, 3, 4 at x = 2 gives 2 · 4 + 3 · 2 +
    // 4 = 18. The permitted range of 1 to 64 is not checked before the kernel call.
    kernel().vPoly (x, coeff, nCoeff, out, n);
}
void vMRV_vPoly (const double* x, const double* coeff, unsigned int nCoeff, double* out, unsigned int n)
{
    kernel().vPoly (x, coeff, nCoeff, out, n);
}
