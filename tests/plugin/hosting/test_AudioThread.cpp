// What the thread that calls a built plug-in's process (VST3) or run (LV2)
// does: it must allocate nothing, take no lock and never wait in our code,
// whatever the host and the user do meanwhile.
//
// Each binary is loaded into this process by a plain host of our own
// (PlainVst3.h: dlopen, the module entry, the factory, component and
// controller; PlainLv2.h: lilv), and driven on the test's thread, which is
// the audio thread here, through the situations below, each for at least
// 2,000 blocks. This executable's replacements of the C library's
// allocation, lock and wait functions (tests/support: AllocationCounter.h,
// LockCounter.h) count every such call of the thread, the binary's
// included: a binary's calls of malloc or pthread_mutex_lock reach the
// executable's definitions first. Counting in the process, on the thread
// that calls process/run, needs no preloaded library and no flag for
// "inside the call": the count is taken around the call itself.
//
// Each counted call's stack is recorded (CallStacks.h) and its origin read
// from the binary's symbol table (BinarySymbols.h): ours when a function of
// ours is on it (every class of the processor, the DSP and their queues
// carries the prefix QWK or MRV, or is called from one that does), JUCE's
// own when only JUCE's wrapper is (its callback lock around every block,
// its parameter listeners' lock when it applies a host's value), the host's
// when the binary is not on it at all. Ours must be none; JUCE's own are
// printed, and allocate only where JUCE 7.0.5's VST3 wrapper is known to
// (below), exactly as often.

#include "products/0066/params/MRV0066HostParameters.h"
#include "products/0067/params/MRV0067HostParameters.h"
#include "tests/plugin/hosting/BinarySymbols.h"
#include "tests/plugin/hosting/BuiltPluginPaths.h"
#include "tests/plugin/hosting/PlainLv2.h"
#include "tests/plugin/hosting/PlainVst3.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/CallStacks.h"
#include "tests/support/LockCounter.h"

#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace test_AudioThread
{

using hosting_test::BuiltPlugin;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kBlocks = 2000;
// A switch of HQ Mode fades back in over 50 ms after its swap: 5 blocks.
constexpr int kBlocksAfterASwitch = 20;

// ---- Counting on the audio thread -----------------------------------------------

enum Origin
{
    ours,
    juces,
    hosts,
    origins
};

enum Kind
{
    allocations, // and releases
    locks,
    waits,
    kinds
};

// The counted calls of the blocks of one situation, by origin.
class Tally
{
public:
    explicit Tally (std::string pluginBinary) : binary (std::filesystem::weakly_canonical (pluginBinary).string()) {}

    // Runs `call` (one block) and counts what the thread does in it.
    template <typename Call>
    void block (Call&& call)
    {
        recorder.clear();
        const std::size_t before[] = { test_support::allocationsOnThisThread() + test_support::releasesOnThisThread(),
                                       test_support::locksOnThisThread(), test_support::waitsOnThisThread() };
        recorder.startOnThisThread();
        call();
        recorder.stop();
        const std::size_t after[] = { test_support::allocationsOnThisThread() + test_support::releasesOnThisThread(),
                                      test_support::locksOnThisThread(), test_support::waitsOnThisThread() };
        for (int k = 0; k < kinds; ++k)
            counted[k] += after[k] - before[k];
        unrecorded += recorder.unrecorded();
        for (const auto& stack : recorder.stacks())
            attribute (stack);
        ++blocks;
    }

    std::size_t of (Origin o, Kind k) const { return calls[o][k]; }
    std::size_t unrecordedCalls() const { return unrecorded; }
    std::size_t blockCount() const { return blocks; }

    // Every counted call was recorded and attributed.
    bool complete() const
    {
        for (int k = 0; k < kinds; ++k)
            if (calls[ours][k] + calls[juces][k] + calls[hosts][k] != counted[k]) return false;
        return unrecorded == 0;
    }

    // The first few of our calls, with their stacks.
    const std::vector<std::string>& ourCalls() const { return ourExamples; }

    // JUCE's own allocations and releases made anywhere but in `site` (the
    // innermost function of the binary on their stacks).
    std::size_t juceAllocationsBesides (const std::vector<std::string>& sites) const
    {
        std::size_t n = 0;
        for (const auto& [where, count] : juceAllocationSites)
            if (std::find (sites.begin(), sites.end(), where) == sites.end()) n += count;
        return n;
    }

    // JUCE's own calls, by the innermost function of the binary that made
    // them.
    std::string juceSummary() const
    {
        std::ostringstream s;
        for (const auto& [site, n] : juceSites)
            s << "\n    " << n << " × " << site;
        return s.str();
    }

private:
    // By the names the counters give the calls they record.
    static Kind kindOf (const char* call)
    {
        const std::string c = call;
        if (c == "pthread_mutex_lock" || c == "pthread_mutex_trylock") return locks;
        for (const char* allocation :
             { "malloc", "calloc", "realloc", "memalign", "aligned_alloc", "posix_memalign", "operator new", "free" })
            if (c == allocation) return allocations;
        return waits;
    }

    void attribute (const test_support::CallStackRecorder::Stack& stack)
    {
        bool inBinary = false, byUs = false;
        std::string innermost;
        std::ostringstream trace;
        for (int f = 0; f < stack.frames; ++f)
        {
            const auto where = symbols.locate (stack.addresses[f]);
            if (! isThePlugin (where.binary)) continue;
            if (! inBinary) innermost = BinarySymbols::demangled (where.function);
            inBinary = true;
            byUs = byUs || where.function.find ("QWK") != std::string::npos
                   || where.function.find ("MRV") != std::string::npos;
            trace << "\n      " << BinarySymbols::demangled (where.function);
        }
        const Origin origin = ! inBinary ? hosts : byUs ? ours : juces;
        const Kind kind = kindOf (stack.call);
        ++calls[origin][kind];
        if (origin == ours && ourExamples.size() < 3)
            ourExamples.push_back (std::string (stack.call) + " in block " + std::to_string (blocks) + trace.str());
        if (origin == juces) ++juceSites[std::string (stack.call) + " from " + innermost];
        if (origin == juces && kind == allocations) ++juceAllocationSites[innermost];
    }

    bool isThePlugin (const std::string& path)
    {
        auto found = pluginPaths.find (path);
        if (found == pluginPaths.end())
            found = pluginPaths.emplace (path, ! path.empty() && std::filesystem::weakly_canonical (path).string() == binary)
                        .first;
        return found->second;
    }

    using BinarySymbols = hosting_test::BinarySymbols;

    std::string binary;
    test_support::CallStackRecorder recorder { 8192 };
    BinarySymbols symbols;
    std::size_t calls[origins][kinds] {};
    std::size_t counted[kinds] {};
    std::size_t unrecorded = 0;
    std::size_t blocks = 0;
    std::vector<std::string> ourExamples;
    std::map<std::string, std::size_t> juceSites, juceAllocationSites;
    std::map<std::string, bool> pluginPaths;
};

// ---- The hosts ------------------------------------------------------------------------

// One instance of a built binary, as the situations drive it. Values are
// normalised (0 … 1); they reach the plug-in with the next block.
class Host
{
public:
    virtual ~Host() = default;
    virtual std::string binary() const = 0;
    virtual void restoreState (const std::string& bytes) = 0;
    virtual void start() = 0;
    // Prepared afresh for the next block, as when a host's settings change:
    // VST3 deactivated and activated again; LV2, whose JUCE wrapper
    // prepares the processor only when it is instantiated, instantiated
    // again.
    virtual void prepareAgain() = 0;
    virtual void set (const std::string& parameter, double normalised) = 0;
    // MIDI controller `number` (channel 1) to `value` (0 … 127).
    virtual void controller (int number, int value) = 0;
    virtual void process() = 0;
    // The latency as the host knows it now.
    virtual int latency() = 0;
    // The RMS level of the last block's first output channel.
    virtual double outputLevel() const = 0;
    // VST3: the host was told of a latency change (restartComponent), and
    // never on the thread that processes; LV2: the latency port tells it
    // every block.
    virtual bool latencyChangeAnnounced() = 0;
    virtual bool announcedOnTheAudioThread() const { return false; }
};

// A tone at −10 dBFS, continuous across blocks, into every input channel.
void fillTone (std::vector<float>& channel, std::int64_t block)
{
    for (std::size_t i = 0; i < channel.size(); ++i)
        channel[i] = (float) (0.316 * std::sin (2.0 * M_PI * 440.0 * (double) (block * kBlock + (std::int64_t) i) / kRate));
}

double rms (const float* channel)
{
    double sum = 0.0;
    for (int i = 0; i < kBlock; ++i)
        sum += (double) channel[i] * channel[i];
    return std::sqrt (sum / kBlock);
}

using namespace Steinberg;

// The host's side of restartComponent: the latency announcements, and
// whether one came from the audio thread.
class ComponentHandler : public plain_vst3::ComponentHandler
{
public:
    ComponentHandler()
        : plain_vst3::ComponentHandler ([this] (int32 flags) {
              if ((flags & Vst::kLatencyChanged) == 0) return;
              ++latencyRestarts;
              if (processing.load() && std::this_thread::get_id() == audioThread) fromAudioThread = true;
          })
    {
    }

    std::atomic<int> latencyRestarts { 0 };
    std::atomic<bool> fromAudioThread { false };
    // The host's process call is running, on this thread.
    std::atomic<bool> processing { false };
    const std::thread::id audioThread = std::this_thread::get_id();
};

class Vst3Host : public Host
{
public:
    explicit Vst3Host (const BuiltPlugin& plugin)
        : module (plugin.path), vst3 (module.factory(), kRate, kBlock, &handler), path (plain_vst3::vst3Binary (plugin.path))
    {}

    std::string binary() const override { return path; }
    void restoreState (const std::string& bytes) override { vst3.setState (bytes); }
    void start() override
    {
        vst3.start();
        seenRestarts = handler.latencyRestarts.load();
    }
    void prepareAgain() override
    {
        vst3.stop();
        start();
    }
    void set (const std::string& parameter, double normalised) override
    {
        vst3.setParameter (vst3.parameterId (parameter), normalised);
    }
    void controller (int number, int value) override
    {
        // JUCE's wrapper offers each MIDI controller as a parameter of its
        // own (IMidiMapping), which a host sets to move it.
        auto* mapping = plain_vst3::query<Vst::IMidiMapping> (&vst3.controller(), Vst::IMidiMapping_iid);
        ASSERT_NE (mapping, nullptr) << "no MIDI mapping";
        Vst::ParamID id = 0;
        const auto found = mapping->getMidiControllerAssignment (0, 0, (Vst::CtrlNumber) number, id);
        mapping->release();
        ASSERT_EQ (found, kResultOk) << "controller " << number << " has no parameter";
        vst3.setParameter (id, value / 127.0);
    }
    void process() override
    {
        for (int c = 0; c < 4; ++c)
            fillTone (vst3.inputChannel (c), blocks);
        handler.processing = true;
        vst3.process();
        handler.processing = false;
        ++blocks;
    }
    int latency() override { return (int) vst3.processor().getLatencySamples(); }
    double outputLevel() const override { return rms (vst3.outputChannels()[0]); }
    bool latencyChangeAnnounced() override
    {
        const int now = handler.latencyRestarts.load();
        const bool announced = now > seenRestarts;
        seenRestarts = now;
        return announced;
    }
    bool announcedOnTheAudioThread() const override { return handler.fromAudioThread.load(); }

private:
    ComponentHandler handler;
    plain_vst3::Module module;
    plain_vst3::Instance vst3;
    std::string path;
    std::int64_t blocks = 0;
    int seenRestarts = 0;
};

class Lv2Host : public Host
{
public:
    explicit Lv2Host (const BuiltPlugin& p) : plugin (p) { instantiate(); }

    std::string binary() const override
    {
        const LilvNode* library = lilv_plugin_get_library_uri (lv2->plugin());
        char* file = lilv_file_uri_parse (lilv_node_as_uri (library), nullptr);
        const std::string path = file != nullptr ? file : "";
        lilv_free (file);
        return path;
    }
    void restoreState (const std::string& bytes) override { lv2->restoreState (bytes); }
    void start() override { lv2->activate(); }
    void prepareAgain() override
    {
        instantiate();
        start();
    }
    void set (const std::string& parameter, double normalised) override
    {
        const auto& p = lv2->parameter (parameter);
        lv2->setParameter (p.property, p.minimum + (float) normalised * (p.maximum - p.minimum));
    }
    void controller (int number, int value) override
    {
        const std::uint8_t message[] = { 0xb0, (std::uint8_t) number, (std::uint8_t) value };
        lv2->sendMidi (message, sizeof (message));
    }
    void process() override
    {
        for (auto& channel : lv2->audioInputs())
            fillTone (channel, blocks);
        lv2->run (kBlock);
        ++blocks;
    }
    int latency() override { return (int) lv2->latency(); }
    double outputLevel() const override { return rms (lv2->audioOutputs()[0].data()); }
    bool latencyChangeAnnounced() override { return true; }

private:
    void instantiate()
    {
        lv2.reset();
        lv2 = std::make_unique<plain_lv2::Instance> (plugin.path, plugin.lv2Uri, kRate, kBlock);
    }

    BuiltPlugin plugin;
    std::unique_ptr<plain_lv2::Instance> lv2;
    std::int64_t blocks = 0;
};

std::unique_ptr<Host> load (const BuiltPlugin& plugin)
{
    if (std::string (plugin.format) == "VST3") return std::make_unique<Vst3Host> (plugin);
    return std::make_unique<Lv2Host> (plugin);
}

// ---- The situations -------------------------------------------------------------------

// What a situation does, block by block, with the instance running.
struct Driver
{
    Host& host;
    Tally& tally;

    void block()
    {
        tally.block ([&] { host.process(); });
    }

    // Blocks until the host knows a latency other than `from` and has been
    // told so, then the blocks of the fade back in. False when that never
    // comes (a minute of blocks).
    bool untilTheLatencyLeaves (int from)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        bool announced = false;
        do
        {
            block();
            announced = host.latencyChangeAnnounced() || announced;
        } while (! (announced && host.latency() != from) && std::chrono::steady_clock::now() < giveUp);
        for (int b = 0; b < kBlocksAfterASwitch; ++b)
            block();
        return announced && host.latency() != from;
    }

    void untilBlock (int count)
    {
        while ((int) tally.blockCount() < count)
            block();
    }
};

// A value that moves from block to block, 0 … 1.
double moving (int block, double period) { return 0.5 + 0.5 * std::sin (2.0 * M_PI * block / period); }

// The state a plug-in writes (the host's blob around JUCE's XML), with
// only a MIDI map given: controller 20 moves `parameter`.
std::string stateWithMidiMap (unsigned parameter)
{
    const std::string xml = R"(<MYPLUGINSETTINGS><PluginState MidiMap="[[[1,20],)" + std::to_string (parameter)
                            + R"(]]"/></MYPLUGINSETTINGS>)";
    std::string blob = "VC2!";
    for (int shift = 0; shift < 32; shift += 8)
        blob.push_back ((char) ((xml.size() >> shift) & 0xff));
    blob += xml;
    blob.push_back ('\0');
    return blob;
}

struct Situation
{
    const char* name;
    bool linked; // drives linked values
    // Before start(): the state the host restores, if any.
    std::string (*state) (const MRVHostParameters&);
    // With the instance running: the blocks. False when what the situation
    // waits for never came.
    bool (*run) (Driver&);
};

const Situation situations[] = {
    { "Steady", false, nullptr,
      [] (Driver& r) {
          r.untilBlock (kBlocks);
          return true;
      } },
    { "HostAutomation", false, nullptr,
      [] (Driver& r) {
          // A block's changes of four parameters at once, as an automation
          // lane plays them.
          while ((int) r.tally.blockCount() < kBlocks)
          {
              const int b = (int) r.tally.blockCount();
              r.host.set ("Preprocess Input Gain", moving (b, 97.0));
              r.host.set ("Postprocess Output Gain", moving (b, 61.0));
              r.host.set ("Soft Clip Drive", moving (b, 43.0));
              r.host.set ("Soft Clip Sat Slew", moving (b, 29.0));
              r.block();
          }
          return true;
      } },
    { "MidiMappedChanges", false,
      [] (const MRVHostParameters& p) { return stateWithMidiMap (p.inputGain); },
      [] (Driver& r) {
          // The controller moves Preprocess Input Gain from −30 to +30 dB and
          // back: the output follows.
          double quietest = 1e9, loudest = 0.0;
          while ((int) r.tally.blockCount() < kBlocks)
          {
              r.host.controller (20, (int) std::lround (127.0 * moving ((int) r.tally.blockCount(), 53.0)));
              r.block();
              quietest = std::min (quietest, r.host.outputLevel());
              loudest = std::max (loudest, r.host.outputLevel());
          }
          EXPECT_GT (loudest, 4.0 * quietest) << "the mapped controller did not move the input gain";
          return true;
      } },
    { "HQModeSwitches", false, nullptr,
      [] (Driver& r) {
          // On and off again, each through its fade, the build of the other
          // DSP on the work thread, the swap and the latency change.
          r.untilBlock (10);
          const int before = r.host.latency();
          r.host.set ("HQ Mode", 1.0);
          const bool on = r.untilTheLatencyLeaves (before);
          const int hq = r.host.latency();
          r.host.set ("HQ Mode", 0.0);
          const bool off = r.untilTheLatencyLeaves (hq);
          EXPECT_EQ (r.host.latency(), before) << "the latency after HQ Mode off";
          r.untilBlock (kBlocks);
          return on && off;
      } },
    { "HQModeInTheFirstBlock", false, nullptr,
      [] (Driver& r) {
          // A host that sets HQ Mode with the first block after it prepared
          // the plug-in (automation at time 0).
          r.block();
          const int before = r.host.latency();
          r.host.prepareAgain();
          r.host.set ("HQ Mode", 1.0);
          const bool on = r.untilTheLatencyLeaves (before);
          r.untilBlock (kBlocks);
          return on;
      } },
    { "LinkedValues", true, nullptr,
      [] (Driver& r) {
          // Soft Clip In/Out Link on: Soft Clip Output follows Soft Clip
          // Input, which moves every block; the link goes off and on again.
          r.host.set ("Soft Clip In/Out Link", 1.0);
          while ((int) r.tally.blockCount() < kBlocks)
          {
              const int b = (int) r.tally.blockCount();
              if (b == kBlocks / 3) r.host.set ("Soft Clip In/Out Link", 0.0);
              if (b == 2 * kBlocks / 3) r.host.set ("Soft Clip In/Out Link", 1.0);
              r.host.set ("Soft Clip Input", moving (b, 71.0));
              r.block();
          }
          return true;
      } },
};

struct Case
{
    BuiltPlugin plugin;
    const Situation* situation;
};

void PrintTo (const Case& c, std::ostream* os) { *os << c.plugin.product << " " << c.plugin.format << " " << c.situation->name; }

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (const auto& plugin : { hosting_test::compressorVST3, hosting_test::compressorLV2,
                                hosting_test::softClipperVST3, hosting_test::softClipperLV2 })
        for (const auto& situation : situations)
            cases.push_back ({ plugin, &situation });
    return cases;
}

class AudioThread : public ::testing::TestWithParam<Case>
{};

TEST_P (AudioThread, NeitherAllocatesNorLocksNorWaitsInOurCode)
{
    const auto& [plugin, situation] = GetParam();
    ASSERT_TRUE (test_support::countsCAllocations()) << "the C library's allocations are not counted here";

    const bool compressor = std::string (plugin.product) == "Ostrel";
    const MRVHostParameters& indices = compressor ? kCompressorHostParameters : kSoftClipHostParameters;
    std::unique_ptr<Host> host;
    try
    {
        host = load (plugin);
        if (situation->state != nullptr) host->restoreState (situation->state (indices));
        host->start();
    }
    catch (const std::exception& e)
    {
        FAIL() << e.what();
    }

    Tally tally (host->binary());
    Driver driver { *host, tally };
    EXPECT_TRUE (situation->run (driver)) << "the latency of the switch never reached the host";
    EXPECT_FALSE (host->announcedOnTheAudioThread()) << "the host was told of a latency on the audio thread";

    ASSERT_TRUE (tally.complete()) << tally.unrecordedCalls()
                                   << " counted calls were not recorded (more than a block's room for them)";
    std::ostringstream ourCalls;
    for (const auto& c : tally.ourCalls())
        ourCalls << "\n  " << c;
    EXPECT_EQ (tally.of (ours, allocations), 0u) << ourCalls.str();
    EXPECT_EQ (tally.of (ours, locks), 0u) << ourCalls.str();
    EXPECT_EQ (tally.of (ours, waits), 0u) << ourCalls.str();
    // JUCE 7.0.5's VST3 wrapper copies the channel mapping of each input bus
    // (main and sidechain) for every block, in the buffer mapper its
    // processAudio runs: one allocation and its release per bus. The
    // release is the mapping's destructor, which the compiler inlines into
    // processAudio or not, as the rest of the unit that compiles JUCE's
    // wrapper leads it to. Its LV2 wrapper allocates nothing. Anything else
    // of JUCE's that allocates, and any change in that count, fails.
    const bool vst3 = std::string (plugin.format) == "VST3";
    // a tie to JUCE's internals: docs/developers.md
    EXPECT_EQ (tally.juceAllocationsBesides ({ "void juce::JuceVST3Component::processAudio<float>(Steinberg::Vst::ProcessData&)",
                                               "juce::DynamicChannelMapping::~DynamicChannelMapping()" }),
               0u)
        << "JUCE's own:" << tally.juceSummary();
    EXPECT_EQ (tally.of (juces, allocations), vst3 ? 2 * 2 * tally.blockCount() : 0u)
        << "JUCE's own:" << tally.juceSummary();

    std::printf ("%s %s %s: %zu blocks; ours %zu/%zu/%zu, JUCE's own %zu/%zu/%zu, the host's %zu/%zu/%zu "
                 "(allocations and releases/locks/waits)%s\n",
                 plugin.product, plugin.format, situation->name, tally.blockCount(), tally.of (ours, allocations),
                 tally.of (ours, locks), tally.of (ours, waits), tally.of (juces, allocations), tally.of (juces, locks),
                 tally.of (juces, waits), tally.of (hosts, allocations), tally.of (hosts, locks),
                 tally.of (hosts, waits), tally.juceSummary().c_str());
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugins, AudioThread, ::testing::ValuesIn (allCases()),
                          [] (const ::testing::TestParamInfo<Case>& c) {
                              return std::string (c.param.plugin.product) + "_" + c.param.plugin.format + "_"
                                     + c.param.situation->name;
                          });

} // namespace test_AudioThread

int main (int argc, char** argv)
{
    // Nothing here opens a window: the binaries' JUCE finds no display.
    ::setenv ("DISPLAY", ":65500", 1);
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
