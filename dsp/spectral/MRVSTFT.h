#pragma once

// Short-time Fourier analysis at several resolutions from one frame.
//
// An analysis reads a frame of the largest transform size Nmax and, for
// every band, transforms the centred part of it that fits the band's own
// size N (samples (Nmax − N)/2 on), windowed by the band's window scaled to
// mean 1, into a complex spectrum of N/2 + 1 bins per channel. Bins are
// scaled by 2/N, so a sinusoid of amplitude A centred on a bin reads A there
// and a constant c reads 2c in bin 0; with the Hann window a sinusoid's
// neighbouring bins read A/2.
//
// Everything is allocated by the constructor; analyze allocates nothing and
// takes no lock. One user: construction, analyze and reading the spectra on
// one thread.

#include "core/vector/MRVArray.h"
#include "core/vector/fft/vMRV_FFT.h"
#include "dsp/base/MRVAudioBase.h"
#include "dsp/spectral/MRVSpectrum.h"

#include <memory>
#include <vector>

struct MRVSTFTSettings
{
    unsigned bandCount = 1;
    unsigned maxSize = 4096; // Nmax: the frame length an analysis reads
    unsigned hop = 1024;
    std::vector<unsigned> bandSizes { 4096 }; // powers of two from 2 up to maxSize
    unsigned mode = 1;                        // 0 or 1: windowed; any other value: not windowed
    bool kaiser = false;                      // Kaiser (β 8.168141) rather than Hann windows
};

template <typename T>
class MRVMultirateSTFT;

template <>
class MRVMultirateSTFT<float>
{
public:
    // Throws std::runtime_error for settings that would read outside the
    // frame: "MRVMultirateSTFT: band count does not match the band sizes",
    // "MRVMultirateSTFT: band size above the largest transform size",
    // "MRVMultirateSTFT: band size below 2"; and "vMRV_FFT: FFT length is not
    // a power of two".
    // The setup gives the channel count and the largest block (the rest is
    // not read).
    MRVMultirateSTFT (const MRVAudioSetup& setup, const MRVSTFTSettings& settings);
    virtual ~MRVMultirateSTFT();

    MRVMultirateSTFT (const MRVMultirateSTFT&) = delete;
    MRVMultirateSTFT& operator= (const MRVMultirateSTFT&) = delete;

    // frame: Nmax contiguous samples of one channel (channel < channel
    // count). Overwrites that channel of every band's spectrum.
    void analyze (const float* frame, unsigned channel);

    unsigned getMaxSize() const { return mSettings.maxSize; }
    unsigned getNumBands() const { return (unsigned) mBands.size(); }
    unsigned getNumChannels() const { return mChannels; }
    const MRVSTFTSettings& getSettings() const { return mSettings; }

    // The band's spectrum, shared with the user; channel buffers of N/2 + 1 bins.
    std::shared_ptr<MRVSpectrum::Cartesian<float>> spectrum (unsigned band = 0) const { return mBands[band].spectrum; }
    const MRVArray<float>& window (unsigned band = 0) const { return *mBands[band].window; }
    // First frame sample the band reads.
    unsigned frameOffset (unsigned band = 0) const { return mBands[band].offset; }

private:
    struct Band
    {
        unsigned size;
        std::shared_ptr<MRVArray<float>> window;
        unsigned offset;
        std::shared_ptr<vMRV_FFT::Fwd_RtoC<float>> transform;
        std::shared_ptr<MRVSpectrum::Cartesian<float>> spectrum;
    };

    MRVSTFTSettings mSettings;
    unsigned mChannels;
    unsigned mLargestBlock;
    std::vector<Band> mBands;
    MRVArray<float> mScratch;
};

// The analyser with one band of the whole frame, as the spectrum view uses it.
template <typename T>
class MRVSingleSTFT;

template <>
class MRVSingleSTFT<float> : public MRVMultirateSTFT<float>
{
public:
    using MRVMultirateSTFT<float>::MRVMultirateSTFT;
    MRVSingleSTFT (const MRVAudioSetup& setup, unsigned size, unsigned hop, unsigned mode = 1, bool kaiser = false);
};
