// Seeded random automation through the built VST3 and LV2 of both products,
// as hosts run them: an audio thread processes programme material (tones,
// noise, silence, bursts, a full-scale square, on the main input and the
// sidechain) in blocks of 1 to 4096 frames, drawn per call; a second thread
// sets parameters meanwhile, about two thousand changes a second, every
// automatable parameter, values across the whole range with both ends, the
// default and values a hair inside an end; the message thread saves the
// state and restores states saved before, all at the same time.
//
// On every block each output sample is finite. While the limiter and its
// host-rate clip are held engaged (a phase in which the second thread
// leaves them, the soft clipper's gains and HQ Mode alone, and the states
// restored hold the same), the sample peak stays under the clip level times
// the output gains. At the end, once the slowest time constant of the final
// values has passed, the output is within 0.1 dB RMS of a fresh instance
// given the same values: no history changes the sound for good.
//
// CI runs one seed per plug-in and HQ start; OSTREL_HOSTING_SEEDS=n runs n.

#include "dsp/limiter/MRV0066DirivezuvuClipper.h"
#include "dsp/softclip/MRVSoftClipSection.h"
#include "tests/plugin/hosting/BuiltPlugins.h"
#include "tests/plugin/hosting/HostedSound.h"
#include "tests/support/Noise.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace hosted_random_automation
{

using hosting_test::BuiltPlugin;

constexpr double rate = 48000.0;
constexpr int maxBlock = 4096;

// What the invariants need to know of a product, by parameter name.
struct ProductRows
{
    const char* compressorAttack; // null without a compressor
    const char* compressorRelease;
    const char* limiterSlew;
    // The values that engage the limiter and its host-rate clip.
    std::vector<std::pair<const char*, float>> engaged;
};

const ProductRows compressorRows { "Attack Time",
                                   "Release Time",
                                   "Soft Clip Limiter Slew",
                                   { { "Master On/Off", 1.0f },
                                     { "Soft Clip On/Off", 1.0f },
                                     { "Soft Clip Limiter On/Off", 1.0f },
                                     { "Soft Clip Limiter Brickwall", 1.0f },
                                     { "Sidechain Listen", 0.0f },
                                     { "Comp Listen", 0.0f } } };
const ProductRows softClipperRows { nullptr,
                                    nullptr,
                                    "Soft Clip Limiter Slew",
                                    { { "Master On/Off", 1.0f },
                                      { "Soft Clip Limiter On/Off", 1.0f },
                                      { "Soft Clip Limiter Brickwall", 1.0f },
                                      { "Emphasis Listen", 0.0f } } };

// Held with the engaged values: what the ceiling is made of, and HQ Mode.
const char* const heldForTheCeiling[] = { "Soft Clip In/Out Link", "Soft Clip Input", "Soft Clip Output",
                                          "Postprocess Output Gain", "HQ Mode" };

int seedCount()
{
    const char* text = std::getenv ("OSTREL_HOSTING_SEEDS");
    return text != nullptr && std::atoi (text) > 0 ? std::atoi (text) : 1;
}

struct AutomationCase
{
    BuiltPlugin plugin;
    bool hq;
    int seed;
};

std::string nameOf (const AutomationCase& c)
{
    return std::string (c.plugin.product) + "_" + c.plugin.format + (c.hq ? "_HQ" : "") + "_seed"
           + std::to_string (c.seed);
}

void PrintTo (const AutomationCase& c, std::ostream* out) { *out << nameOf (c); }

std::vector<AutomationCase> automationCases()
{
    std::vector<AutomationCase> cases;
    for (int seed = 1; seed <= seedCount(); ++seed)
        for (const auto& plugin : { hosting_test::compressorVST3, hosting_test::compressorLV2,
                                    hosting_test::softClipperVST3, hosting_test::softClipperLV2 })
            for (const bool hq : { false, true })
                cases.push_back ({ plugin, hq, seed });
    return cases;
}

using test_support::mix64;

// Programme as a function of the frame, so that a fresh instance can hear
// the same samples again: stretches of 50 to 300 ms, each a kind of its own.
class Programme
{
public:
    Programme (std::uint64_t seed, bool audibleOnly) : key (seed), audible (audibleOnly) {}

    float sample (int channel, long frame) const
    {
        const std::uint64_t stretch = (std::uint64_t) frame / stretchFrames;
        const std::uint64_t h = mix64 (key ^ mix64 (stretch));
        const int kind = (int) (audible ? 1 + h % 4 : h % 5);
        const double level = std::pow (10.0, -60.0 * std::pow ((double) ((h >> 8) % 1000) / 1000.0, 2.0) / 20.0);
        const double frequency = 20.0 * std::pow (1000.0, (double) ((h >> 20) % 1000) / 1000.0);
        const double t = (double) (frame - (long) (stretch * stretchFrames)) / rate;
        const double phase = 2.0 * std::numbers::pi * frequency * t + 0.7 * channel;
        const double noise = (double) (mix64 (h ^ (std::uint64_t) (frame * 2 + channel)) >> 11) * 0x1p-52 - 1.0;
        switch (kind)
        {
            case 1: return (float) (level * std::sin (phase));
            case 2: return (float) (level * noise);
            case 3: return std::fmod (t, 0.04) < 0.02 ? (float) (level * (0.5 * std::sin (phase) + 0.5 * noise)) : 0.0f;
            case 4: return std::sin (phase) >= 0.0 ? 1.0f : -1.0f;
            default: return 0.0f;
        }
    }

private:
    static constexpr std::uint64_t stretchFrames = 7200; // 150 ms
    std::uint64_t key;
    bool audible;
};

// A hosted instance with its rows by name and the programme it hears.
class Instance
{
public:
    Instance (std::unique_ptr<juce::AudioPluginInstance> p, const ParameterTable& t)
        : plugin (std::move (p)), table (t), rows (hosting_test::rowParameters (*plugin, t))
    {
        buffer.setSize (std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), maxBlock);
    }

    ~Instance() { plugin->releaseResources(); }

    void prepare()
    {
        plugin->setRateAndBufferSizeDetails (rate, maxBlock);
        plugin->prepareToPlay (rate, maxBlock);
    }

    juce::AudioProcessorParameter& row (const char* name) const
    {
        for (std::size_t i = 0; i < table.size(); ++i)
            if (std::string (table.descriptor (i).name) == name) return *rows[i];
        throw std::runtime_error (std::string ("no row ") + name);
    }

    unsigned index (const char* name) const
    {
        for (unsigned i = 0; i < table.size(); ++i)
            if (std::string (table.descriptor (i).name) == name) return i;
        throw std::runtime_error (std::string ("no row ") + name);
    }

    // n frames of the programmes from `frame`, as a host's audio callback
    // runs them (under the processor's callback lock); the main output is
    // left in the buffer's first two channels.
    void process (const Programme& main, const Programme& side, long frame, int n)
    {
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, c < 2 ? main.sample (c, frame + i) : side.sample (c - 2, frame + i));
        juce::MidiBuffer midi;
        const juce::ScopedLock lock (plugin->getCallbackLock());
        plugin->processBlock (buffer, midi);
    }

    float out (int channel, int i) const { return buffer.getSample (channel, i); }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    const ParameterTable& table;
    std::vector<juce::AudioProcessorParameter*> rows;

private:
    juce::AudioBuffer<float> buffer;
};

class HostedRandomAutomation : public ::testing::TestWithParam<AutomationCase>
{
protected:
    HostedRandomAutomation()
        : product (hosting_test::renderProductOf (GetParam().plugin)),
          rowsOf (std::string (product.id) == "0066" ? compressorRows : softClipperRows),
          rng (mix64 ((std::uint64_t) GetParam().seed) ^ (GetParam().hq ? 1u : 0u)),
          main (rng(), false), side (rng(), false), finalMain (rng(), true), finalSide (rng(), true)
    {}

    std::unique_ptr<Instance> load()
    {
        juce::String error;
        auto instance = loader.load (GetParam().plugin, rate, maxBlock, error);
        if (instance == nullptr) throw std::runtime_error (error.toStdString());
        return std::make_unique<Instance> (std::move (instance), product.table());
    }

    double uniform() { return std::uniform_real_distribution<double> (0.0, 1.0) (rng); }

    // A normalised value: an end, the default, a hair inside an end, or
    // anywhere.
    static float drawValue (std::mt19937_64& r, const juce::AudioProcessorParameter& p)
    {
        const double u = std::uniform_real_distribution<double> (0.0, 1.0) (r);
        if (u < 0.2) return 0.0f;
        if (u < 0.4) return 1.0f;
        if (u < 0.5) return p.getDefaultValue();
        if (u < 0.6)
        {
            const float hairs[] = { 1e-7f, 1e-4f, 1.0f - 1e-4f, 1.0f - 1e-7f, 0.5f };
            return hairs[r() % 5];
        }
        return (float) std::uniform_real_distribution<double> (0.0, 1.0) (r);
    }

    std::string where (long at) const
    {
        std::ostringstream s;
        s << nameOf (GetParam()) << ": frame " << at << " (" << (double) at / rate << " s)";
        return s.str();
    }

    // One phase: the audio thread runs `frames` frames while the automation
    // thread moves every automatable parameter but the held ones and this
    // (the message) thread saves and restores states. With a ceiling, every
    // sample from `checkFrom` on stays under it.
    void runPhase (Instance& x, long frames, const std::vector<juce::AudioProcessorParameter*>& held,
                   std::optional<double> ceiling, long checkFrom)
    {
        std::vector<juce::AudioProcessorParameter*> moving;
        for (auto* p : x.plugin->getParameters())
            if (p->isAutomatable() && p != x.plugin->getBypassParameter()
                && std::find (held.begin(), held.end(), p) == held.end())
                moving.push_back (p);

        std::atomic<bool> done { false };
        std::atomic<long> processedBlocks { 0 };
        std::mutex failures;
        std::vector<std::string> failed;
        const auto fail = [&] (std::string why) {
            std::lock_guard lock (failures);
            failed.push_back (std::move (why));
            done = true;
        };

        const long end = frame + frames;
        std::thread audio ([&, r = std::mt19937_64 (rng())] () mutable {
            while (frame < end && ! done)
            {
                const double u = std::uniform_real_distribution<double> (0.0, 1.0) (r);
                const long drawn =
                    u < 0.1 ? 1 + (long) (r() % 4) : (long) std::exp (std::log (4096.0) * (u - 0.1) / 0.9) + 1;
                const int n = (int) std::min ({ end - frame, drawn, (long) maxBlock });
                x.process (main, side, frame, n);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                    {
                        const float y = x.out (c, i);
                        if (! std::isfinite (y)) return fail ("not finite: " + where (frame + i));
                        if (ceiling && frame + i >= checkFrom && std::fabs (y) > *ceiling)
                            return fail ("over the ceiling " + std::to_string (*ceiling) + ": " + std::to_string (y)
                                         + " at " + where (frame + i));
                    }
                frame += n;
                ++processedBlocks;
            }
            done = true;
        });
        std::thread automation ([&, r = std::mt19937_64 (rng())] () mutable {
            while (! done)
            {
                auto* p = moving[r() % moving.size()];
                p->setValue (drawValue (r, *p));
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });

        // Saves and restores while the others run; a state is restored only
        // once a few blocks have run since the phase began (JUCE's LV2 host
        // hands the plug-in its values only while it processes).
        std::vector<juce::MemoryBlock> states;
        while (! done)
        {
            hosting_test::runMessageLoop();
            if (processedBlocks.load() < 4) continue;
            if (states.empty() || uniform() < 0.5)
            {
                states.emplace_back();
                x.plugin->getStateInformation (states.back());
            }
            else
            {
                const auto& s = states[(std::size_t) (uniform() * (double) states.size()) % states.size()];
                x.plugin->setStateInformation (s.getData(), (int) s.getSize());
            }
        }
        automation.join();
        audio.join();
        for (const auto& why : failed)
            ADD_FAILURE() << why;
    }

    // The longest the final values may take to settle, in seconds: two for
    // the gains, fades and ramps; eight times the slower of the compressor's
    // ballistics time constants at rest (the attack or release value in ms
    // / 86.27083333333334 or / 438.125, times 0.64 s); and 11 τ k for the
    // limiter's last 0.1 dB, τ its release time (at most 0.5 s) and k its
    // release slew factor.
    double settlingBound (const Instance& x) const
    {
        const auto plain = [&] (const char* name) {
            const unsigned i = x.index (name);
            return hosting_test::actingPlain (x.table, i, x.rows[i]->getValue());
        };
        double s = 2.0;
        if (rowsOf.compressorAttack != nullptr)
            s += 8.0 * std::max (0.64 * plain (rowsOf.compressorAttack) / 86.27083333333334,
                                 0.64 * plain (rowsOf.compressorRelease) / 438.125);
        s += 11.0 * 0.5 * MRV0066DirivezuvuClipper::releaseSlewFor (plain (rowsOf.limiterSlew));
        return s;
    }

    const MRVRenderProduct& product;
    const ProductRows& rowsOf;
    std::mt19937_64 rng;
    Programme main, side, finalMain, finalSide;
    long frame = 0;
    juce::ScopedJuceInitialiser_GUI juceRunning;
    hosting_test::PluginLoader loader;
};

TEST_P (HostedRandomAutomation, InvariantsHoldWhileHostThreadsRace)
{
    const auto& c = GetParam();
    auto x = load();
    x->row ("HQ Mode").setValue (c.hq ? 1.0f : 0.0f);
    x->prepare();

    // Free: everything moves, HQ Mode included.
    runPhase (*x, (long) (0.8 * rate), {}, std::nullopt, 0);
    if (HasFailure()) return;

    // Engaged: the limiter, its clip level's gains and HQ Mode held.
    std::vector<juce::AudioProcessorParameter*> held;
    for (const auto& [name, value] : rowsOf.engaged)
    {
        held.push_back (&x->row (name));
        held.back()->setValue (value);
    }
    for (const char* name : heldForTheCeiling)
    {
        held.push_back (&x->row (name));
        if (std::string (name) != "HQ Mode") held.back()->setValue (drawValue (rng, *held.back()));
    }
    // The output follows the negated input while the link is on.
    const auto plain = [&] (const char* name) {
        const unsigned i = x->index (name);
        return hosting_test::actingPlain (x->table, i, x->row (name).getValue());
    };
    const double output = plain ("Soft Clip In/Out Link") != 0.0f ? -plain ("Soft Clip Input") : plain ("Soft Clip Output");
    const double ceiling = MRVSoftClip::kHostClipLevel
                           * std::pow (10.0, (std::max (output, 0.0) + plain ("Postprocess Output Gain")) / 20.0)
                           * (1.0 + 1e-6);
    // Once the fades and ramps of the held values are done: the host's
    // gains (0.25 s at least), the power fade with one queued behind it,
    // the brickwall's fade (0.25 s), the section's output gain (its 60 dB
    // range at 80 dB/s) and an HQ switch of the phase before; a block more
    // for one that ends inside a block.
    runPhase (*x, (long) (1.8 * rate), held, ceiling, frame + (long) rate + 2 * maxBlock);
    if (HasFailure()) return;

    // Final values, drawn once, with compressor and limiter times that
    // settle within seconds; the same values, in the same order, into a
    // fresh instance before it is prepared. Both render the rest offline, as
    // an export does: the host calls far faster than real time here, and an
    // HQ switch would otherwise wait in silence for as long as the machine
    // takes to build its DSP.
    std::vector<std::pair<unsigned, float>> last;
    for (unsigned i = 0; i < x->table.size(); ++i)
        if (x->rows[i]->isAutomatable())
        {
            float v = drawValue (rng, *x->rows[i]);
            for (const char* slow : { rowsOf.compressorAttack, rowsOf.compressorRelease, rowsOf.limiterSlew })
                if (slow != nullptr && std::string (x->table.descriptor (i).name) == slow) v = std::min (v, 0.5f);
            last.emplace_back (i, v);
        }
    // (JUCE's VST3 host hands values set off the message thread to the
    // plug-in from a timer, and a state call flushes them: what the
    // automation thread set last must not land after the final values.)
    juce::MemoryBlock flushed;
    x->plugin->getStateInformation (flushed);
    for (const auto& [i, v] : last)
        x->rows[i]->setValue (v);
    x->plugin->setNonRealtime (true);
    auto fresh = load();
    for (const auto& [i, v] : last)
        fresh->rows[i]->setValue (v);
    fresh->plugin->setNonRealtime (true);
    fresh->prepare();
    hosting_test::runMessageLoop();

    // Quarter seconds of both on the same audible programme: once both
    // channels agree within 0.1 dB they must stay so for a second, and get
    // there before the bound.
    const double bound = settlingBound (*x);
    const long quarter = (long) (0.25 * rate), start = frame;
    std::vector<double> sums[2][2];
    for (std::size_t k = 0, within = 0;; ++k)
    {
        for (long t = start + (long) k * quarter; t < start + (long) (k + 1) * quarter; t += 512)
        {
            for (int which = 0; which < 2; ++which)
            {
                auto& instance = which == 0 ? *x : *fresh;
                instance.process (finalMain, finalSide, t - start, 512);
                for (int ch = 0; ch < 2; ++ch)
                {
                    auto& q = sums[which][ch];
                    q.resize (k + 1, 0.0);
                    for (int i = 0; i < 512; ++i)
                    {
                        ASSERT_TRUE (std::isfinite (instance.out (ch, i))) << where (t + i);
                        q[k] += (double) instance.out (ch, i) * instance.out (ch, i);
                    }
                }
            }
        }
        if (k < 8) continue;
        bool agree = true;
        double dB[2] = {};
        for (int ch = 0; ch < 2; ++ch)
        {
            const double y = sums[0][ch][k] + sums[0][ch][k - 1], z = sums[1][ch][k] + sums[1][ch][k - 1];
            const double floor = 1e-10 * 2.0 * (double) quarter;
            dB[ch] = y <= floor && z <= floor ? 0.0 : 10.0 * std::log10 (std::max (y, 1e-300) / std::max (z, 1e-300));
            agree = agree && std::fabs (dB[ch]) <= 0.1;
        }
        const double t = 0.25 * (double) (k + 1);
        if (agree && within == 0) within = k;
        if (agree && k >= within + 4) break;
        ASSERT_TRUE (agree || (within == 0 && t < bound))
            << dB[0] << " and " << dB[1] << " dB from a fresh instance " << t << " s after the final values ("
            << (within != 0 ? "again" : "never within 0.1 dB") << ", bound " << bound << " s), " << where (start);
    }
}

INSTANTIATE_TEST_SUITE_P (Built, HostedRandomAutomation, ::testing::ValuesIn (automationCases()),
                          [] (const ::testing::TestParamInfo<AutomationCase>& c) { return nameOf (c.param); });

} // namespace hosted_random_automation
