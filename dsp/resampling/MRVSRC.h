#pragma once

// Block-wise sample-rate conversion with a Kaiser-windowed sinc low-pass.
//
// Set up once for a channel count, a pair of rates (floored to whole
// numbers, each at least 8000 Hz) and a largest block, then fed one block
// per call; each call returns as many output frames as the input so far
// allows. Three cases:
//   - integer up-sampling: the input spread with zeros and filtered; each
//     output takes only the taps that meet input samples (a polyphase
//     table), or, for kernels of more than kMaxPolyphaseRows taps per phase,
//     direct or FFT convolution of the spread input chosen per call
//     (MRVFastConvolver);
//   - integer down-sampling: only every factor-th output is computed;
//   - any other ratio L/M: each output from the one polyphase branch it needs.
// The ring holds H zeros of history after setup and reset, so output starts
// with the first call: an integer up or down converter returns exactly
// ratio × (or 1/ratio ×) the frames it is given (down: in multiples of the
// factor). An up and a down converter of the same factor and preset in
// series delay by exactly the sum of their getLatency() values, counted at
// the lower rate.
//
// MRVSRC<double> filters in double precision (and alone offers minimum
// phase); MRVSRC<float> in single precision. Both take and give float
// buffers (MRVSRC<float> also takes double). The input goes straight into the
// converter's ring, converted on the way. Channels move between the caller's
// buffers and the converter by the copy rule of MRVAudioBuffer::copyFrom
// (a converter channel that nothing feeds holds zeros), except that integer
// up-sampling writes converter channel c to output channel c.
//
// setup allocates everything; processing allocates nothing and takes no
// lock. All calls on one converter are serialised by its owner.

#include "core/vector/MRVArray.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/buffers/MRVCircularBuffer.h"
#include "dsp/convolution/MRVFastConvolver.h"
#include "dsp/design/MRVResamplerFilterDesign.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

template <typename T>
class MRVSRC
{
public:
    static constexpr unsigned kPassThrough = 0;
    static constexpr unsigned kUp = 1;
    static constexpr unsigned kDown = 2;
    // Integer up-sampling filters by its polyphase table up to this many taps
    // per phase; beyond, the FFT of the spread input costs less per output.
    static constexpr unsigned kMaxPolyphaseRows = 256;

    MRVSRC();
    ~MRVSRC();

    MRVSRC (const MRVSRC&) = delete;
    MRVSRC& operator= (const MRVSRC&) = delete;

    // Replaces the quality preset's attenuation A (dB) and band edges p, s
    // (fractions of the lower Nyquist frequency) at the next setup.
    void setDesignOverride (double A, double p, double s) { mDesignOverride = MRVResamplerDesignOverride { A, p, s }; }

    // Exactly one of sourceLength (the largest block passed in) and
    // destLength (the largest block wanted out) is given; the other is
    // derived. Returns 0, or 1 when both are given (and nothing is set up).
    // minimumPhase: exactly 1 = on. Throws std::runtime_error:
    // "MRVSRC: can't call setup twice", "MRVSRC: source Sr is out of bounds",
    // "MRVSRC: dest Sr is out of bounds", "MRVSRC: setup needs a source or a
    // dest length" (neither given).
    int setup (const unsigned* sourceLength, const unsigned* destLength, unsigned channels, unsigned quality,
               unsigned minimumPhase, double sourceRate, double destRate) requires std::is_same_v<T, double>;

    // The same with the source length given (never null) and linear phase.
    void setup (const unsigned* sourceLength, unsigned channels, unsigned quality, double sourceRate,
                double destRate) requires std::is_same_v<T, float>;

    // Converts sourceLength frames of in into out and sets destLength. in and
    // out may be the same buffer. out needs the frames of getMaxDestLength().
    // Throws "MRVSRC: mSetupSuccess != true", "MRVSRC: sourceLength is too
    // big", and (integer down-sampling, when a block that is not a multiple
    // of the factor left too much behind) "MRVSRC: processSrc(), mSourceCirc
    // not enough free space".
    void processSrc (const MRVAudioBuffer<float>& in, unsigned sourceLength, MRVAudioBuffer<float>& out,
                     unsigned& destLength);
    // The same from double input, rounded to float as it enters the ring
    // (for a double signal path around a single-precision converter, without
    // a float copy of the input).
    void processSrc (const MRVAudioBuffer<double>& in, unsigned sourceLength, MRVAudioBuffer<float>& out,
                     unsigned& destLength) requires std::is_same_v<T, float>;

    // processSrc that, in integer up-sampling, writes zeros without
    // filtering once the ring holds nothing but exact zeros.
    void processSrcSkipSilence (const MRVAudioBuffer<float>& in, unsigned sourceLength, MRVAudioBuffer<float>& out,
                                unsigned& destLength) requires std::is_same_v<T, float>;

    // Back to the state right after setup (history of zeros, counters 0);
    // the design and the lengths stay.
    void reset() { reset (T (0)); }
    // The same with a history of `fill`, as if the input had held that value
    // before the first block: output then starts from the fill level instead
    // of rising from silence.
    void reset (T fill);

    // In destination samples: 0 before setup, for equal rates and for
    // minimum phase; (K − 1)/2 up, (K − 1)/(2 × ratio) down, (K − 1)/(2M)
    // for a fractional ratio.
    double getLatency() const;

    bool isSetUp() const { return mSetupSuccess; }
    unsigned getNumChannels() const { return mChannels; }
    double getSourceRate() const { return mSourceRate; }
    double getDestRate() const { return mDestRate; }
    unsigned getMode() const { return mMode; }
    double getRatio() const { return mRatio; }
    bool isFractional() const { return mFractional; }
    unsigned getL() const { return mL; }
    unsigned getM() const { return mM; }
    unsigned getMaxSourceLength() const { return mMaxSourceLength; }
    unsigned getMaxDestLength() const { return mMaxDestLength; }
    unsigned getDestCapacity() const { return mDestCapacity; }
    unsigned getHistoryLength() const { return mHistory; }
    const MRVResamplerDesign& getDesign() const { return mDesign; }
    // The K taps, reversed (last tap first).
    const MRVArray<T>& getKernel() const { return mKernel; }
    // The convolver of integer up-sampling with a long kernel, null otherwise.
    const MRVFastConvolver<T>* getConvolver() const { return mConvolver.get(); }
    // Integer up-sampling: taps per phase (rows of the polyphase table).
    unsigned getPolyphaseRows() const { return mPolyphaseRows; }

private:
    void setupCommon (const unsigned* sourceLength, const unsigned* destLength, unsigned channels, unsigned quality,
                      unsigned minimumPhase, double sourceRate, double destRate);
    template <typename U>
    void process (const MRVAudioBuffer<U>& in, unsigned sourceLength, MRVAudioBuffer<float>& out,
                  unsigned& destLength, bool skipSilence);
    unsigned processUp (MRVAudioBuffer<float>& out, bool silent);
    unsigned processDown (MRVAudioBuffer<float>& out);
    unsigned processFractional (MRVAudioBuffer<float>& out);
    void writeChannel (const T* y, float* out, unsigned n);

    // Configuration.
    unsigned mChannels = 0;
    double mSourceRate = 0.0;
    double mDestRate = 0.0;
    unsigned mMode = 0;
    double mRatio = 0.0;
    bool mFractional = false;
    unsigned mL = 0;
    unsigned mM = 0;
    unsigned mMinimumPhase = 0;
    std::optional<MRVResamplerDesignOverride> mDesignOverride;
    MRVResamplerDesign mDesign;
    unsigned mMaxSourceLength = 0;
    unsigned mMaxDestLength = 0;
    unsigned mDestCapacity = 0;
    unsigned mHistory = 0;
    bool mSetupSuccess = false;

    // Working state.
    std::unique_ptr<MRVCircularBuffer<T>> mSourceCirc;
    MRVArray<T> mKernel;
    std::unique_ptr<MRVAudioBuffer<T>> mDestScratch;
    MRVArray<T> mSubFilter;
    std::uint64_t mPIn = 0;  // absolute index of ring[0]
    std::uint64_t mPOut = 0; // absolute index of the next output
    unsigned mZeroCount = 0;
    // Integer up-sampling: rows × ratio taps, row r phase p the stored tap
    // r·ratio − p (0 where none); or, for a long kernel, the spread input and
    // its convolver.
    MRVArray<T> mPolyphase;
    unsigned mPolyphaseRows = 0;
    MRVArray<T> mZeroStuffed;
    std::unique_ptr<MRVFastConvolver<T>> mConvolver;
};

extern template class MRVSRC<float>;
extern template class MRVSRC<double>;
