/*
 * Turns one frame of samples into complex spectra at several resolutions. The constructor checks
 * the band sizes and prepares a window, a transform and a spectrum for each band; analyze() then
 * takes the middle of the frame for each band, windows it if the mode asks for that, transforms it
 * and scales the bins. The bands and channels share one scratch buffer, so calls to analyze() on
 * one object must not overlap.
 */
#include "dsp/spectral/MRVSTFT.h"

#include "core/vector/MRVDispatch.h"
#include "dsp/design/MRVKaiser.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace
{

// Kaiser window of n points with the analyser's fixed shape, evaluated as
// the single-precision constants define it: I0(β) = 500.43286.
void kaiserWindow (float* w, unsigned n)
{
    const float beta = 8.168141f;
    const float i0Beta = 500.43286f;
    // m is at least 1 because the constructor refuses sizes below 2.
    const unsigned m = n - 1;
    const float scale = 2.0f * beta / (float) m;
    for (unsigned i = 0; i < n; ++i)
    {
        // u is 0 at both ends and close to β in the middle, so the window runs from 1/500.43,
        // about 0.002, up to about 1. The integers are 64 bits wide because m · i passes 32 bits
        // at a size of 131072.
        const float u = scale * std::sqrt ((float) ((unsigned long long) m * i - (unsigned long long) i * i));
        w[i] = (float) (besselI0 (u) / (long double) i0Beta);
    }
}

// Periodic Hann window times 2, so that its mean is 1.
void hannWindow (float* w, unsigned n)
{
    // Dividing by n and not by n − 1 makes it periodic: n = 4 gives 0, 1, 2, 1.
    for (unsigned i = 0; i < n; ++i)
        w[i] = (float) (1.0 - std::cos (2.0 * std::numbers::pi * (double) i / (double) n));
}

} // namespace

MRVMultirateSTFT<float>::MRVMultirateSTFT (const MRVAudioSetup& setup, const MRVSTFTSettings& settings)
    : mSettings (settings), mChannels (setup.channelCount), mLargestBlock (setup.blockSize)
{
    if (mSettings.bandCount != mSettings.bandSizes.size())
        throw std::runtime_error ("MRVMultirateSTFT: band count does not match the band sizes");
    for (unsigned size : mSettings.bandSizes)
    {
        // A larger band would make the unsigned subtraction for its offset wrap round.
        if (size > mSettings.maxSize)
            throw std::runtime_error ("MRVMultirateSTFT: band size above the largest transform size");
        if (size < 2) throw std::runtime_error ("MRVMultirateSTFT: band size below 2");
    }

    const MRVSIMD& simd = *vMRV_simdInstance;
    mBands.reserve (mSettings.bandCount);
    for (unsigned size : mSettings.bandSizes)
    {
        Band band;
        band.size = size;
        band.transform = std::make_shared<vMRV_FFT::Fwd_RtoC<float>> (size);

        band.window = std::make_shared<MRVArray<float>> (size, true);
        float* const w = band.window->data();
        if (mSettings.kaiser)
            kaiserWindow (w, size);
        else
            hannWindow (w, size);
        double sum = 0.0;
        for (unsigned i = 0; i < size; ++i)
            sum += w[i];
        // Brings the mean to 1 for either shape, so the bin scale in analyze() fits both.
        simd.vsMul (w, (float) ((double) size / sum), w, size);

        // With a frame of 4096, a band of 1024 reads samples 1536 to 2559, so the bands share one
        // centre in time.
        band.offset = (mSettings.maxSize - size) / 2;
        band.spectrum = std::make_shared<MRVSpectrum::Cartesian<float>> (mChannels, size / 2 + 1);
        mBands.push_back (std::move (band));
    }
    mScratch = MRVArray<float> (mSettings.maxSize, true);
}

MRVMultirateSTFT<float>::~MRVMultirateSTFT() = default;

void MRVMultirateSTFT<float>::analyze (const float* frame, unsigned channel)
{
    const MRVSIMD& simd = *vMRV_simdInstance;
    const bool windowed = mSettings.mode <= 1;
    float* const s = mScratch.data();
    for (Band& band : mBands)
    {
        const unsigned n = band.size, half = n / 2;
        const float* const in = frame + band.offset;
        if (windowed)
            simd.vMul (in, band.window->data(), s, n);
        else
            std::memcpy (s, in, sizeof (float) * n);

        float* const re = band.spectrum->real().getChannel (channel);
        float* const im = band.spectrum->imag().getChannel (channel);
        band.transform->execute (s, re, im);
        // The packed Nyquist term goes to its own bin; DC and Nyquist are real.
        re[half] = im[0];
        // Cleared only once the value has moved to re[half]; the other order would lose the
        // Nyquist term.
        im[0] = 0.0f;
        im[half] = 0.0f;
        const float scale = 1.0f / (float) half;
        simd.vsMul (re, scale, re, half + 1);
        simd.vsMul (im, scale, im, half + 1);
    }
}

namespace
{

MRVSTFTSettings singleBand (unsigned size, unsigned hop, unsigned mode, bool kaiser)
{
    // Band and frame have the same size, so the band's offset becomes 0 and the whole frame is
    // read.
    MRVSTFTSettings s;
    s.bandCount = 1;
    s.maxSize = size;
    s.hop = hop;
    s.bandSizes = { size };
    s.mode = mode;
    s.kaiser = kaiser;
    return s;
}

} // namespace

MRVSingleSTFT<float>::MRVSingleSTFT (const MRVAudioSetup& setup, unsigned size, unsigned hop, unsigned mode,
                                     bool kaiser)
    : MRVMultirateSTFT<float> (setup, singleBand (size, hop, mode, kaiser))
{}
