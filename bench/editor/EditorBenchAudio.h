#pragma once

// The inputs the editor benchmarks feed a processor, sample by sample, at
// 48 kHz, the same on every channel:
//
//   silence    zeros (a muted input, a stopped source)
//   tone       220 Hz at -12 dBFS, steady
//   programme  music-like material: a kick (a falling 55 Hz sine) every
//              500 ms, noise hats between, a three-note pad swelling over
//              4 s, and a bar of near-silence (-60 dB) every 8 s, so levels,
//              gain reduction and spectra keep moving as with real music

#include <cmath>
#include <cstdint>

namespace editor_bench
{

enum class Material
{
    silence,
    tone,
    programme
};

class Source
{
public:
    static constexpr double sampleRate = 48000.0;

    explicit Source (Material m) : material (m) {}

    float next()
    {
        const double t = (double) (n++) / sampleRate;
        switch (material)
        {
            case Material::silence: return 0.0f;
            case Material::tone: return 0.25f * (float) std::sin (twoPi * 220.0 * t);
            case Material::programme: return (float) programme (t);
        }
        return 0.0f;
    }

private:
    static constexpr double twoPi = 6.283185307179586;

    double programme (double t)
    {
        const double beat = std::fmod (t, 0.5);
        const double kick =
            0.6 * std::exp (-beat * 12.0) * std::sin (twoPi * (55.0 + 60.0 * std::exp (-beat * 30.0)) * beat);
        const double offbeat = std::fmod (t + 0.25, 0.5);
        const double hat = 0.12 * std::exp (-offbeat * 60.0) * noise();
        const double swell = 0.5 - 0.5 * std::cos (twoPi * t / 4.0);
        const double pad =
            0.08 * swell
            * (std::sin (twoPi * 220.0 * t) + std::sin (twoPi * 277.18 * t) + std::sin (twoPi * 329.63 * t));
        const bool rest = std::fmod (t, 8.0) >= 7.0;
        return (rest ? 0.001 : 1.0) * (kick + hat + pad);
    }

    // Uniform in [-1, 1), seeded: the same programme every run.
    double noise()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (double) (state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

    Material material;
    std::uint64_t n = 0;
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
};

inline const char* nameOf (Material m)
{
    switch (m)
    {
        case Material::silence: return "silence";
        case Material::tone: return "tone";
        case Material::programme: return "programme";
    }
    return "?";
}

} // namespace editor_bench
