#include "dsp/resampling/MRVSRC.h"

#include "core/vector/vMRV.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace
{
// ceil(a / b) for b > 0 and any sign of a.
std::int64_t ceilDiv (std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return q + ((a % b != 0 && a > 0) ? 1 : 0);
}

unsigned truncated (double x) { return (unsigned) (long) x; }
unsigned roundedUp (double x) { return (unsigned) std::ceil (x); }

template <typename U>
bool allExactZeros (const U* x, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        if (! (x[i] == U (0))) return false;
    return true;
}

// Row r, phase p holds the stored tap r·c − p, or 0 where there is none:
// output j·c + p of the zero-stuffed correlation is then Σ_r ring[j + r] ·
// row r's entry p, the same products without the zeros.
template <typename T>
MRVArray<T> polyphaseTable (const MRVArray<T>& kernel, unsigned c, unsigned rows)
{
    MRVArray<T> table (rows * c, true);
    const auto K = (long) kernel.size();
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned p = 0; p < c; ++p)
        {
            const long k = (long) (r * c) - (long) p;
            table[r * c + p] = k >= 0 && k < K ? kernel[(std::size_t) k] : T (0);
        }
    return table;
}
} // namespace

template <typename T>
MRVSRC<T>::MRVSRC() = default;

template <typename T>
MRVSRC<T>::~MRVSRC() = default;

template <typename T>
int MRVSRC<T>::setup (const unsigned* sourceLength, const unsigned* destLength, unsigned channels, unsigned quality,
                      unsigned minimumPhase, double sourceRate, double destRate) requires std::is_same_v<T, double>
{
    if (mSetupSuccess) throw std::runtime_error ("MRVSRC: can't call setup twice");
    if (sourceLength != nullptr && destLength != nullptr) return 1;
    setupCommon (sourceLength, destLength, channels, quality, minimumPhase, sourceRate, destRate);
    return 0;
}

template <typename T>
void MRVSRC<T>::setup (const unsigned* sourceLength, unsigned channels, unsigned quality, double sourceRate,
                       double destRate) requires std::is_same_v<T, float>
{
    if (mSetupSuccess) throw std::runtime_error ("MRVSRC: can't call setup twice");
    setupCommon (sourceLength, nullptr, channels, quality, 0, sourceRate, destRate);
}

template <typename T>
void MRVSRC<T>::setupCommon (const unsigned* sourceLength, const unsigned* destLength, unsigned channels,
                             unsigned quality, unsigned minimumPhase, double sourceRate, double destRate)
{
    const double source = std::floor (sourceRate);
    const double dest = std::floor (destRate);
    if (! (source >= 8000.0)) throw std::runtime_error ("MRVSRC: source Sr is out of bounds");
    if (! (dest >= 8000.0)) throw std::runtime_error ("MRVSRC: dest Sr is out of bounds");
    // Without a length nothing can be sized.
    if (sourceLength == nullptr && destLength == nullptr)
        throw std::runtime_error ("MRVSRC: setup needs a source or a dest length");

    mChannels = channels;
    mSourceRate = source;
    mDestRate = dest;
    mMinimumPhase = minimumPhase;

    // The larger rate over the smaller, formed directly so that a whole
    // ratio stays exact.
    mMode = dest == source ? kPassThrough : (dest > source ? kUp : kDown);
    mRatio = dest >= source ? dest / source : source / dest;
    mFractional = mRatio != std::floor (mRatio);
    if (mFractional)
    {
        const auto g = (double) std::gcd ((std::uint64_t) source, (std::uint64_t) dest);
        mL = (unsigned) std::lround (dest / g);
        mM = (unsigned) std::lround (source / g);
    }

    if (mMode == kPassThrough)
    {
        mMaxSourceLength = mMaxDestLength = sourceLength != nullptr ? *sourceLength : *destLength;
        mSetupSuccess = true;
        return;
    }

    MRVResamplerDesignInputs inputs;
    inputs.sourceRate = source;
    inputs.destRate = dest;
    inputs.mode = mMode;
    inputs.ratio = mRatio;
    inputs.fractional = mFractional;
    inputs.L = mL;
    inputs.M = mM;
    inputs.quality = quality;
    inputs.minimumPhase = minimumPhase;
    inputs.designOverride = mDesignOverride;
    mDesign = resamplerDesignNumbers (inputs);
    const unsigned K = mDesign.K;
    {
        const MRVArray<double> taps = resamplerKernel (inputs, mDesign);
        mKernel = MRVArray<T> (K, true);
        std::copy (taps.begin(), taps.end(), mKernel.data());
    }

    // Lengths: the given one is one maximum, the other follows.
    const unsigned ceilRatio = roundedUp (mRatio);
    const bool up = mMode == kUp;
    if (sourceLength != nullptr)
    {
        const double S = *sourceLength;
        mMaxSourceLength = *sourceLength;
        if (mFractional)
            mMaxDestLength = up ? ceilRatio + truncated (S * mRatio) : roundedUp ((ceilRatio + S) / mRatio);
        else
            mMaxDestLength = up ? truncated (S * mRatio) : roundedUp (S / mRatio);
    }
    else
    {
        const double D = *destLength;
        mMaxDestLength = *destLength;
        if (mFractional)
            mMaxSourceLength = up ? roundedUp ((ceilRatio + D) / mRatio) : ceilRatio + truncated (D * mRatio);
        else
            mMaxSourceLength = up ? roundedUp (D / mRatio) : truncated (D * mRatio);
    }
    if (mFractional)
        mHistory = K / mL;
    else
        mHistory = up ? roundedUp (K / mRatio) : K;
    mDestCapacity = ceilRatio + mMaxDestLength;

    mSourceCirc = std::make_unique<MRVCircularBuffer<T>> (channels, mHistory + mMaxSourceLength, false);
    mSourceCirc->writeValue (mHistory, T (0));
    mZeroCount = mHistory;
    mPIn = mPOut = 0;
    mDestScratch = std::make_unique<MRVAudioBuffer<T>> (channels, mDestCapacity);
    mSubFilter = MRVArray<T> (K, true);
    if (up && ! mFractional)
    {
        const unsigned c = (unsigned) mRatio;
        mPolyphaseRows = (K + c - 2) / c + 1;
        if (mPolyphaseRows <= kMaxPolyphaseRows)
            mPolyphase = polyphaseTable (mKernel, c, mPolyphaseRows);
        else
        {
            mConvolver = std::make_unique<MRVFastConvolver<T>> (K);
            mConvolver->load (mKernel.data(), K, true);
            mZeroStuffed = MRVArray<T> (mDestCapacity + K - 1, true);
        }
    }
    mSetupSuccess = true;
}

template <typename T>
void MRVSRC<T>::processSrc (const MRVAudioBuffer<float>& in, unsigned sourceLength, MRVAudioBuffer<float>& out,
                            unsigned& destLength)
{
    process (in, sourceLength, out, destLength, false);
}

template <typename T>
void MRVSRC<T>::processSrc (const MRVAudioBuffer<double>& in, unsigned sourceLength, MRVAudioBuffer<float>& out,
                            unsigned& destLength) requires std::is_same_v<T, float>
{
    process (in, sourceLength, out, destLength, false);
}

template <typename T>
void MRVSRC<T>::processSrcSkipSilence (const MRVAudioBuffer<float>& in, unsigned sourceLength,
                                       MRVAudioBuffer<float>& out,
                                       unsigned& destLength) requires std::is_same_v<T, float>
{
    process (in, sourceLength, out, destLength, true);
}

template <typename T>
template <typename U>
void MRVSRC<T>::process (const MRVAudioBuffer<U>& in, unsigned sourceLength, MRVAudioBuffer<float>& out,
                         unsigned& destLength, bool skipSilence)
{
    if (! mSetupSuccess) throw std::runtime_error ("MRVSRC: mSetupSuccess != true");
    if (sourceLength > mMaxSourceLength) throw std::runtime_error ("MRVSRC: sourceLength is too big");

    if (mMode == kPassThrough)
    {
        if ((const void*) &in != (const void*) &out) out.copyFrom (in, sourceLength);
        destLength = sourceLength;
        return;
    }

    const bool integerUp = mMode == kUp && ! mFractional;
    bool silent = false;
    if (skipSilence && integerUp)
    {
        // The channels of in that feed the converter; one that none feeds
        // receives zeros.
        silent = true;
        for (unsigned c = 0; c < mChannels && silent; ++c)
        {
            const int s = sourceChannelFor (c, in.getNumChannels(), mChannels);
            if (s >= 0) silent = allExactZeros (in.getChannel ((unsigned) s), sourceLength);
        }
        mZeroCount = silent ? mZeroCount + sourceLength : 0;
    }
    if (mMode == kDown && ! mFractional && mSourceCirc->freeSpace() < sourceLength)
        throw std::runtime_error ("MRVSRC: processSrc(), mSourceCirc not enough free space");
    // The input goes straight into the ring, converted, before anything is
    // written to out: in may be out.
    mSourceCirc->writeFrom (in, sourceLength);

    if (mFractional)
        destLength = processFractional (out);
    else if (mMode == kUp)
        destLength = processUp (out, silent);
    else
        destLength = processDown (out);
}

template <typename T>
void MRVSRC<T>::writeChannel (const T* y, float* out, unsigned n)
{
    if ((const void*) y != (const void*) out) vMRV_vCopy (y, out, n);
}

// Output i = sum over k < K of z[i + k] · kernel[k], z being the ring spread
// by c (c − 1 zeros after each sample): by the polyphase table, or for a
// kernel too long for it by the convolver on the spread ring. The last H ring
// samples stay as history for the next call.
template <typename T>
unsigned MRVSRC<T>::processUp (MRVAudioBuffer<float>& out, bool silent)
{
    const unsigned c = (unsigned) mRatio;
    const unsigned K = mDesign.K;
    const unsigned fill = mSourceCirc->fill();
    const std::uint64_t n64 = (std::uint64_t) (fill - mHistory) * c;
    if (n64 < 1) return 0;
    if (n64 > mDestCapacity) throw std::runtime_error ("MRVSRC: processSrc(), destLength too big");
    const auto n = (unsigned) n64;
    const unsigned outChannels = std::min (mChannels, out.getNumChannels());

    if (silent && mZeroCount >= fill)
    {
        // Nothing but zeros in the ring: the filter can only give zeros.
        mZeroCount = std::min (mZeroCount, mSourceCirc->capacity());
        for (unsigned ch = 0; ch < outChannels; ++ch)
            std::fill (out.getChannel (ch), out.getChannel (ch) + n, 0.0f);
    }
    else
    {
        for (unsigned ch = 0; ch < outChannels; ++ch)
        {
            const T* ring = mSourceCirc->oldest (ch);
            T* y;
            if constexpr (std::is_same_v<T, float>)
                y = out.getChannel (ch);
            else
                y = mDestScratch->getChannel (ch);
            if (mConvolver == nullptr)
                vMRV_vUpsamplePolyphase (ring, c, mPolyphase.data(), mPolyphaseRows, y, n / c);
            else
            {
                T* z = mZeroStuffed.data();
                const unsigned spread = (n + K - 1) / c;
                for (unsigned j = 0; j < spread; ++j)
                    z[j * c] = ring[j];
                mConvolver->run (z, y, n);
            }
            writeChannel (y, out.getChannel (ch), n);
        }
    }
    mSourceCirc->advance (fill - mHistory);
    return n;
}

// Output i = sum over k < K of ring[c + 1 + i·c + k] · kernel[k]. When the
// last output's window ends one past the newest sample, that position holds
// no sample of this stream and counts as 0: the last output then takes
// K − 1 taps.
template <typename T>
unsigned MRVSRC<T>::processDown (MRVAudioBuffer<float>& out)
{
    const unsigned c = (unsigned) mRatio;
    const unsigned K = mDesign.K;
    const unsigned fill = mSourceCirc->fill();
    const long excess = (long) fill - (long) K;
    const long n = excess / (long) c;
    if (n < 1) return 0;
    const bool lastReachesPastEnd = excess % (long) c == 0;
    const unsigned whole = (unsigned) n - (lastReachesPastEnd ? 1u : 0u);
    const T* kernel = mKernel.data();

    unsigned ch = 0;
    for (; ch + 1 < mChannels; ch += 2)
        vMRV_vDownsample2 (mSourceCirc->oldest (ch) + c + 1, mSourceCirc->oldest (ch + 1) + c + 1, (int) c, kernel, K,
                           mDestScratch->getChannel (ch), mDestScratch->getChannel (ch + 1), whole);
    for (; ch < mChannels; ++ch)
        vMRV_vDownsample (mSourceCirc->oldest (ch) + c + 1, (int) c, kernel, K, mDestScratch->getChannel (ch), whole);
    if (lastReachesPastEnd)
        for (ch = 0; ch < mChannels; ++ch)
            vMRV_dotProduct (mSourceCirc->oldest (ch) + c + 1 + whole * c, kernel,
                             mDestScratch->getChannel (ch) + whole, K - 1);

    out.copyFrom (*mDestScratch, (unsigned) n);
    mSourceCirc->advance (c * (unsigned) n);
    return (unsigned) n;
}

// Output o is the correlation of the kernel with the source stream spread by
// L (ring[0] at absolute index P_in, i.e. spread position L·P_in), evaluated
// at spread position o·M. Outputs of one phase (o mod L) use the same taps
// kernel[t], kernel[t + L], ...; they are gathered once per phase and call.
template <typename T>
unsigned MRVSRC<T>::processFractional (MRVAudioBuffer<float>& out)
{
    const std::int64_t L = mL;
    const std::int64_t M = mM;
    const std::int64_t K = mDesign.K;
    const std::int64_t fill = mSourceCirc->fill();
    const std::int64_t pIn = (std::int64_t) mPIn;
    const std::int64_t pOut = (std::int64_t) mPOut;

    // Outputs whose whole window lies inside the ring.
    const std::int64_t e = ceilDiv (L * pIn + L * fill - K - M * pOut, M);
    if (e < 1) return 0;
    const std::int64_t end = pOut + e;
    const T* kernel = mKernel.data();

    for (std::int64_t phase = 0; phase < std::min (L, e); ++phase)
    {
        const std::int64_t first = pOut + phase;
        const std::int64_t t = ceilDiv (first * M, L) * L - first * M;
        const auto taps = (unsigned) ((K - 1 - t) / L + 1);
        for (unsigned j = 0; j < taps; ++j)
            mSubFilter[j] = kernel[t + (std::int64_t) j * L];
        for (unsigned ch = 0; ch < mChannels; ++ch)
        {
            const T* ring = mSourceCirc->oldest (ch);
            T* y = mDestScratch->getChannel (ch);
            for (std::int64_t o = first; o < end; o += L)
            {
                const std::int64_t u = ceilDiv (o * M, L);
                vMRV_dotProduct (ring + (u - pIn), mSubFilter.data(), y + (o - pOut), taps);
            }
        }
    }

    const std::int64_t q = ceilDiv (end * M, L) - pIn;
    mSourceCirc->advance ((unsigned) q);
    out.copyFrom (*mDestScratch, (unsigned) e);
    mPIn = (std::uint64_t) (pIn + q);
    mPOut = (std::uint64_t) end;
    // One second of output is a whole number of input samples: both
    // counters wrap together and stay small.
    if (mPOut > (std::uint64_t) mDestRate)
    {
        mPIn %= (std::uint64_t) mSourceRate;
        mPOut %= (std::uint64_t) mDestRate;
    }
    return (unsigned) e;
}

template <typename T>
void MRVSRC<T>::reset (T fill)
{
    if (! mSetupSuccess || mMode == kPassThrough) return;
    mSourceCirc->clear();
    mSourceCirc->writeValue (mHistory, fill);
    mZeroCount = fill == T (0) ? mHistory : 0;
    mPIn = mPOut = 0;
}

template <typename T>
double MRVSRC<T>::getLatency() const
{
    if (! mSetupSuccess || mMinimumPhase == 1 || mMode == kPassThrough) return 0.0;
    const double span = (double) (mDesign.K - 1);
    if (mFractional) return span / (2.0 * mM);
    if (mMode == kUp) return span / 2.0;
    return span / (2.0 * mRatio);
}

template class MRVSRC<float>;
template class MRVSRC<double>;
template void MRVSRC<float>::process (const MRVAudioBuffer<float>&, unsigned, MRVAudioBuffer<float>&, unsigned&, bool);
template void MRVSRC<float>::process (const MRVAudioBuffer<double>&, unsigned, MRVAudioBuffer<float>&, unsigned&,
                                      bool);
template void MRVSRC<double>::process (const MRVAudioBuffer<float>&, unsigned, MRVAudioBuffer<float>&, unsigned&,
                                       bool);
