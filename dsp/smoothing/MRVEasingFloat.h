#pragma once

#include "core/vector/MRVArray.h"
#include "dsp/base/MRVAudioBase.h"

#include <memory>
#include <vector>

// A smoothed control value: a gain, a cutoff, a crossfade weight. The owner
// sets targets at any time and once per block calls process(n), which
// renders the next n values into the value's own buffer: a slope-limited
// cubic ramp from where the value is to the target, passed through a chain of
// output transforms (dB to gain, roots, products with other smoothed values,
// ...). When nothing moves the buffer holds a constant and output() alone
// tells the value; a steady value does no per-sample work.
//
// Ramp length: setTarget(v, t) takes max(ceil(R / s · t), ceil(|v − c| / s))
// samples, R being the reference range and s the largest step per sample
// (setSlewRate). A retarget while ramping starts from the current value with
// the old curve's slope and stays between the lowest and the highest of that
// value and the old and new targets: a value never leaves the span of the
// values it was given, however fast the retargets come.
//
// Single-threaded; nothing allocates after set-up (the transform lists grow
// only while the owner is being built).
template <typename T>
class MRVEasingFloat : public MRVAudioBase
{
public:
    enum UnaryTransform
    {
        dBToGain = 0, // exp(x · ln(10) / 20)
        exponential = 1,
        absoluteValue = 2,
        square = 3,
        squareRoot = 4,
        cubeRoot = 5,
        fourthRoot = 6,
        oneMinus = 7,
        naturalLog = 8,
    };

    enum BinaryTransform
    {
        times = 0,        // y · z
        dividedBy = 1,    // y / z
        toThePowerOf = 2, // y^z
        raisedTo = 3,     // z^y
    };

    explicit MRVEasingFloat (const MRVAudioSetup& setup);
    // Not entered in any resetter: its owner resets it.
    MRVEasingFloat (unsigned blockSize, double sampleRate);
    MRVEasingFloat (unsigned blockSize, std::shared_ptr<MRVResetter> resetter, double sampleRate);

    // The next setTarget jumps instead of ramping (until the next process).
    void reset() override;

    // R = range, s = unitsPerSecond / fs. An infinite rate makes every
    // setTarget a jump.
    void setSlewRate (T range, T unitsPerSecond);
    // Bounds on the untransformed value while ramping.
    void setLimits (T lower, T upper);

    // Ramps to value over ceil(R / s · time) samples, time being a fraction
    // of what a swing over the whole reference range takes at the slope
    // limit; never faster than the slope limit allows.
    void setTarget (T value, T time);
    // Moves there at once; leaves the changed flag alone.
    void jumpTo (T value);

    // Renders the next n values (n ≤ block size) and applies the transforms.
    // Operands of binary transforms must have been processed for the same n
    // first. A call with n = 0 renders and changes nothing.
    //
    // Most values sit still most of the time and are processed every block,
    // so a steady value without transforms whose buffer already holds its
    // value for n samples returns here, inline, having set exactly what the
    // full path would set: at block sizes of 32 and below the full path's
    // call and checks cost more than the block's own samples.
    void process (unsigned n)
    {
        if (n != 0 && ! mRamping && mChain.empty() && mBufferIsConstant && mCachedValue == mCurrent
            && mCachedCount >= n)
        {
            mPrevious = mOutput = mCurrent;
            mResetPending = false;
            return;
        }
        processBlock (n);
    }

    // This value or any operand (recursively) is ramping.
    bool isRamping() const { return mRamping || (! mBinary.empty() && anyOperandRamping()); }

    // Unknown codes are ignored. A binary transform is ignored when the
    // operand is null or would make the value depend on itself.
    void addUnaryTransform (int code);
    void addBinaryTransform (int code, MRVEasingFloat* operand);

    // Equal-power mix driven by the rendered values v: out = a·sin(vπ/2) +
    // b·cos(vπ/2), so v = 1 gives a and v = 0 gives b. work is n elements of
    // the caller's scratch; out may be a or b.
    void crossfade (T* work, const T* a, const T* b, T* out, unsigned n);
    // x = max(x, 0) raised to the rendered values, element-wise.
    void applyAsExponent (T* x, unsigned n);
    // x ×= the rendered values: per sample while ramping, otherwise by the
    // steady value, and not at all (x untouched to the bit) while that is
    // exactly 1. Every "signal times a smoothed gain" goes through here.
    void multiply (T* x, unsigned n) const;
    // out = in × the rendered values, the same way; at exactly 1 a copy
    // (nothing when in is out).
    void multiply (const T* in, T* out, unsigned n) const;

    const T* getBuffer() const { return mBuffer.data(); }
    const MRVArray<T>& buffer() const { return mBuffer; }
    T getOutput() const { return mOutput; }
    T getCurrent() const { return mCurrent; }
    T getTarget() const { return mTarget; }
    T getPrevious() const { return mPrevious; }
    unsigned getRampLength() const { return mRampLength; }

    // Set at construction, by every retarget and by a jump of setTarget to a
    // different value; only its reader clears it.
    bool hasChanged() const { return mChanged; }
    bool readAndClearChanged()
    {
        const bool c = mChanged;
        mChanged = false;
        return c;
    }
    void clearChanged() { mChanged = false; }

private:
    struct BinaryOperation
    {
        int code;
        MRVEasingFloat* operand;
        // The operand's output the steady chain's memo was computed with.
        T memoOperand = 0;
    };
    struct ChainEntry
    {
        bool binary;
        int index;
    };

    void processBlock (unsigned n);
    bool anyOperandRamping() const;
    void applySteadyChain();
    void retarget (unsigned requestedLength, T value);
    void jump (T value);
    void applyChain (unsigned n);
    void applyVector (const ChainEntry& e, unsigned n);
    void applyScalar (const ChainEntry& e);
    T clampScalar (T x) const;
    void clampBuffer (unsigned n);
    bool dependsOn (const MRVEasingFloat* other) const;
    // The "one sample" of a jump: none when there is no buffer.
    unsigned oneSample() const { return mBuffer.empty() ? 0u : 1u; }

    MRVArray<T> mBuffer;
    T mCachedValue = 0;
    unsigned mCachedCount = 0;
    bool mBufferIsConstant = false;
    T mCurrent = 0;
    T mTarget = 0;
    bool mRamping = false;
    T mPrevious = 0;
    T mRange = 1;
    T mStep;
    unsigned mRampLength = 0;
    unsigned mRampPosition = 0;
    T mCoefficients[4] = {}; // a3, a2, a1, a0: highest power first
    bool mResetPending = false;
    bool mChanged = true;
    T mLower = 0, mUpper = 0, mFloor = 0, mCeiling = 0;
    bool mLowerSet = false, mUpperSet = false, mFloorSet = false, mCeilingSet = false;
    T mOutput = 0;
    std::vector<int> mUnary;
    std::vector<BinaryOperation> mBinary;
    std::vector<ChainEntry> mChain;
    // The steady chain's last result and the input it came from: the chain
    // is a pure function of its input and the operands' outputs, so while
    // those keep their bits the transcendental calls (a power, an
    // exponential) are not made again every block. Bitwise, so that a
    // signed zero or a NaN is never served another input's result.
    bool mChainMemoValid = false;
    T mChainMemoIn = 0;
    T mChainMemoOut = 0;
};

extern template class MRVEasingFloat<float>;
extern template class MRVEasingFloat<double>;
