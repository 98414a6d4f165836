// Biquad cascade engines: pass-through when fresh, designed filters against
// a long double direct-form reference, block processing against the
// per-sample path and against the free function on hand-laid arrays, the
// state rules of a section-count change, and copies.

#include "core/vector/vMRV.h"
#include "tests/support/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace
{
using L = long double;
using vMRV_biquad::Biquad;
using vMRV_biquad::Scalar;
using vMRV_biquad::Vectorized;

// Five doubles per section (b0, b1, b2, a1, a2), normalised by a0.
struct Section
{
    L b0, b1, b2, a0, a1, a2;
};

void append (std::vector<double>& values, const Section& s)
{
    for (L v : { s.b0, s.b1, s.b2, s.a1, s.a2 })
        values.push_back ((double) (v / s.a0));
}

// Textbook second-order designs (bilinear transform with prewarping), in
// long double.
std::vector<double> designedCascade()
{
    const L fs = 48000, pi = std::numbers::pi_v<L>;
    auto parts = [&] (L f0, L q) {
        const L w0 = 2 * pi * f0 / fs;
        return std::pair { std::cos (w0), std::sin (w0) / (2 * q) };
    };
    std::vector<double> values;
    {
        auto [c, alpha] = parts (1000, std::sqrt (L (0.5)));
        append (values, { (1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha }); // low-pass
    }
    {
        auto [c, alpha] = parts (3000, 2);
        const L a = std::pow (L (10), L (6) / 40);
        append (values, { 1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a }); // +6 dB peak
    }
    {
        auto [c, alpha] = parts (80, L (0.9));
        append (values, { (1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha }); // high-pass
    }
    return values;
}

// The cascade's response to x in direct form I, in long double: a structure
// different from the engines' transposed form II, with the same transfer
// function.
std::vector<L> directFormReference (const std::vector<double>& values, std::vector<L> x)
{
    for (std::size_t k = 0; k < values.size() / 5; ++k)
    {
        const double* c = &values[5 * k];
        L x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (L& v : x)
        {
            const L y = c[0] * v + c[1] * x1 + c[2] * x2 - c[3] * y1 - c[4] * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    return x;
}

using test_support::noise;

template <typename T>
T tolerance()
{
    return std::is_same_v<T, float> ? T (2e-5) : T (1e-12);
}

template <typename T>
class BiquadEngine : public ::testing::Test
{
protected:
    void TearDown() override { ASSERT_TRUE (vMRV_wrapperReset()); }
};
using RealTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (BiquadEngine, RealTypes);

template <typename T>
std::vector<std::unique_ptr<Biquad<T>>> allKinds (unsigned sections)
{
    std::vector<std::unique_ptr<Biquad<T>>> e;
    e.push_back (std::make_unique<Biquad<T>> (sections));
    e.push_back (std::make_unique<Scalar<T>> (sections));
    e.push_back (std::make_unique<Vectorized<T>> (sections));
    return e;
}

TYPED_TEST (BiquadEngine, FreshEnginePassesAudioThroughWithZeroState)
{
    using T = TypeParam;
    for (auto& engine : allKinds<T> (3))
    {
        const auto in = noise<T> (100, 1);
        auto block = in;
        engine->process (block.data(), 100);
        EXPECT_EQ (block, in);
        for (auto& x : block)
            engine->processSample (&x);
        EXPECT_EQ (block, in);
        EXPECT_EQ (engine->getNumSections(), 0u);
        EXPECT_EQ (engine->getDelayLength(), 0u);
        EXPECT_EQ (engine->getMaxDelayLength(), 6u);
        std::vector<T> delays (7, T (99));
        engine->getDelays (delays.data());
        EXPECT_EQ (delays, (std::vector<T> { 0, 0, 0, 0, 0, 0, 99 }));
    }

    // An engine without storage accepts every call and changes nothing.
    for (Biquad<T>* empty : { new Biquad<T>(), static_cast<Biquad<T>*> (new Vectorized<T>()), new Biquad<T> (0) })
    {
        auto block = noise<T> (8, 2);
        const auto in = block;
        empty->clear();
        empty->setCoefficients (0, nullptr);
        empty->process (block.data(), 8);
        empty->processSample (&block[0]);
        EXPECT_EQ (block, in);
        delete empty;
    }
}

// The designed cascade's impulse response, through block processing in
// uneven pieces and through the per-sample path.
TYPED_TEST (BiquadEngine, DesignedCascadeMatchesTheLongDoubleReference)
{
    using T = TypeParam;
    const auto values = designedCascade();
    std::vector<L> impulse (600, 0);
    impulse[0] = 1;
    const auto expected = directFormReference (values, impulse);

    Vectorized<T> blocks (4);
    Scalar<T> samples (3);
    blocks.setCoefficients (3, values.data());
    samples.setCoefficients (3, values.data());
    std::vector<T> a (impulse.begin(), impulse.end()), b = a;
    for (std::size_t start = 0, len = 1; start < a.size(); start += len, len = len * 2 + 1)
        blocks.process (a.data() + start, (unsigned) std::min (len, a.size() - start));
    for (auto& x : b)
        samples.processSample (&x);
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_NEAR (a[i], expected[i], tolerance<T>()) << "sample " << i;
        ASSERT_NEAR (b[i], expected[i], tolerance<T>()) << "sample " << i;
    }
}

// Block processing runs the same recursion as processSample: bit for bit in
// a build without fused multiply-add. With it, last-bit differences enter
// every sample and the 80 Hz section's poles near z = 1 amplify them about a
// hundredfold, hence the wider margin there.
TYPED_TEST (BiquadEngine, BlockProcessingEqualsPerSampleProcessing)
{
    using T = TypeParam;
    const auto values = designedCascade();
    const T fusedMargin = 10 * tolerance<T>();
    for (bool fused : { false, true })
    {
        if (fused ? ! vMRV_wrapperReset() : ! vMRV_vSSETestInit (5, false)) continue;
        SCOPED_TRACE (fused ? "best build" : "SSE4.1 build");
        Biquad<T> block (3), single (3);
        block.setCoefficients (3, values.data());
        single.setCoefficients (3, values.data());
        auto a = noise<T> (513, 3), b = a;
        block.process (a.data(), 200);
        block.process (a.data() + 200, 313);
        for (auto& x : b)
            single.processSample (&x);
        T da[6], db[6];
        block.getDelays (da);
        single.getDelays (db);
        for (std::size_t i = 0; i < a.size(); ++i)
        {
            if (fused)
                ASSERT_NEAR (a[i], b[i], fusedMargin) << "sample " << i;
            else
                ASSERT_EQ (a[i], b[i]) << "sample " << i;
        }
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR (da[i], db[i], fused ? fusedMargin : T (0));
    }
}

// Only a change of the section count touches the state, and only that of
// the sections beyond the new count.
TYPED_TEST (BiquadEngine, SectionCountChangeClearsOnlyTheSectionsBeyondIt)
{
    using T = TypeParam;
    auto values = designedCascade();
    values.insert (values.end(), values.begin(), values.begin() + 5); // a fourth section
    Vectorized<T> engine (4);
    engine.setCoefficients (4, values.data());
    auto block = noise<T> (64, 4);
    engine.process (block.data(), 64);
    T before[8], after[8];
    engine.getDelays (before);
    for (T d : before)
        ASSERT_NE (d, T (0));

    engine.setCoefficients (2, values.data() + 10);
    EXPECT_EQ (engine.getDelayLength(), 4u);
    std::fill (after, after + 8, T (99));
    engine.getDelays (after);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (after[i], before[i]) << "sections 0 and 1 keep their state";
    EXPECT_EQ (after[4], T (99)) << "only the active sections are reported";
    engine.setCoefficients (4, values.data());
    engine.getDelays (after);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (after[i], i < 4 ? before[i] : T (0)) << "delay " << i;

    // a0 is stored as 1 in every active section.
    for (unsigned k = 0; k < 4; ++k)
        EXPECT_EQ (engine.getCoefficients()[6 * k + 3], T (1));
}

// New coefficients with the same count keep the running state: the engine
// continues exactly as the free function does from the engine's state with
// the new coefficients laid out by hand.
TYPED_TEST (BiquadEngine, CoefficientUpdateContinuesFromTheRunningState)
{
    using T = TypeParam;
    const auto values = designedCascade();
    Vectorized<T> engine (3);
    engine.setCoefficients (2, values.data());
    auto first = noise<T> (50, 5);
    engine.process (first.data(), 50);
    T state[4];
    engine.getDelays (state);

    engine.setCoefficients (2, values.data() + 5);
    T kept[4];
    engine.getDelays (kept);
    EXPECT_TRUE (std::equal (state, state + 4, kept));

    const auto second = noise<T> (70, 6);
    auto viaEngine = second, viaFunction = second;
    engine.process (viaEngine.data(), 70);
    std::vector<T> layout;
    for (int k = 0; k < 2; ++k)
    {
        const double* v = values.data() + 5 + 5 * k;
        for (double c : { v[0], v[1], v[2], 1.0, v[3], v[4] })
            layout.push_back ((T) c);
    }
    vMRV_vBiquadProcess (viaFunction.data(), 70, layout.data(), state, 2);
    EXPECT_EQ (viaEngine, viaFunction);
}

TYPED_TEST (BiquadEngine, CopiesCarryCoefficientsAndState)
{
    using T = TypeParam;
    const auto values = designedCascade();
    Vectorized<T> original (3);
    original.setCoefficients (3, values.data());
    auto warmUp = noise<T> (40, 7);
    original.process (warmUp.data(), 40);

    Vectorized<T> copy (original);
    Scalar<T> assignedBigger (5), assignedEqual (3);
    assignedBigger = original;
    assignedEqual = original;
    EXPECT_EQ (assignedBigger.getMaxDelayLength(), 6u);

    const auto in = noise<T> (100, 8);
    auto expected = in;
    original.process (expected.data(), 100);
    for (Biquad<T>* e : { static_cast<Biquad<T>*> (&copy), static_cast<Biquad<T>*> (&assignedBigger),
                          static_cast<Biquad<T>*> (&assignedEqual) })
    {
        auto out = in;
        e->process (out.data(), 100);
        EXPECT_EQ (out, expected);
    }

    // copyDelays takes the other engine's state and nothing else.
    Vectorized<T> fresh (3);
    fresh.setCoefficients (3, values.data());
    fresh.copyDelays (original);
    T a[6], b[6];
    fresh.getDelays (a);
    original.getDelays (b);
    EXPECT_TRUE (std::equal (a, a + 6, b));
    fresh.clear();
    fresh.getDelays (a);
    EXPECT_TRUE (std::all_of (a, a + 6, [] (T d) { return d == 0; }));
}

// From an engine with more active sections, copyDelays takes the state of
// the sections it has room for and writes nothing beyond them.
TYPED_TEST (BiquadEngine, CopyDelaysFromALargerEngineKeepsToItsOwnSize)
{
    using T = TypeParam;
    const std::vector<double> values = designedCascade();
    Vectorized<T> large (3), small (1);
    large.setCoefficients (3, values.data());
    auto x = noise<T> (50, 3);
    large.process (x.data(), 50);

    std::vector<T> smallDelays (2), largeDelays (6);
    small.copyDelays (large);
    large.getDelays (largeDelays.data());
    small.setCoefficients (1, values.data());
    small.getDelays (smallDelays.data());
    EXPECT_EQ (largeDelays[0], smallDelays[0]);
    EXPECT_EQ (largeDelays[1], smallDelays[1]);
}

TYPED_TEST (BiquadEngine, FreeFunctionOnCallerArrays)
{
    using T = TypeParam;
    // b0 = 0, b1 = 1: a one-sample delay whose first output is the stored s0.
    const T delay[] = { 0, 1, 0, 1, 0, 0 };
    T state[] = { T (0.25), 0 };
    T data[] = { 1, 2, 3 };
    vMRV_vBiquadProcess (data, 3, delay, state, 1);
    EXPECT_EQ (data[0], T (0.25));
    EXPECT_EQ (data[1], 1);
    EXPECT_EQ (data[2], 2);
    EXPECT_EQ (state[0], 3);

    // No sections: neither the data nor the state change.
    vMRV_vBiquadProcess (data, 3, delay, state, 0);
    EXPECT_EQ (data[0], T (0.25));
    EXPECT_EQ (state[0], 3);
}

} // namespace
