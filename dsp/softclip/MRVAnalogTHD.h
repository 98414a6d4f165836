#pragma once

// The drive distortion meter: how much a stage distorts, as opposed to how
// much it changes the level. It compares the stage's output with its
// latency-aligned input sample by sample. The ratio output / input splits,
// by a 20 Hz high-pass, into a slow part (level changes: gain, compression)
// and a fast part (the curve bending the waveform within a cycle). Weighted
// by the input, the slow part is the clean signal and the fast part the
// distortion; the meter reads
//
//   0.70710677 · RMS(distortion) / RMS(clean)
//
// over the last millisecond, per sample and channel: 0 for a stage that
// passes the signal or only changes its level, well above 0 for clipping.
//
// Magnitudes below 1e-6 count as 1e-6 (signs kept), so silence reads 0
// rather than 0/0, and the clean energy of a window is floored at 1e-6.
// Where the input is below that floor its samples say nothing about the
// stage's gain (both sides are noise around zero), so the ratio holds its
// last value there: a steady gain other than 1 then reads 0 even for a
// signal that passes exactly through zero, instead of the ratio jumping to
// 1 at every zero crossing and the high-pass turning those jumps into a
// false reading (about 0.03 for -6 dB on a 1 kHz tone at 48 kHz).
//
// Per block, audio thread, only while the meter is shown:
//   thd.processInput (alignedInput, n, modeJustSelected);
//   ... the stage runs ...
//   thd.processOutput (output, n);
//   thd.push (registry, meterId, n);
// Everything is allocated by the constructor; the block calls allocate
// nothing and take no lock.

#include "dsp/base/MRVAudioBase.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/buffers/MRVCircularBuffer.h"
#include "dsp/filters/MRVBiquad.h"

#include <vector>

class MeterMessaging;

template <typename T>
class MRVAnalogTHD : public MRVAudioBaseM
{
public:
    // For the setup's block size, rate and channels; enters the setup's
    // resetter (its high-pass's channels enter it too).
    explicit MRVAnalogTHD (const MRVAudioSetup& setup);

    MRVAnalogTHD (const MRVAnalogTHD&) = delete;
    MRVAnalogTHD& operator= (const MRVAnalogTHD&) = delete;

    // Re-primes the windows (clean energy at its floor, no distortion) and
    // silences the high-pass.
    void reset() override;

    // Takes n frames of the stage's aligned input (channels adapted as by
    // MRVAudioBuffer::copyFrom). With restart set (the meter was just
    // switched to this reading) the windows are re-primed first.
    void processInput (const MRVAudioBuffer<double>& alignedInput, unsigned n, bool restart);

    // Takes n frames of the stage's output and computes n readings per
    // channel into getResult(). Call after processInput of the same block.
    void processOutput (const MRVAudioBuffer<double>& output, unsigned n);

    // Sends the last n readings as one block element of the given meter id
    // (sub-index 0). The registry drops it while paused, unsubscribed or
    // full.
    void push (MeterMessaging& registry, unsigned meterId, unsigned n) const;

    // W = ceil(rate / 1000) samples.
    unsigned getHistoryLength() const { return mHistoryLength; }
    const MRVAudioBuffer<T>& getResult() const { return mResult; }

private:
    void prime();
    // The sum of the last W ring values up to each of the n newest, per
    // channel, floored and rooted into out.
    void windowedRms (const MRVCircularBuffer<T>& ring, T floor, MRVAudioBuffer<T>& out, unsigned n) const;

    unsigned mHistoryLength;
    // Per channel, the ratio of the last sample whose input was above the
    // floor; 1 after construction and reset.
    std::vector<T> mHeldRatio;
    MRVAudioBuffer<T> mInput;
    MRVAudioBuffer<T> mOutput;
    MRVAudioBuffer<T> mFast;
    MRVAudioBuffer<T> mRatio;
    MRVAudioBuffer<T> mResult;
    MRVBiquadM<T> mHighPass;
    MRVCircularBuffer<T> mCleanRing;
    MRVCircularBuffer<T> mDistortionRing;
};

extern template class MRVAnalogTHD<float>;
