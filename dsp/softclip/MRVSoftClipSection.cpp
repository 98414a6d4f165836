/*
 * Converts the section's percent controls into mix, drive and slew values, and processes its
 * blocks in place: detector trims, clip-gain smoothing, drive compensation and a final clip.
 * Nothing is remembered here; smoothers, slew state and scratch arrays belong to the caller.
 * applyDetectorLinks advances its own smoothers, while the drive, fade and output gain smoothers
 * are only read, so they must already have been processed for the block.
 */
#include "dsp/softclip/MRVSoftClipSection.h"

#include "core/vector/vMRV.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace MRVSoftClip
{

double shapedMix (double mixPercent)
{
    // A raised cosine, flat at both ends: 0 % gives 0, 25 % about 0.146, 50 % gives 0.5 and 100 %
    // gives 1.
    return 0.5 + 0.5 * std::cos (std::numbers::pi * mixPercent / 100.0 + std::numbers::pi);
}

double drivePosition (double drivePercent)
{
    // Two straight lines that meet at 55 for 100 %. The result is −1 at 0 %, −0.45 at 100 % and 1
    // at 200 %.
    const double v = drivePercent <= 100.0 ? 0.55 * drivePercent : 55.0 + 1.45 * (drivePercent - 100.0);
    return v / 100.0 - 1.0;
}

double driveGainDb (double drivePercent)
{
    const double x = drivePosition (drivePercent);
    // Twice as steep below zero: 0 % gives −80 dB, 100 % gives −36 dB and 200 % gives 40 dB.
    return x < 0.0 ? 80.0 * x : 40.0 * x;
}

float saturationShelfCutDb (float slewPercent)
{
    return std::clamp (18.0f - 18.0f * slewPercent / 100.0f, 0.0f, 18.0f);
}

double slewAmount (double slewPercent)
{
    // Only 100 to 200 % has an effect, in steps of 0.001: 150 % gives 0.5.
    const double q = std::round ((slewPercent / 100.0 - 1.0) / 0.001) * 0.001;
    return std::clamp (q, 0.0, 1.0);
}

// Falls by equal ratios: about 20 kHz at 0, 632 Hz at 0.5 and 20 Hz at 1.
double slewFrequency (double amount) { return std::exp2 (14.287712379549449 - 9.965784284662085 * amount); }

void applyDetectorLinks (MRVAudioBuffer<double>& x, MRVEasingFloat<double>* sideGain,
                         MRVEasingFloat<double>* centreTrim, const std::vector<unsigned>& centreChannels,
                         MRVEasingFloat<double>* lfeTrim, const std::vector<unsigned>& lfeChannels, unsigned n)
{
    const unsigned channels = x.getNumChannels();
    if (sideGain != nullptr && channels >= 2)
    {
        // Runs even when the pair is then left alone, so the smoother keeps moving with the
        // blocks.
        sideGain->process (n);
        const bool ramping = sideGain->isRamping();
        const double steady = sideGain->getOutput();
        // At exactly 1 the mid/side round trip would still move the lowest
        // bits; the pair is left as it is.
        if (ramping || steady != 1.0)
        {
            double* l = x.getChannel (0);
            double* r = x.getChannel (1);
            const double* g = sideGain->getBuffer();
            for (unsigned i = 0; i < n; ++i)
            {
                const double mid = (l[i] + r[i]) * 0.5;
                const double s = (l[i] - r[i]) * 0.5 * (ramping ? g[i] : steady);
                l[i] = mid + s;
                r[i] = mid - s;
            }
        }
    }
    auto trim = [&] (MRVEasingFloat<double>* gain, const std::vector<unsigned>& group) {
        if (gain == nullptr) return;
        // Advanced once per block, ahead of the loop, so that all channels of the group get the
        // same ramp.
        gain->process (n);
        for (unsigned c : group)
            if (c < channels) gain->multiply (x.getChannel (c), n);
    };
    trim (centreTrim, centreChannels);
    trim (lfeTrim, lfeChannels);
}

void slewClipGain (double* gain, unsigned n, double& state, double frequency, double sampleRate)
{
    // ln 20: a held difference falls to 1/20 over w / frequency seconds.
    const double rate = -2.99573227355399 * frequency / sampleRate;
    double s = state;
    for (unsigned i = 0; i < n; ++i)
    {
        const double g = gain[i];
        const double ratio = g / s;
        // A zero, negative or NaN ratio keeps k at 0, so the new gain is taken without smoothing.
        double k = 0.0;
        if (ratio > 0.0)
        {
            // The further the gain jumps, the smaller w and the faster it settles. A ratio of 4
            // gives w = 0.25, a ratio of 0.25 gives w = 0.5, so rises settle faster than equal
            // falls.
            const double w = ratio > 1.0 ? 1.0 / ratio : std::sqrt (ratio);
            k = std::exp (rate / w);
        }
        const double out = g + (s - g) * k;
        gain[i] = out;
        // fmax returns the floor when out is NaN, so a NaN does not stay in the state that later
        // samples divide by.
        s = std::fmax (out, kGainFloor);
    }
    state = s;
}

void applyDriveCompensation (MRVAudioBuffer<double>& clipGain, unsigned channels, const MRVEasingFloat<double>& drive,
                             MRVEasingFloat<double>& exponent, double* scratch, unsigned n)
{
    channels = std::min (channels, clipGain.getNumChannels());
    if (drive.isRamping() || exponent.isRamping())
    {
        // The same floor at unity as in the steady path below, applied per sample.
        vMRV_vsMax (drive.getBuffer(), 1.0, scratch, n);
        exponent.applyAsExponent (scratch, n);
        for (unsigned c = 0; c < channels; ++c)
            vMRV_vMul (scratch, clipGain.getChannel (c), n);
        return;
    }
    const double gain = drive.getOutput();
    // Only drive above unity is compensated: a gain of 4 with exponent −0.5 gives 0.5, while a
    // gain of 0.25 gives 1.
    const double factor = gain > 1.0 ? std::pow (gain, exponent.getOutput()) : 1.0;
    if (factor == 1.0) return;
    for (unsigned c = 0; c < channels; ++c)
        vMRV_vsMul (clipGain.getChannel (c), factor, clipGain.getChannel (c), n);
}

void applyHostBrickwall (MRVAudioBuffer<double>& h, MRVAudioBuffer<double>& dry, const MRVEasingFloat<double>& fade,
                         const MRVEasingFloat<double>& outputGain, unsigned step, unsigned lastDspFrames, double* limit,
                         unsigned n)
{
    const bool fading = fade.isRamping();
    const double t = fade.getOutput();
    if (! fading && t == 0.0) return;

    // The clip acts on the level before the output gain: its limit follows
    // that gain, read at this stage's rate.
    const bool gainRamping = outputGain.isRamping();
    // The output gain must not be negative: std::clamp is undefined when its lower bound exceeds
    // the upper.
    const double steadyLimit = kHostClipLevel * outputGain.getOutput();
    if (gainRamping)
    {
        step = std::max (1u, step);
        // With step 2 and five DSP frames, samples 0 to 3 read gains 0, 2, 4 and 4; the cap keeps
        // the index within the block.
        const unsigned last = std::max (1u, lastDspFrames) - 1;
        const double* g = outputGain.getBuffer();
        for (unsigned i = 0; i < n; ++i)
            limit[i] = kHostClipLevel * g[std::min (i * step, last)];
    }

    const unsigned channels = h.getNumChannels();
    const bool mixing = fading || t != 1.0;
    // The loop below clips h in place, so the unclipped signal is saved first. A fade settled at 1
    // needs no copy.
    if (mixing) dry.copyFrom (h, n);
    for (unsigned c = 0; c < channels; ++c)
    {
        double* x = h.getChannel (c);
        if (gainRamping)
        {
            for (unsigned i = 0; i < n; ++i)
                x[i] = std::clamp (x[i], -limit[i], limit[i]);
        }
        else
        {
            for (unsigned i = 0; i < n; ++i)
                x[i] = std::clamp (x[i], -steadyLimit, steadyLimit);
        }
        if (! mixing) continue;
        const double* d = dry.getChannel (std::min (c, dry.getNumChannels() - 1));
        if (fading)
            vMRV_vCrossfade (x, d, fade.getBuffer(), x, n);
        else
            vMRV_vsCrossfade (x, d, t, x, n);
    }
}

} // namespace MRVSoftClip
