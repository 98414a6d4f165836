#include "dsp/smoothing/MRVEasingFloat.h"

#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vDSP_generate.h"
#include "platform/accelerate/vForce.h"
#include "core/vector/MRVDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The platform routines in one spelling for both sample types.
namespace vf
{
inline void exp (float* x, unsigned n)
{
    const int k = (int) n;
    accelerate::vvexpf (x, x, &k);
}
inline void exp (double* x, unsigned n)
{
    const int k = (int) n;
    accelerate::vvexp (x, x, &k);
}
inline void log (float* x, unsigned n)
{
    const int k = (int) n;
    accelerate::vvlogf (x, x, &k);
}
inline void log (double* x, unsigned n)
{
    const int k = (int) n;
    accelerate::vvlog (x, x, &k);
}
inline void sqrt (float* x, unsigned n)
{
    const int k = (int) n;
    accelerate::vvsqrtf (x, x, &k);
}
inline void sqrt (double* x, unsigned n)
{
    const int k = (int) n;
    accelerate::vvsqrt (x, x, &k);
}
inline void sin (float* x, unsigned n)
{
    const int k = (int) n;
    accelerate::vvsinf (x, x, &k);
}
inline void sin (double* x, unsigned n)
{
    const int k = (int) n;
    accelerate::vvsin (x, x, &k);
}
inline void cos (float* x, unsigned n)
{
    const int k = (int) n;
    accelerate::vvcosf (x, x, &k);
}
inline void cos (double* x, unsigned n)
{
    const int k = (int) n;
    accelerate::vvcos (x, x, &k);
}
inline void sincos (float* s, float* c, const float* x, unsigned n)
{
    const int k = (int) n;
    accelerate::vvsincosf (s, c, x, &k);
}
inline void sincos (double* s, double* c, const double* x, unsigned n)
{
    const int k = (int) n;
    accelerate::vvsincos (s, c, x, &k);
}
// y = base^exponent
inline void pow (float* y, const float* exponent, const float* base, unsigned n)
{
    const int k = (int) n;
    accelerate::vvpowf (y, exponent, base, &k);
}
inline void pow (double* y, const double* exponent, const double* base, unsigned n)
{
    const int k = (int) n;
    accelerate::vvpow (y, exponent, base, &k);
}
inline void abs (float* x, unsigned n) { accelerate::vDSP_vabs (x, 1, x, 1, n); }
inline void abs (double* x, unsigned n) { accelerate::vDSP_vabsD (x, 1, x, 1, n); }
// x = x · m + a
inline void smsa (float* x, float m, float a, unsigned n) { accelerate::vDSP_vsmsa (x, 1, &m, &a, x, 1, n); }
inline void smsa (double* x, double m, double a, unsigned n) { accelerate::vDSP_vsmsaD (x, 1, &m, &a, x, 1, n); }
// y = y / z
inline void div (float* y, const float* z, unsigned n) { accelerate::vDSP_vdiv (z, 1, y, 1, y, 1, n); }
inline void div (double* y, const double* z, unsigned n) { accelerate::vDSP_vdivD (z, 1, y, 1, y, 1, n); }
inline void clip (float* x, float lo, float hi, unsigned n) { accelerate::vDSP_vclip (x, 1, &lo, &hi, x, 1, n); }
inline void clip (double* x, double lo, double hi, unsigned n) { accelerate::vDSP_vclipD (x, 1, &lo, &hi, x, 1, n); }
// x[i] = start + i · step, each formed from its index
inline void ramp (float start, float step, float* x, unsigned n) { accelerate::vDSP_vramp (&start, &step, x, 1, n); }
inline void ramp (double start, double step, double* x, unsigned n)
{
    accelerate::vDSP_vrampD (&start, &step, x, 1, n);
}
// x below lo becomes lo
inline void thr (float* x, float lo, unsigned n) { accelerate::vDSP_vthr (x, 1, &lo, x, 1, n); }
inline void thr (double* x, double lo, unsigned n) { accelerate::vDSP_vthrD (x, 1, &lo, x, 1, n); }
} // namespace vf

template <typename T>
struct Constants;
template <>
struct Constants<float>
{
    static constexpr float dB = 0.115129255f;
    static constexpr float halfPi = 1.5707964f;
    static constexpr float third = 0.33333334f;
};
template <>
struct Constants<double>
{
    static constexpr double dB = 0.11512925464970228;
    static constexpr double halfPi = 1.5707963267948966;
    static constexpr double third = 1.0 / 3.0;
};

// A sample count from a real: NaN and negatives count 0, huge values saturate.
unsigned toCount (double v)
{
    if (! (v > 0.0)) return 0;
    if (v >= 4294967295.0) return std::numeric_limits<unsigned>::max();
    return (unsigned) v;
}

const auto& kernel() { return *vMRV_simdInstance; }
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

    // A retarget while ramping may start with a slope that would carry the
    // curve past the old target; these bounds keep it between the targets.
    mFloorSet = mCeilingSet = false;
    if (mRamping)
    {
        if (mCurrent > mTarget)
        {
            mFloor = std::min (mTarget, value);
            mFloorSet = true;
        }
        else if (mTarget > mCurrent)
        {
            mCeiling = std::max (mTarget, value);
            mCeilingSet = true;
        }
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
        vf::clip (mBuffer.data(), lo, hi, n);
    else if (hasLo)
        vf::thr (mBuffer.data(), lo, n);
    else if (hasHi)
        vf::clip (mBuffer.data(), -std::numeric_limits<T>::infinity(), hi, n);
}

template <typename T>
void MRVEasingFloat<T>::process (unsigned n)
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
        vf::ramp (u0, du, b, m);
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
bool MRVEasingFloat<T>::isRamping() const
{
    if (mRamping) return true;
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
}

template <typename T>
void MRVEasingFloat<T>::addBinaryTransform (int code, MRVEasingFloat* operand)
{
    // An operand that leads back to this value would make isRamping() and
    // the rendering order circular.
    if (operand == nullptr || operand->dependsOn (this)) return;
    mChain.push_back ({ true, (int) mBinary.size() });
    mBinary.push_back ({ code, operand });
}

template <typename T>
void MRVEasingFloat<T>::applyVector (const ChainEntry& e, unsigned n)
{
    T* b = mBuffer.data();
    if (! e.binary)
    {
        switch (mUnary[(std::size_t) e.index])
        {
            case dBToGain:
                kernel().vsMul (b, Constants<T>::dB, b, n);
                vf::exp (b, n);
                break;
            case exponential: vf::exp (b, n); break;
            case absoluteValue: vf::abs (b, n); break;
            case square: kernel().vSq (b, n); break;
            case squareRoot: vf::sqrt (b, n); break;
            case cubeRoot:
                vf::log (b, n);
                kernel().vsMul (b, Constants<T>::third, b, n);
                vf::exp (b, n);
                break;
            case fourthRoot:
                vf::log (b, n);
                kernel().vsMul (b, (T) 0.25, b, n);
                vf::exp (b, n);
                break;
            case oneMinus: vf::smsa (b, (T) -1, (T) 1, n); break;
            case naturalLog: vf::log (b, n); break;
            default: break;
        }
        return;
    }
    const auto& op = mBinary[(std::size_t) e.index];
    const T* z = op.operand->getBuffer();
    switch (op.code)
    {
        case times: kernel().vMul (z, b, n); break;
        case dividedBy: vf::div (b, z, n); break;
        case toThePowerOf: vf::pow (b, z, b, n); break;
        case raisedTo: vf::pow (b, b, z, n); break;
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

    for (const auto& e : mChain)
    {
        if (moving)
            applyVector (e, n);
        else
            applyScalar (e);
    }

    if (moving)
    {
        mOutput = mBuffer[n - 1];
        return;
    }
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
            outTakesSine ? vf::sin (work, n) : vf::cos (work, n);
            kernel().vMul (work, out, n);
            kernel().vsMul (v, halfPi, work, n);
            outTakesSine ? vf::cos (work, n) : vf::sin (work, n);
            kernel().vMulAdd (other, work, out, out, n);
        };
        if (out == a)
            inPlace (true, b);
        else if (out == b)
            inPlace (false, a);
        else
        {
            kernel().vsMul (v, halfPi, work, n);
            vf::sincos (work, out, work, n); // sine into work, cosine into out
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
        vf::thr (x, (T) 0, n);
        vf::pow (x, mBuffer.data(), x, n);
        return;
    }
    const T v = mBuffer[0];
    if (v == (T) 0)
    {
        kernel().vFill (x, (T) 1, n);
        return;
    }
    vf::thr (x, (T) 0, n);
    if (v != (T) 1)
    {
        vf::log (x, n);
        kernel().vsMul (x, v, x, n);
        vf::exp (x, n);
    }
}

template class MRVEasingFloat<float>;
template class MRVEasingFloat<double>;
