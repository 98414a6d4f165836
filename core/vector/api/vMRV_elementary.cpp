/*
 * Applies elementary functions, level conversions, wrapping and waveshapes to whole arrays for
 * float and double. The public overloads forward either straight to a vector primitive or to a
 * template in the unnamed namespace that serves both types. The templates chain primitives with
 * out as the working buffer, so each step reads what the step before left there. A template that
 * needs x or bias again after its first write to out therefore cannot take that array as out.
 * wrapGreaterThan and sincD also use x as a second working buffer, so their callers lose the input
 * values.
 */
#include "core/vector/api/vMRV_elementary.h"

#include "core/vector/api/AccelerateByType.h"

#include <cmath>

using namespace mrv::api;

namespace
{

// Held in double and cast to T where used, so the double overloads keep full precision and the
// float ones get the rounded constant.
constexpr double kLn2 = 0.6931471805599453;
constexpr double kRadToDeg = 57.29577951308232;     // 180 / π
constexpr double kAmpToDb = 8.685889638065037;      // 20 / ln 10
constexpr double kDbToAmpLog = 0.11512925464970228; // ln 10 / 20
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kTwoOverPi = 0.6366197723675814;

template <typename T>
void log2 (const T* x, T* out, unsigned int n)
{
    // Zero becomes -infinity here and a negative x NaN, and the division carries both through.
    vvlog (x, out, n);
    vsdiv (out, T (kLn2), out, n);
}

template <typename T>
void exp2 (const T* x, T* out, unsigned int n)
{
    // The whole scaling happens in the exponent: x = 3 gives 2.0794, and e^2.0794 is 8 up to
    // rounding.
    kernel().vsMul (x, T (kLn2), out, n);
    vvexp (out, out, n);
}

template <typename T>
void expConstBase (T base, const T* x, T* out, unsigned int n)
{
    // The logarithm is taken once for the block. base must be positive, since a negative one makes
    // lnBase NaN and with it the whole output.
    const T lnBase = std::log (base);
    kernel().vsMul (x, lnBase, out, n);
    vvexp (out, out, n);
}

template <typename T>
void constantPow (const T* x, T p, T* out, unsigned int n)
{
    // Going through the logarithm rules out negative x even for a whole p: (-2)^2 comes out as
    // NaN, where vMRV_vPow would give 4.
    vvlog (x, out, n);
    kernel().vsMul (out, p, out, n);
    vvexp (out, out, n);
}

template <typename T>
void ampToDecibels (const T* x, T* out, unsigned int n)
{
    // The logarithm sees the signed value, so a negative sample gives NaN; pass magnitudes. For x
    // = 10, ln x = 2.3026, times 8.6859 is 20 dB.
    vvlog (x, out, n);
    kernel().vsMul (out, T (kAmpToDb), out, n);
}

template <typename T>
void decibelsToAmp (const T* x, T* out, unsigned int n)
{
    // Inverse of ampToDecibels: 20 dB scales to 2.3026 and e^2.3026 is 10. An input of -infinity
    // returns to 0.
    kernel().vsMul (x, T (kDbToAmpLog), out, n);
    vvexp (out, out, n);
}

template <typename T>
void phaseWrap (const T* x, T p, T* out, unsigned int n)
{
    // One division for the block, then only multiplications; p must not be 0. With p = 360, x =
    // 450 scales to 1.25, keeps 0.25 and returns 90, while x = -450 returns -90. The scaled value
    // is rounded, so a multiple of p may end near p instead of at 0.
    const T r = T (1) / p;
    kernel().vsMul (x, r, out, n);
    vfrac (out, out, n);
    kernel().vsMul (out, p, out, n);
}

template <typename T>
void clipWrapII (const T* x, T* out, unsigned int n)
{
    // Counts the periods of length 2 to remove: x = 1.5 gives 0.75, rounds to 1, and 1.5 - 2 =
    // -0.5. Halves round to the even number, so x = 1 stays 1 while x = 3 becomes -1.
    kernel().vsMul (x, T (0.5), out, n);
    vvnint (out, out, n);
    kernel().vsMul (out, T (-2), out, n);
    // The original x is needed again here, which is why out must be a different array.
    kernel().vAdd (out, x, out, n);
}

template <typename T>
void clipMirror (const T* x, T* out, unsigned int n)
{
    // Finds the even number nearest to x: 1.5 gives 0.75, then 1, then 2.
    kernel().vsMul (x, T (0.5), out, n);
    vvnint (out, out, n);
    kernel().vsMul (out, T (2), out, n);
    // The order of the two operands does not matter, because the next step drops the sign. For x =
    // 1.5 the distance to 2 is 0.5.
    kernel().vSub (out, x, out, n);
    vabs (out, out, n);
    // Restores the side of zero that vabs removed, so -1.5 gives -0.5. It reads x after out has
    // been overwritten, hence the need for separate arrays.
    vvcopysign (out, x, out, n);
}

template <typename T>
void wrapGreaterThan (T* x, T* t, T* c, T* out, unsigned int n)
{
    // out becomes m = max(x, *t), then c - m after the next two steps. Trace with *t = 1, *c = 2
    // and x = 0.5: m = 1 and out = 1.
    vthr (x, *t, out, n);
    vneg (out, out, n);
    kernel().vsAdd (out, *c, out, n);
    // x now holds x0 + c - m, 1.5 in the trace. Adding the negated *c below takes c out again and
    // leaves x0 - m = -0.5, and the last sum gives out = -0.5 + 1 = 0.5. The negation must stay
    // between the two uses of *c. Since the caller's *c keeps the new sign, a second call with the
    // same pointer works with -c.
    kernel().vAdd (x, out, x, n);
    *c = -*c;
    kernel().vsAdd (x, *c, x, n);
    kernel().vAdd (x, out, out, n);
}

template <typename T>
void squareNorm (const T* x, T* out, unsigned int n)
{
    // The quarter-cycle shift puts the upper half of the cycle above 0.5: x = 0.5 gives 0.75 and
    // rounds to 1, x = 0.1 gives 0.35 and rounds to 0. vfrac keeps the sign, so phases below -0.25
    // give 0 or -1 instead of 0 or 1.
    kernel().vsAdd (x, T (0.25), out, n);
    vfrac (out, out, n);
    vvnint (out, out, n);
}

template <typename T>
void squareNormBiased (const T* x, T* out, const T* bias, unsigned int n)
{
    // Overwrites out before bias is read, so the two arrays must differ.
    kernel().vTriNorm (x, out, n);
    // The exponent comes first. Raising the triangle to a larger bias pushes more of it below 0.5
    // and narrows the pulse: at x = 0.4 the triangle is 0.8, which bias 1 rounds to 1, but bias 4
    // turns into 0.4096 and rounds to 0.
    vvpow (bias, out, out, n);
    vvnint (out, out, n);
}

template <typename T>
void sineNorm (const T* x, T* out, unsigned int n)
{
    kernel().vsMul (x, T (kTwoPi), out, n);
    vvcos (out, out, n);
    // Maps the cosine from [-1, 1] to [0, 1] upside down, so phase 0 gives 0 and a quarter cycle
    // gives 0.5.
    vsmsa (out, T (-0.5), T (0.5), out, n);
}

template <typename T>
void sincD (T* x, T* out, unsigned int n)
{
    // Scales the caller's array in place because the product serves as both sine argument and
    // divisor. Refill x before another call, or it is scaled by π again.
    kernel().vsMul (x, T (kPi), x, n);
    vvsin (x, out, n);
    for (unsigned int i = 0; i < n; ++i)
        if (x[i] == 0)
        {
            // Setting both numerator and divisor to 1 makes the division below yield 1 instead of
            // the NaN of 0 / 0. The loop must come after the sine and before vdiv.
            out[i] = 1;
            x[i] = 1;
        }
    vdiv (out, x, out, n);
}

} // namespace

// --- Elementary functions -------------------------------------------------------

void vMRV_vExp (const float* x, float* out, unsigned int n) { vvexp (x, out, n); }
void vMRV_vExp (const double* x, double* out, unsigned int n) { vvexp (x, out, n); }
void vMRV_vLog (const float* x, float* out, unsigned int n) { vvlog (x, out, n); }
void vMRV_vLog (const double* x, double* out, unsigned int n) { vvlog (x, out, n); }
// vvpow takes the exponent first, so a and b are swapped; unlike here, vvatan2 below keeps their
// order.
void vMRV_vPow (const float* a, const float* b, float* out, unsigned int n) { vvpow (b, a, out, n); }
void vMRV_vPow (const double* a, const double* b, double* out, unsigned int n) { vvpow (b, a, out, n); }
void vMRV_vSin (const float* x, float* out, unsigned int n) { vvsin (x, out, n); }
void vMRV_vSin (const double* x, double* out, unsigned int n) { vvsin (x, out, n); }
void vMRV_vCos (const float* x, float* out, unsigned int n) { vvcos (x, out, n); }
void vMRV_vCos (const double* x, double* out, unsigned int n) { vvcos (x, out, n); }
// Each element produces two results, so sinOut and cosOut must be separate arrays.
void vMRV_vSinCos (const float* x, float* sinOut, float* cosOut, unsigned int n) { vvsincos (x, sinOut, cosOut, n); }
void vMRV_vSinCos (const double* x, double* sinOut, double* cosOut, unsigned int n) { vvsincos (x, sinOut, cosOut, n); }
void vMRV_vAtan (const float* x, float* out, unsigned int n) { vvatan (x, out, n); }
void vMRV_vAtan (const double* x, double* out, unsigned int n) { vvatan (x, out, n); }
void vMRV_vAtanPairGain (const double* x, const MRVAtanPairCurve& curve, double* out, unsigned int n)
{
    kernel().vAtanPairGain (x, &curve, out, n);
}
void vMRV_vAtan2 (const float* a, const float* b, float* out, unsigned int n) { vvatan2 (a, b, out, n); }
void vMRV_vAtan2 (const double* a, const double* b, double* out, unsigned int n) { vvatan2 (a, b, out, n); }
void vMRV_vFloor (const float* x, float* out, unsigned int n) { vvfloor (x, out, n); }
void vMRV_vFloor (const double* x, double* out, unsigned int n) { vvfloor (x, out, n); }
// Halves go to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2.
void vMRV_vRound (const float* x, float* out, unsigned int n) { vvnint (x, out, n); }
void vMRV_vRound (const double* x, double* out, unsigned int n) { vvnint (x, out, n); }
// Truncation makes -1.25 give -0.25, where x - floor(x) would give 0.75.
void vMRV_vFrac (const float* x, float* out, unsigned int n) { vfrac (x, out, n); }
void vMRV_vFrac (const double* x, double* out, unsigned int n) { vfrac (x, out, n); }

// --- Composite elementary functions and level conversion --------------------------

void vMRV_vLog2 (const float* x, float* out, unsigned int n) { log2 (x, out, n); }
void vMRV_vLog2 (const double* x, double* out, unsigned int n) { log2 (x, out, n); }
void vMRV_vExp2 (const float* x, float* out, unsigned int n) { exp2 (x, out, n); }
void vMRV_vExp2 (const double* x, double* out, unsigned int n) { exp2 (x, out, n); }
void vMRV_vExpConstBase (float base, const float* x, float* out, unsigned int n) { expConstBase (base, x, out, n); }
void vMRV_vExpConstBase (double base, const double* x, double* out, unsigned int n) { expConstBase (base, x, out, n); }
void vMRV_vConstantPow (const float* x, float p, float* out, unsigned int n) { constantPow (x, p, out, n); }
void vMRV_vConstantPow (const double* x, double p, double* out, unsigned int n) { constantPow (x, p, out, n); }
void vMRV_vRad2Deg (const float* x, float* out, unsigned int n) { kernel().vsMul (x, float (kRadToDeg), out, n); }
void vMRV_vRad2Deg (const double* x, double* out, unsigned int n) { kernel().vsMul (x, kRadToDeg, out, n); }
void vMRV_vAmpToDecibels (const float* x, float* out, unsigned int n) { ampToDecibels (x, out, n); }
void vMRV_vAmpToDecibels (const double* x, double* out, unsigned int n) { ampToDecibels (x, out, n); }
void vMRV_vDecibelsToAmp (const float* x, float* out, unsigned int n) { decibelsToAmp (x, out, n); }
void vMRV_vDecibelsToAmp (const double* x, double* out, unsigned int n) { decibelsToAmp (x, out, n); }

// --- Wrapping and folding -------------------------------------------------------------

void vMRV_vPhaseWrap (const float* x, float p, float* out, unsigned int n) { phaseWrap (x, p, out, n); }
void vMRV_vPhaseWrap (const double* x, double p, double* out, unsigned int n) { phaseWrap (x, p, out, n); }
void vMRV_vConstantMod (const float* x, float m, float* out, unsigned int n) { phaseWrap (x, m, out, n); }
void vMRV_vConstantMod (const double* x, double m, double* out, unsigned int n) { phaseWrap (x, m, out, n); }
// Wraps with a period of 1, against 2 in vMRV_vClipWrapII: 1.25 gives 0.25 here and -0.75 there.
void vMRV_vClipWrapI (const float* x, float* out, unsigned int n) { vfrac (x, out, n); }
void vMRV_vClipWrapI (const double* x, double* out, unsigned int n) { vfrac (x, out, n); }
void vMRV_vClipWrapII (const float* x, float* out, unsigned int n) { clipWrapII (x, out, n); }
void vMRV_vClipWrapII (const double* x, double* out, unsigned int n) { clipWrapII (x, out, n); }
void vMRV_vClipMirror (const float* x, float* out, unsigned int n) { clipMirror (x, out, n); }
void vMRV_vClipMirror (const double* x, double* out, unsigned int n) { clipMirror (x, out, n); }
void vMRV_vWrapGreaterThan (float* x, float* t, float* c, float* out, unsigned int n)
{
    wrapGreaterThan (x, t, c, out, n);
}
void vMRV_vWrapGreaterThan (double* x, double* t, double* c, double* out, unsigned int n)
{
    wrapGreaterThan (x, t, c, out, n);
}

// --- Waveshapes of a phase in cycles -----------------------------------------------

void vMRV_vTri (const float* x, float a, float b, float* out, unsigned int n) { kernel().vTri (x, a, b, out, n); }
void vMRV_vTri (const double* x, double a, double b, double* out, unsigned int n) { kernel().vTri (x, a, b, out, n); }
void vMRV_vTriNorm (const float* x, float* out, unsigned int n) { kernel().vTriNorm (x, out, n); }
void vMRV_vTriNorm (const double* x, double* out, unsigned int n) { kernel().vTriNorm (x, out, n); }
void vMRV_vSquareNorm (const float* x, float* out, unsigned int n) { squareNorm (x, out, n); }
void vMRV_vSquareNorm (const double* x, double* out, unsigned int n) { squareNorm (x, out, n); }
void vMRV_vSquareNormBiased (const float* x, float* out, const float* bias, unsigned int n)
{
    squareNormBiased (x, out, bias, n);
}
void vMRV_vSquareNormBiased (const double* x, double* out, const double* bias, unsigned int n)
{
    squareNormBiased (x, out, bias, n);
}
void vMRV_vSineNorm (const float* x, float* out, unsigned int n) { sineNorm (x, out, n); }
void vMRV_vSineNorm (const double* x, double* out, unsigned int n) { sineNorm (x, out, n); }
void vMRV_vSincD (float* x, float* out, unsigned int n) { sincD (x, out, n); }
void vMRV_vSincD (double* x, double* out, unsigned int n) { sincD (x, out, n); }

// With c = 2k/π this is c · atan(x / c), so the dividing and multiplying factors cancel near 0 and
// large x tends to c · π/2 = k. For k = 1, x = 1 gives atan(1.5708) = 1.0039, times 0.6366, about
// 0.639. k must not be 0; its sign has no effect.
void vMRV_vWaveshapeAtan (const double* x, double k, double* out, unsigned int n)
{
    const double c = k * kTwoOverPi;
    vsdiv (x, c, out, n);
    vvatan (out, out, n);
    kernel().vsMul (out, c, out, n);
}
