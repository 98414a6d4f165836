// Both products through the DSP host under seeded random automation, driven
// the way the plug-in processor drives the host:
// - every parameter of the product's table moves: plain values as the
//   processor sends them (normalisedToSnappedPlain of a host value), across
//   the whole range with both ends, the default, values a hair off the ends
//   and tiny normalised values (1e-39, 1.4e-45, 5.96e-8: subnormal floats
//   among them, as hosts' automation sends them); held, alternating between
//   two values every host block, redrawn every block, or changed at sample
//   offsets inside blocks;
// - a host block of 1 to 4096 frames, its length drawn per call, is run in
//   sub-blocks of the prepared block size and cut at every change inside
//   it, the values of a segment sent in index order before it (the
//   processor's processBlockInternal and processSegment);
// - Soft Clip In/Out Link mirrors the input into the output while on (the
//   processor's parameter links); HQ Mode switches as a host sets it;
// - programme: tones, noise, silence, bursts and a full-scale square, on
//   the main input and the sidechain.
// A run is a few phases of this, then one in which the final values hold.
// On every block: each output sample is finite. While the limiter and its
// host-rate clip are held engaged, the sample peak stays under the clip
// level times the output gains. While Master On/Off is held Off, the
// output is the input delayed by the reported latency, bit for bit. At the
// end the output comes within 0.1 dB RMS (every half second, both
// channels) of a fresh instance given the final values, stays there, and
// gets there before the slowest time constants of the final settings have
// passed: no history changes the sound for good.
//
// That holds without exception: no measurement of the programme carries
// history into the sound. The compressor's suggested makeup measures the
// programme, but reaches the sound only when Apply is switched on, by
// setting Makeup Gain, a value the host reads back and a fresh instance is
// given like any other (the DSP host alone, as here, never acts on Apply);
// the loudness readouts are meters only; Soft Clip Gain Comp "Auto" is a
// fixed function of Soft Clip Drive, not a measurement.
//
// CI runs a fixed set of seeds (the release stage; the asan stage one short
// run per product). OSTREL_AUTOMATION_SEEDS=N runs seeds 1 … N instead,
// OSTREL_AUTOMATION_SEEDS=A-B seeds A … B; every failure names its seed.
// The seeds are separate test cases, so GTEST_TOTAL_SHARDS and
// GTEST_SHARD_INDEX spread a long run over processes.

#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/host/MRVPublicDSP.h"
#include "dsp/limiter/MRV0066DirivezuvuClipper.h"
#include "dsp/softclip/MRVSoftClipSection.h"
#include "params/ParameterConversions.h"
#include "products/0066/dsp/MRV0066HostedProduct.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0066/params/MRV0066Parameters.h"
#include "products/0067/dsp/MRV0067HostedProduct.h"
#include "products/0067/dsp/MRV0067ParameterIndex.h"
#include "products/0067/params/MRV0067Parameters.h"
#include "tests/dsp/host/HostRig.h"
#include "tests/support/Noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

// ---- The products ----------------------------------------------------------------------------

struct ProductUnderTest
{
    const char* name;
    MRVHostedProduct (*hosted)();
    const ParameterTable& (*table)();
    unsigned power, hq, inOutLink, softClipInput, softClipOutput, outputGain, limiterSlew;
    // The values that engage the limiter and its host-rate clip.
    std::vector<std::pair<unsigned, float>> engaged;
    // The compressor's time parameters, -1 without a compressor.
    int attack, release;
};

const ProductUnderTest& ostrel3()
{
    using namespace MRV0066Param;
    static const ProductUnderTest p {
        "Ostrel3",
        mrv0066HostedProduct,
        MRV0066::parameterTable,
        0,
        kHQMode,
        22,
        kSoftClipInput,
        kSoftClipOutput,
        kPostprocessOutputGain,
        kSoftClipLimiterSlew,
        { { 0, 1.0f },
          { kSoftClipOnOff, 1.0f },
          { kSoftClipLimiterOnOff, 1.0f },
          { kSoftClipLimiterBrickwall, 1.0f },
          { kSidechainListen, 0.0f },
          { kCompListen, 0.0f } },
        (int) kAttackTime,
        (int) kReleaseTime,
    };
    return p;
}

const ProductUnderTest& ostrelSoftClip3()
{
    using namespace MRV0067Param;
    static const ProductUnderTest p {
        "OstrelSoftClip3",
        mrv0067HostedProduct,
        MRV0067::parameterTable,
        kMasterOnOff,
        kHQMode,
        kInOutLink,
        kSoftClipInput,
        kSoftClipOutput,
        kPostprocessOutputGain,
        kLimiterSlew,
        { { kMasterOnOff, 1.0f },
          { kLimiterOnOff, 1.0f },
          { kLimiterBrickwall, 1.0f },
          { kEmphasisListen, 0.0f } },
        -1,
        -1,
    };
    return p;
}

// ---- Programme -------------------------------------------------------------------------------

using test_support::mix64;

// A stretch of programme; the sample at any frame is a function of the
// frame, so that any instance can be fed the same samples again.
struct Stretch
{
    enum Kind
    {
        silence,
        tone,
        noise,
        bursts,
        square,
    };
    Kind kind = silence;
    std::uint64_t start = 0; // first frame
    double level = 0.0;
    double frequency = 0.0;      // Hz
    std::uint64_t on = 0, off = 0; // bursts: frames on and off
    std::uint64_t key = 0;       // noise
};

class Programme
{
public:
    explicit Programme (double rate) : mRate (rate) {}

    void add (const Stretch& s) { mStretches.push_back (s); }

    float sample (unsigned channel, std::uint64_t frame) const
    {
        const Stretch* s = nullptr;
        for (auto it = mStretches.rbegin(); it != mStretches.rend(); ++it)
            if (it->start <= frame)
            {
                s = &*it;
                break;
            }
        if (s == nullptr) return 0.0f;
        const double t = (double) (frame - s->start);
        const double phase = 2.0 * std::numbers::pi * s->frequency * t / mRate + 0.7 * channel;
        switch (s->kind)
        {
            case Stretch::silence: return 0.0f;
            case Stretch::tone: return (float) (s->level * std::sin (phase));
            case Stretch::noise: return (float) (s->level * uniform (s->key, channel, frame));
            case Stretch::bursts:
            {
                const bool on = (frame - s->start) % (s->on + s->off) < s->on;
                return on ? (float) (s->level * (0.5 * std::sin (phase) + 0.5 * uniform (s->key, channel, frame)))
                          : 0.0f;
            }
            case Stretch::square: return std::sin (phase) >= 0.0 ? 1.0f : -1.0f;
        }
        return 0.0f;
    }

private:
    static double uniform (std::uint64_t key, unsigned channel, std::uint64_t frame)
    {
        const std::uint64_t h = mix64 (key ^ mix64 (frame * 2 + channel));
        return (double) (h >> 11) * 0x1p-52 - 1.0;
    }

    double mRate;
    std::vector<Stretch> mStretches;
};

// ---- One run -----------------------------------------------------------------------------------

struct RunCase
{
    const ProductUnderTest* product;
    bool hq;
    std::uint64_t seed;
    // A brief run: a free, an engaged and a bypassed phase, each checked for
    // 0.2 s, at 44.1 or 48 kHz, HQ Mode held, without the final comparison
    // (the sanitizer stage).
    bool brief = false;
};

std::string nameOf (const RunCase& k)
{
    return std::string (k.product->name) + (k.hq ? "_HQ" : "") + "_seed" + std::to_string (k.seed);
}

void PrintTo (const RunCase& k, std::ostream* os) { *os << nameOf (k); }

class AutomationRun
{
public:
    explicit AutomationRun (const RunCase& k)
        : mCase (k), mProduct (*k.product), mTable (k.product->table()), mRng (mix64 (k.seed) ^ (k.hq ? 1u : 0u)),
          mProgramme (0.0), mSidechainProgramme (0.0)
    {
        const double rates[] = { 44100.0, 48000.0, 96000.0 };
        const unsigned blocks[] = { 32, 128, 512, 1024, 4096 };
        mRate = rates[pick (k.brief ? 2 : 3)];
        mBlock = blocks[pick (5)];
        mProgramme = Programme (mRate);
        mSidechainProgramme = Programme (mRate);
    }

    void run()
    {
        // The session starts at the defaults with HQ Mode as the case says.
        mValues.resize (mTable.size());
        for (unsigned p = 0; p < mTable.size(); ++p)
            mValues[p] = plainDefault (mTable, p);
        mValues[mProduct.hq] = mCase.hq ? 1.0f : 0.0f;
        mHost = makeHost (mValues, mCase.hq);
        mIn = std::make_unique<MRVAudioBuffer<float>> (2u, mBlock);
        mOut = std::make_unique<MRVAudioBuffer<float>> (2u, mBlock);
        mSide = std::make_unique<MRVAudioBuffer<float>> (2u, mBlock);

        const int phases = mCase.brief ? 3 : 4 + (int) pick (4);
        for (int phase = 0; phase < phases && ! ::testing::Test::HasFailure(); ++phase)
        {
            const double u = uniform();
            Phase kind = phase == 0 ? free : (u < 0.55 ? free : (u < 0.8 ? engaged : bypassed));
            if (mCase.brief) kind = (Phase) phase;
            // Long enough for a held phase's invariant to be checked for a
            // while (see settlingFrom).
            const double length = kind == engaged ? 1.2 : (kind == bypassed ? 0.5 : 0.2);
            runPhase (kind, seconds (length + (mCase.brief ? 0.2 : 0.5 * uniform())));
        }
        if (! mCase.brief && ! ::testing::Test::HasFailure()) runFinal();
    }

private:
    enum Phase
    {
        free,
        engaged,
        bypassed,
        held,
    };

    // How a parameter moves during a phase.
    struct Motion
    {
        enum Kind
        {
            hold,      // one value
            alternate, // a and b, block after block
            perBlock,  // a new value at every block start
            inside,    // new values at offsets inside blocks
            once,      // a change at one point of the phase
        };
        Kind kind = hold;
        float a = 0.0f, b = 0.0f;
        std::uint64_t at = 0;
    };

    struct Change
    {
        unsigned offset;
        unsigned index;
        float value;
    };

    // ---- draws ----

    double uniform() { return std::uniform_real_distribution<double> (0.0, 1.0) (mRng); }
    unsigned pick (unsigned n) { return (unsigned) std::uniform_int_distribution<unsigned> (0, n - 1) (mRng); }
    std::uint64_t seconds (double s) const { return (std::uint64_t) std::llround (s * mRate); }

    // A plain value as the processor sends it: the range ends, the
    // default, a hair inside an end, or anywhere.
    float drawValue (unsigned p)
    {
        const double u = uniform();
        if (u < 0.2) return rangeStart (mTable, p);
        if (u < 0.4) return rangeEnd (mTable, p);
        if (u < 0.5) return plainDefault (mTable, p);
        if (u < 0.6)
        {
            const float hairs[] = { 1e-39f, 1.4e-45f, 5.96e-8f, 1e-7f, 1e-4f, 1.0f - 1e-4f, 1.0f - 1e-7f, 0.5f };
            return normalisedToSnappedPlain (mTable, p, hairs[pick (8)]);
        }
        return normalisedToSnappedPlain (mTable, p, (float) uniform());
    }

    // A host block: mostly short, up to 4096 frames.
    unsigned drawCallLength()
    {
        const double u = uniform();
        if (u < 0.1) return 1 + pick (4);
        return std::min (4096u, (unsigned) std::exp (std::log (4096.0) * uniform()) + 1);
    }

    void drawStretch (Programme& programme, std::uint64_t start, bool audible)
    {
        Stretch s;
        s.start = start;
        s.kind = audible ? (Stretch::Kind) (1 + pick (4)) : (Stretch::Kind) pick (5);
        s.level = std::pow (10.0, -60.0 * std::pow (uniform(), 2.0) / 20.0);
        s.frequency = std::min (0.45 * mRate, 20.0 * std::pow (1000.0, uniform()));
        s.on = seconds (0.005 + 0.05 * uniform());
        s.off = seconds (0.005 + 0.05 * uniform());
        s.key = mRng();
        programme.add (s);
    }

    // ---- the host and the processor's way of feeding it ----

    std::unique_ptr<MRVPublicDSP> makeHost (const std::vector<float>& values, bool hq) const
    {
        return host_test::makePreparedHost (mProduct.hosted(),
                                            { .blockSize = mBlock, .sampleRate = mRate, .sidechains = 2, .hq = hq },
                                            { 1, 2 }, values);
    }

    // A value as the parameters take it: the output mirrors the input and
    // refuses other values while Soft Clip In/Out Link is on.
    void take (unsigned p, float v, std::vector<bool>& touched)
    {
        const unsigned link = mProduct.inOutLink, in = mProduct.softClipInput, out = mProduct.softClipOutput;
        if (p == out && mValues[link] == 1.0f) return;
        mValues[p] = v;
        touched[p] = true;
        if ((p == in || p == link) && mValues[link] == 1.0f)
        {
            mValues[out] = -mValues[in];
            touched[out] = true;
        }
    }

    // One host block of n frames with its changes, as processBlockInternal
    // runs it: sub-blocks of the prepared size, each cut at the changes,
    // every segment's values sent in index order before it.
    void hostBlock (unsigned n, std::vector<Change> changes)
    {
        std::stable_sort (changes.begin(), changes.end(),
                          [] (const Change& a, const Change& b) { return a.offset < b.offset; });
        std::vector<bool> touched (mTable.size(), false);
        std::size_t next = 0;
        for (unsigned start = 0; start < n; start += mBlock)
        {
            const unsigned end = std::min (n, start + mBlock);
            unsigned s = start;
            while (s < end)
            {
                std::fill (touched.begin(), touched.end(), false);
                while (next < changes.size() && changes[next].offset <= s)
                {
                    take (changes[next].index, changes[next].value, touched);
                    ++next;
                }
                for (unsigned p = 0; p < touched.size(); ++p)
                    if (touched[p]) mHost->setParameter (p, mValues[p], false);
                const unsigned e = next < changes.size() ? std::min (end, changes[next].offset) : end;
                segment (mHost.get(), mFrame, e - s);
                mFrame += e - s;
                s = e;
                if (::testing::Test::HasFailure()) return;
            }
        }
        mHost->waitForWorkThread();
    }

    // n frames from frame `at` of the programme through a host; the output
    // is left in mOut.
    void segment (MRVPublicDSP* host, std::uint64_t at, unsigned n)
    {
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < n; ++i)
            {
                mIn->getChannel (c)[i] = mProgramme.sample (c, at + i);
                mSide->getChannel (c)[i] = mSidechainProgramme.sample (c, at + i);
            }
        host->processBlock (*mIn, *mOut, *mSide, n, true);
        if (host == mHost.get()) check (at, n);
    }

    // ---- the invariants of every block ----

    std::string where (std::uint64_t frame) const
    {
        std::ostringstream s;
        s << nameOf (mCase) << " at " << mRate << " Hz, block " << mBlock << ": frame " << frame << " ("
          << (double) frame / mRate << " s, " << (double) (frame - mPhaseStart) / mRate << " s into the phase)";
        return s.str();
    }

    void check (std::uint64_t at, unsigned n)
    {
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < n; ++i)
                if (! std::isfinite (mOut->getChannel (c)[i]))
                {
                    ADD_FAILURE() << "not finite: " << where (at + i) << ", channel " << c;
                    return;
                }
        if (mPhase == engaged && at >= mCheckFrom)
        {
            const double out = mValues[mProduct.softClipOutput], gain = mValues[mProduct.outputGain];
            const double ceiling =
                MRVSoftClip::kHostClipLevel * std::pow (10.0, (std::max (out, 0.0) + gain) / 20.0) * (1.0 + 1e-6);
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < n; ++i)
                    if (std::fabs (mOut->getChannel (c)[i]) > ceiling)
                    {
                        ADD_FAILURE() << "over the ceiling " << ceiling << ": " << mOut->getChannel (c)[i] << " at "
                                      << where (at + i);
                        return;
                    }
        }
        if (mPhase == bypassed && at >= mCheckFrom && ! mHost->isSwitching())
        {
            const std::uint64_t latency = mHost->getLatency();
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < n; ++i)
                {
                    const std::uint64_t t = at + i;
                    const float dry = t >= latency ? mProgramme.sample (c, t - latency) : 0.0f;
                    if (mOut->getChannel (c)[i] != dry)
                    {
                        ADD_FAILURE() << "not the dry input while off: " << mOut->getChannel (c)[i] << " instead of "
                                      << dry << " at " << where (t);
                        return;
                    }
                }
        }
    }

    // ---- phases ----

    // The invariants of a held phase count once its fades and ramps are
    // done: the host's gains (240 dB/s, 0.25 s at least), the power fade
    // (50 ms) with one queued behind it, the brickwall's fade (0.25 s) and,
    // engaged, the section's output gain, which crosses its 60 dB range at
    // 80 dB/s; a block more for a fade that ends inside one. An HQ switch
    // before the phase fades out and in again.
    std::uint64_t settlingFrom (Phase kind) const
    {
        return seconds (kind == engaged ? 1.0 : 0.35) + 2 * mBlock;
    }

    void runPhase (Phase kind, std::uint64_t length)
    {
        mPhase = kind;
        const std::uint64_t start = mFrame;
        const std::uint64_t end = start + length;

        // The programme changes a few times a phase.
        for (std::uint64_t at = start; at < end; at += seconds (0.05 + 0.25 * uniform()))
        {
            drawStretch (mProgramme, at, false);
            drawStretch (mSidechainProgramme, at, false);
        }

        // What holds still: the values a phase's invariant rests on, and HQ
        // Mode outside free phases (a switch fades through silence).
        std::vector<bool> fixed (mTable.size(), false);
        std::vector<Change> first;
        if (kind != free) fixed[mProduct.hq] = true;
        if (kind == engaged)
        {
            for (const auto& [p, v] : mProduct.engaged)
            {
                fixed[p] = true;
                first.push_back ({ 0, p, v });
            }
            for (unsigned p : { mProduct.inOutLink, mProduct.softClipInput, mProduct.softClipOutput,
                                mProduct.outputGain })
            {
                fixed[p] = true;
                first.push_back ({ 0, p, drawValue (p) });
            }
        }
        if (kind == bypassed)
        {
            fixed[mProduct.power] = true;
            first.push_back ({ 0, mProduct.power, 0.0f });
        }

        std::vector<Motion> motions (mTable.size());
        for (unsigned p = 0; p < mTable.size(); ++p)
        {
            Motion& m = motions[p];
            m.a = drawValue (p);
            m.b = drawValue (p);
            m.at = start + (std::uint64_t) (uniform() * (double) length);
            if (fixed[p])
                m.kind = Motion::hold;
            else if (p == mProduct.hq)
                m.kind = mCase.brief || uniform() < 0.7 ? Motion::hold : Motion::once;
            else
            {
                const double u = uniform();
                m.kind = u < 0.3 ? Motion::hold
                                 : (u < 0.55 ? Motion::alternate : (u < 0.75 ? Motion::perBlock : Motion::inside));
            }
            // A held value is either kept from the phase before or drawn anew.
            if (! fixed[p] && m.kind != Motion::once && (m.kind != Motion::hold || uniform() < 0.5))
                first.push_back ({ 0, p, m.a });
        }

        mPhaseStart = start;
        mCheckFrom = std::max (start + settlingFrom (kind), mLastHQChange + seconds (0.6) + 2 * mBlock);

        bool firstBlock = true;
        unsigned blockIndex = 0;
        while (mFrame < end)
        {
            const unsigned n = (unsigned) std::min<std::uint64_t> (drawCallLength(), end - mFrame);
            std::vector<Change> changes;
            if (firstBlock) changes = first;
            firstBlock = false;
            for (unsigned p = 0; p < mTable.size(); ++p)
            {
                const Motion& m = motions[p];
                switch (m.kind)
                {
                    case Motion::hold: break;
                    case Motion::alternate: changes.push_back ({ 0, p, blockIndex % 2 == 0 ? m.a : m.b }); break;
                    case Motion::perBlock: changes.push_back ({ 0, p, drawValue (p) }); break;
                    case Motion::inside:
                        for (unsigned k = 0, count = pick (3); k < count; ++k)
                            changes.push_back ({ pick (n), p, drawValue (p) });
                        break;
                    case Motion::once:
                        if (m.at >= mFrame && m.at < mFrame + n)
                        {
                            changes.push_back ({ (unsigned) (m.at - mFrame), p, m.b });
                            mLastHQChange = m.at;
                        }
                        break;
                }
            }
            hostBlock (n, std::move (changes));
            ++blockIndex;
            if (::testing::Test::HasFailure()) return;
        }
    }

    // The longest the final settings may take to settle, in seconds: two
    // for the host's gains and fades and the filters' ramps; eight times the
    // slower of the compressor's ballistics time constants at rest (the
    // attack or release value, ms / 86.27083333333334 or / 438.125, times
    // 0.64 s); and for the limiter, whose release slows as its drop shrinks
    // (d dB fall at 0.92 d² / (τ k) dB per second, τ its release time, at
    // most 0.5 s, and k the release slew factor), the time its last 0.1 dB
    // takes, 11 τ k.
    double settlingBound() const
    {
        double s = 2.0;
        if (mProduct.attack >= 0)
        {
            const double attack = 0.64 * mValues[(unsigned) mProduct.attack] / 86.27083333333334;
            const double release = 0.64 * mValues[(unsigned) mProduct.release] / 438.125;
            s += 8.0 * std::max (attack, release);
        }
        s += 11.0 * 0.5 * MRV0066DirivezuvuClipper::releaseSlewFor (mValues[mProduct.limiterSlew]);
        return s;
    }

    // The final values hold while an audible programme runs, and a fresh
    // instance, given those values before its first block, hears the same
    // programme from the phase's start. After two seconds, the level of
    // every half second is compared: once both channels are within 0.1 dB
    // of the fresh instance's they must stay there for a second; they must
    // get there before settlingBound() has passed.
    void runFinal()
    {
        mPhase = held;
        const std::uint64_t start = mFrame;
        mPhaseStart = start;
        drawStretch (mProgramme, start, true);
        drawStretch (mSidechainProgramme, start, true);
        const double bound = settlingBound();
        const std::uint64_t quarter = seconds (0.25);

        auto fresh = makeHost (mValues, mValues[mProduct.hq] == 1.0f);
        // Sums of squares per quarter second: [instance][channel][quarter].
        std::vector<double> sums[2][2];
        const auto accumulate = [&] (int which, std::uint64_t at, unsigned n) {
            for (unsigned c = 0; c < 2; ++c)
            {
                auto& q = sums[which][c];
                for (unsigned i = 0; i < n; ++i)
                {
                    const std::size_t k = (std::size_t) ((at + i - start) / quarter);
                    if (q.size() <= k) q.resize (k + 1, 0.0);
                    q[k] += (double) mOut->getChannel (c)[i] * mOut->getChannel (c)[i];
                }
            }
        };
        // The level difference in dB over the two quarters before `k`; 0 when
        // both are at −100 dBFS RMS or below (silence).
        const auto difference = [&] (unsigned c, std::size_t k) {
            const double y = sums[0][c][k - 1] + sums[0][c][k - 2], z = sums[1][c][k - 1] + sums[1][c][k - 2];
            const double floor = 1e-10 * 2.0 * (double) quarter;
            if (y <= floor && z <= floor) return 0.0;
            return 10.0 * std::log10 (std::max (y, 1e-300) / std::max (z, 1e-300));
        };

        std::size_t within = 0; // the quarter from which the levels agree
        for (std::size_t k = 8;; ++k)
        {
            while (mFrame < start + k * quarter)
            {
                const unsigned n = (unsigned) std::min<std::uint64_t> (drawCallLength(), start + k * quarter - mFrame);
                for (unsigned done = 0; done < n;)
                {
                    const unsigned m = std::min (mBlock, n - done);
                    segment (mHost.get(), mFrame + done, m);
                    accumulate (0, mFrame + done, m);
                    segment (fresh.get(), mFrame + done, m);
                    accumulate (1, mFrame + done, m);
                    done += m;
                }
                mFrame += n;
                mHost->waitForWorkThread();
                fresh->waitForWorkThread();
                if (::testing::Test::HasFailure()) return;
            }
            const double dB[2] = { difference (0, k), difference (1, k) };
            const bool agree = std::fabs (dB[0]) <= 0.1 && std::fabs (dB[1]) <= 0.1;
            const double t = 0.25 * (double) k;
            if (agree && within == 0) within = k;
            if (agree && k >= within + 4)
            {
                mSettled = 0.25 * (double) within;
                return;
            }
            if (! agree && (within != 0 || t >= bound))
            {
                ADD_FAILURE() << dB[0] << " and " << dB[1] << " dB from a fresh instance " << t
                              << " s after the final values (" << (within != 0 ? "again" : "never within 0.1 dB")
                              << ", bound " << bound << " s), " << where (start);
                return;
            }
        }
    }

public:
    // When the final comparison agreed for good, in seconds after the final
    // values; -1 without one.
    double settled() const { return mSettled; }

private:
    RunCase mCase;
    const ProductUnderTest& mProduct;
    const ParameterTable& mTable;
    std::mt19937_64 mRng;
    double mRate = 48000.0;
    unsigned mBlock = 512;
    Programme mProgramme;
    Programme mSidechainProgramme;
    std::unique_ptr<MRVPublicDSP> mHost;
    std::unique_ptr<MRVAudioBuffer<float>> mIn, mOut, mSide;
    std::vector<float> mValues;
    std::uint64_t mFrame = 0;
    Phase mPhase = free;
    std::uint64_t mPhaseStart = 0;
    std::uint64_t mCheckFrom = 0;
    std::uint64_t mLastHQChange = 0;
    double mSettled = -1.0;
};

// ---- Cases -------------------------------------------------------------------------------------

// The seeds CI runs, or those OSTREL_AUTOMATION_SEEDS names.
std::vector<std::uint64_t> seeds()
{
    const char* text = std::getenv ("OSTREL_AUTOMATION_SEEDS");
    if (text == nullptr || *text == '\0') return { 1, 2, 3 };
    std::uint64_t first = 1, last = 0;
    const std::string s (text);
    const auto dash = s.find ('-');
    if (dash == std::string::npos)
        last = std::stoull (s);
    else
    {
        first = std::stoull (s.substr (0, dash));
        last = std::stoull (s.substr (dash + 1));
    }
    std::vector<std::uint64_t> list;
    for (std::uint64_t k = first; k <= last; ++k)
        list.push_back (k);
    return list;
}

std::vector<RunCase> seededCases()
{
    std::vector<RunCase> cases;
    for (const std::uint64_t seed : seeds())
        for (const ProductUnderTest* product : { &ostrel3(), &ostrelSoftClip3() })
            for (const bool hq : { false, true })
                cases.push_back ({ product, hq, seed });
    return cases;
}

class AutomationSeeds : public ::testing::TestWithParam<RunCase>
{};

TEST_P (AutomationSeeds, InvariantsHoldOnEveryBlock)
{
    AutomationRun run (GetParam());
    run.run();
    // For a long run's statistics: when the final comparison agreed.
    if (std::getenv ("OSTREL_AUTOMATION_REPORT") != nullptr)
        std::printf ("settled %s %.2f\n", nameOf (GetParam()).c_str(), run.settled());
}

INSTANTIATE_TEST_SUITE_P (ProductAutomation, AutomationSeeds, ::testing::ValuesIn (seededCases()),
                          [] (const auto& p) { return nameOf (p.param); });

// One brief run per product, HQ off and on: what the sanitizer stage runs.
TEST (ProductAutomationBrief, InvariantsHoldOnEveryBlock)
{
    for (const ProductUnderTest* product : { &ostrel3(), &ostrelSoftClip3() })
        for (const bool hq : { false, true })
        {
            SCOPED_TRACE (product->name);
            AutomationRun run ({ product, hq, 101, true });
            run.run();
        }
}

} // namespace
