#pragma once

// The low-pass filter of a sample-rate converter (MRVSRC), designed once at
// setup: a quality preset (or an override) gives the stopband attenuation
// and the band edges, Kaiser's estimate turns them into an odd length and a
// window shape, and the kernel is a Kaiser-windowed sinc, optionally made
// minimum phase, normalised and stored time-reversed (last tap first), the
// order in which the converter correlates with it.

#include "core/vector/MRVArray.h"

#include <optional>

// Stopband attenuation A (dB), passband edge p and stopband edge s
// (fractions of the Nyquist frequency of the lower rate).
struct MRVResamplerDesignOverride
{
    double A = 0.0;
    double p = 0.0;
    double s = 0.0;
};

// What the design takes from the converter's configuration.
struct MRVResamplerDesignInputs
{
    double sourceRate = 0.0; // whole numbers
    double destRate = 0.0;
    unsigned mode = 0;       // 1 up (destination rate higher), 2 down
    double ratio = 1.0;      // at least 1
    bool fractional = false; // ratio not a whole number; then L and M hold
    unsigned L = 1;          // output rate = L/M × input rate
    unsigned M = 1;
    unsigned quality = 0;      // preset 0 … 8; 9 and above design like 2
    unsigned minimumPhase = 0; // exactly 1 = on
    std::optional<MRVResamplerDesignOverride> designOverride;
};

// The design numbers. fc is a fraction of the Nyquist frequency of the
// filter's own rate (the higher rate, or source rate × L when fractional).
struct MRVResamplerDesign
{
    double A = 0.0;
    double p = 0.0;
    double s = 0.0;
    double fc = 0.0;
    double beta = 0.0;
    unsigned K = 0; // odd; K − 1 is a multiple of 2h (h = M, or the ratio)
};

// The preset's (or the override's) A, p and s; A grows by 12 dB for a
// minimum-phase design. Preset 8's passband edge (10 kHz) is held at or
// below 0.93 of the lower Nyquist frequency: below about 21.5 kHz it would
// otherwise approach and, below about 19.6 kHz, pass the stopband edge,
// where no filter length exists.
MRVResamplerDesign resamplerDesignNumbers (const MRVResamplerDesignInputs& in);

// The K taps of the design in double precision, reversed and scaled to sum
// to L (fractional), to the ratio (integer up-sampling) or to 1 (integer
// down-sampling). Minimum phase (inputs.minimumPhase == 1) goes through an
// FFT of 8 × 2^ceil(log2 K) points.
MRVArray<double> resamplerKernel (const MRVResamplerDesignInputs& in, const MRVResamplerDesign& design);

// Replaces the K taps (natural order) by the minimum-phase filter with the
// same magnitude response.
void resamplerMinimumPhase (double* taps, unsigned K);
