#include "dsp/smoothing/MRVEasingFloat.h"

#include "core/vector/MRVDispatch.h"
#include "core/vector/vMRV.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <type_traits>

namespace
{
// Constants in the sample type; the scalar path converts levels with the
// same factor as vMRV_vDecibelsToAmp, so both paths agree.
template <typename T>
struct Constants
{
    static constexpr T dB = (T) (std::numbers::ln10 / 20.0); // e^(x · dB) = 10^(x / 20)
    static constexpr T halfPi = std::numbers::pi_v<T> / 2;
    static constexpr T third = (T) 1 / (T) 3;
};

// A sample count from a real: NaN and negatives count 0, huge values saturate.
unsigned toCount (double v)
{
    if (! (v > 0.0)) return 0;
    if (v >= 4294967295.0) return std::numeric_limits<unsigned>::max();
    return (unsigned) v;
}

const auto& kernel() { return *vMRV_simdInstance; }

// Same bits: the memo's key comparison.
template <typename T>
bool sameBits (T a, T b)
{
    using Bits = std::conditional_t<sizeof (T) == 8, std::uint64_t, std::uint32_t>;
    return std::bit_cast<Bits> (a) == std::bit_cast<Bits> (b);
}
} // namespace

template <typename T>
MRVEasingFloat<T>::MRVEasingFloat (const MRVAudioSetup& setup)
    : MRVAudioBase (setup), mBuffer (setup.blockSize, true), mStep ((T) (10.0 / setup.sampleRate))
{
    applyChain (oneSample());
}

template <typename T>
MRVEasingFloat<T>::MRVEasingFloat (unsigned blockSize, double sampleRate)
    : MRVEasingFloat (MRVAudioSetup { blockSize, sampleRate, nullptr, 1 })
{}

template <typename T>
MRVEasingFloat<T>::MRVEasingFloat (unsigned blockSize, std::shared_ptr<MRVResetter> resetter, double sampleRate)
    : MRVEasingFloat (MRVAudioSetup { blockSize, sampleRate, std::move (resetter), 1 })
{}

template <typename T>
void MRVEasingFloat<T>::reset()
{
    mResetPending = true;
}

template <typename T>
void MRVEasingFloat<T>::setSlewRate (T range, T unitsPerSecond)
{
    mRange = range;
    mStep = (T) ((double) unitsPerSecond / mSampleRate);
}

template <typename T>
void MRVEasingFloat<T>::setLimits (T lower, T upper)
{
    mLower = lower;
    mUpper = upper;
    mLowerSet = mUpperSet = true;
}

template <typename T>
void MRVEasingFloat<T>::jump (T value)
{
    mPrevious = mCurrent = mTarget = mOutput = value;
    mRamping = false;
    applyChain (oneSample());
    mFloorSet = mCeilingSet = false;
}

template <typename T>
void MRVEasingFloat<T>::jumpTo (T value)
{
    jump (value);
}

template <typename T>
void MRVEasingFloat<T>::setTarget (T value, T time)
{
    if (mResetPending || mStep >= std::numeric_limits<T>::infinity())
    {
        if (value != mCurrent) mChanged = true;
        jump (value);
        return;
    }

    // A retarget while ramping starts with the old curve's slope, which may
    // carry the new curve past the old target, or, when the old curve itself
    // still carried the slope of a retarget before it, away from both
    // targets. These bounds keep it between the lowest and the highest of
    // where it stands and the two targets, so the value never leaves the
    // span of the values it was given: a time constant ramped between
    // positive values never reaches 0 or below, however fast retargets come.
    mFloorSet = mCeilingSet = false;
    if (mRamping)
    {
        mFloor = std::min ({ mCurrent, mTarget, value });
        mCeiling = std::max ({ mCurrent, mTarget, value });
        mFloorSet = mCeilingSet = true;
    }

    if (mCurrent == value)
    {
        // Already there: stop, and report the value as the target rather
        // than the one an interrupted ramp was heading for.
        mTarget = value;
        mRamping = false;
        return;
    }

    const T requested = std::ceil (mRange / mStep * time);
    retarget (toCount ((double) requested), value);
}

template <typename T>
void MRVEasingFloat<T>::retarget (unsigned requestedLength, T value)
{
    mChanged = true;
    mTarget = value;

    // Worked in double for both sample types; the float instance rounds each
    // coefficient when it stores it.
    const double p = (mRamping && mRampLength != 0) ? (double) mRampPosition / (double) mRampLength : 1.0;
    const double c = mCurrent, x = value;
    const double d = x - c;
    const double s = mStep;
    const double limited = d > s ? s : (d < -s ? -s : d);
    mRampLength = std::max (requestedLength, toCount (std::ceil (d / limited)));
    mRampPosition = 0;

    // The old curve's slope where it stands now, in its own normalised time,
    // carried over as it is so the new curve continues without a kink.
    const double a3 = mCoefficients[0], a2 = mCoefficients[1], a1 = mCoefficients[2];
    const double f = (mRamping && p != 1.0) ? (3.0 * a3 * p + 2.0 * a2) * p + a1 : 0.0;

    // Starts at c with slope f, ends at x with slope 0; from rest the
    // smoothstep c + (x − c)(3u² − 2u³).
    mCoefficients[0] = (T) (2.0 * (c - x) + f);
    mCoefficients[1] = (T) (3.0 * (x - c) - 2.0 * f);
    mCoefficients[2] = (T) f;
    mCoefficients[3] = (T) c;
    mRamping = true;
}

template <typename T>
T MRVEasingFloat<T>::clampScalar (T x) const
{
    const bool hasLo = mLowerSet || mFloorSet, hasHi = mUpperSet || mCeilingSet;
    const T lo = mLowerSet ? mLower : mFloor;
    const T hi = mUpperSet ? mUpper : mCeiling;
    if (hasLo) x = x > lo ? x : lo;
    if (hasHi) x = x < hi ? x : hi;
    return x;
}

template <typename T>
void MRVEasingFloat<T>::clampBuffer (unsigned n)
{
    const bool hasLo = mLowerSet || mFloorSet, hasHi = mUpperSet || mCeilingSet;
    const T lo = mLowerSet ? mLower : mFloor;
    const T hi = mUpperSet ? mUpper : mCeiling;
    if (hasLo && hasHi)
        vMRV_vClip (mBuffer.data(), lo, hi, mBuffer.data(), n);
    else if (hasLo)
        vMRV_vThreshold (mBuffer.data(), lo, mBuffer.data(), n, false);
    else if (hasHi)
        vMRV_vClip (mBuffer.data(), -std::numeric_limits<T>::infinity(), hi, mBuffer.data(), n);
}

template <typename T>
void MRVEasingFloat<T>::processBlock (unsigned n)
{
    if (n == 0) return;

    T* b = mBuffer.data();
    if (mRamping && mRampPosition < mRampLength)
    {
        mBufferIsConstant = false;
        const T u0 = (T) (mRampPosition + 1) / (T) mRampLength;
        const T du = (T) 1 / (T) mRampLength;
        const unsigned remaining = mRampLength - mRampPosition;
        const unsigned m = std::min (remaining, n);
        vMRV_vRamp (u0, du, b, m);
        if (m < n) kernel().vFill (b + m, (T) 1, n - m);
        mRampPosition += m;

        kernel().vPoly (b, mCoefficients, 4, b, n);
        clampBuffer (n);

        const T before = mCurrent;
        if (mRampPosition == mRampLength)
        {
            mCurrent = clampScalar (mTarget);
            b[n - 1] = mCurrent;
        }
        else
            mCurrent = b[n - 1];
        // One sample before the end of the block; with a one-sample block
        // that is where the previous block ended.
        mPrevious = clampScalar (n >= 2 ? b[n - 2] : before);
    }
    else
    {
        // A ramp stays flagged for the block in which it ends and stops here.
        mRamping = false;
        mPrevious = mCurrent;
    }

    mOutput = mCurrent;
    applyChain (n);
    mResetPending = false;
}

template <typename T>
bool MRVEasingFloat<T>::anyOperandRamping() const
{
    for (const auto& op : mBinary)
        if (op.operand->isRamping()) return true;
    return false;
}

template <typename T>
bool MRVEasingFloat<T>::dependsOn (const MRVEasingFloat* other) const
{
    if (this == other) return true;
    for (const auto& op : mBinary)
        if (op.operand->dependsOn (other)) return true;
    return false;
}

template <typename T>
void MRVEasingFloat<T>::addUnaryTransform (int code)
{
    mChain.push_back ({ false, (int) mUnary.size() });
    mUnary.push_back (code);
    mChainMemoValid = false;
}

template <typename T>
void MRVEasingFloat<T>::addBinaryTransform (int code, MRVEasingFloat* operand)
{
    // An operand that leads back to this value would make isRamping() and
    // the rendering order circular.
    if (operand == nullptr || operand->dependsOn (this)) return;
    mChain.push_back ({ true, (int) mBinary.size() });
    mBinary.push_back ({ code, operand });
    mChainMemoValid = false;
}

template <typename T>
void MRVEasingFloat<T>::applyVector (const ChainEntry& e, unsigned n)
{
    T* b = mBuffer.data();
    if (! e.binary)
    {
        switch (mUnary[(std::size_t) e.index])
        {
            case dBToGain: vMRV_vDecibelsToAmp (b, b, n); break;
            case exponential: vMRV_vExp (b, b, n); break;
            case absoluteValue: vMRV_vAbs (b, b, n); break;
            case square: kernel().vSq (b, n); break;
            case squareRoot: vMRV_vSqrt (b, b, n); break;
            case cubeRoot: vMRV_vConstantPow (b, Constants<T>::third, b, n); break;
            case fourthRoot: vMRV_vConstantPow (b, (T) 0.25, b, n); break;
            case oneMinus: vMRV_vsMulsAdd (b, (T) -1, (T) 1, b, n); break;
            case naturalLog: vMRV_vLog (b, b, n); break;
            default: break;
        }
        return;
    }
    const auto& op = mBinary[(std::size_t) e.index];
    const T* z = op.operand->getBuffer();
    switch (op.code)
    {
        case times: kernel().vMul (z, b, n); break;
        case dividedBy: vMRV_vDiv (b, z, b, n); break;
        case toThePowerOf: vMRV_vPow (b, z, b, n); break;
        case raisedTo: vMRV_vPow (z, b, b, n); break;
        default: break;
    }
}

template <typename T>
void MRVEasingFloat<T>::applyScalar (const ChainEntry& e)
{
    T& y = mOutput;
    if (! e.binary)
    {
        switch (mUnary[(std::size_t) e.index])
        {
            case dBToGain: y = std::exp (y * Constants<T>::dB); break;
            case exponential: y = std::exp (y); break;
            case absoluteValue: y = std::fabs (y); break;
            case square: y = y * y; break;
            case squareRoot: y = std::sqrt (y); break;
            case cubeRoot: y = std::pow (y, Constants<T>::third); break;
            case fourthRoot: y = std::pow (y, (T) 0.25); break;
            case oneMinus: y = (T) 1 - y; break;
            case naturalLog: y = std::log (y); break;
            default: break;
        }
        return;
    }
    const auto& op = mBinary[(std::size_t) e.index];
    const T z = op.operand->getOutput();
    switch (op.code)
    {
        case times: y = y * z; break;
        case dividedBy: y = y / z; break;
        case toThePowerOf: y = std::pow (y, z); break;
        case raisedTo: y = std::pow (z, y); break;
        default: break;
    }
}

template <typename T>
void MRVEasingFloat<T>::applyChain (unsigned n)
{
    const bool moving = n > 0 && isRamping();
    if (moving && ! mRamping)
    {
        kernel().vFill (mBuffer.data(), mOutput, n);
        mBufferIsConstant = false;
    }

    if (moving)
    {
        for (const auto& e : mChain)
            applyVector (e, n);
        mOutput = mBuffer[n - 1];
        return;
    }
    applySteadyChain();
    // A steady value refills its buffer only when the constant or the length
    // it was filled for no longer fits.
    if (n > 0 && ! (mBufferIsConstant && mCachedValue == mOutput && mCachedCount >= n))
    {
        kernel().vFill (mBuffer.data(), mOutput, n);
        mCachedValue = mOutput;
        mCachedCount = n;
        mBufferIsConstant = true;
    }
}

template <typename T>
void MRVEasingFloat<T>::applySteadyChain()
{
    if (mChain.empty()) return;
    auto operandsKept = [this] {
        for (const auto& op : mBinary)
            if (! sameBits (op.operand->getOutput(), op.memoOperand)) return false;
        return true;
    };
    if (mChainMemoValid && sameBits (mOutput, mChainMemoIn) && operandsKept())
    {
        mOutput = mChainMemoOut;
        return;
    }
    const T in = mOutput;
    for (const auto& e : mChain)
        applyScalar (e);
    for (auto& op : mBinary)
        op.memoOperand = op.operand->getOutput();
    mChainMemoIn = in;
    mChainMemoOut = mOutput;
    mChainMemoValid = true;
}

template <typename T>
void MRVEasingFloat<T>::crossfade (T* work, const T* a, const T* b, T* out, unsigned n)
{
    if (n == 0) return;
    const T* v = mBuffer.data();
    const T halfPi = Constants<T>::halfPi;
    if (isRamping())
    {
        // With out the same array as one input, that input's term is formed
        // in place first and the other one added to it: work holds one
        // weight at a time.
        auto inPlace = [&] (bool outTakesSine, const T* other) {
            kernel().vsMul (v, halfPi, work, n);
            outTakesSine ? vMRV_vSin (work, work, n) : vMRV_vCos (work, work, n);
            kernel().vMul (work, out, n);
            kernel().vsMul (v, halfPi, work, n);
            outTakesSine ? vMRV_vCos (work, work, n) : vMRV_vSin (work, work, n);
            kernel().vMulAdd (other, work, out, out, n);
        };
        if (out == a)
            inPlace (true, b);
        else if (out == b)
            inPlace (false, a);
        else
        {
            kernel().vsMul (v, halfPi, work, n);
            vMRV_vSinCos (work, work, out, n); // sine into work, cosine into out
            kernel().vMulMulAdd (a, work, b, out, out, n);
        }
        return;
    }

    const T w = v[0];
    if (w == (T) 0 && out != b)
        std::memcpy (out, b, (std::size_t) n * sizeof (T));
    else if (w == (T) 1 && out != a)
        std::memcpy (out, a, (std::size_t) n * sizeof (T));
    else
        kernel().vsMulsMulAdd (a, std::sin (w * halfPi), b, std::cos (w * halfPi), out, n);
}

template <typename T>
void MRVEasingFloat<T>::applyAsExponent (T* x, unsigned n)
{
    if (n == 0) return;
    if (isRamping())
    {
        vMRV_vThreshold (x, (T) 0, x, n, false);
        vMRV_vPow (x, mBuffer.data(), x, n);
        return;
    }
    const T v = mBuffer[0];
    if (v == (T) 0)
    {
        kernel().vFill (x, (T) 1, n);
        return;
    }
    vMRV_vThreshold (x, (T) 0, x, n, false);
    if (v != (T) 1) vMRV_vConstantPow (x, v, x, n);
}

template <typename T>
void MRVEasingFloat<T>::multiply (T* x, unsigned n) const
{
    if (isRamping())
        vMRV_vMul (mBuffer.data(), x, n);
    else if (mOutput != (T) 1)
        vMRV_vsMul (x, mOutput, x, n);
}

template <typename T>
void MRVEasingFloat<T>::multiply (const T* in, T* out, unsigned n) const
{
    if (isRamping())
        vMRV_vMul (mBuffer.data(), in, out, n);
    else if (mOutput != (T) 1)
        vMRV_vsMul (in, mOutput, out, n);
    else if (in != out)
        vMRV_vCopy (in, out, n);
}

template class MRVEasingFloat<float>;
template class MRVEasingFloat<double>;
