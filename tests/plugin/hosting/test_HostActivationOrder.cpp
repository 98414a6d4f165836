// The order of a VST3 host's calls around activation, through the built
// VST3 binaries hosted on the SDK's interfaces alone (PlainVst3.h: no JUCE
// between the test and the plug-in, and no ordering of its own), whose
// sound is held against the offline renderer at the same values:
//
//   - a host that answers the plug-in's latency announcement at once: it
//     deactivates and activates the plug-in again inside the announcement
//     and starts processing there, before the preparation that announced
//     returns. It must meet a plug-in that is prepared, and hear, from its
//     first block, the sound of the values in force (the renderer's, from
//     sample 0); on a first activation and on a preparation at another rate
//     and HQ Mode of a running instance;
//   - the order Ardour 7.3 was seen to use when a plug-in is inserted and
//     the track exported at once (traced at the plug-in's side): set-up and
//     activation on its UI thread, a reactivation on its process thread at
//     the next cycle with the sidechain bus dropped, stopped real-time
//     blocks, an export in offline blocks with no new set-up, a
//     reactivation after it and a second export; made here one after
//     another, as Ardour's threads made them. Each export must sound as the
//     renderer does and stay under the limiter's ceiling.

#include "params/ParameterConversions.h"
#include "tests/plugin/hosting/BuiltPlugins.h"
#include "tests/plugin/hosting/HostedSound.h"
#include "tests/plugin/hosting/PlainVst3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace host_activation_order
{

using hosting_test::BuiltPlugin;
using namespace Steinberg;

// A host's calls, made one by one, on the test's thread. Blocks carry a
// signal in the main input and silence in the sidechain; the two main
// output channels are kept.
class Host
{
public:
    using Signal = float (*) (int channel, long frame);

    Host (const BuiltPlugin& plugin, double rate, int block)
        : module (plugin.path), handler ([this] (int32 flags) { heard (flags); }),
          instance (module.factory(), rate, block, &handler), blockSize (block)
    {
    }

    ~Host()
    {
        setProcessing (false);
        setActive (false);
    }

    Host (const Host&) = delete;
    Host& operator= (const Host&) = delete;

    // As a host's UI sets a value: the edit controller at once, the
    // processor with the next block.
    void setNormalised (const std::string& title, double value)
    {
        const auto id = instance.parameterId (title);
        instance.controller().setParamNormalized (id, value);
        instance.setParameter (id, value);
    }

    // Another rate, set up while inactive (the block size stays).
    void setRate (double rate)
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, rate };
        instance.processor().setupProcessing (setup);
    }
    void setActive (bool active) { instance.getComponent().setActive (active); }
    void setProcessing (bool processing) { instance.processor().setProcessing (processing); }
    void setSidechainActive (bool active) { instance.getComponent().activateBus (Vst::kAudio, Vst::kInput, 1, active); }

    // `blocks` blocks, the signal going on from where the last block ended:
    // real time with the transport standing, or offline with it playing (an
    // export).
    void process (int blocks, Signal signal, bool offline = false)
    {
        instance.setOffline (offline);
        instance.setPlaying (offline);
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    instance.inputChannel (c)[(std::size_t) i] = signal (c, frame + i);
            instance.process();
            for (int c = 0; c < 2; ++c)
                out[(std::size_t) c].insert (out[(std::size_t) c].end(), instance.outputChannels()[(std::size_t) c],
                                             instance.outputChannels()[(std::size_t) c] + blockSize);
            frame += blockSize;
        }
    }

    // The signal starts again at its frame 0 and the output kept so far is
    // dropped: what follows is compared as a run of its own.
    void restartSignal()
    {
        frame = 0;
        for (auto& channel : out)
            channel.clear();
    }

    int latency() { return (int) instance.processor().getLatencySamples(); }
    const std::vector<float>& output (int channel) const { return out[(std::size_t) channel]; }
    long frames() const { return frame; }

    // What the host does when the plug-in announces a latency change,
    // inside that call. `inHostCall`: the plug-in called on this thread,
    // from inside one of the host's calls (a preparation that announces),
    // not from a thread of its own (JUCE's wrapper announces again later,
    // from its message thread).
    std::function<void (Host&, bool inHostCall)> onLatencyChanged;
    // The announcements made inside the host's calls.
    int announcements() const { return announcedInHostCalls.load(); }

private:
    void heard (int32 flags)
    {
        if ((flags & Vst::kLatencyChanged) == 0) return;
        const bool inHostCall = std::this_thread::get_id() == hostThread;
        if (inHostCall) ++announcedInHostCalls;
        if (onLatencyChanged) onLatencyChanged (*this, inHostCall);
    }

    plain_vst3::Module module;
    plain_vst3::ComponentHandler handler;
    plain_vst3::Instance instance;
    const int blockSize;
    const std::thread::id hostThread = std::this_thread::get_id();
    long frame = 0;
    std::array<std::vector<float>, 2> out;
    std::atomic<int> announcedInHostCalls { 0 };
};

// The first differing sample of a wrong start is far above this; float
// rounding between two runs of the same DSP is far below.
constexpr double agreementDb = -80.0;

// Values away from the defaults wherever a DSP left at them would sound
// different (the gains among them), by name: the rows a product lacks are
// skipped.
struct NamedValue
{
    const char* name;
    float plain;
};
const NamedValue awayFromDefaults[] = {
    { "Threshold", -18.0f },         { "Ratio", 4.0f },          { "Makeup Gain", 3.0f },
    { "Soft Clip Input", 4.0f },     { "Soft Clip Mode", 2.0f }, { "Preprocess Input Gain", 2.0f },
    { "Postprocess Output Gain", -3.0f },
};

// An instance of a built plug-in, and the values as they act.
struct Instance
{
    Instance (const BuiltPlugin& plugin, double rate, int block)
        : product (hosting_test::renderProductOf (plugin)), table (product.table()), host (plugin, rate, block)
    {
    }

    // Sets the value as the host's UI does, and returns it as it acts.
    hosting_test::PlainValue set (const std::string& name, float plain)
    {
        for (unsigned row = 0; row < table.size(); ++row)
            if (name == table.descriptor (row).name)
            {
                const float normalised = plainToNormalised (table, row, plain);
                host.setNormalised (name, normalised);
                return { row, hosting_test::actingPlain (table, row, normalised) };
            }
        return { (unsigned) table.size(), 0.0f };
    }

    std::vector<hosting_test::PlainValue> setAwayFromDefaults (bool hq)
    {
        std::vector<hosting_test::PlainValue> values;
        for (const auto& v : awayFromDefaults)
            if (const auto acting = set (v.name, v.plain); acting.row < table.size()) values.push_back (acting);
        values.push_back (set ("HQ Mode", hq ? 1.0f : 0.0f));
        return values;
    }

    const MRVRenderProduct& product;
    const ParameterTable& table;
    Host host;
};

float testSignal (int channel, long frame) { return hosting_test::testSignal (channel, frame); }
float silence (int, long) { return 0.0f; }

// Deactivates and activates again, and processes `blocks` blocks of the
// test signal, all inside the announcement.
void reactivateAndProcess (Host& host, int blocks)
{
    host.setProcessing (false);
    host.setActive (false);
    host.setActive (true);
    host.setProcessing (true);
    host.process (blocks, testSignal);
}

// ---- A host that answers the latency announcement at once ---------------------

struct Preparation
{
    double rate;
    bool hq;
};

struct AnsweringCase
{
    BuiltPlugin plugin;
    const char* name;
    // A preparation the instance runs at first (rate 0: none, the
    // activation is the first), then the one whose announcement the host
    // answers; blocks of 512 frames.
    Preparation before, announced;
    // In its first answer the host sets up this rate and activates the
    // plug-in again (0: it keeps the rate); the plug-in then announces the
    // latency of that preparation, and the host's next answer processes.
    double answerRate = 0.0;
};

void PrintTo (const AnsweringCase& c, std::ostream* out) { *out << c.plugin.product << " " << c.name; }

const AnsweringCase answeringCases[] = {
    { hosting_test::compressorVST3, "FirstActivation", { 0.0, false }, { 48000.0, false } },
    { hosting_test::compressorVST3, "NewRateAndHQ", { 44100.0, false }, { 48000.0, true } },
    { hosting_test::softClipperVST3, "FirstActivation", { 0.0, false }, { 48000.0, false } },
    { hosting_test::softClipperVST3, "NewRateAndHQ", { 44100.0, false }, { 48000.0, true } },
    { hosting_test::compressorVST3, "AnswerAtAnotherRate", { 0.0, false }, { 48000.0, true }, 96000.0 },
    { hosting_test::softClipperVST3, "AnswerAtAnotherRate", { 0.0, false }, { 48000.0, true }, 96000.0 },
};

class HostAnsweringTheAnnouncement : public ::testing::TestWithParam<AnsweringCase>
{
};

TEST_P (HostAnsweringTheAnnouncement, HearsTheValuesInForceFromItsFirstBlock)
{
    const auto& c = GetParam();
    constexpr int block = 512;
    Instance x (c.plugin, c.before.rate > 0.0 ? c.before.rate : c.announced.rate, block);
    if (c.before.rate > 0.0)
    {
        x.setAwayFromDefaults (c.before.hq);
        x.host.setActive (true);
        x.host.setProcessing (true);
        x.host.process ((int) (0.2 * c.before.rate) / block, testSignal);
        x.host.setProcessing (false);
        x.host.setActive (false);
        x.host.setRate (c.announced.rate);
    }

    // The host's answer: four blocks of its stream already run inside it
    // (after a new rate, in the answer to the announcement of that rate).
    int latencyInAnswer = -1;
    double rateToAnswerWith = c.answerRate;
    x.host.onLatencyChanged = [&] (Host& h, bool inHostCall) {
        if (! inHostCall) return;
        if (rateToAnswerWith > 0.0)
        {
            h.setProcessing (false);
            h.setActive (false);
            h.setRate (std::exchange (rateToAnswerWith, 0.0));
            h.setActive (true);
            h.setProcessing (true);
            return;
        }
        latencyInAnswer = h.latency();
        reactivateAndProcess (h, 4);
    };
    const auto values = x.setAwayFromDefaults (c.announced.hq);
    x.host.restartSignal();
    const int announcementsBefore = x.host.announcements();
    x.host.setActive (true);
    x.host.setProcessing (true);
    ASSERT_GT (x.host.announcements(), announcementsBefore) << "the plug-in announced its latency";
    x.host.onLatencyChanged = nullptr;
    const double rate = c.answerRate > 0.0 ? c.answerRate : c.announced.rate;
    const long checked = (long) (0.3 * rate);
    x.host.process ((int) ((checked + rate / 50) / block) + 8, testSignal);

    const auto reference = hosting_test::rendererOutput (x.product, rate, (unsigned) block, values, x.host.frames());
    EXPECT_EQ (latencyInAnswer, (int) reference.latency) << "the latency the host read in its answer";
    EXPECT_EQ (x.host.latency(), (int) reference.latency);
    const int latency = (int) reference.latency;
    EXPECT_LT (hosting_test::differenceDb (x.host, latency, reference.output, 0, 4L * block - latency), agreementDb)
        << "the blocks processed inside the announcement";
    EXPECT_LT (hosting_test::differenceDb (x.host, latency, reference.output, 0, checked), agreementDb)
        << "the first 0.3 s";
}

INSTANTIATE_TEST_SUITE_P (Built, HostAnsweringTheAnnouncement, ::testing::ValuesIn (answeringCases),
                          [] (const ::testing::TestParamInfo<AnsweringCase>& c) {
                              return std::string (c.param.plugin.product) + "_" + c.param.name;
                          });

// ---- The order Ardour 7.3 used: insert, then export at once ----------------------

class ArdourInsertThenExport : public ::testing::TestWithParam<BuiltPlugin>
{
};

TEST_P (ArdourInsertThenExport, EachExportSoundsAsTheRendererAndHoldsTheCeiling)
{
    constexpr double rate = 48000.0;
    constexpr int block = 1024;
    Instance x (GetParam(), rate, block);
    // Ardour marks the plug-in for reactivation when it hears of a latency
    // change (from whichever thread), and reactivates it at its process
    // thread's next cycle.
    std::atomic<bool> reactivationDue { false };
    x.host.onLatencyChanged = [&reactivationDue] (Host&, bool) { reactivationDue = true; };
    const auto nextCycle = [&] (bool dropSidechain) {
        if (! reactivationDue.exchange (false)) return;
        x.host.setProcessing (false);
        x.host.setActive (false);
        if (dropSidechain) x.host.setSidechainActive (false);
        x.host.setActive (true);
        x.host.setProcessing (true);
    };

    // Inserted with no values set (set up as the host made it).
    x.host.setActive (true);
    x.host.setProcessing (true);
    nextCycle (true);
    // The transport stands: the stopped track gives the plug-in silence.
    x.host.process ((int) (1.5 * rate) / block, silence);

    const long exported = (long) (1.5 * rate);
    const auto reference = hosting_test::rendererOutput (x.product, rate, (unsigned) block, {}, exported + block);
    const int latency = (int) reference.latency;
    float ceiling = 0.0f;
    for (const auto& channel : reference.output)
        for (float y : channel)
            ceiling = std::max (ceiling, std::fabs (y));
    for (int run = 1; run <= 2; ++run)
    {
        SCOPED_TRACE (testing::Message() << "export " << run);
        x.host.restartSignal();
        x.host.process ((int) ((exported + latency) / block) + 1, testSignal, true);
        EXPECT_LT (hosting_test::differenceDb (x.host, latency, reference.output, 0, exported), agreementDb);
        float peak = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (long t = latency; t < exported + latency; ++t)
                peak = std::max (peak, std::fabs (x.host.output (c)[(std::size_t) t]));
        EXPECT_LE (peak, ceiling * 1.0001f) << "the ceiling";
        // Ardour reactivates the plug-in when an export ends.
        reactivationDue = true;
        nextCycle (false);
    }
}

INSTANTIATE_TEST_SUITE_P (Built, ArdourInsertThenExport,
                          ::testing::Values (hosting_test::compressorVST3, hosting_test::softClipperVST3),
                          [] (const ::testing::TestParamInfo<BuiltPlugin>& c) { return std::string (c.param.product); });

} // namespace host_activation_order
