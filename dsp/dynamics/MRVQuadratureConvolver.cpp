#include "dsp/dynamics/MRVQuadratureConvolver.h"

#include "core/vector/MRVDispatch.h"
#include "dsp/dynamics/MRVHilbertQuadrature.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace
{
// Values past the end of the time and tail buffers that the head reads into
// when it forms its last output in a whole register (eight lanes at most).
constexpr unsigned kPad = 8;
} // namespace

unsigned MRVQuadratureConvolver::partitionFor (unsigned numTaps)
{
    // Nearest on a log scale: the next power of two once past √2 · B.
    const double target = 2.5 * std::sqrt ((double) numTaps);
    unsigned b = 64;
    while (b < 256 && target > std::sqrt (2.0) * b)
        b *= 2;
    return b;
}

bool MRVQuadratureConvolver::worthwhileFor (unsigned halfLength) { return halfLength >= kMinimumHalfLength; }

MRVQuadratureConvolver::MRVQuadratureConvolver (unsigned channels, const double* taps, unsigned numTaps,
                                                unsigned partition)
    : mB (partition == 0 ? partitionFor (numTaps) : partition), mPartitions ((numTaps + mB - 1) / mB),
      mSlots (mPartitions > 0 ? mPartitions - 1 : 0), mK0 ((((numTaps - 1) / 2) + 1) % 2),
      mHeadTerms (mB > mK0 ? (mB - mK0 + 1) / 2 : 0), mHead (std::max (1u, mHeadTerms), true),
      mKernel (std::max (1u, mSlots) * 2 * mB, true), mSumRe (mB, true), mSumIm (mB, true), mInverse (2 * mB, true)
{
    if (mB < 16 || (mB & (mB - 1)) != 0)
        throw std::invalid_argument ("MRVQuadratureConvolver: the partition is not a power of two of at least 16");

    // The head uses only every other tap, from the first that is not 0: the
    // kernel is a Hilbert transformer of 2N + 1 taps, 0 at even offsets
    // from its centre N.
    for (unsigned t = 0; t < mHeadTerms; ++t)
    {
        const unsigned k = mK0 + 2 * t;
        mHead[t] = k < numTaps ? taps[k] : 0.0;
        assert (k + 1 >= numTaps || k + 1 >= mB || taps[k + 1] == 0.0);
    }

    mForwardFFT = std::make_unique<vMRV_FFT::Fwd_RtoC<double>> (2 * mB);
    mInverseFFT = std::make_unique<vMRV_FFT::Inv_CtoR<double>> (2 * mB);
    for (unsigned s = 0; s < mSlots; ++s)
    {
        mInverse.clear();
        const unsigned first = (s + 1) * mB;
        std::copy_n (taps + first, std::min (mB, numTaps - first), mInverse.data());
        double* const slot = mKernel.data() + s * 2 * mB;
        mForwardFFT->execute (mInverse.data(), slot, slot + mB);
    }

    mChannels.reserve (channels);
    for (unsigned c = 0; c < channels; ++c)
        mChannels.push_back ({ MRVArray<double> (2 * mB + kPad, true), MRVArray<double> (mB + kPad, true),
                               MRVArray<double> (std::max (1u, 2 * mSlots) * 2 * mB, true) });

    const auto kernels = hilbertPartitionKernels();
    mHeadKernel = kernels.head;
    mSpectralSum = kernels.spectralSum;
}

MRVQuadratureConvolver::~MRVQuadratureConvolver() = default;

void MRVQuadratureConvolver::process (unsigned c, const double* x, const double* p, double* y, unsigned n)
{
    if (c >= mChannels.size()) return;
    Channel& ch = mChannels[c];
    while (n > 0)
    {
        const unsigned segment = std::min (n, mB - ch.fill);
        double* const now = ch.time.data() + mB + ch.fill;
        std::memmove (now, x, segment * sizeof (double));
        mHeadKernel (now, mHead.data(), mHeadTerms, mK0, ch.tail.data() + ch.fill, p, y, segment);
        ch.fill += segment;
        if (ch.fill == mB) completeBlock (ch);
        x += segment;
        y += segment;
        if (p != nullptr) p += segment;
        n -= segment;
    }
}

// The block just completed is the newest input partition: its spectrum (of
// the last 2B samples, for overlap-save) enters the delay line, and the tail
// of the whole next block follows from it and the older spectra.
void MRVQuadratureConvolver::completeBlock (Channel& ch)
{
    double* const time = ch.time.data();
    if (mSlots > 0)
    {
        const unsigned slot = (ch.newest + mSlots - 1) % mSlots;
        double* const first = ch.spectra.data() + slot * 2 * mB;
        mForwardFFT->execute (time, first, first + mB);
        // Written twice, so that the P − 1 newest spectra always lie in
        // consecutive slots, newest first, whatever the delay line's phase.
        std::memcpy (first + mSlots * 2 * mB, first, 2 * mB * sizeof (double));
        ch.newest = slot;

        mSpectralSum (mKernel.data(), first, mSlots, mB, mSumRe.data(), mSumIm.data());
        mInverseFFT->execute (mSumRe.data(), mSumIm.data(), mInverse.data());
        std::memcpy (ch.tail.data(), mInverse.data() + mB, mB * sizeof (double));
    }
    std::memcpy (time, time + mB, mB * sizeof (double));
    ch.fill = 0;
}

void MRVQuadratureConvolver::clear()
{
    for (auto& ch : mChannels)
    {
        ch.time.clear();
        ch.tail.clear();
        ch.spectra.clear();
        ch.fill = 0;
        ch.newest = 0;
    }
}

void hilbertHeadBaseline (const double* x, const double* g, unsigned terms, unsigned k0, const double* tail,
                          const double* p, double* y, unsigned n)
{
    hilbert::head<__m128d> (x, g, terms, k0, tail, p, y, n);
}

void hilbertSpectralSumBaseline (const double* h, const double* x, unsigned slots, unsigned bins, double* accRe,
                                 double* accIm)
{
    hilbert::spectralSum<__m128d> (h, x, slots, bins, accRe, accIm);
}

HilbertPartitionKernels hilbertPartitionKernels()
{
    const int level = MRVCPUDetect::instrset_detect();
    if (MRVCPUDetect::hasFMA3() && level >= 9) return { hilbertHeadAVX512F, hilbertSpectralSumAVX512F };
    if (MRVCPUDetect::hasFMA3() && level >= 8) return { hilbertHeadAVX2FMA, hilbertSpectralSumAVX2FMA };
    return { hilbertHeadBaseline, hilbertSpectralSumBaseline };
}
