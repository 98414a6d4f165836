#include "dsp/fades/MRVBypassMixer.h"

#include "platform/accelerate/vDSP.h"
#include "core/vector/MRVDispatch.h"

#include <algorithm>
#include <cstring>

MRVBypassMixer::MRVBypassMixer (const MRVAudioSetup& setup, unsigned maxDelay)
    : mChannels (setup.channelCount), mMaxDelay (maxDelay), mDry (setup.channelCount, setup.blockSize),
      mFade (setup.blockSize, setup.sampleRate, MRVCrossfaded<float, bool>::linear)
{
    if (maxDelay > 0)
    {
        mDelay = std::make_unique<MRVDelay<float>>();
        mDelay->setup (setup, maxDelay);
    }
}

void MRVBypassMixer::prepare (const MRVAudioBuffer<float>& input, unsigned n)
{
    if (! mDelay)
        mDry.copyFrom (input, n);
    else if (input.getNumChannels() == mChannels)
        mDelay->write (input, n);
    else
    {
        mDry.copyFrom (input, n);
        mDelay->write (mDry, n);
    }
    mFade.advance (n);
}

void MRVBypassMixer::reset()
{
    mFade.weight().reset();
    if (mDelay) mDelay->clear();
}

void MRVBypassMixer::mix (MRVAudioBuffer<float>& out, unsigned n, unsigned latency)
{
    // A longer delay than the line was built for would read outside it.
    latency = std::min (latency, mMaxDelay);
    const unsigned outChannels = out.getNumChannels();

    if (! mFade.isTransitioning())
    {
        if (mFade.getCurrent()) return;
        if (mDelay)
            mDelay->read (latency, out, n);
        else
            out.copyFrom (mDry, n);
        return;
    }

    if (mDelay) mDelay->read (latency, mDry, n);

    const auto& weight = mFade.weight();
    const float* v = weight.getBuffer();
    const bool ramping = weight.isRamping();
    const float steady = weight.getOutput();
    // Processed → dry while the current state is "processed", else the
    // reverse: v runs from the current state's signal to the next one's.
    const bool toDry = mFade.getCurrent();

    // Each output channel mixes with the dry channel that the copy rule gives
    // it (a one-channel dry feeds all), as when bypassed; channels without one
    // keep the processed signal.
    for (unsigned c = 0; c < outChannels; ++c)
    {
        const int s = sourceChannelFor (c, mChannels, outChannels);
        if (s < 0) continue;
        const float* dry = mDry.getChannel ((unsigned) s);
        float* o = out.getChannel (c);
        const float* from = toDry ? o : dry;
        const float* to = toDry ? dry : o;
        if (ramping)
            vMRV_simdInstance->vCrossfade (to, from, v, o, n); // from + v·(to − from)
        else if (steady == 0.0f)
        {
            if (from != o) std::memcpy (o, from, (std::size_t) n * sizeof (float));
        }
        else if (steady == 1.0f)
        {
            if (to != o) std::memcpy (o, to, (std::size_t) n * sizeof (float));
        }
        else
            accelerate::vDSP_vintb (from, 1, to, 1, &steady, o, 1, n);
    }
}
