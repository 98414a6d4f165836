#pragma once

// The points of the soft-clip curve display: pairs (input level, output
// level) of a soft-clip section, measured the same way on both sides so that
// together they trace the section's transfer curve as the music drives it.
//
// A level is the mean magnitude over all channels and the last k frames,
// k = ceil(fs · 0.0001) (0.1 ms: 5 at 44.1 and 48 kHz, 9 at 88.2, 10 at
// 96 kHz). One point is kept every k frames, on the same frames for input
// and output, the spacing carried across blocks; at most ceil(B / k) per
// block.
//
// Per block, audio thread, only while an editor shows the curve:
//   capture.capture (alignedInput, n, false);   // the section's delayed input
//   ... the section runs ...
//   capture.capture (output, n, true);
//   capture.push (registry, meterId);
// Everything is allocated by the constructor; the block calls allocate
// nothing and take no lock. Not in any resetter: the owner calls clear().

#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/history/MRVHistoryBuffer.h"

class MeterMessaging;

class MRVSoftClipCapture
{
public:
    // k for a rate.
    static unsigned decimationFor (double sampleRate);

    // For blocks of up to blockSize frames of `channels` channels (the
    // section's output channels) at sampleRate.
    MRVSoftClipCapture (double sampleRate, unsigned blockSize, unsigned channels);

    MRVSoftClipCapture (const MRVSoftClipCapture&) = delete;
    MRVSoftClipCapture& operator= (const MRVSoftClipCapture&) = delete;

    // One pass over the first n frames of block (n ≤ the block size). The
    // capture's channel c reads channel c of block (a one-channel block
    // feeds every channel; missing channels count as silent; channels
    // beyond the capture's are not read). The input pass records the input
    // peak and levels; the output pass the output ones and then collects
    // the block's points.
    void capture (const MRVAudioBuffer<double>& block, unsigned n, bool isOutput);

    // Meter `meterId`: sub-index 0 the points of the last output pass, as a
    // two-channel block (channel 0 input, channel 1 output) when there is at
    // least one; sub-index 1 the pair {input peak, output peak}.
    void push (MeterMessaging& registry, unsigned meterId) const;

    // The points and the peaks to 0 (a DSP reset). The spacing of the next
    // point and the level histories carry on.
    void clear();

    unsigned getDecimation() const { return mDecimation; }
    unsigned getPointsPerBlock() const { return mPointsPerBlock; }
    unsigned getPointCount() const { return mPointCount; }
    unsigned getNumChannels() const { return mRectified.getNumChannels(); }
    float getInputPeak() const { return mInputPeak; }
    float getOutputPeak() const { return mOutputPeak; }
    // Frames into the next output pass at which its first point lies.
    int getNextPoint() const { return mNextPoint; }
    // Channel 0 input levels, channel 1 output levels of the last passes.
    const MRVAudioBuffer<float>& levels() const { return mLevels; }
    const MRVAudioBuffer<float>& points() const { return mPoints; }

private:
    float rectify (const MRVAudioBuffer<double>& block, unsigned n);

    unsigned mDecimation;
    unsigned mPointsPerBlock;
    MRVHistoryBuffer mInputHistory;
    MRVHistoryBuffer mOutputHistory;
    unsigned mPointCount = 0;
    MRVAudioBuffer<float> mRectified;
    MRVAudioBuffer<float> mLevels;
    MRVAudioBuffer<float> mPoints;
    float mInputPeak = 0.0f;
    float mOutputPeak = 0.0f;
    int mNextPoint;
};
