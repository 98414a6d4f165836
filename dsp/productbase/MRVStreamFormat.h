#pragma once

#include "params/QWChannelSet.h"

// The block size, rate, channel counts and channel layouts a DSP runs with,
// fixed when it is built. The DSP host and every product DSP answer the same
// queries about them; both take them from this one base, so the two cannot
// drift apart in what a query means.
//
// The fields are protected because the DSP host's per-block code reads them
// directly (and hands the block size to its converters by address).
class MRVStreamFormat
{
public:
    MRVStreamFormat (unsigned blockSize, double sampleRate, unsigned inputChannels, unsigned outputChannels,
                     unsigned sidechainChannels, QWChannelSet inputLayout, QWChannelSet outputLayout,
                     QWChannelSet sidechainLayout)
        : mBlockSize (blockSize), mSampleRate (sampleRate), mInputChannels (inputChannels),
          mOutputChannels (outputChannels), mSidechainChannels (sidechainChannels), mInputLayout (inputLayout),
          mOutputLayout (outputLayout), mSidechainLayout (sidechainLayout)
    {}

    unsigned getBlockSize() const { return mBlockSize; }
    double getSampleRate() const { return mSampleRate; }
    unsigned getInputChannels() const { return mInputChannels; }
    unsigned getOutputChannels() const { return mOutputChannels; }
    unsigned getSidechainChannels() const { return mSidechainChannels; }
    QWChannelSet getInputLayout() const { return mInputLayout; }
    QWChannelSet getOutputLayout() const { return mOutputLayout; }
    QWChannelSet getSidechainLayout() const { return mSidechainLayout; }

protected:
    unsigned mBlockSize;
    double mSampleRate;
    unsigned mInputChannels;
    unsigned mOutputChannels;
    unsigned mSidechainChannels;
    QWChannelSet mInputLayout;
    QWChannelSet mOutputLayout;
    QWChannelSet mSidechainLayout;
};
