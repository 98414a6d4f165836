/*
 * Fills arrays with ramps, windows, remapped values, table lookups and filter magnitude curves for
 * float and double. The public overloads only select the element type and forward to templates in
 * the unnamed namespace. Range-based lookups first turn their two ranges into one scale and
 * offset, then take the path for held or extrapolated ends. The filter curves build on each other,
 * with linkwitzRiley squaring the result of butterworth. No state is kept between calls.
 */
#include "core/vector/api/vMRV_generate.h"

#include "core/vector/api/AccelerateByType.h"

#include <cmath>
#include <utility>

using namespace mrv::api;

namespace
{

// The routines never clamp with this length; the caller keeps positions
// inside the table.
constexpr unsigned int kUnboundedTable = 2147483647;

// n points enclose n - 1 steps: five values over 0 to 1 take a step of 0.25. The step is rounded,
// so the last value can differ slightly from range.hi.
template <typename T>
void linSpace (T* out, MRVRange<T> range, unsigned int n)
{
    const unsigned int intervals = n - 1;
    const T step = (range.hi - range.lo) / (T) intervals;
    vramp (range.lo, step, out, n);
}

// The window is built with peak 1 and doubled afterwards for type 0. For n = 4 that turns 0, 0.5,
// 1, 0.5 into 0, 1, 2, 1, whose mean is 1.
template <typename T>
void hann (T* w, unsigned int n, vMRV_vHann_Type type)
{
    hannWindow (w, n);
    if (type == 0) kernel().vsMul (w, T (2), w, n);
}

template <typename T>
void scale (const T* x, MRVRange<T> from, T* out, MRVRange<T> to, unsigned int n)
{
    // Shifting first makes from.lo exactly 0, so it lands on to.lo whatever the slope. From {0,
    // 10} to {-1, 1} the slope is 0.2 and 2.5 gives -0.5. Nothing is clamped: 15 gives 2.
    kernel().vsAdd (x, -from.lo, out, n);
    const T s = (to.hi - to.lo) / (from.hi - from.lo);
    vsmsa (out, s, to.lo, out, n);
}

// The lookup position that maps in.lo to index.lo and in.hi to index.hi;
// the offset index.lo - in.lo · scale is rounded once.
template <typename T>
std::pair<T, T> scaleAndOffset (MRVRange<T> in, MRVRange<T> index)
{
    // For in = {-1, 1} and index = {0, 4} the scale is 2 and the offset 2, so x = 0.5 looks up
    // position 3. Equal ends of in would divide by zero.
    const T scale = (index.hi - index.lo) / (in.hi - in.lo);
    return { scale, std::fma (-in.lo, scale, index.lo) };
}

// The float lookup goes to vDSP, which takes scale and offset by address; the double overload
// below uses the kernel. Sharing one name lets tabiRange call either.
void tabi (const float* x, float scale, float offset, const float* table, unsigned int m, float* out, unsigned int n)
{
    accelerate::vDSP_vtabi (x, 1, &scale, &offset, table, m, out, 1, n);
}

void tabi (const double* x, double scale, double offset, const double* table, unsigned int m, double* out,
           unsigned int n)
{
    kernel().vTabi (x, scale, offset, table, m, out, n);
}

// index counts table entries, so {0, m - 1} spreads in over the whole table. An x outside in is
// not limited to the index range, only to the ends of the table.
template <typename T>
void tabiRange (const T* x, MRVRange<T> in, MRVRange<T> index, const T* table, unsigned int m, T* out, unsigned int n)
{
    const auto [s, o] = scaleAndOffset (in, index);
    tabi (x, s, o, table, m, out, n);
}

// Uses the same scale and offset as tabiRange but extends the end segments: with table 10, 20, 40,
// position 3 gives 60 where tabiRange holds 40.
template <typename T>
void tabiExtrp (const T* x, MRVRange<T> in, MRVRange<T> index, const T* table, unsigned int m, T* out, unsigned int n)
{
    const auto [s, o] = scaleAndOffset (in, index);
    kernel().vTabiExtrp (x, s, o, table, m, out, n);
}

template <typename T>
void interp (const T* table, const T* index, T* out, unsigned int n, int type)
{
    // For table 0, 1, 4 at position 1.5, the quadratic form gives 2.25 and the linear one 2.5. The
    // quadratic also reads the entry before the position, so its positions start at 1.
    if (type == 1)
        vqint (table, index, out, n, kUnboundedTable);
    else if (type == 0)
        vlint (table, index, out, n, kUnboundedTable);
    else
        throw std::runtime_error ("vMRV_vInterp: Unsupported Type");
}

// Through logarithms: r^(2·order) = e^(2·order · ln r). At f = 0 the low-pass
// gives 1 and the high-pass 0, the infinities of ln 0 and ln ∞ carrying
// through.
template <typename T>
void butterworth (T fc, T order, bool highPass, const T* f, T* out, unsigned int n)
{
    // Forms the ratio r so that the pass band has r below 1 for either filter type. The remaining
    // steps are then the same for both.
    if (highPass)
        kernel().svDiv (fc, f, out, n);
    else
        kernel().vsMul (f, T (1) / fc, out, n);
    vvlog (out, out, n);
    // Doubling the order here gives the power of r without a pow call, and order need not be
    // whole. For order 2 and r = 2, 0.6931 · 4 = 2.7726, whose exponential is 16; adding 1 and
    // taking the reciprocal root gives 0.2425. At f = fc the logarithm is 0, so every order gives
    // 0.7071.
    kernel().vsMul (out, T (2) * order, out, n);
    vvexp (out, out, n);
    kernel().vsAdd (out, T (1), out, n);
    // Should the exponential overflow to infinity, the reciprocal root is 0, the correct limit far
    // into the stop band.
    vvrsqrt (out, out, n);
}

template <typename T>
void linkwitzRiley (T fc, T order, bool highPass, const T* f, T* out, unsigned int n)
{
    // butterworth doubles the order it receives, so half of it leaves r^order under the root, and
    // squaring removes the root. At f = fc this gives 0.5, and the low-pass and high-pass curves
    // of equal order add up to 1 up to rounding.
    butterworth (fc, order * T (0.5), highPass, f, out, n);
    kernel().vSq (out, n);
}

} // namespace

void vMRV_vRamp (float start, float step, float* out, unsigned int n) { vramp (start, step, out, n); }
void vMRV_vRamp (double start, double step, double* out, unsigned int n) { vramp (start, step, out, n); }
void vMRV_vLinSpace (float* out, MRVRange<float> range, unsigned int n) { linSpace (out, range, n); }
void vMRV_vLinSpace (double* out, MRVRange<double> range, unsigned int n) { linSpace (out, range, n); }
void vMRV_vHann (float* w, unsigned int n, vMRV_vHann_Type type) { hann (w, n, type); }
void vMRV_vHann (double* w, unsigned int n, vMRV_vHann_Type type) { hann (w, n, type); }

void vMRV_vScale (const float* x, MRVRange<float> from, float* out, MRVRange<float> to, unsigned int n)
{
    scale (x, from, out, to, n);
}
void vMRV_vScale (const double* x, MRVRange<double> from, double* out, MRVRange<double> to, unsigned int n)
{
    scale (x, from, out, to, n);
}

void vMRV_vTabi (const float* x, float scale, float offset, const float* table, unsigned int M, float* out,
                 unsigned int n)
{
    tabi (x, scale, offset, table, M, out, n);
}

void vMRV_vTabi (const double* x, double scale, double offset, const double* table, unsigned int M, double* out,
                 unsigned int n)
{
    tabi (x, scale, offset, table, M, out, n);
}

// Selected over the scale and offset form by its MRVRange arguments.
void vMRV_vTabi (const float* x, MRVRange<float> in, MRVRange<float> index, const float* table, unsigned int M,
                 float* out, unsigned int n)
{
    tabiRange (x, in, index, table, M, out, n);
}

void vMRV_vTabi (const double* x, MRVRange<double> in, MRVRange<double> index, const double* table, unsigned int M,
                 double* out, unsigned int n)
{
    tabiRange (x, in, index, table, M, out, n);
}

void vMRV_vTabiExtrp (const float* x, MRVRange<float> in, MRVRange<float> index, const float* table, unsigned int M,
                      float* out, unsigned int n)
{
    tabiExtrp (x, in, index, table, M, out, n);
}

void vMRV_vTabiExtrp (const double* x, MRVRange<double> in, MRVRange<double> index, const double* table, unsigned int M,
                      double* out, unsigned int n)
{
    tabiExtrp (x, in, index, table, M, out, n);
}

void vMRV_vInterp (const float* table, const float* index, float* out, unsigned int n, int type)
{
    interp (table, index, out, n, type);
}
void vMRV_vInterp (const double* table, const double* index, double* out, unsigned int n, int type)
{
    interp (table, index, out, n, type);
}

void vMRV_vButterworthResp (float fc, float order, bool highPass, const float* f, float* out, unsigned int n)
{
    butterworth (fc, order, highPass, f, out, n);
}

void vMRV_vButterworthResp (double fc, double order, bool highPass, const double* f, double* out, unsigned int n)
{
    butterworth (fc, order, highPass, f, out, n);
}

// order is that of the whole filter: 4 stands for two second-order Butterworth stages in series.
void vMRV_vLinkwitzRileyResp (float fc, float order, bool highPass, const float* f, float* out, unsigned int n)
{
    linkwitzRiley (fc, order, highPass, f, out, n);
}

void vMRV_vLinkwitzRileyResp (double fc, double order, bool highPass, const double* f, double* out, unsigned int n)
{
    linkwitzRiley (fc, order, highPass, f, out, n);
}
