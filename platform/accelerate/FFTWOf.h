/*
 * Selects FFTW's matching types and functions for a sample type at compile time, so templated code
 * can be written once for float and double. The members are static and keep no state: a caller
 * makes a plan for given buffers, runs it as often as needed, then destroys it.
 */
#pragma once

// FFTW's two precisions behind one interface, for the stand-in's transforms
// and for the benchmark that holds them against FFTW called directly.

#include <fftw3.h>

#include <cstddef>

namespace accelerate
{

// Left without a definition, so using a member for any type other than the two specialised below
// fails to compile.
template <typename T>
struct FFTWOf;

template <>
struct FFTWOf<float>
{
    using Plan = fftwf_plan;
    using Complex = fftwf_complex;
    static void* malloc (std::size_t bytes) { return fftwf_malloc (bytes); }
    static void free (void* p) { fftwf_free (p); }
    static void makePlannerThreadSafe() { fftwf_make_planner_thread_safe(); }
    // FFTW's signature takes a non-const pointer, hence the cast; buffers with equal results are
    // interchangeable for a plan as far as alignment goes.
    static int alignmentOf (const float* p) { return fftwf_alignment_of (const_cast<float*> (p)); }
    static Plan r2c (int n, float* in, Complex* out, unsigned flags)
    {
        return fftwf_plan_dft_r2c_1d (n, in, out, flags);
    }
    static Plan c2r (int n, Complex* in, float* out, unsigned flags)
    {
        return fftwf_plan_dft_c2r_1d (n, in, out, flags);
    }
    static Plan c2c (int n, Complex* in, Complex* out, int sign, unsigned flags)
    {
        return fftwf_plan_dft_1d (n, in, out, sign, flags);
    }
    // Runs the plan on arrays given now; FFTW requires them to match the planned ones in alignment
    // and in being in-place or not.
    static void executeR2C (Plan p, const float* in, Complex* out)
    {
        fftwf_execute_dft_r2c (p, const_cast<float*> (in), out);
    }
    // The input is not const because FFTW's complex-to-real transforms may overwrite it.
    static void executeC2R (Plan p, Complex* in, float* out) { fftwf_execute_dft_c2r (p, in, out); }
    static void executeC2C (Plan p, Complex* in, Complex* out) { fftwf_execute_dft (p, in, out); }
    static void execute (Plan p) { fftwf_execute (p); }
    static void destroy (Plan p) { fftwf_destroy_plan (p); }
};

// Mirrors the float version member for member, which templated callers rely on.
template <>
struct FFTWOf<double>
{
    using Plan = fftw_plan;
    using Complex = fftw_complex;
    static void* malloc (std::size_t bytes) { return fftw_malloc (bytes); }
    static void free (void* p) { fftw_free (p); }
    static void makePlannerThreadSafe() { fftw_make_planner_thread_safe(); }
    static int alignmentOf (const double* p) { return fftw_alignment_of (const_cast<double*> (p)); }
    static Plan r2c (int n, double* in, Complex* out, unsigned flags)
    {
        return fftw_plan_dft_r2c_1d (n, in, out, flags);
    }
    static Plan c2r (int n, Complex* in, double* out, unsigned flags)
    {
        return fftw_plan_dft_c2r_1d (n, in, out, flags);
    }
    static Plan c2c (int n, Complex* in, Complex* out, int sign, unsigned flags)
    {
        return fftw_plan_dft_1d (n, in, out, sign, flags);
    }
    static void executeR2C (Plan p, const double* in, Complex* out)
    {
        fftw_execute_dft_r2c (p, const_cast<double*> (in), out);
    }
    static void executeC2R (Plan p, Complex* in, double* out) { fftw_execute_dft_c2r (p, in, out); }
    static void executeC2C (Plan p, Complex* in, Complex* out) { fftw_execute_dft (p, in, out); }
    static void execute (Plan p) { fftw_execute (p); }
    static void destroy (Plan p) { fftw_destroy_plan (p); }
};

} // namespace accelerate
