#include "dsp/softclip/MRVSoftClipSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace test_MRVSoftClipSection
{

namespace
{

constexpr unsigned B = 64;

// A gain resting at v (a jump, no ramp).
std::unique_ptr<MRVEasingFloat<double>> resting (double v)
{
    auto g = std::make_unique<MRVEasingFloat<double>> (B, 48000.0);
    g->jumpTo (v);
    return g;
}

// The same test signal in every channel count: a different offset, phase
// and a tiny ramp per channel, so no two channels are alike.
std::unique_ptr<MRVAudioBuffer<double>> signal (unsigned channels)
{
    auto x = std::make_unique<MRVAudioBuffer<double>> (channels, B);
    for (unsigned c = 0; c < channels; ++c)
        for (unsigned i = 0; i < B; ++i)
            x->getChannel (c)[i] = 0.1 * (c + 1) + 0.37 * std::sin (0.7 * i + 1.3 * c) + 1e-9 * i;
    return x;
}

} // namespace

// The stereo pair's side is scaled by the side gain, against the mid/side
// definition in long double; a side gain resting at exactly 1 leaves the
// pair untouched to the bit (for this signal the round trip alone moves the
// low bits of about a third of the samples).
TEST (DetectorLinks, SideGainScalesTheSideAndUnityLeavesThePairExact)
{
    for (const double side : { 0.0, 0.5, 1.0, 1.7 })
    {
        const auto xs = signal (2), befores = signal (2);
        auto& x = *xs;
        const auto& before = *befores;
        auto gain = resting (side);
        MRVSoftClip::applyDetectorLinks (x, gain.get(), nullptr, {}, nullptr, {}, B);
        for (unsigned i = 0; i < B; ++i)
        {
            const long double l = before.getChannel (0)[i], r = before.getChannel (1)[i];
            const long double mid = (l + r) / 2, s = (l - r) / 2 * side;
            if (side == 1.0)
            {
                ASSERT_EQ (before.getChannel (0)[i], x.getChannel (0)[i]) << i;
                ASSERT_EQ (before.getChannel (1)[i], x.getChannel (1)[i]) << i;
            }
            ASSERT_NEAR ((double) (mid + s), x.getChannel (0)[i], 1e-15) << side << " " << i;
            ASSERT_NEAR ((double) (mid - s), x.getChannel (1)[i], 1e-15) << side << " " << i;
        }
    }
}

// Centre and LFE trims reach only their channels; a channel the buffer does
// not have is skipped; a mono buffer has no pair to link.
TEST (DetectorLinks, TrimsReachOnlyTheirChannels)
{
    const auto xs = signal (6), befores = signal (6);
    auto& x = *xs;
    const auto& before = *befores;
    auto side = resting (0.0), centre = resting (0.5), lfe = resting (2.0);
    MRVSoftClip::applyDetectorLinks (x, nullptr, centre.get(), { 2, 9 }, lfe.get(), { 3 }, B);
    const double factor[] = { 1, 1, 0.5, 2.0, 1, 1 };
    for (unsigned c = 0; c < 6; ++c)
        for (unsigned i = 0; i < B; ++i)
            ASSERT_EQ (before.getChannel (c)[i] * factor[c], x.getChannel (c)[i]) << c << " " << i;

    const auto monos = signal (1), original = signal (1);
    auto& mono = *monos;
    MRVSoftClip::applyDetectorLinks (mono, side.get(), nullptr, {}, nullptr, {}, B);
    for (unsigned i = 0; i < B; ++i)
        ASSERT_EQ (original->getChannel (0)[i], mono.getChannel (0)[i]);
}

} // namespace test_MRVSoftClipSection
