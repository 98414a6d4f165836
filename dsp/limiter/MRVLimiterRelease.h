#pragma once

// The limiter's release recurrence, private to it: per channel, with s the
// state and e the envelope,
//   e > s:  s = e (instant attack);
//   else:   q = max(dropScale · (ln s − ln e), floor),
//           s = e + (s − e) · exp(decay · q),
// ln e given for the whole block. When s < e · floorRatio the rate sits at
// its floor and exp(decay · floor) = floorFactor is a constant, so most steps
// of a steady envelope need neither function. Each step waits for the
// previous one's logarithm and exponential; the short-latency lane functions
// of MRVLaneMath take them, two channels side by side in one register (the
// processor overlaps their chains), a last odd channel alone with the same
// operations. Built for the baseline instruction set and for AVX2 with fused
// multiply-adds, which shortens the chains.

#include "dsp/dynamics/MRVLaneMath.h"

#include <type_traits>

struct MRVLimiterReleaseConstants
{
    double dropScale;   // dB per neper over the drop unit (5 samples at 48 kHz)
    double floor;       // the drop rate's floor
    double decay;       // −ln 100 / (release time · slew · fs)
    double floorRatio;  // exp(floor / dropScale)
    double floorFactor; // exp(decay · floor)
};

namespace
{
namespace limiter_release
{

template <typename V>
inline V step (V s, V x, V logX, const MRVLimiterReleaseConstants& k)
{
    const auto attack = x > s;
    const auto slow = s < x * k.floorRatio;
    bool cheap;
    if constexpr (std::is_same_v<V, double>)
        cheap = attack || slow;
    else
        cheap = MRVLaneMath::all (attack | slow);
    if (cheap) return MRVLaneMath::select (attack, x, x + (s - x) * k.floorFactor);
    const V q = (MRVLaneMath::log (s) - logX) * k.dropScale;
    const V rate = MRVLaneMath::select (q < k.floor, MRVLaneMath::splat<V> (k.floor), q);
    const V released = x + (s - x) * MRVLaneMath::exp (rate * k.decay);
    return MRVLaneMath::select (attack, x, released);
}

inline void run (double* const* envelope, const double* const* logEnvelope, double* state, unsigned channels,
                 unsigned n, const MRVLimiterReleaseConstants& k)
{
    unsigned c = 0;
    for (; c + 1 < channels; c += 2)
    {
        double* a = envelope[c];
        double* b = envelope[c + 1];
        const double* la = logEnvelope[c];
        const double* lb = logEnvelope[c + 1];
        MRVLaneMath::Pair s { state[c], state[c + 1] };
        for (unsigned i = 0; i < n; ++i)
        {
            s = step (s, MRVLaneMath::Pair { a[i], b[i] }, MRVLaneMath::Pair { la[i], lb[i] }, k);
            a[i] = s[0];
            b[i] = s[1];
        }
        state[c] = s[0];
        state[c + 1] = s[1];
    }
    for (; c < channels; ++c)
    {
        double* e = envelope[c];
        const double* l = logEnvelope[c];
        double s = state[c];
        for (unsigned i = 0; i < n; ++i)
            s = e[i] = step (s, e[i], l[i], k);
        state[c] = s;
    }
}

} // namespace limiter_release
} // namespace

// envelope: the channels' envelopes, replaced by the released ones;
// logEnvelope: their natural logarithms; state: one per channel, carried.
void limiterReleaseBaseline (double* const* envelope, const double* const* logEnvelope, double* state,
                             unsigned channels, unsigned n, const MRVLimiterReleaseConstants& k);
// Only on processors with AVX2 and FMA3.
void limiterReleaseAVX2FMA (double* const* envelope, const double* const* logEnvelope, double* state, unsigned channels,
                            unsigned n, const MRVLimiterReleaseConstants& k);
