// A host prepares a running instance again and again, at other rates and
// block sizes (some after releaseResources), while its values move: every
// continuous row on a slow sine of its own, set from a second thread as a
// host's automation does. Through the built VST3 and LV2 of both products in
// JUCE's hosting classes:
//
//   - after every preparation the latency the host holds is the delay the
//     new DSP puts on its first block's impulse: a VST3 host (JUCE's reads
//     it as it activates the plug-in) from the moment prepareToPlay
//     returns, an LV2 host once the block has reported it;
//   - once the values are held, the instance sounds like a fresh one given
//     the same values, prepared at the last rate: nothing of the earlier
//     preparations or values stays.

#include "params/ParameterConversions.h"
#include "tests/plugin/hosting/BuiltPlugins.h"
#include "tests/plugin/hosting/HostedSound.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace host_re_preparation
{

using hosting_test::BuiltPlugin;

struct Preparation
{
    double rate;
    int block;
    bool releasedFirst;
};

// The sequence first (44.1k → 96k → 192k → 44.1k → 48k at 256), then
// block sizes from 1 to 4096 across the rates hosts run at.
const Preparation preparations[] = {
    { 44100.0, 256, false },  { 96000.0, 256, false },   { 192000.0, 256, true },  { 44100.0, 256, false },
    { 48000.0, 256, true },   { 192000.0, 4096, false }, { 8000.0, 64, false },    { 48000.0, 4096, true },
    { 22050.0, 1, false },    { 176400.0, 128, false },  { 88200.0, 2048, true },  { 48000.0, 512, false },
};

const BuiltPlugin allPlugins[] = { hosting_test::compressorVST3, hosting_test::compressorLV2,
                                   hosting_test::softClipperVST3, hosting_test::softClipperLV2 };

// The plain ranges the moving rows sweep. The time constants stay short,
// so that the held sound settles within seconds; every other continuous
// row sweeps its whole range.
struct Sweep
{
    const char* name;
    float lo, hi;
};
const Sweep limitedSweeps[] = { { "Attack Time", 1.0f, 30.0f },
                                { "Release Time", 20.0f, 200.0f },
                                { "Soft Clip Limiter Slew", 0.0f, 60.0f },
                                { "Soft Clip Sat Slew", 0.0f, 60.0f } };

class Host
{
public:
    Host (hosting_test::PluginLoader& loader, const BuiltPlugin& plugin)
        : product (hosting_test::renderProductOf (plugin)), table (product.table())
    {
        juce::String error;
        instance = loader.load (plugin, 48000.0, 512, error);
        if (instance == nullptr) throw std::runtime_error (error.toStdString());
        rows = hosting_test::rowParameters (*instance, table);
    }

    ~Host() { instance->releaseResources(); }

    // As a host changes the rate of a running plug-in (JUCE's hosting
    // instances set their own rate details).
    void prepare (const Preparation& p)
    {
        if (p.releasedFirst) instance->releaseResources();
        instance->prepareToPlay (p.rate, p.block);
        block = p.block;
        rate = p.rate;
        buffer.setSize (std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), p.block);
    }

    // One block of `input` (a function of the frame and channel); the main
    // output's channel 0 is appended to `out` when given.
    template <typename Input>
    void process (Input&& input, std::vector<float>* out = nullptr)
    {
        buffer.clear();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, input (c, frame + i));
        juce::MidiBuffer midi;
        {
            const juce::ScopedLock lock (instance->getCallbackLock());
            instance->processBlock (buffer, midi);
        }
        if (out != nullptr)
            for (int i = 0; i < block; ++i)
                out->push_back (buffer.getSample (0, i));
        frame += block;
        seconds.store (seconds.load() + block / rate);
    }

    const MRVRenderProduct& product;
    const ParameterTable& table;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::vector<juce::AudioProcessorParameter*> rows;
    int block = 0;
    double rate = 0.0;
    long frame = 0;
    // The audio processed so far, across preparations.
    std::atomic<double> seconds { 0.0 };

private:
    juce::AudioBuffer<float> buffer;
};

// Sets every continuous row to its own slow sine of the audio's time from a
// second thread until stopped; the last values stay.
class Automation
{
public:
    explicit Automation (Host& h) : host (h)
    {
        for (unsigned r = 0; r < host.table.size(); ++r)
            if (host.table.descriptor (r).automationKind == AutomationKind::continuous && host.rows[r]->isAutomatable())
            {
                float lo = rangeStart (host.table, r), hi = rangeEnd (host.table, r);
                for (const auto& s : limitedSweeps)
                    if (std::string (s.name) == host.table.descriptor (r).name) lo = s.lo, hi = s.hi;
                moving.push_back ({ r, plainToNormalised (host.table, r, lo), plainToNormalised (host.table, r, hi) });
            }
        thread = std::thread ([this] {
            while (! stopped)
            {
                const double t = host.seconds.load();
                for (std::size_t k = 0; k < moving.size(); ++k)
                {
                    const auto& m = moving[k];
                    const double phase = 2.0 * std::numbers::pi * t / (3.0 + 0.7 * (double) k) + (double) k;
                    host.rows[m.row]->setValue ((float) (m.lo + (m.hi - m.lo) * (0.5 + 0.5 * std::sin (phase))));
                }
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    }

    ~Automation() { stop(); }

    void stop()
    {
        stopped = true;
        if (thread.joinable()) thread.join();
    }

private:
    struct Moving
    {
        unsigned row;
        float lo, hi;
    };
    Host& host;
    std::vector<Moving> moving;
    std::atomic<bool> stopped { false };
    std::thread thread;
};

class HostRePreparation : public ::testing::TestWithParam<BuiltPlugin>
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRunning;
    hosting_test::PluginLoader loader;
};

TEST_P (HostRePreparation, TheHostHoldsEachPreparationsLatencyAndHeldValuesConverge)
{
    const bool vst3 = std::string (GetParam().format) == "VST3";
    Host x (loader, GetParam());
    Automation automation (x);

    for (const auto& p : preparations)
    {
        SCOPED_TRACE (testing::Message() << p.rate << " Hz, blocks of " << p.block
                                         << (p.releasedFirst ? ", released first" : ""));
        x.prepare (p);
        // A VST3 host holds the latency from here on; an LV2 host reads it
        // from the plug-in's latency port once the first block has run.
        const int held = vst3 ? x.instance->getLatencySamples() : -1;

        // A click in the first block, well below every threshold, and
        // silence after it: where it comes out is the delay.
        std::vector<float> out;
        const long start = x.frame;
        const long frames = (long) (0.05 * p.rate) + p.block;
        const auto click = [start] (int, long f) { return f == start ? 1e-3f : 0.0f; };
        x.process (click, &out);
        const int reported = vst3 ? held : x.instance->getLatencySamples();
        while ((long) out.size() < frames)
            x.process (click, &out);
        const auto peak = std::max_element (out.begin(), out.end(), [] (float a, float b) {
            return std::fabs (a) < std::fabs (b);
        });
        ASSERT_GT (std::fabs (*peak), 1e-6f) << "the click comes out";
        EXPECT_EQ (reported, (int) (peak - out.begin())) << "the latency the host holds, and the delay";

        // Running on for a while, the values moving.
        const auto signal = [] (int c, long f) { return hosting_test::testSignal (c, f); };
        for (long f = 0; f < (long) (1.5 * p.rate); f += p.block)
            x.process (signal);
    }

    // Every value held from here on; a fresh instance gets the values the
    // host reads, at the last rate and block size.
    automation.stop();
    hosting_test::runMessageLoop();
    const Preparation& last = preparations[std::size (preparations) - 1];
    Host fresh (loader, GetParam());
    for (unsigned r = 0; r < x.table.size(); ++r)
        if (x.rows[r]->isAutomatable()) fresh.rows[r]->setValueNotifyingHost (x.rows[r]->getValue());
    fresh.prepare (last);

    // Both hear the test signal from its start; within 6 s both agree within
    // 0.1 dB over a quarter second, and stay so for a second.
    x.frame = 0;
    const long quarter = (long) (0.25 * last.rate);
    const auto signal = [] (int c, long f) { return hosting_test::testSignal (c, f); };
    int agreeing = 0;
    double apart = 0.0;
    for (int q = 0; q < 24 && agreeing < 4; ++q)
    {
        std::vector<float> a, b;
        while ((long) a.size() < quarter)
        {
            x.process (signal, &a);
            fresh.process (signal, &b);
        }
        double sa = 0.0, sb = 0.0;
        for (std::size_t i = 0; i < a.size(); ++i)
            sa += (double) a[i] * a[i], sb += (double) b[i] * b[i];
        apart = sa < 1e-12 && sb < 1e-12 ? 0.0 : 10.0 * std::log10 (std::max (sa, 1e-300) / std::max (sb, 1e-300));
        agreeing = std::fabs (apart) <= 0.1 ? agreeing + 1 : 0;
    }
    EXPECT_EQ (agreeing, 4) << "held values: " << apart << " dB from a fresh instance given them";
}

INSTANTIATE_TEST_SUITE_P (Built, HostRePreparation, ::testing::ValuesIn (allPlugins),
                          [] (const ::testing::TestParamInfo<BuiltPlugin>& c) {
                              return std::string (c.param.product) + "_" + c.param.format;
                          });

} // namespace host_re_preparation
