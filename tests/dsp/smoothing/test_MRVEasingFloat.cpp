#include "dsp/smoothing/MRVEasingFloat.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace
{

using LD = long double;

template <typename T>
class EasingFloat : public testing::Test
{};
using SampleTypes = testing::Types<float, double>;
TYPED_TEST_SUITE (EasingFloat, SampleTypes);

// A few units in the last place of values of the given size.
template <typename T>
LD ulps (LD size, int k = 8)
{
    return (LD) k * (LD) std::numeric_limits<T>::epsilon() * std::max<LD> (1, std::fabs (size));
}

// Renders `total` samples in blocks of the given lengths (repeated), returning
// the buffer contents one after another.
template <typename T>
std::vector<T> render (MRVEasingFloat<T>& e, unsigned total, std::vector<unsigned> blocks)
{
    std::vector<T> out;
    for (std::size_t b = 0; out.size() < total; ++b)
    {
        const unsigned n = std::min<unsigned> (blocks[b % blocks.size()], total - (unsigned) out.size());
        e.process (n);
        out.insert (out.end(), e.getBuffer(), e.getBuffer() + n);
    }
    return out;
}

// Samples until the rendered value first sits on the target. One-sample
// blocks, so that the ramp's last sample is the block's last, which is set to
// the target exactly.
template <typename T>
unsigned measuredLength (MRVEasingFloat<T>& e, T target)
{
    const auto v = render (e, 5000, { 1 });
    for (unsigned i = 0; i < v.size(); ++i)
        if (v[i] == target) return i + 1;
    return 0;
}

TYPED_TEST (EasingFloat, RampLengthFollowsTimeAndSlopeLimit)
{
    using T = TypeParam;
    for (unsigned fs : { 44100u, 48000u })
    {
        SCOPED_TRACE (fs);
        MRVEasingFloat<T> e (512, (double) fs);
        e.setSlewRate (1, 20); // at most 20 units per second
        e.jumpTo (1);

        // 1 → 0: the slope limit, |d| / s = fs / 20, beats R / s · t = fs / 80.
        e.setTarget (0, (T) 0.25);
        EXPECT_EQ ((fs + 19) / 20, e.getRampLength());
        EXPECT_EQ ((fs + 19) / 20, measuredLength<T> (e, 0));

        // A step of 0.01 takes the time asked for, ceil(fs / 80).
        e.setTarget ((T) 0.01, (T) 0.25);
        EXPECT_EQ ((fs + 79) / 80, e.getRampLength());
        EXPECT_EQ ((fs + 79) / 80, measuredLength<T> (e, (T) 0.01));
    }
}

// From rest the curve is the smoothstep c + (x − c)(3u² − 2u³) at u = k / N,
// whatever the block lengths; it ends on the target exactly, and the buffer
// holds the target afterwards. previous is the sample before the block's last.
TYPED_TEST (EasingFloat, FromRestTheCurveIsTheSmoothstep)
{
    using T = TypeParam;
    const std::vector<std::vector<unsigned>> patterns = { { 64 }, { 1 }, { 100, 1, 37 } };
    for (const auto& pattern : patterns)
    {
        MRVEasingFloat<T> e (128, 48000.0);
        e.setSlewRate (4, 1000); // s = 1000 / 48000 per sample
        e.jumpTo ((T) -1.5);
        e.setTarget ((T) 2.5, (T) 0.01); // the limit binds: N = ceil(4 / s) = 192
        const unsigned N = 192;
        ASSERT_EQ (N, e.getRampLength());

        std::vector<T> got;
        T last = (T) -1.5;
        for (std::size_t b = 0; got.size() < N + 50; ++b)
        {
            const unsigned n = pattern[b % pattern.size()];
            e.process (n);
            got.insert (got.end(), e.getBuffer(), e.getBuffer() + n);
            const T expectedPrevious = n >= 2 ? e.getBuffer()[n - 2] : last;
            ASSERT_EQ (expectedPrevious, e.getPrevious());
            last = e.getBuffer()[n - 1];
            ASSERT_EQ (last, e.getOutput());
        }
        for (unsigned k = 1; k <= got.size(); ++k)
        {
            const LD u = std::min<LD> (1, (LD) k / N);
            const LD ref = -1.5L + 4.0L * (3 * u * u - 2 * u * u * u);
            ASSERT_NEAR (ref, (LD) got[k - 1], ulps<T> (4)) << "k " << k;
        }
        EXPECT_EQ ((T) 2.5, got[N - 1]);
        EXPECT_EQ ((T) 2.5, got.back());
        EXPECT_FALSE (e.isRamping());
    }
}

TYPED_TEST (EasingFloat, JumpsAndTheChangedFlag)
{
    using T = TypeParam;
    MRVEasingFloat<T> e (16, 48000.0);
    EXPECT_TRUE (e.readAndClearChanged()) << "set at construction";

    // The same value while steady: nothing happens.
    e.setTarget (0, (T) 0.25);
    EXPECT_FALSE (e.isRamping());
    EXPECT_FALSE (e.hasChanged());

    // After reset() the next target jumps, flagging a change only when the
    // value differs; process() disarms the jump.
    e.reset();
    e.setTarget (0, (T) 0.25);
    EXPECT_FALSE (e.hasChanged());
    e.setTarget ((T) 0.7, (T) 0.25);
    EXPECT_FALSE (e.isRamping());
    EXPECT_EQ ((T) 0.7, e.getOutput());
    EXPECT_TRUE (e.readAndClearChanged());
    e.process (16);
    for (unsigned i = 0; i < 16; ++i)
        ASSERT_EQ ((T) 0.7, e.getBuffer()[i]);
    e.reset();
    e.process (16);
    e.setTarget ((T) 0.2, (T) 0.25);
    EXPECT_TRUE (e.isRamping()) << "process() ends the armed jump";
    EXPECT_TRUE (e.hasChanged());

    // An infinite slew rate makes every target a jump; jumpTo leaves the flag.
    e.setSlewRate (1, std::numeric_limits<T>::infinity());
    e.setTarget ((T) 0.9, (T) 0.25);
    EXPECT_FALSE (e.isRamping());
    EXPECT_EQ ((T) 0.9, e.getCurrent());
    e.clearChanged();
    e.jumpTo ((T) 0.1);
    EXPECT_FALSE (e.hasChanged());
    EXPECT_EQ ((T) 0.1, e.getOutput());

    // A zero-length block changes nothing.
    e.setSlewRate (1, 10);
    e.setTarget (1, (T) 0.25);
    e.process (0);
    EXPECT_EQ ((T) 0.1, e.getCurrent());
    EXPECT_TRUE (e.isRamping());
}

// A retarget late in a ramp carries the old curve's slope (in normalised
// time) into the new curve, which would then overshoot the old target; the
// rendered values stop at min/max(old target, new target).
TYPED_TEST (EasingFloat, RetargetKeepsTheSlopeAndStaysBetweenTheTargets)
{
    using T = TypeParam;
    struct Row
    {
        T from, to, retarget;
    };
    for (const Row r : { Row { 0, 1, (T) 0.9 }, Row { 1, 0, (T) 0.1 } })
    {
        MRVEasingFloat<T> e (100, 1000.0);
        e.setSlewRate (1, 1); // s = 1 / 1000 per sample, so R / s = 1000
        e.jumpTo (r.from);
        e.setTarget (r.to, (T) 1); // N = 1000
        render (e, 800, { 100 });
        const LD c = e.getCurrent();
        const LD p = 0.8L, d = (LD) r.to - (LD) r.from;
        const LD f = d * 6 * p * (1 - p); // the smoothstep's normalised slope

        e.setTarget (r.retarget, (T) 0.5); // N = 500
        ASSERT_EQ (500u, e.getRampLength());
        const auto got = render (e, 500, { 100 });

        const LD x = r.retarget;
        const LD a3 = 2 * (c - x) + f, a2 = 3 * (x - c) - 2 * f;
        const LD bound = r.to;
        bool overshoots = false;
        for (unsigned k = 1; k <= 500; ++k)
        {
            const LD u = (LD) k / 500;
            const LD free = ((a3 * u + a2) * u + f) * u + c;
            const bool beyond = d > 0 ? free > bound : free < bound;
            overshoots = overshoots || beyond;
            ASSERT_NEAR (beyond ? bound : free, (LD) got[k - 1], ulps<T> (1, 16)) << "k " << k;
        }
        EXPECT_TRUE (overshoots) << "the case must exercise the bound";
        EXPECT_EQ (r.retarget, got.back());
    }
}

// Retargets in quick succession: each new curve inherits the slope of the
// one before, which may itself still carry the slope of an earlier one and
// point away from its own target. Whatever the chain, no rendered value
// leaves the span of the start and the targets set so far: a time or a
// frequency ramped between positive values never reaches 0 or below.
TYPED_TEST (EasingFloat, RetargetChainsStayWithinTheirTargets)
{
    using T = TypeParam;
    struct Retarget
    {
        unsigned after; // samples rendered before it
        T target;
    };
    struct Row
    {
        const char* name;
        double rate, range, perSecond;
        T start;
        std::vector<Retarget> retargets;
        std::vector<unsigned> blocks;
    };
    // The compressor's attack value (ms / 86.27083333333334) at 48 kHz: from
    // 2069 ms to 8.2 ms, after 10 blocks of 256 samples to 50 ms, one block
    // later to 2.1 ms.
    const Row attack { "attack steps",
                       48000.0,
                       5000.0 / 86.27083333333334,
                       386.3801014247766,
                       (T) (2069.0 / 86.27083333333334),
                       { { 0, (T) (8.2 / 86.27083333333334) },
                         { 2560, (T) (50.0 / 86.27083333333334) },
                         { 256, (T) (2.1 / 86.27083333333334) } },
                       { 256 } };
    std::vector<Row> rows { attack };
    // Seeded chains across a unit range, retargets every 1 to 300 samples,
    // blocks of varying length.
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    for (int chain = 0; chain < 40; ++chain)
    {
        Row r { "random chain", 48000.0, 1.0, 10.0, (T) u (rng), {}, { 1, 7, 64, 256 } };
        for (int k = 0; k < 12; ++k)
            r.retargets.push_back ({ 1 + (unsigned) (u (rng) * 300.0), (T) u (rng) });
        rows.push_back (r);
    }

    for (const Row& r : rows)
    {
        SCOPED_TRACE (r.name);
        MRVEasingFloat<T> e (256, r.rate);
        e.setSlewRate ((T) r.range, (T) r.perSecond);
        e.jumpTo (r.start);
        T lo = r.start, hi = r.start;
        std::size_t b = 0;
        auto renderSamples = [&] (unsigned samples) {
            for (unsigned done = 0; done < samples;)
            {
                const unsigned n = std::min (r.blocks[b++ % r.blocks.size()], samples - done);
                e.process (n);
                for (unsigned i = 0; i < n; ++i)
                    ASSERT_TRUE (e.getBuffer()[i] >= lo && e.getBuffer()[i] <= hi)
                        << e.getBuffer()[i] << " outside " << lo << " … " << hi;
                done += n;
            }
        };
        for (const Retarget& t : r.retargets)
        {
            renderSamples (t.after);
            if (this->HasFatalFailure()) return;
            e.setTarget (t.target, (T) 0.25);
            lo = std::min (lo, t.target);
            hi = std::max (hi, t.target);
        }
        renderSamples (24000);
        EXPECT_EQ (r.retargets.back().target, e.getOutput());
        if (this->HasFatalFailure()) return;
    }
}

// A target equal to where the value already is stops a ramp there; the
// value stays, and the target reported is that value, not the one the
// interrupted ramp was heading for.
TYPED_TEST (EasingFloat, TargetAtTheCurrentValueStopsThere)
{
    using T = TypeParam;
    MRVEasingFloat<T> e (16, 1000.0);
    e.jumpTo (0);
    e.setTarget (1, (T) 0.25);
    e.setTarget (0, (T) 0.25); // before any sample moved: already there
    EXPECT_EQ ((T) 0, e.getTarget());
    const auto v = render (e, 64, { 16 });
    for (const T x : v)
        ASSERT_EQ ((T) 0, x);
    EXPECT_FALSE (e.isRamping());
}

TYPED_TEST (EasingFloat, OwnerLimitsClampTheRamp)
{
    using T = TypeParam;
    MRVEasingFloat<T> e (64, 1000.0);
    e.setSlewRate (1, 1000); // s = 1 per sample: N = time
    e.setLimits ((T) 0.25, (T) 0.5);
    e.setTarget (1, (T) 64);
    const auto got = render (e, 64, { 64 });
    for (T v : got)
        ASSERT_TRUE (v >= (T) 0.25 && v <= (T) 0.5) << v;
    EXPECT_EQ ((T) 0.5, got.back());
}

// Every unary transform in both its forms: while the value ramps (vector
// form, per sample) and once it is steady (scalar form).
TYPED_TEST (EasingFloat, UnaryTransformsInBothForms)
{
    using T = TypeParam;
    struct Row
    {
        int code;
        T from, to;
        std::function<LD (LD)> f;
    };
    const LD ln10over20 = std::log (10.0L) / 20;
    const Row rows[] = {
        { 0, -60, 6, [=] (LD x) { return std::exp (x * ln10over20); } },
        { 1, -3, 2, [] (LD x) { return std::exp (x); } },
        { 2, -2, 1, [] (LD x) { return std::fabs (x); } },
        { 3, -2, 3, [] (LD x) { return x * x; } },
        { 4, (T) 0.01, 9, [] (LD x) { return std::sqrt (x); } },
        { 5, (T) 0.01, 27, [] (LD x) { return std::cbrt (x); } },
        { 6, (T) 0.01, 16, [] (LD x) { return std::sqrt (std::sqrt (x)); } },
        { 7, -1, 2, [] (LD x) { return 1 - x; } },
        { 8, (T) 0.01, 100, [] (LD x) { return std::log (x); } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.code);
        MRVEasingFloat<T> plain (64, 1000.0), e (64, 1000.0);
        e.addUnaryTransform (r.code);
        e.addUnaryTransform (99); // unknown: ignored
        for (auto* v : { &plain, &e })
        {
            v->setSlewRate (1, 1000); // s = 1 per sample: N = time
            v->jumpTo (r.from);
            v->setTarget (r.to, (T) 100);
        }
        EXPECT_NEAR (r.f (r.from), (LD) e.getOutput(), ulps<T> (r.f (r.from), 16)) << "jump";
        for (int block = 0; block < 3; ++block)
        {
            plain.process (64);
            e.process (64);
            for (unsigned i = 0; i < 64; ++i)
            {
                const LD ref = r.f ((LD) plain.getBuffer()[i]);
                ASSERT_NEAR (ref, (LD) e.getBuffer()[i], ulps<T> (ref, 16)) << "block " << block << " i " << i;
            }
            EXPECT_EQ (e.getBuffer()[63], e.getOutput());
        }
        EXPECT_FALSE (e.isRamping());
        EXPECT_NEAR (r.f (r.to), (LD) e.getOutput(), ulps<T> (r.f (r.to), 16));
    }

    // dB to gain: 0 dB is exactly 1 and −∞ dB exactly 0.
    MRVEasingFloat<T> gain (8, 48000.0);
    gain.addUnaryTransform (MRVEasingFloat<T>::dBToGain);
    gain.jumpTo (0);
    EXPECT_EQ ((T) 1, gain.getOutput());
    gain.jumpTo (-std::numeric_limits<T>::infinity());
    gain.process (8);
    EXPECT_EQ ((T) 0, gain.getOutput());
    EXPECT_EQ ((T) 0, gain.getBuffer()[7]);
}

TYPED_TEST (EasingFloat, BinaryTransformsFollowTheOperand)
{
    using T = TypeParam;
    struct Row
    {
        int code;
        std::function<LD (LD, LD)> f; // (this value, operand)
    };
    const Row rows[] = {
        { 0, [] (LD y, LD z) { return y * z; } },
        { 1, [] (LD y, LD z) { return y / z; } },
        { 2, [] (LD y, LD z) { return std::pow (y, z); } },
        { 3, [] (LD y, LD z) { return std::pow (z, y); } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.code);
        MRVEasingFloat<T> y (32, 1000.0), z (32, 1000.0);
        z.jumpTo ((T) 0.5);
        y.addBinaryTransform (r.code, &z);
        y.jumpTo ((T) 1.5);
        const LD steady = r.f (1.5L, 0.5L);
        EXPECT_NEAR (steady, (LD) y.getOutput(), ulps<T> (steady, 16));

        // The operand ramps over two blocks: this steady value renders per
        // sample.
        z.setSlewRate (1, 1000);
        z.setTarget (2, (T) 64);
        for (int block = 0; block < 2; ++block)
        {
            z.process (32);
            y.process (32);
            EXPECT_TRUE (y.isRamping());
            for (unsigned i = 0; i < 32; ++i)
            {
                const LD ref = r.f (1.5L, (LD) z.getBuffer()[i]);
                ASSERT_NEAR (ref, (LD) y.getBuffer()[i], ulps<T> (ref, 16)) << i;
            }
        }
        // Both steady: the buffer holds the constant.
        for (int block = 0; block < 2; ++block)
        {
            z.process (32);
            y.process (32);
        }
        EXPECT_FALSE (y.isRamping());
        const LD end = r.f (1.5L, 2.0L);
        for (unsigned i = 0; i < 32; ++i)
            ASSERT_NEAR (end, (LD) y.getBuffer()[i], ulps<T> (end, 16));
    }
}

// A steady value's chain is kept from block to block; it must be taken
// again whenever its input or an operand's output changes, also by a jump
// (no ramp) and by a change of sign of a zero only.
TYPED_TEST (EasingFloat, SteadyChainFollowsEveryChangeOfItsInputs)
{
    using T = TypeParam;
    MRVEasingFloat<T> y (32, 1000.0), z (32, 1000.0);
    y.addBinaryTransform (MRVEasingFloat<T>::toThePowerOf, &z);
    struct Step
    {
        T input, operand;
    };
    const Step steps[] = {
        { (T) 1.5, (T) 0.5 }, { (T) 1.5, (T) 0.5 }, { (T) 1.5, (T) 3 },   { (T) 2, (T) 3 },
        { (T) 1.5, (T) 0.5 }, { (T) 0, (T) 1 },     { (T) -0.0, (T) 1 }, { (T) 0, (T) 1 },
    };
    for (const auto& step : steps)
    {
        z.jumpTo (step.operand);
        y.jumpTo (step.input);
        for (int block = 0; block < 2; ++block)
        {
            z.process (32);
            y.process (32);
            EXPECT_FALSE (y.isRamping());
            const LD ref = std::pow ((LD) step.input, (LD) step.operand);
            ASSERT_NEAR (ref, (LD) y.getOutput(), ulps<T> (ref, 16)) << step.input << "^" << step.operand;
            // pow(±0, 1) keeps the zero's sign.
            ASSERT_EQ (std::signbit (step.input), std::signbit (y.getOutput())) << step.input;
            for (unsigned i = 0; i < 32; ++i)
                ASSERT_EQ (y.getOutput(), y.getBuffer()[i]) << i;
        }
    }
}

TYPED_TEST (EasingFloat, OperandsThatLeadBackAreIgnored)
{
    using T = TypeParam;
    MRVEasingFloat<T> a (8, 1000.0), b (8, 1000.0), c (8, 1000.0);
    a.jumpTo (2);
    b.jumpTo (3);
    c.jumpTo (5);
    a.addBinaryTransform (0, nullptr);
    a.addBinaryTransform (0, &a);
    a.addBinaryTransform (0, &b); // a = a · b
    b.addBinaryTransform (0, &a); // would close a loop: ignored
    b.addBinaryTransform (0, &c); // b = b · c
    c.addBinaryTransform (0, &a); // longer loop: ignored
    c.process (8);
    b.process (8);
    a.process (8);
    EXPECT_EQ ((T) 5, c.getOutput());
    EXPECT_EQ ((T) 15, b.getOutput());
    EXPECT_EQ ((T) 30, a.getOutput());
    c.setSlewRate (1, 1000);
    c.setTarget (6, (T) 10);
    EXPECT_TRUE (a.isRamping()) << "through b to c";
}

// out = a·sin(vπ/2) + b·cos(vπ/2), with out distinct from, or the same as,
// either input; and the steady ends, which copy.
TYPED_TEST (EasingFloat, EqualPowerCrossfade)
{
    using T = TypeParam;
    const unsigned n = 40;
    MRVEasingFloat<T> w (n, 1000.0);
    w.setSlewRate (1, 1000); // s = 1 per sample: N = time
    std::vector<T> a (n), b (n), work (n), out (n);
    auto refill = [&] {
        for (unsigned i = 0; i < n; ++i)
        {
            a[i] = (T) std::sin (0.3 * i) + (T) 2;
            b[i] = (T) std::cos (0.7 * i) - (T) 1;
        }
    };

    w.setTarget (1, (T) 100);
    w.process (n);
    ASSERT_TRUE (w.isRamping());
    for (int alias = 0; alias < 3; ++alias)
    {
        refill();
        const std::vector<T> a0 = a, b0 = b;
        T* o = alias == 0 ? out.data() : alias == 1 ? a.data() : b.data();
        w.crossfade (work.data(), a.data(), b.data(), o, n);
        for (unsigned i = 0; i < n; ++i)
        {
            const LD v = (LD) w.getBuffer()[i] * std::acos (-1.0L) / 2;
            const LD ref = (LD) a0[i] * std::sin (v) + (LD) b0[i] * std::cos (v);
            ASSERT_NEAR (ref, (LD) o[i], ulps<T> (3, 8)) << "alias " << alias << " i " << i;
        }
    }

    for (T v : { (T) 0, (T) 1, (T) 0.3 })
    {
        w.jumpTo (v);
        w.process (n);
        refill();
        w.crossfade (work.data(), a.data(), b.data(), out.data(), n);
        const LD angle = (LD) v * std::acos (-1.0L) / 2;
        for (unsigned i = 0; i < n; ++i)
        {
            const LD ref = (LD) a[i] * std::sin (angle) + (LD) b[i] * std::cos (angle);
            if (v == 0 || v == 1)
                ASSERT_EQ ((T) ref, out[i]);
            else
                ASSERT_NEAR (ref, (LD) out[i], ulps<T> (3, 8));
        }
    }
}

TYPED_TEST (EasingFloat, AsExponent)
{
    using T = TypeParam;
    const unsigned n = 16;
    MRVEasingFloat<T> e (n, 1000.0);
    std::vector<T> x (n);
    auto refill = [&] {
        for (unsigned i = 0; i < n; ++i)
            x[i] = (T) i * (T) 0.5 - (T) 1; // the first two are negative
    };
    for (T v : { (T) 0, (T) 1, (T) 0.5, (T) 2.5 })
    {
        e.jumpTo (v);
        e.process (n);
        refill();
        e.applyAsExponent (x.data(), n);
        for (unsigned i = 0; i < n; ++i)
        {
            const LD base = std::max<LD> (0, (LD) i * 0.5L - 1);
            const LD ref = v == 0 ? 1 : std::pow (base, (LD) v);
            ASSERT_NEAR (ref, (LD) x[i], ulps<T> (ref, 16)) << "v " << v << " i " << i;
        }
    }
    e.setSlewRate (1, 1000);
    e.setTarget (1, (T) 50);
    e.process (n);
    ASSERT_TRUE (e.isRamping());
    refill();
    e.applyAsExponent (x.data(), n);
    for (unsigned i = 0; i < n; ++i)
    {
        const LD ref = std::pow (std::max<LD> (0, (LD) i * 0.5L - 1), (LD) e.getBuffer()[i]);
        ASSERT_NEAR (ref, (LD) x[i], ulps<T> (ref, 16)) << i;
    }
}

TEST (EasingFloat, RegistersInTheSetupsResetter)
{
    auto resetter = std::make_shared<MRVResetter>();
    {
        MRVEasingFloat<double> a (MRVAudioSetup { 8, 48000.0, resetter, 1 });
        MRVEasingFloat<double> b (8, resetter, 48000.0);
        MRVEasingFloat<float> c (8, 48000.0);
        ASSERT_EQ (2u, resetter->entries().size());
        a.setSlewRate (1, 1);
        resetter->resetAll();
        a.setTarget (1, (float) 0.25);
        EXPECT_EQ (1.0, a.getOutput()) << "reset makes the next target jump";
    }
    EXPECT_TRUE (resetter->entries().empty());
}

TEST (EasingFloat, ProcessingAllocatesNothing)
{
    MRVEasingFloat<float> gain (256, 48000.0), weight (256, 48000.0), z (256, 48000.0);
    gain.addUnaryTransform (MRVEasingFloat<float>::dBToGain);
    gain.addBinaryTransform (MRVEasingFloat<float>::times, &z);
    std::vector<float> a (256, 1.0f), b (256, 0.5f), work (256), out (256);
    EXPECT_EQ (0u, test_support::allocationsDuring ([&] {
                   for (int k = 0; k < 20; ++k)
                   {
                       gain.setTarget (k % 2 ? -6.0f : 0.0f, 0.25f);
                       weight.setTarget (k % 2 ? 1.0f : 0.0f, 0.25f);
                       z.setTarget ((float) k, 0.25f);
                       z.process (256);
                       gain.process (256);
                       weight.process (256);
                       weight.crossfade (work.data(), a.data(), b.data(), out.data(), 256);
                       weight.applyAsExponent (out.data(), 256);
                   }
                   gain.reset();
                   gain.jumpTo (1.0f);
               }));
}

} // namespace

namespace
{

// Every "signal times a smoothed gain" of the DSP goes through multiply():
// per sample while the gain ramps, one factor while it rests, and nothing at
// all at exactly 1 (the signal left to the bit, so a section at unity gain
// is transparent). Each row checks both forms against the products of the
// rendered values taken one by one, and asserts the branch it means to
// exercise.
TYPED_TEST (EasingFloat, MultiplyScalesBySampleBySteadyValueOrNotAtAll)
{
    using T = TypeParam;
    struct Row
    {
        const char* name;
        T from, to; // a jump to `from`, then a target `to` (equal: resting)
        bool ramping;
    };
    const Row rows[] = {
        { "ramping", (T) 0.5, (T) 2, true },
        { "resting below 1", (T) 0.25, (T) 0.25, false },
        { "resting at 1", (T) 1, (T) 1, false },
    };
    const unsigned n = 64;
    std::vector<T> x (n);
    for (unsigned i = 0; i < n; ++i)
        x[i] = (T) std::sin (0.37 * i) * (T) 3;

    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        MRVEasingFloat<T> e (n, 48000.0);
        e.setSlewRate ((T) 1, (T) 100);
        e.jumpTo (row.from);
        e.setTarget (row.to, (T) 1);
        e.process (n);
        ASSERT_EQ (row.ramping, e.isRamping());

        std::vector<T> expected (x);
        if (row.ramping || row.from != (T) 1)
            for (unsigned i = 0; i < n; ++i)
                expected[i] = x[i] * (row.ramping ? e.getBuffer()[i] : e.getOutput());

        std::vector<T> inPlace (x);
        e.multiply (inPlace.data(), n);
        std::vector<T> out (n, (T) -7);
        e.multiply (x.data(), out.data(), n);
        for (unsigned i = 0; i < n; ++i)
        {
            EXPECT_EQ (expected[i], inPlace[i]) << i;
            EXPECT_EQ (expected[i], out[i]) << i;
        }
        if (! row.ramping && row.from == (T) 1)
        {
            EXPECT_EQ (0, std::memcmp (x.data(), inPlace.data(), n * sizeof (T)));
        }
    }
}

} // namespace
