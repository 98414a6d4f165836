#pragma once

// What both products' soft-clip sections compute the same way: the
// parameter mappings of the section (mix curve, drive, saturation slew and
// shelf), the saturation slew of the clip gain, the drive compensation and
// the host-rate brickwall. Each product's DSP keeps its own members and
// calls these on them, so a change of a mapping reaches both products.
//
// Everything here runs on the audio thread and allocates nothing.

#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/smoothing/MRVEasingFloat.h"

#include <vector>

namespace MRVSoftClip
{

// The clip of the host-rate brickwall, before the output gain (−0.01 dB).
inline constexpr double kHostClipLevel = 0.9988493699365049;
// The drive compensation's exponent with Gain Comp "Auto".
inline constexpr double kAutoGainCompExponent = 0.22499999999999998;
// The slew's and the clip curve's floor.
inline constexpr double kGainFloor = 1.0000000000000012e-06;

// --- Parameter mappings (pure functions) ---------------------------------------

// 0.5 + 0.5 cos(π · mix/100 + π): 0 at 0 %, 0.5 at 50 %, 1 at 100 %.
double shapedMix (double mixPercent);
// −1 at 0 %, −0.45 at 100 %, 0 at about 131 %, 1 at 200 %: 0.55 % per %
// up to 100 %, 1.45 % per % above.
double drivePosition (double drivePercent);
// 80 x dB below position 0, 40 x above: −80, −36, 0, +40 dB at 0, 100,
// about 131 and 200 %.
double driveGainDb (double drivePercent);
// The saturation shelf's cut below 80 Hz in dB, in single precision: 18 at
// 0 %, falling to 0 at 100 % and above.
float saturationShelfCutDb (float slewPercent);
// The saturation slew's amount q: (slew/100 − 1) to the nearest 0.001,
// held in 0 … 1 (0 up to 100 %, 1 at 200 %).
double slewAmount (double slewPercent);
// The slew's corner 20000 · 1000^(−q) Hz: 20 kHz at q = 0, 20 Hz at 1.
double slewFrequency (double amount);

// --- Per block -----------------------------------------------------------------

// The detector's channel links, in place on x: the stereo pair (channels 0
// and 1) has its side scaled by sideGain (left untouched, to the bit, while
// that rests at exactly 1), then the centre and LFE channels are trimmed by
// their gains. A null gain is a link the layout does not have; channel
// numbers beyond x's channels are skipped. Each gain advances by n.
void applyDetectorLinks (MRVAudioBuffer<double>& x, MRVEasingFloat<double>* sideGain,
                         MRVEasingFloat<double>* centreTrim, const std::vector<unsigned>& centreChannels,
                         MRVEasingFloat<double>* lfeTrim, const std::vector<unsigned>& lfeChannels, unsigned n);

// The saturation slew of one channel's clip gain, in place: each sample
// moves from the state s toward the gain g, a held difference falling to
// 5 % in w / frequency seconds (w = s/g above s, sqrt(g/s) below, so rises
// and deep falls are quick); a gain of 0 or less is taken as it is. s
// follows the output, floored at kGainFloor.
void slewClipGain (double* gain, unsigned n, double& state, double frequency, double sampleRate);

// The first `channels` channels of clipGain ×= max(drive gain, 1) raised to
// the compensation exponent (1 where it is 0): with "Auto" the clip gain
// gives back part of the level the drive adds above about 131 %. Per sample
// while either value ramps (scratch holds n doubles), else one factor.
void applyDriveCompensation (MRVAudioBuffer<double>& clipGain, unsigned channels, const MRVEasingFloat<double>& drive,
                             MRVEasingFloat<double>& exponent, double* scratch, unsigned n);

// The host-rate brickwall, in place on the first n frames of h: every
// channel clipped to ±kHostClipLevel times the section's output gain, then
// crossfaded from the unclipped signal by fade's rendered values (nothing at
// all while the fade rests at 0, no crossfade at 1). The output gain runs at
// the DSP rate: while it ramps, host frame i reads its value at DSP frame
// i · step (step = the DSP's oversampling factor, at least 1), at most
// lastDspFrames − 1. dry (h's channels × n) and limit (n) are scratch.
void applyHostBrickwall (MRVAudioBuffer<double>& h, MRVAudioBuffer<double>& dry, const MRVEasingFloat<double>& fade,
                         const MRVEasingFloat<double>& outputGain, unsigned step, unsigned lastDspFrames, double* limit,
                         unsigned n);

} // namespace MRVSoftClip
