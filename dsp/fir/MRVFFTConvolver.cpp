#include "dsp/fir/MRVFFTConvolver.h"

#include "core/vector/MRVDispatch.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace
{
constexpr unsigned kB = MRVFFTConvolver<float>::kPartitionSize;

// At least the two partitions of the head, so its frequency-domain form
// always has both spectra and two older input partitions to pair them with.
unsigned partitionsFor (unsigned length) { return std::max (2u, (length + kB - 1) / kB); }
} // namespace

template <typename T>
MRVFFTConvolver<T>::MRVFFTConvolver (unsigned channels, unsigned kernelLength)
    : mChannels (channels), mLength (kernelLength), mPartitions (partitionsFor (kernelLength)),
      mHead ({ .blockSize = kB, .channelCount = channels }, kHeadTaps), mKernelRe (mPartitions * kB, true),
      mKernelIm (mPartitions * kB, true), mSumRe (channels, kB), mSumIm (channels, kB), mTailOverlap (channels, kB),
      mHeadOverlap (channels, kB), mResult (channels, kTransformSize), mPush (kTransformSize, true),
      mTime (kTransformSize, true), mSplit (2, kB), mForward (std::make_unique<vMRV_FFT::Fwd_RtoC<T>> (kTransformSize)),
      mInverse (std::make_unique<vMRV_FFT::Inv_CtoR<T>> (kTransformSize)), mInputRing (channels, kTransformSize, false),
      mOutputRing (channels, kTransformSize, false)
{
    mDelayLines.reserve (channels);
    for (unsigned c = 0; c < channels; ++c)
        mDelayLines.push_back (std::make_unique<MRVCircularBuffer<T>> (2, (mPartitions + 1) * kB, true));
    mOutputRing.writeValue (kTransformSize, T (0));
}

template <typename T>
MRVFFTConvolver<T>::~MRVFFTConvolver() = default;

template <typename T>
void MRVFFTConvolver<T>::loadKernel (const T* taps)
{
    mBypassed = false;

    auto& head = mHead.kernel();
    head.taps.clear();
    std::copy_n (taps, std::min (mLength, kHeadTaps), head.taps.data());
    head.identity = false;

    for (unsigned p = 0; p < mPartitions; ++p)
    {
        mTime.clear();
        const unsigned first = p * kB;
        if (first < mLength) std::copy_n (taps + first, std::min (kB, mLength - first), mTime.data());
        const unsigned slot = mPartitions - 1 - p;
        mForward->execute (mTime.data(), mKernelRe.data() + slot * kB, mKernelIm.data() + slot * kB);
    }
}

template <typename T>
const T* MRVFFTConvolver<T>::spectrumRe (unsigned c, unsigned position) const
{
    return mDelayLines[c]->oldest (0) + position * kB;
}

template <typename T>
const T* MRVFFTConvolver<T>::spectrumIm (unsigned c, unsigned position) const
{
    return mDelayLines[c]->oldest (1) + position * kB;
}

template <typename T>
void MRVFFTConvolver<T>::accumulate (unsigned position, unsigned slot)
{
    const MRVSIMD& k = *vMRV_simdInstance;
    const T* const hRe = mKernelRe.data() + slot * kB;
    const T* const hIm = mKernelIm.data() + slot * kB;

    // The kernels treat bin 0 as one complex number; it is redone from the
    // values kept before the call, DC times DC and Nyquist times Nyquist.
    unsigned c = 0;
    for (; c + 1 < mChannels; c += 2)
    {
        const T *x1Re = spectrumRe (c, position), *x1Im = spectrumIm (c, position);
        const T *x2Re = spectrumRe (c + 1, position), *x2Im = spectrumIm (c + 1, position);
        T *a1Re = mSumRe.getChannel (c), *a1Im = mSumIm.getChannel (c);
        T *a2Re = mSumRe.getChannel (c + 1), *a2Im = mSumIm.getChannel (c + 1);
        const T dc1 = a1Re[0] + x1Re[0] * hRe[0], ny1 = a1Im[0] + x1Im[0] * hIm[0];
        const T dc2 = a2Re[0] + x2Re[0] * hRe[0], ny2 = a2Im[0] + x2Im[0] * hIm[0];
        k.zvMulAdd2 (x1Re, x1Im, x2Re, x2Im, hRe, hIm, a1Re, a1Im, a2Re, a2Im, kB);
        a1Re[0] = dc1;
        a1Im[0] = ny1;
        a2Re[0] = dc2;
        a2Im[0] = ny2;
    }
    if (c < mChannels)
    {
        const T *xRe = spectrumRe (c, position), *xIm = spectrumIm (c, position);
        T *aRe = mSumRe.getChannel (c), *aIm = mSumIm.getChannel (c);
        const T dc = aRe[0] + xRe[0] * hRe[0], ny = aIm[0] + xIm[0] * hIm[0];
        k.zvMulAdd (xRe, xIm, hRe, hIm, aRe, aIm, kB);
        aRe[0] = dc;
        aIm[0] = ny;
    }
}

template <typename T>
void MRVFFTConvolver<T>::inverseOfSums (unsigned c)
{
    mInverse->execute (mSumRe.getChannel (c), mSumIm.getChannel (c), mTime.data());
    vMRV_simdInstance->vClr (mSumRe.getChannel (c), kB);
    vMRV_simdInstance->vClr (mSumIm.getChannel (c), kB);
}

template <typename T>
void MRVFFTConvolver<T>::pushPartition()
{
    T* const split[2] = { mSplit.getChannel (0), mSplit.getChannel (1) };
    for (unsigned c = 0; c < mChannels; ++c)
    {
        std::memcpy (mPush.data(), mInputRing.oldest (c), kB * sizeof (T));
        mForward->execute (mPush.data(), split[0], split[1]);
        mDelayLines[c]->write (split, 0, kB);
    }
    mInputRing.advance (kB);
    mTailPending = true;
    mNextTailSlot = 0;
}

template <typename T>
void MRVFFTConvolver<T>::finishTail()
{
    if (! mTailPending) return;

    const unsigned P = mPartitions;
    // Kernel partition j ≥ 2 (slot P − 1 − j) meets the input partition
    // pushed j − 2 pushes before the newest (position P + 2 − j).
    for (unsigned slot = mNextTailSlot; slot + 3 <= P; ++slot)
        accumulate (slot + 3, slot);
    mNextTailSlot = P - 2;

    if (mInputRing.fill() <= kB / 2) return;

    mTailPending = false;
    bool written;
    if (P == 2)
    {
        // No tail partitions: the tail contributes silence.
        written = mOutputRing.writeValue (kB, T (0));
    }
    else
    {
        const MRVSIMD& k = *vMRV_simdInstance;
        for (unsigned c = 0; c < mChannels; ++c)
        {
            inverseOfSums (c);
            k.vAdd (mTime.data(), mTailOverlap.getChannel (c), mResult.getChannel (c), kB);
            std::memcpy (mTailOverlap.getChannel (c), mTime.data() + kB, kB * sizeof (T));
        }
        written = mOutputRing.write (mResult.getChannels(), 0, kB);
    }
    // The ring never holds more than the current partition's remainder and
    // the next one; a failed write would mean the grid bookkeeping broke.
    assert (written);
    (void) written;
}

// A call of up to one partition is one segment. A longer one would overrun the
// direct head's history and the input ring, so it is cut at the partition
// grid: the segments are no longer than a partition, and those in the middle
// are whole grid partitions, which take the cheaper frequency-domain head.
template <typename T>
void MRVFFTConvolver<T>::process (const T* const* in, T* const* out, unsigned n, unsigned offset)
{
    if (n <= kB)
    {
        if (n > 0) processSegment (in, out, n, offset);
        return;
    }
    while (n > 0)
    {
        const unsigned segment = std::min (n, kB - mInputRing.fill());
        processSegment (in, out, segment, offset);
        offset += segment;
        n -= segment;
    }
}

template <typename T>
void MRVFFTConvolver<T>::processSegment (const T* const* in, T* const* out, unsigned n, unsigned offset)
{
    const MRVSIMD& k = *vMRV_simdInstance;
    mInputRing.write (const_cast<T* const*> (in), offset, n);
    const unsigned fill = mInputRing.fill();
    finishTail();

    const unsigned P = mPartitions;
    if (fill == kB && n == kB)
    {
        // The call is exactly one grid partition: the head in the frequency
        // domain too, from the two newest spectra.
        pushPartition();
        if (mDirectHeadUsed)
        {
            // The last call ran the direct head, so the overlap of the
            // previous partition's head sum is rebuilt first.
            accumulate (P - 2, P - 2);
            accumulate (P - 1, P - 1);
            for (unsigned c = 0; c < mChannels; ++c)
            {
                inverseOfSums (c);
                std::memcpy (mHeadOverlap.getChannel (c), mTime.data() + kB, kB * sizeof (T));
            }
        }
        accumulate (P - 1, P - 2);
        accumulate (P, P - 1);
        for (unsigned c = 0; c < mChannels; ++c)
        {
            inverseOfSums (c);
            k.vAdd (mTime.data(), mHeadOverlap.getChannel (c), mResult.getChannel (c), kB);
            std::memcpy (mHeadOverlap.getChannel (c), mTime.data() + kB, kB * sizeof (T));
        }
        mDirectHeadUsed = false;

        // The direct head's history stays current for the next unaligned
        // call; it reads every input before any output is written.
        mHead.push (in, mChannels, offset, n);
        for (unsigned c = 0; c < mChannels; ++c)
            k.vAdd (mResult.getChannel (c), mOutputRing.oldest (c), out[c] + offset, n);
    }
    else
    {
        if (fill >= kB) pushPartition();
        mDirectHeadUsed = true;
        mHead.process (in, mChannels, out, offset, n);
        for (unsigned c = 0; c < mChannels; ++c)
            k.vAdd (mOutputRing.oldest (c), out[c] + offset, n);
    }
    mOutputRing.advance (n);
}

template <typename T>
void MRVFFTConvolver<T>::process (const MRVAudioBuffer<T>& in, MRVAudioBuffer<T>& out, unsigned n, unsigned offset)
{
    process (in.getChannels(), out.getChannels(), n, offset);
}

template <typename T>
void MRVFFTConvolver<T>::reset()
{
    for (auto& line : mDelayLines)
        line->clear();
    mHead.clearHistory();
    mInputRing.clear();
    mOutputRing.clear();
    mOutputRing.writeValue (kTransformSize, T (0));
    mTailOverlap.clear (kB);
    mHeadOverlap.clear (kB);
    // A reset between a tail's accumulation and its inverse transform would
    // otherwise carry the old sums into the next partition.
    mSumRe.clear (kB);
    mSumIm.clear (kB);
    mTailPending = false;
    mNextTailSlot = 0;
}

template class MRVFFTConvolver<float>;
template class MRVFFTConvolver<double>;
