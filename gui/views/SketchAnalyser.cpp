/*
 * Computes the magnitude curve of one filter section as a first-order slope shape multiplied by a
 * peaking section. initSketchAnalyser has to run first: it sizes the buffers and tabulates sine
 * and cosine for each point. The caller then sets frequency, slope and resonance, and
 * computeLadderResponse takes corner, order and peak from fitLadder, builds the shape and
 * multiplies in the output of peakResponse. The frequency array is borrowed, so it must stay alive
 * and in place while the analyser is in use.
 */
#include "gui/views/SketchAnalyser.h"

#include "core/vector/vMRV.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace
{

template <typename T>
void allocate (MRVArray<T>& a, unsigned n)
{
    if (n == 0) return;
    if (a.allocateArray (n) != 0 || a.data() == nullptr) throw std::bad_alloc();
    a.clear();
}

// The peaking section's magnitude at every point, in double.
void peakResponse (PeakResponseEvaluator& e, double f, double gainDb, double q, double* out)
{
    // Capping at 99 % of half the rate keeps w0 below pi, so its sine and alpha stay positive. At
    // a rate of 44000 the cap is 21780 Hz.
    const double f0 = std::min (f, e.sampleRate * 0.5 * 0.99);
    // The gain at the centre is a squared: +12 dB gives a = 1.995 and a peak of 3.98. A negative
    // gain turns a into 1 / a, which swaps numerator and denominator, so a cut mirrors the boost
    // exactly.
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w0 = 2.0 * std::numbers::pi * f0 / e.sampleRate;
    const double alpha = std::sin (w0) / (2.0 * q);
    auto& c = e.coefficients;
    c = {
        1.0 + alpha * a, -2.0 * std::cos (w0), 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * std::cos (w0), 1.0 - alpha / a
    };

    for (unsigned i = 0; i < e.count; ++i)
    {
        // Numerator and denominator are evaluated on the unit circle. The coefficients need no
        // division by a0, because a common scale cancels in the ratio, and the sign of the
        // imaginary parts vanishes in the squares.
        const double br = c.b0 + c.b1 * e.cosW[i] + c.b2 * e.cos2W[i];
        const double bi = c.b1 * e.sinW[i] + c.b2 * e.sin2W[i];
        const double ar = c.a0 + c.a1 * e.cosW[i] + c.a2 * e.cos2W[i];
        const double ai = c.a1 * e.sinW[i] + c.a2 * e.sin2W[i];
        out[i] = std::sqrt (br * br + bi * bi) / std::sqrt (ar * ar + ai * ai);
    }
}

} // namespace

void freeAnalysisBuffers (PeakResponseEvaluator* evaluator) { delete evaluator; }

LadderFit fitLadder (float s, float r)
{
    LadderFit fit;
    const float a = std::fabs (r);
    // p depends only on the size of the resonance: 0 at 0 dB and about 0.807 at 24 dB either way.
    fit.p = (((a * 9.659112e-07f - 8.426849e-05f) * a + 0.001821032f) * a + 0.025097676f) * a;
    fit.m = 0.13271743f * std::exp (-1.7779986f * fit.p) + 1.4758761f;
    const float c = r >= 0.0f ? 0.17274345f : 0.3454869f;
    const float sine = std::sin (1.5707964f * fit.p);
    // The cubed sine blends from c to the exponential fit. At zero resonance it is 0, so q equals
    // c.
    fit.q = c
            + (0.57080984f * std::exp (1.5021436f * fit.p) + 1.6996089e-06f * std::exp (14.598913f * fit.p) - c) * sine
                  * sine * sine;
    // Positive slopes give a negative k, down to -4. Otherwise k runs from 0 at slope 0 through 1
    // near -0.43 to 8 at slope -1, since exp(3.218876) is 25.
    fit.k = s > 0.0f ? -4.0f * s : (std::exp (-3.218876f * s) - 1.0f) / 3.0f;
    const float u = 1.0f / fit.m;
    // For positive slopes k is negative, so the maximum leaves no extra gain.
    fit.extraGain = std::max (0.0f, -8.685889f * std::log (1.0f / std::sqrt (u * u + 1.0f)) * fit.k);
    const float sign = r > 0.0f ? 1.0f : r < 0.0f ? -1.0f : 0.0f;
    // The extra gain enters in proportion to the resonance, half of it at 12 dB. Zero resonance
    // makes the sign 0 and the peak exactly 0, which computeLadderResponse tests for.
    fit.peakGainDb = sign * (a + fit.extraGain * std::clamp (a / 24.0f, 0.0f, 1.0f));
    return fit;
}

void initSketchAnalyser (SketchAnalyser& analyser, const float* frequencies, unsigned n, float sampleRate)
{
    analyser.frequencies = frequencies;
    analyser.count = n;
    allocate (analyser.magnitudes, n);
    allocate (analyser.shape, n);
    allocate (analyser.peakMagnitude, n);
    allocate (analyser.phaseSine, n);
    allocate (analyser.phaseCosine, n);
    // A caller that wants the low section must set this flag after the call.
    analyser.lowSection = false;

    auto evaluator =
        std::unique_ptr<PeakResponseEvaluator, SketchAnalyser::EvaluatorDeleter> (new PeakResponseEvaluator);
    evaluator->count = n;
    evaluator->sampleRate = static_cast<double> (sampleRate);
    for (auto* table : { &evaluator->cosW, &evaluator->cos2W, &evaluator->sinW, &evaluator->sin2W, &evaluator->work0,
                         &evaluator->work1, &evaluator->work2 })
        allocate (*table, n);
    const double perHz = 2.0 * std::numbers::pi / evaluator->sampleRate;
    for (unsigned i = 0; i < n; ++i)
    {
        const double w = static_cast<double> (frequencies[i]) * perHz;
        evaluator->sinW[i] = std::sin (w);
        evaluator->cosW[i] = std::cos (w);
        evaluator->sin2W[i] = std::sin (2.0 * w);
        evaluator->cos2W[i] = std::cos (2.0 * w);
    }
    analyser.evaluator = std::move (evaluator);
}

void computeLadderResponse (SketchAnalyser& an)
{
    const unsigned n = an.count;
    if (n == 0) return;
    const float f = an.frequency, s = an.slope, r = an.resonance;
    const LadderFit fit = fitLadder (s, r);
    const float fc = an.lowSection ? f / fit.m : f * fit.m;
    const bool highPass = (s > 0.0f && ! an.lowSection) || (s <= 0.0f && an.lowSection);

    float* shape = an.shape.data();
    vMRV_vButterworthResp (fc, 1.0f, highPass, an.frequencies, shape, n);
    // Both branches meet at k = 1, where each yields the plain first-order magnitude. Slope 0
    // gives k = 0 and a flat 1. Slope -0.2 gives k = 0.30, a shelf that settles at 0.70, about
    // -3.1 dB.
    if (s > 0.0f || fit.k < 1.0f)
    {
        // |c0 + K H(x)|, H the first-order response: magnitude M, phase
        // atan2(x, fc) for the high-pass and atan2(fc, x) for the low-pass.
        const float c0 = s > 0.0f ? 1.0f : 1.0f - fit.k;
        const float gain = s > 0.0f ? 1.0f : fit.k;
        for (unsigned i = 0; i < n; ++i)
        {
            const float x = an.frequencies[i];
            const float phi = highPass ? std::atan2 (x, fc) : std::atan2 (fc, x);
            an.phaseSine[i] = std::sin (phi);
            an.phaseCosine[i] = std::cos (phi);
            // phi is the complement of the phase of H, hence sine for the real part and cosine for
            // the imaginary one.
            const float re = c0 + gain * shape[i] * an.phaseSine[i];
            const float im = gain * shape[i] * an.phaseCosine[i];
            const float modulus = std::sqrt (re * re + im * im);
            shape[i] = s > 0.0f ? std::exp (4.0f * s * std::log (modulus)) : modulus;
        }
    }
    else
    {
        for (unsigned i = 0; i < n; ++i)
            shape[i] = std::exp (fit.k * std::log (shape[i]));
    }

    if (fit.peakGainDb == 0.0f || an.evaluator == nullptr)
    {
        std::copy (shape, shape + n, an.magnitudes.data());
        return;
    }
    // The peak sits at the section's own frequency f, not at the shifted corner fc.
    peakResponse (*an.evaluator, static_cast<double> (f), static_cast<double> (fit.peakGainDb),
                  static_cast<double> (fit.q), an.peakMagnitude.data());
    for (unsigned i = 0; i < n; ++i)
        an.magnitudes[i] = static_cast<float> (an.peakMagnitude[i]) * shape[i];
}

void resetSketchAnalyser (std::unique_ptr<SketchAnalyser>& slot, SketchAnalyser* replacement)
{
    // Takes ownership, so the replacement must not already belong to the slot or to another owner.
    // The old analyser dies at the end of the scope, when the slot already holds the new one.
    std::unique_ptr<SketchAnalyser> previous (replacement);
    slot.swap (previous);
}
