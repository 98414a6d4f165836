#pragma once

// What the DSP host needs to know about the product it runs: how to build
// the product DSP, and which of the product's parameters the host itself
// reacts to. The host is the same code for both plug-ins; each product hands
// it one MRVHostedProduct, made of its DSP and its host-parameter table
// (products/<id>/params/MRV<id>HostParameters.h).

#include "dsp/productbase/MRVAbstractDSP.h"
#include "params/MRVHostParameters.h"
#include "params/QWChannelSet.h"

#include <functional>
#include <memory>
#include <vector>

// The run configuration of one product DSP, as its constructor takes it.
// factor is 0 for the host-rate DSP and 2 for the oversampled one, whose
// block size and rate are then twice the host's.
struct MRVProductDSPConfig
{
    unsigned blockSize;
    double sampleRate;
    unsigned inputChannels;
    unsigned outputChannels;
    unsigned sidechainChannels;
    QWChannelSet inputLayout;
    QWChannelSet outputLayout;
    QWChannelSet sidechainLayout;
    unsigned oversamplingFactor;
};

struct MRVHostedProduct
{
    // Builds a product DSP; fails only by throwing. Called on the thread
    // that constructs the host and on the host's work thread.
    std::function<std::shared_ptr<MRVAbstractDSP> (const MRVProductDSPConfig&)> makeDSP;
    MRVHostParameters parameters;
};

// The usual factory: the product's constructor with the nine configuration
// arguments.
template <typename ProductDSP>
MRVHostedProduct makeHostedProduct (const MRVHostParameters& parameters)
{
    return { [] (const MRVProductDSPConfig& c) -> std::shared_ptr<MRVAbstractDSP> {
                return std::make_shared<ProductDSP> (c.blockSize, c.sampleRate, c.inputChannels, c.outputChannels,
                                                     c.sidechainChannels, c.inputLayout, c.outputLayout,
                                                     c.sidechainLayout, c.oversamplingFactor);
            },
             parameters };
}
