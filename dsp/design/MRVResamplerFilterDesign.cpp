/*
 * Designs a converter's low-pass in two steps: resamplerDesignNumbers() turns a preset or override
 * into cutoff, length and window shape, and resamplerKernel() builds the taps from those numbers
 * and the same inputs. The optional minimum-phase step works on the windowed kernel before it is
 * reversed and scaled, so the gain is measured on the final shape.
 */
#include "dsp/design/MRVResamplerFilterDesign.h"

#include "dsp/design/MRVFIRDesigner.h"
#include "dsp/design/MRVKaiser.h"

#include "core/vector/vMRV.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace
{
struct Preset
{
    double A, p, s;
};

Preset presetFor (unsigned quality, double fsLow)
{
    // edgeHz is twice the band edge, because p is relative to fsLow / 2. With 40000, a lower rate
    // of 48 kHz gives 0.814, while 96 kHz gives 0.407 and is held at 0.75.
    const auto tracking = [fsLow] (double edgeHz) { return std::clamp (edgeHz / fsLow * 0.9771, 0.75, 0.9); };
    switch (quality)
    {
        case 0: return { 132.0, tracking (40000.0), 1.02 };
        case 1: return { 120.0, tracking (38000.0), 1.02 };
        case 3: return { 168.0, 0.93, 1.01 };
        case 4: return { 186.0, 0.93, 1.01 };
        case 5: return { 192.0, 0.93, 0.997 };
        case 6: return { 120.0, 0.9070294784580499, 1.09297052154195 };
        case 7: return { 100.0, 0.4985, 1.02 };
        // A passband to 10 kHz; at low rates that edge nears the Nyquist
        // frequency, so it is held where preset 2 puts its own.
        case 8: return { 100.0, std::min (10000.0 / (fsLow * 0.5), 0.93), 1.02 };
        default: return { 162.0, 0.93, 1.02 };
    }
}
} // namespace

MRVResamplerDesign resamplerDesignNumbers (const MRVResamplerDesignInputs& in)
{
    MRVResamplerDesign d;
    const double fsLow = std::min (in.sourceRate, in.destRate);
    const Preset preset = in.designOverride
                              ? Preset { in.designOverride->A, in.designOverride->p, in.designOverride->s }
                              : presetFor (in.quality, fsLow);
    d.A = preset.A;
    d.p = preset.p;
    d.s = preset.s;
    // Added before the length and beta are derived, so both account for it; an override gets the
    // extra 12 dB too.
    if (in.minimumPhase == 1) d.A += 12.0;

    // G is the filter's own rate over the lower of the two rates, so dividing by it rescales band
    // edges from the lower Nyquist frequency to the filter's.
    const double G = in.fractional ? (double) std::max (in.L, in.M) : in.ratio;
    const double h = in.fractional ? (double) in.M : std::floor (in.ratio);
    d.fc = (d.p + d.s) / (2.0 * G);
    // Kaiser's estimate of the length: 14.357078426905355 = 2.285 × 2π.
    const double n = std::ceil ((1.0 / (d.s / G - d.fc)) * ((d.A - 7.95) / 14.357078426905355) / (2.0 * h));
    // Preset 2 at an integer ratio of 2: fc = 0.4875, the estimate 119.2 rounds up to n = 120, and
    // K = 2 · 2 · 120 + 1 = 481.
    const double K = 2.0 * h * n + 1.0;
    // Only a design override can leave no transition band (p at or above s).
    if (! (n >= 0.0 && K <= (double) std::numeric_limits<unsigned>::max()))
        throw std::runtime_error ("MRVSRC: the filter design has no valid length");
    // The negated test above also rejects NaN, so the cast gets a value that fits an unsigned.
    d.K = (unsigned) K;
    d.beta = (d.A - 8.7) * 0.1102;
    return d;
}

MRVArray<double> resamplerKernel (const MRVResamplerDesignInputs& in, const MRVResamplerDesign& design)
{
    const unsigned K = design.K;
    MRVArray<double> taps (K, true);
    // K is odd, so the centre is a whole index (240 for K = 481) and x is exactly 0 there, the
    // case the sinc below must not divide by.
    const double centre = (double) (K - 1) / 2.0;
    for (unsigned i = 0; i < K; ++i)
    {
        const double x = std::numbers::pi * design.fc * ((double) i - centre);
        taps[i] = design.fc * (x == 0.0 ? 1.0 : std::sin (x) / x);
    }
    MRVArray<double> window (K, true);
    makeKaiserWindow (window.data(), K, false, design.beta);
    vMRV_vMul (window.data(), taps.data(), K);

    if (in.minimumPhase == 1) resamplerMinimumPhase (taps.data(), K);

    // Must follow the minimum-phase step, which expects natural order; the symmetric linear-phase
    // kernel reads the same either way.
    vMRV_vReverse (taps.data(), K);
    double sum = 0.0;
    for (unsigned i = 0; i < K; ++i)
        sum += taps[i];
    double c = 1.0 / sum;
    // A sum of L leaves each of the L interleaved phases summing to about 1.
    if (in.fractional)
        c *= (double) in.L;
    else if (in.mode == 1)
        c *= in.ratio;
    if (c != 1.0) vMRV_vsMul (taps.data(), c, taps.data(), K);
    return taps;
}

void resamplerMinimumPhase (double* taps, unsigned K)
{
    unsigned F = 1;
    while (F < K)
        F *= 2;
    // The zero padding samples the response more densely, which reduces the time aliasing of the
    // cepstrum: K = 481 gives 512 · 8 = 4096.
    F *= 8;

    MRVArray<double> re (F, true), im (F, true), zeros (F, true);
    std::copy (taps, taps + K, re.data());
    vMRV_FFT::Fwd_CtoC<double> forward (F);
    forward.execute (re.data(), zeros.data(), re.data(), im.data());

    // F is already a power of two, so the designer keeps it as its size and writes exactly F taps
    // to out.
    MRVFIRDesigner designer (nullptr, F, 0);
    double* magnitudes = designer.getMagnitudes();
    const unsigned bins = designer.getNumBins();
    vMRV_zvAbs (re.data(), im.data(), magnitudes, bins);
    // −300 dB … +300 dB keeps the logarithm of the design finite.
    vMRV_vClip (magnitudes, 1e-15, 1e15, magnitudes, bins);

    MRVArray<double> out (F, true);
    designer.design (out.data(), false);
    // The minimum-phase response has its energy at the start, so the first K taps are kept and the
    // tail is dropped.
    std::copy (out.data(), out.data() + K, taps);
}
