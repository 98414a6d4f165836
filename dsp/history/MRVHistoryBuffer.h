#pragma once

#include "dsp/buffers/MRVCircularBuffer.h"

#include <memory>
#include <vector>

// The recent frames of a multichannel float signal and the running mean of
// all its channels over the last `window` frames. Each push gives one mean
// per new frame and leaves per-channel pointers to the oldest frames kept.
//
// Set up by initHistoryBuffer(); the ring starts full of zeros, so the first
// windows average the new samples with zeros. The sum is carried from push
// to push (new frame in, the frame a window earlier out), never recomputed.
struct MRVHistoryBuffer
{
    unsigned channels = 0;
    unsigned window = 0;
    // After each push, channel c's oldest frame the ring retains; the
    // ring's capacity of frames follows contiguously.
    std::vector<float*> oldestFrames;
    // channels × (length + window) frames, kept full.
    std::unique_ptr<MRVCircularBuffer<float>> ring;
    double sum = 0.0;

    // Pushes n frames (n ≤ the length given at set-up) of the given channels
    // and writes the n running means to out. Needs at least one channel and
    // a window of at least one frame.
    void pushDelayedChannels (float* const* channelData, float* out, unsigned n);
};

// Sizes and clears the record: window and channel count stored, null
// oldest-frame pointers, a cleared kept-full ring of length + window frames,
// sum 0. Allocates; call while the owner is being built.
void initHistoryBuffer (MRVHistoryBuffer& history, unsigned channels, unsigned length, unsigned window);

// e^x by its power series, summed until a term no longer changes the sum at
// double precision. Negative arguments are brought to [0, 1) by steps of 1,
// each dividing by e; large ones are halved and the result squared, since
// the series' power and factorial overflow before it settles. NaN gives NaN,
// arguments beyond the range of double give 0 or +∞.
double seriesExp (double x);
