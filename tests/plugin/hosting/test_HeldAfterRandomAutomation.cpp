// Seeded random automation through the built plug-ins with their editors
// open, then every value held: afterwards the instance must sound like a
// fresh one given the values the host reads. Nothing it went through may
// stay in the sound (no product of ours has a measurement that carries
// history into the sound: the compressor's suggested makeup reaches it only
// through Makeup Gain, a value the host reads like any other).
//
// As a host runs a session: the instance is loaded through JUCE's hosting
// classes, prepared at 48 kHz and shown in a host window (with an editor
// open, JUCE's VST3 wrapper makes the host's thread its message thread, so
// the host's parameter calls arrive there); before each block of 1 to 4096
// frames the host's message thread sets one to four parameter values (every
// automatable parameter; its ends, its default, tiny normalised values such
// as 1e-39, 1.4e-45 and 5.96e-8, a hair inside an end, anything between)
// and after each block it runs its message loop. The programme is tones,
// noise, silence and a full-scale square. Then every value holds for 20 s of
// HostedSound.h's steady test signal, the last second of which is compared
// with a fresh instance's given the same values (set before its
// prepareToPlay, as a host reopening a session does): within 0.1 dB RMS,
// both channels, or both below -100 dBFS. Offline (setNonRealtime), so that
// HQ switches take the same blocks every run.
//
// The table holds the sequences of seeds 1 to 20 that stayed away before
// the values a link changes were announced after the host's call returned
// (Soft Clip In/Out Link switched off left Soft Clip Output at the negated
// input while the host showed, saved and would restore another value), and
// the shortest sequence that shows it. OSTREL_HELD_SEEDS=n runs seeds 1 to n
// of every plug-in and HQ start besides (OSTREL_HELD_SEEDS=A-B seeds A to B).

#include "tests/gui/support/MessageLoop.h"
#include "tests/plugin/hosting/BuiltPlugins.h"
#include "tests/plugin/hosting/HostedEditors.h"
#include "tests/plugin/hosting/HostedSound.h"
#include "tests/support/Noise.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace test_HeldAfterRandomAutomation
{

using hosting_test::BuiltPlugin;
using test_support::mix64;

constexpr double rate = 48000.0;
constexpr int maxBlock = 4096;
constexpr double automationSeconds = 10.0;
constexpr double holdSeconds = 20.0;

// A value the host sets by name before block `block` of a scripted
// sequence.
struct Move
{
    int block;
    const char* parameter;
    float normalised;
};

struct Sequence
{
    BuiltPlugin plugin;
    bool hq;
    int seed;                 // random automation of this seed, or
    std::vector<Move> moves;  // these moves, one block of 512 each
    const char* before = ""; // how it sounded before the mend (the table's record)
};

std::string nameOf (const Sequence& s)
{
    std::string name = std::string (*s.before != '\0' ? "Stayed_" : "") + s.plugin.product + "_" + s.plugin.format
                       + (s.hq ? "_HQ" : "");
    return name + (s.moves.empty() ? "_seed" + std::to_string (s.seed) : "_linkReleased");
}

void PrintTo (const Sequence& s, std::ostream* out) { *out << nameOf (s); }

// Soft Clip In/Out Link on with the input at +6 dB, the host setting the
// output (refused while linked) and then the link off: the output keeps
// −6 dB, and the host must hear so.
std::vector<Move> linkReleased()
{
    return { { 0, "Soft Clip Input", 0.6f },
             { 1, "Soft Clip In/Out Link", 1.0f },
             { 2, "Soft Clip Output", 1.0f },
             { 3, "Soft Clip In/Out Link", 0.0f } };
}

std::vector<Sequence> table()
{
    using namespace hosting_test;
    // Before: how far from the fresh instance it stayed (both channels).
    return {
        { softClipperVST3, false, 0, linkReleased(), "−36.0 dB" },
        { compressorVST3, false, 0, linkReleased(), "−36.0 dB" },
        { softClipperVST3, false, 8, {}, "+60.0 dB" },
        { softClipperVST3, true, 17, {}, "+39.1 dB" },
        { softClipperLV2, false, 6, {}, "−41.0 dB" },
    };
}

std::vector<Sequence> sequences()
{
    auto list = table();
    const char* text = std::getenv ("OSTREL_HELD_SEEDS");
    if (text == nullptr || *text == '\0') return list;
    const std::string s (text);
    const auto dash = s.find ('-');
    const int first = dash == std::string::npos ? 1 : std::atoi (s.substr (0, dash).c_str());
    const int last = std::atoi (dash == std::string::npos ? s.c_str() : s.substr (dash + 1).c_str());
    for (int seed = first; seed <= last; ++seed)
        for (const auto& plugin : { hosting_test::compressorVST3, hosting_test::compressorLV2,
                                    hosting_test::softClipperVST3, hosting_test::softClipperLV2 })
            for (const bool hq : { false, true })
                list.push_back ({ plugin, hq, seed, {} });
    return list;
}

// A normalised value as automation lanes give them.
float drawValue (std::mt19937_64& random, const juce::AudioProcessorParameter& p)
{
    const double u = std::uniform_real_distribution<double> (0.0, 1.0) (random);
    if (u < 0.15) return 0.0f;
    if (u < 0.3) return 1.0f;
    if (u < 0.4) return p.getDefaultValue();
    if (u < 0.55)
    {
        const float hairs[] = { 1e-39f, 1.4e-45f, 5.96e-8f, 1e-7f, 1e-4f, 1.0f - 1e-4f, 1.0f - 5.96e-8f, 0.5f };
        return hairs[random() % 8];
    }
    return (float) std::uniform_real_distribution<double> (0.0, 1.0) (random);
}

// Programme as a function of the frame: stretches of 150 ms, each a tone,
// noise, silence or a full-scale square.
float programme (std::uint64_t key, int channel, long frame)
{
    const std::uint64_t h = mix64 (key ^ (std::uint64_t) (frame / 7200));
    const double level = std::pow (10.0, -40.0 * (double) ((h >> 8) % 1000) / 1000.0 / 20.0);
    const double phase = 2.0 * std::numbers::pi * 40.0 * std::pow (300.0, (double) ((h >> 20) % 1000) / 1000.0)
                         * (double) frame / rate;
    const double noise = (double) (mix64 (h ^ (std::uint64_t) (frame * 2 + channel)) >> 11) * 0x1p-52 - 1.0;
    switch (h % 4)
    {
        case 0: return (float) (level * std::sin (phase + channel));
        case 1: return (float) (level * noise);
        case 2: return 0.0f;
        default: return std::sin (phase) >= 0.0 ? 1.0f : -1.0f;
    }
}

// A hosted instance as a session holds it, its editor open.
class Session
{
public:
    explicit Session (std::unique_ptr<juce::AudioPluginInstance> p) : plugin (std::move (p))
    {
        plugin->setNonRealtime (true);
        buffer.setSize (std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), maxBlock);
    }

    ~Session()
    {
        window.reset();
        plugin->releaseResources();
    }

    void prepareAndShow()
    {
        plugin->setRateAndBufferSizeDetails (rate, maxBlock);
        plugin->prepareToPlay (rate, maxBlock);
        window.emplace (*plugin);
        turnMessageLoop();
    }

    juce::AudioProcessorParameter& named (const char* name) const
    {
        for (auto* p : plugin->getParameters())
            if (p->getName (100) == name) return *p;
        throw std::runtime_error (std::string ("no parameter ") + name);
    }

    // n frames of a signal; the squares of the main output's samples are
    // added to `sums` when given. Then a turn of the host's message loop.
    template <typename Signal>
    void process (int n, Signal&& signal, double* sums = nullptr)
    {
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        buffer.clear();
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, signal (c, frame + i));
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
        if (sums != nullptr)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    sums[c] += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
        frame += n;
        turnMessageLoop();
    }

    static void turnMessageLoop() { gui_test::pumpMessagesUntil ([] { return false; }, 1, 0); }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::optional<hosting_test::HostWindow> window;
    long frame = 0;

private:
    juce::AudioBuffer<float> buffer;
};

class HeldAfterRandomAutomation : public ::testing::TestWithParam<Sequence>
{
protected:
    std::unique_ptr<Session> load()
    {
        juce::String error;
        auto instance = loader.load (GetParam().plugin, rate, maxBlock, error);
        if (instance == nullptr) throw std::runtime_error (error.toStdString());
        return std::make_unique<Session> (std::move (instance));
    }

    hosting_test::PluginLoader loader;
};

TEST_P (HeldAfterRandomAutomation, SoundsLikeAFreshInstanceOnceHeld)
{
    const auto& sequence = GetParam();
    std::mt19937_64 random (mix64 ((std::uint64_t) sequence.seed) ^ (sequence.hq ? 1u : 0u));
    auto held = load();
    held->named ("HQ Mode").setValue (sequence.hq ? 1.0f : 0.0f);
    held->prepareAndShow();
    ASSERT_NE (held->window->editor, nullptr);

    const auto key = random();
    const auto material = [key] (int channel, long t) { return programme (key, channel, t); };
    if (! sequence.moves.empty())
    {
        for (int block = 0; block <= sequence.moves.back().block; ++block)
        {
            for (const Move& m : sequence.moves)
                if (m.block == block) held->named (m.parameter).setValue (m.normalised);
            held->process (512, material);
        }
    }
    else
    {
        std::vector<juce::AudioProcessorParameter*> moving;
        for (auto* p : held->plugin->getParameters())
            if (p->isAutomatable() && p != held->plugin->getBypassParameter()) moving.push_back (p);
        while (held->frame < (long) (automationSeconds * rate))
        {
            const double u = std::uniform_real_distribution<double> (0.0, 1.0) (random);
            const int n = u < 0.1 ? 1 + (int) (random() % 4)
                                  : (int) std::exp (std::log ((double) maxBlock) * (u - 0.1) / 0.9) + 1;
            for (int k = 0, count = 1 + (int) (random() % 4); k < count; ++k)
            {
                auto* p = moving[random() % moving.size()];
                p->setValue (drawValue (random, *p));
            }
            held->process (std::min (n, maxBlock), material);
        }
    }

    // The values the host reads, into a fresh instance before it is
    // prepared.
    auto fresh = load();
    const auto& heldParameters = held->plugin->getParameters();
    const auto& freshParameters = fresh->plugin->getParameters();
    ASSERT_EQ (heldParameters.size(), freshParameters.size());
    for (int i = 0; i < heldParameters.size(); ++i)
        if (heldParameters[i] != held->plugin->getBypassParameter())
            freshParameters[i]->setValue (heldParameters[i]->getValue());
    fresh->prepareAndShow();

    double sums[2][2] = {};
    const auto tone = [] (int channel, long t) { return hosting_test::testSignal (channel, t); };
    held->frame = 0;
    for (long t = 0; t < (long) (holdSeconds * rate); t += 512)
    {
        const bool last = t >= (long) ((holdSeconds - 1.0) * rate);
        held->process (512, tone, last ? sums[0] : nullptr);
        fresh->process (512, tone, last ? sums[1] : nullptr);
    }

    std::ostringstream values;
    for (int i = 0; i < heldParameters.size(); ++i)
        values << heldParameters[i]->getName (100) << " " << heldParameters[i]->getValue() << "; ";
    const double floor = 1e-10 * rate; // −100 dBFS RMS over the second
    for (int c = 0; c < 2; ++c)
    {
        if (sums[0][c] <= floor && sums[1][c] <= floor) continue;
        const double dB = 10.0 * std::log10 (std::max (sums[0][c], 1e-300) / std::max (sums[1][c], 1e-300));
        EXPECT_LE (std::fabs (dB), 0.1) << "channel " << c << " " << dB << " dB from a fresh instance after "
                                         << holdSeconds << " s held; the host reads " << values.str();
    }
}

INSTANTIATE_TEST_SUITE_P (Built, HeldAfterRandomAutomation, ::testing::ValuesIn (sequences()),
                          [] (const ::testing::TestParamInfo<Sequence>& s) { return nameOf (s.param); });

} // namespace test_HeldAfterRandomAutomation
