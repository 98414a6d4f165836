/*
 * Turns blocks of audio into display points: rectify takes magnitudes and a peak, one history
 * buffer per side smooths them into levels, and the output pass picks matching frames from both
 * sides. The input pass must run first in each block with the same n, because the output pass
 * reads the input levels left in mLevels. push only sends what the last passes stored.
 */
#include "dsp/softclip/MRVSoftClipCapture.h"

#include "core/vector/vMRV.h"
#include "dsp/meters/MeterMessaging.h"

#include <algorithm>
#include <cmath>

unsigned MRVSoftClipCapture::decimationFor (double sampleRate)
{
    // At 44100 Hz the product is 4.41, which rounds up to 5. The lower bound of 1 keeps the point
    // loop in capture advancing.
    return std::max (1u, (unsigned) std::ceil (sampleRate * 0.0001));
}

MRVSoftClipCapture::MRVSoftClipCapture (double sampleRate, unsigned blockSize, unsigned channels)
    : mDecimation (decimationFor (sampleRate)),
      mPointsPerBlock ((unsigned) std::ceil ((float) blockSize / (float) mDecimation)),
      mRectified (channels, blockSize), mLevels (2, blockSize), mPoints (2, blockSize), mNextPoint ((int) mDecimation)
{
    initHistoryBuffer (mInputHistory, channels, blockSize, mDecimation);
    initHistoryBuffer (mOutputHistory, channels, blockSize, mDecimation);
}

float MRVSoftClipCapture::rectify (const MRVAudioBuffer<double>& block, unsigned n)
{
    float peak = 0.0f;
    const unsigned channels = mRectified.getNumChannels();
    for (unsigned c = 0; c < channels; ++c)
    {
        float* r = mRectified.getChannel (c);
        const int s = sourceChannelFor (c, block.getNumChannels(), channels);
        if (s < 0)
        {
            // The history buffer still reads this channel, so samples from an earlier block must
            // not remain in it.
            vMRV_vClr (r, n);
            continue;
        }
        vMRV_vCopy (block.getChannel ((unsigned) s), r, n);
        vMRV_vAbs (r, r, n);
        float channelPeak = 0.0f;
        vMRV_max (r, &channelPeak, n);
        peak = std::max (channelPeak, peak);
    }
    return peak;
}

void MRVSoftClipCapture::capture (const MRVAudioBuffer<double>& block, unsigned n, bool isOutput)
{
    n = std::min (n, mRectified.getNumFrames());
    if (n == 0 || mRectified.getNumChannels() == 0) return;

    const float peak = rectify (block, n);
    if (! isOutput)
    {
        mInputPeak = peak;
        mInputHistory.pushDelayedChannels (mRectified.getChannels(), mLevels.getChannel (0), n);
        return;
    }
    mOutputPeak = peak;
    mOutputHistory.pushDelayedChannels (mRectified.getChannels(), mLevels.getChannel (1), n);

    const float* in = mLevels.getChannel (0);
    const float* out = mLevels.getChannel (1);
    float* pointsIn = mPoints.getChannel (0);
    float* pointsOut = mPoints.getChannel (1);
    mPointCount = 0;
    int i = mNextPoint;
    for (; i < (int) n; i += (int) mDecimation)
    {
        pointsIn[mPointCount] = in[i];
        pointsOut[mPointCount] = out[i];
        ++mPointCount;
    }
    // With a decimation of 5, a start at 5 and n = 12, points fall on frames 5 and 10; i ends at
    // 15, so the next block starts at 3.
    mNextPoint = i - (int) n;
}

void MRVSoftClipCapture::push (MeterMessaging& registry, unsigned meterId) const
{
    if (mPointCount > 0) registry.push (meterId, 0, mPoints, mPointCount);
    const float peaks[2] = { mInputPeak, mOutputPeak };
    registry.push (meterId, 1, peaks, 2);
}

void MRVSoftClipCapture::clear()
{
    mPointCount = 0;
    mInputPeak = 0.0f;
    mOutputPeak = 0.0f;
}
