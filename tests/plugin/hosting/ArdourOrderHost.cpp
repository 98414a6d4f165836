// A VST3 host of the tests' own that runs a plug-in the way Ardour 7.3 runs
// a VST3 with a sidechain bus it leaves unconnected, and compensates the
// plug-in's latency on another track the way Ardour does on a processor
// with AVX-512. Built with the address sanitizer (tests/plugin/hosting/
// CMakeLists.txt): any access past the host's own buffers ends it.
//
//   ardour_order_host <bundle.vst3> <blocks> <threads>
//
// What Ardour does, and this host does likewise:
//   - on its UI thread at load: every bus on, stereo, setupProcessing,
//     setActive (true) and setProcessing (true);
//   - on the audio thread, inside its first block (its enable_io):
//     setActive (false), the sidechain bus off, setBusArrangements (stereo,
//     none → stereo), which the plug-in may refuse, setActive (true);
//   - process() from a different thread each block (a pool of graph
//     threads, in turn), in place on the main bus, the sidechain bus given
//     two channels that both point to one shared silent buffer;
//   - another track, with no plug-in, delayed by the plug-in's latency
//     through a ring of exactly latency + block samples, copied in whole
//     64-byte vectors: Ardour 7.3's AVX-512 copy, mix and gain routines
//     store whole vectors, past the end of a run that does not fill its
//     last one.
//
// An impulse goes through both tracks; the host checks that the plug-in's
// output brings it out where the delayed track does (the latency it reports
// is the delay of its output), that it never wrote into the silent buffer,
// and ends with status 0. It prints "aligned at <frame>, latency <n>".

#include "tests/plugin/hosting/PlainVst3.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace Steinberg;

constexpr int kBlock = 1024;
constexpr double kRate = 48000.0;
constexpr long kImpulseAt = 3 * kBlock + 100;
constexpr float kImpulse = 0.25f;

[[noreturn]] void fail (const std::string& why)
{
    std::fprintf (stderr, "ardour_order_host: %s\n", why.c_str());
    std::exit (1);
}

// Copies n floats in whole 16-float (64-byte) vectors, as a routine that
// rounds its tail up to a vector does.
void copyInWholeVectors (float* to, const float* from, int n)
{
    for (int i = 0; i < n; i += 16)
        std::memcpy (to + i, from + i, 16 * sizeof (float));
}

// The other track's latency compensation: a ring of exactly
// latency + block samples, written and read in runs split where it wraps.
class CompensatingRing
{
public:
    explicit CompensatingRing (int latency)
        : size (latency + kBlock), delay (latency), ring (new float[(std::size_t) size]())
    {}

    void run (const float* in, float* out, int n)
    {
        for (int done = 0; done < n;)
        {
            const int run = std::min (n - done, size - writeAt);
            copyInWholeVectors (ring.get() + writeAt, in + done, run);
            writeAt = (writeAt + run) % size;
            done += run;
        }
        int readAt = ((writeAt - n - delay) % size + size) % size;
        for (int done = 0; done < n;)
        {
            const int run = std::min (n - done, size - readAt);
            copyInWholeVectors (out + done, ring.get() + readAt, run);
            readAt = (readAt + run) % size;
            done += run;
        }
    }

private:
    int size, delay;
    std::unique_ptr<float[]> ring;
    int writeAt = 0;
};

// What the handler hears: a latency change is read again at once, as hosts
// do.
struct Handler : plain_vst3::ComponentHandler
{
    Handler() : plain_vst3::ComponentHandler ([] (int32) {}) {}
};

// Blocks run in turn on a pool of threads: each waits for its turn, runs
// one block and hands the turn on.
class ThreadsInTurn
{
public:
    template <typename Block>
    void run (int threads, int blocks, Block&& block)
    {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back ([&, t] {
                for (;;)
                {
                    std::unique_lock lock (mutex);
                    changed.wait (lock, [&] { return next >= blocks || next % threads == t; });
                    if (next >= blocks) return;
                    const int index = next;
                    lock.unlock();
                    block (index);
                    lock.lock();
                    ++next;
                    changed.notify_all();
                }
            });
        for (auto& t : pool)
            t.join();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int next = 0;
};

} // namespace

// The plug-in binary's own allocations at exit are not what this host
// checks (the address-sanitizer stage checks the code in process).
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main (int argc, char** argv)
{
    if (argc != 4) fail ("usage: ardour_order_host <bundle.vst3> <blocks> <threads>");
    const int blocks = std::atoi (argv[2]);
    const int threads = std::atoi (argv[3]);
    if (blocks <= (int) (kImpulseAt / kBlock) + 2 || threads < 1) fail ("too few blocks or threads");

    plain_vst3::Module module (argv[1]);
    Handler handler;
    // Every bus on, stereo, set up for blocks of kBlock in real time; then
    // active and processing: Ardour's load, on its UI thread (this one).
    plain_vst3::Instance instance (module.factory(), kRate, kBlock, &handler);
    instance.start();
    auto& component = instance.getComponent();
    auto& processor = instance.processor();
    const int loadLatency = (int) processor.getLatencySamples();

    std::vector<float> left (kBlock), right (kBlock), silent (kBlock, 0.0f), dryIn (kBlock), dryOut (kBlock);
    std::vector<float> wet, dry;
    float* mainBus[2] = { left.data(), right.data() };
    float* sidechain[2] = { silent.data(), silent.data() };
    Vst::AudioBusBuffers inputs[2] {}, outputs[1] {};
    inputs[0].numChannels = 2;
    inputs[0].channelBuffers32 = mainBus;
    inputs[1].numChannels = 2;
    inputs[1].channelBuffers32 = sidechain;
    outputs[0].numChannels = 2;
    outputs[0].channelBuffers32 = mainBus; // in place
    plain_vst3::ParameterChanges noChanges, changesOut;
    changesOut.acceptsAdditions = true;
    Vst::ProcessContext context {};
    context.sampleRate = kRate;
    context.tempo = 120.0;
    context.state = Vst::ProcessContext::kTempoValid;
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = kBlock;
    data.numInputs = 2;
    data.numOutputs = 1;
    data.inputs = inputs;
    data.outputs = outputs;
    data.inputParameterChanges = &noChanges;
    data.outputParameterChanges = &changesOut;
    data.processContext = &context;

    int latency = -1;
    std::unique_ptr<CompensatingRing> otherTrack;
    ThreadsInTurn pool;
    pool.run (threads, blocks, [&] (int index) {
        if (index == 0)
        {
            // Ardour's enable_io: the sidechain is connected to nothing.
            component.setActive (false);
            component.activateBus (Vst::kAudio, Vst::kInput, 0, true);
            component.activateBus (Vst::kAudio, Vst::kInput, 1, false);
            component.activateBus (Vst::kAudio, Vst::kOutput, 0, true);
            Vst::SpeakerArrangement in[2] = { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kEmpty };
            Vst::SpeakerArrangement out[1] = { Vst::SpeakerArr::kStereo };
            processor.setBusArrangements (in, 2, out, 1);
            component.setActive (true);
            // Ardour reads the latency again in the block that follows.
            latency = (int) processor.getLatencySamples();
            otherTrack = std::make_unique<CompensatingRing> (latency);
        }
        const long start = (long) index * kBlock;
        for (int i = 0; i < kBlock; ++i)
            left[(std::size_t) i] = right[(std::size_t) i] = dryIn[(std::size_t) i] =
                start + i == kImpulseAt ? kImpulse : 0.0f;
        changesOut.used = 0;
        context.projectTimeSamples = start;
        processor.process (data);
        otherTrack->run (dryIn.data(), dryOut.data(), kBlock);
        wet.insert (wet.end(), left.begin(), left.end());
        dry.insert (dry.end(), dryOut.begin(), dryOut.end());
    });
    instance.stop();

    for (float s : silent)
        if (s != 0.0f) fail ("the plug-in wrote into the host's silent sidechain buffer");
    if (latency != loadLatency)
        fail ("the latency read after the audio thread's activation (" + std::to_string (latency)
              + ") is not the one read at load (" + std::to_string (loadLatency) + ")");
    const auto peakOf = [] (const std::vector<float>& v) {
        long at = -1;
        float peak = 0.0f;
        for (std::size_t i = 0; i < v.size(); ++i)
            if (std::abs (v[i]) > peak)
            {
                peak = std::abs (v[i]);
                at = (long) i;
            }
        return at;
    };
    const long wetAt = peakOf (wet), dryAt = peakOf (dry);
    if (dryAt != kImpulseAt + latency) fail ("the other track's impulse is at " + std::to_string (dryAt));
    if (wetAt != dryAt)
        fail ("the plug-in's impulse is at " + std::to_string (wetAt) + ", the other track's at " + std::to_string (dryAt)
              + " (latency " + std::to_string (latency) + ")");
    std::printf ("aligned at %ld, latency %d\n", wetAt, latency);
    return 0;
}
