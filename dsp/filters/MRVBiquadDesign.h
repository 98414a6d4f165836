#pragma once

// Coefficient design for second-order sections.
//
// designBiquad turns one filter description into sections of six doubles,
// b0, b1, b2, a0, a1, a2, for H(z) = (b0 + b1 z^-1 + b2 z^-2) /
// (a0 + a1 z^-1 + a2 z^-2), not normalised. The filter types:
//
//   0  Butterworth low-pass of order N        7  band-pass, peak gain g
//   1  Butterworth high-pass of order N       8  first-order all-pass
//   2  Linkwitz-Riley low-pass                9  gain
//   3  Linkwitz-Riley high-pass              10  low-pass (Q)
//   4  low shelf (Q is the shelf slope)      11  high-pass (Q)
//   5  high shelf (Q is the shelf slope)     12  notch (Q)
//   6  peaking
//
// N is the order truncated toward zero. For types 0 and 1 the gain acts as a
// resonance: it raises the level at the cutoff by gain · 20·log10(2)/6 dB
// (about the gain itself) for every order from 2 up; 0 dB is the plain
// Butterworth response. Types 0, 1, 4, 5 and 6 (and 2, 3 above order 2)
// design at most at 0.99 of Nyquist; the others use the frequency as given.
// A shelf slope is taken at most at (A² + 1)/(A − 1)², A = 10^(gain/40), and
// the shelf's poles keep a damping 1/Q of at least 0.05 there, so the
// steepest shelves still decay instead of ringing on the unit circle.

#include <array>
#include <cstdint>
#include <vector>

// One band as the products' band tables store it.
struct MRVBiquadSpec
{
    double frequency = 1000.0;     // Hz
    double gain = 0.0;             // dB
    double Q = 0.7071067811865476; // Q, or the shelf slope for the shelf types
    double order = 2.0;            // for the Butterworth and Linkwitz-Riley types
    int32_t type = 0;
    bool invert = false; // flips the polarity of the band's cascade
};

using MRVBiquadSection = std::array<double, 6>;

// Number of sections designBiquad writes for this description (0 for an
// unknown type or an order below 1 where the order counts).
unsigned biquadSectionCount (int type, double order);

// Writes the sections from out[0] on and returns their count. When out holds
// fewer records than the description needs, nothing is written and 0 is
// returned: a cut-off cascade would be a different filter. With invert set,
// b0, b1 and b2 of the first section are negated.
unsigned designBiquad (std::vector<MRVBiquadSection>& out, int type, bool invert, double sampleRate, double frequency,
                       double gainDb, double q, double order);
