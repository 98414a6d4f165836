#include "dsp/design/MRVFIRDesigner.h"

#include "core/vector/vMRV.h"

#include <algorithm>

namespace
{
constexpr double kNepersPerDecibel = 0.11512925464970228; // ln(10) / 20

unsigned nextPowerOfTwo (unsigned size)
{
    if (size == 0) return 0;
    unsigned n = 1;
    while (n < size)
        n *= 2;
    return n;
}
} // namespace

MRVFIRDesigner::MRVFIRDesigner (const double* sampleRate, unsigned size, unsigned mode)
    : mMode (mode), mN (nextPowerOfTwo (size))
{
    if (sampleRate != nullptr) mSampleRate = *sampleRate;
    if (mN == 0) return;
    mMagnitudes = MRVArray<double> (mN, true);
    mImaginary = MRVArray<double> (mN, true);
    mWorkRe = MRVArray<double> (mN, true);
    mWorkIm = MRVArray<double> (mN, true);
    mForward = std::make_unique<vMRV_FFT::Fwd_CtoC<double>> (mN);
    mInverse = std::make_unique<vMRV_FFT::Inv_CtoC<double>> (mN);
    mInverseReal = std::make_unique<vMRV_FFT::Inv_CtoR<double>> (mN);
}

MRVFIRDesigner::~MRVFIRDesigner() = default;

void MRVFIRDesigner::design (double* out, bool decibels)
{
    if (mN < 2)
    {
        // No bins to design from.
        std::fill (out, out + mN, 0.0);
        return;
    }
    if (mMode == kMinimumPhase)
        designMinimumPhase (out, decibels);
    else
        designLinearPhase (out, decibels);
}

// A real, even spectrum: bin N − k is bin k, and the Nyquist bin, which the
// caller does not give, repeats the highest given one.
void MRVFIRDesigner::mirror()
{
    const unsigned half = mN / 2;
    for (unsigned k = 1; k < half; ++k)
        mMagnitudes[mN - k] = mMagnitudes[k];
    mMagnitudes[half] = mMagnitudes[half - 1];
}

void MRVFIRDesigner::designLinearPhase (double* out, bool decibels)
{
    const unsigned half = mN / 2;
    double* mag = mMagnitudes.data();
    if (decibels)
    {
        vMRV_vsMul (mag, kNepersPerDecibel, mag, half);
        vMRV_vExp (mag, mag, half);
    }
    mirror();
    mImaginary.clear();
    // The zero-phase impulse response: real and even, centred on tap 0.
    mInverse->execute (mag, mImaginary.data(), mWorkRe.data(), mWorkIm.data());
    // Rotated by N/2 it becomes causal with its peak at N/2.
    std::copy (mWorkRe.data() + half, mWorkRe.data() + mN, out);
    std::copy (mWorkRe.data(), mWorkRe.data() + half, out + half);
}

void MRVFIRDesigner::designMinimumPhase (double* out, bool decibels)
{
    const unsigned half = mN / 2;
    double* mag = mMagnitudes.data();
    double* re = mWorkRe.data();
    double* im = mWorkIm.data();

    // ln |H|.
    if (decibels)
        vMRV_vsMul (mag, kNepersPerDecibel, mag, half);
    else
        vMRV_vLog (mag, mag, half);
    mirror();
    mImaginary.clear();

    // The real cepstrum, folded onto the causal side: c[0] stays, the
    // positive quefrencies double, the rest (from N/2 on) vanish.
    mInverse->execute (mag, mImaginary.data(), re, im);
    vMRV_vsMul (re + 1, 2.0, re + 1, half - 1);
    std::fill (re + half, re + mN, 0.0);
    std::fill (im, im + mN, 0.0);

    // Its spectrum is ln H of the minimum-phase filter: R + jI.
    mForward->execute (re, im, mag, mImaginary.data());

    // H = e^R · (cos I + j sin I).
    vMRV_vExp (mag, mag, mN);
    vMRV_vSinCos (mImaginary.data(), im, re, mN);
    vMRV_vMul (mag, re, re, mN);
    vMRV_vMul (mag, im, im, mN);

    // H is conjugate-symmetric; its packed half (Nyquist in the imaginary
    // slot of bin 0) gives the N real taps.
    im[0] = re[half];
    mInverseReal->execute (re, im, out);
}
