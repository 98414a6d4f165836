// The cost of an open editor in a host: each product's built VST3 loaded
// through JUCE's hosting classes, its editor the content of a host window on
// a virtual X server (Mesa's software OpenGL), its processor fed in real time
// from a thread of the host's (blocks of 512 at 48 kHz): silence, a steady
// tone, music-like material (EditorBenchAudio.h). Reported per case: the
// buffer swaps per second (counted at glXSwapBuffers by
// libswapcount_preload.so, which the program preloads into itself by
// starting itself again) and the process's CPU time (host, plug-in, driver
// and audio threads) over the measured wall-clock time, in % of one core.
//
// OSTREL_IDLE_SECONDS sets the measured time (default 30). Before it, the
// editor opens and runs until no frame was swapped for a second (at most
// 30 s with silence, 3 s with sound; reported as settle_seconds).
//
//   build/bench/editor/bench_hosted_editor_frames [--benchmark_filter=0067/silence]

#include "bench/editor/EditorBenchAudio.h"
#include "tests/gui/support/GuiDisplay.h"
#include "tests/gui/support/HostWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

namespace juce
{
// a tie to JUCE's internals: docs/developers.md
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{

using namespace juce;
using Clock = std::chrono::steady_clock;
using editor_bench::Material;

constexpr double sampleRate = editor_bench::Source::sampleRate;
constexpr int blockSize = 512;

using SwapCount = std::int64_t (*)();
SwapCount swapCount = nullptr;

double processCpuSeconds()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

void pumpUntil (Clock::time_point end)
{
    while (Clock::now() < end)
        dispatchNextMessageOnSystemQueue (false);
}

double measuredSeconds()
{
    const char* text = std::getenv ("OSTREL_IDLE_SECONDS");
    const double s = text != nullptr ? std::atof (text) : 30.0;
    return s > 0.0 ? s : 30.0;
}

const char* vst3Of (int product) { return product == 0 ? OSTREL_PLUGIN_0066_VST3 : OSTREL_PLUGIN_0067_VST3; }

std::unique_ptr<AudioPluginInstance> load (int product, String& error)
{
    VST3PluginFormat format;
    OwnedArray<PluginDescription> found;
    format.findAllTypesForFile (found, std::filesystem::weakly_canonical (vst3Of (product)).string());
    if (found.isEmpty())
    {
        error = String ("no VST3 in ") + vst3Of (product);
        return nullptr;
    }
    return format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
}

// The host's audio thread: blocks of the material at the pace of real time.
class AudioFeeder
{
public:
    AudioFeeder (AudioPluginInstance& p, Material m) : processor (p), source (m)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioFeeder()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        const int channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        AudioBuffer<float> buffer (channels, blockSize);
        MidiBuffer midi;
        const auto period = std::chrono::duration<double> (blockSize / sampleRate);
        auto next = Clock::now();
        while (running)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const float v = source.next();
                for (int ch = 0; ch < channels; ++ch)
                    buffer.setSample (ch, i, v);
            }
            processor.processBlock (buffer, midi);
            next += std::chrono::duration_cast<Clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    AudioPluginInstance& processor;
    editor_bench::Source source;
    std::atomic<bool> running { true };
    std::thread thread;
};

using gui_test::HostWindow;

void HostedEditor (benchmark::State& state, int product, Material material)
{
    for (auto _ : state)
    {
        String error;
        auto instance = load (product, error);
        if (instance == nullptr)
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
        instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
        {
            auto audio = std::make_unique<AudioFeeder> (*instance, material);
            HostWindow host (*instance);
            if (host.editor == nullptr)
            {
                audio.reset();
                state.SkipWithError ("no editor");
                return;
            }

            const auto opened = Clock::now();
            // The process's count as the editor opened: earlier cases swapped too.
            const auto atOpen = swapCount();
            auto lastSwaps = atOpen;
            auto lastChange = opened;
            const auto settleLimit = std::chrono::seconds (material == Material::silence ? 30 : 3);
            while (Clock::now() - lastChange < std::chrono::seconds (1) && Clock::now() - opened < settleLimit)
            {
                pumpUntil (Clock::now() + std::chrono::milliseconds (50));
                const auto swaps = swapCount();
                if (swaps != lastSwaps || swaps == atOpen)
                {
                    lastSwaps = swaps;
                    lastChange = Clock::now();
                }
            }
            const double settle = std::chrono::duration<double> (lastChange - opened).count();

            const double cpuBefore = processCpuSeconds();
            const auto wallBefore = Clock::now();
            const auto swapsBefore = swapCount();
            pumpUntil (
                wallBefore
                + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (measuredSeconds())));
            const double wall = std::chrono::duration<double> (Clock::now() - wallBefore).count();
            const double cpu = processCpuSeconds() - cpuBefore;
            const auto swaps = swapCount() - swapsBefore;
            audio.reset();

            state.SetIterationTime (wall);
            state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
            state.counters["swaps_per_second"] = (double) swaps / wall;
            state.counters["settle_seconds"] = settle;
        }
        instance->releaseResources();
    }
}

void registerCases()
{
    for (int product : { 0, 1 })
        for (auto material : { Material::silence, Material::tone, Material::programme })
        {
            const std::string name =
                std::string ("HostedEditor/") + (product == 0 ? "0066/" : "0067/") + editor_bench::nameOf (material);
            benchmark::RegisterBenchmark (name.c_str(), HostedEditor, product, material)
                ->Iterations (1)
                ->UseManualTime()
                ->Unit (benchmark::kSecond);
        }
}

// Starts the program again with the counting library preloaded, unless it
// already is; returns only when it is (or when starting again failed).
void preloadSwapCounter (char** argv)
{
    swapCount = reinterpret_cast<SwapCount> (::dlsym (RTLD_DEFAULT, "ostrel_buffers_swapped"));
    if (swapCount != nullptr) return;
    ::setenv ("LD_PRELOAD", OSTREL_SWAP_PRELOAD, 1);
    ::execv ("/proc/self/exe", argv);
    std::fprintf (stderr, "could not start again with %s preloaded: %s\n", OSTREL_SWAP_PRELOAD, std::strerror (errno));
    std::exit (1);
}

} // namespace

int main (int argc, char** argv)
{
    preloadSwapCounter (argv);
    // Only this program's own windows see the preload: a child of the
    // plug-in or of the X server set-up need not.
    ::unsetenv ("LD_PRELOAD");
    benchmark::Initialize (&argc, argv);
    const auto scratch = std::filesystem::temp_directory_path() / ("ostrel-hosted-" + std::to_string (::getpid()));
    std::filesystem::create_directories (scratch / "config");
    std::filesystem::create_directories (scratch / "data");
    std::filesystem::create_directories (scratch / "home");
    ::setenv ("HOME", (scratch / "home").c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    ::setenv ("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
    VirtualDisplay display;
    prepareXlibForJuce();
    {
        ScopedJuceInitialiser_GUI juceRunning;
        registerCases();
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    std::error_code error;
    std::filesystem::remove_all (scratch, error);
    return 0;
}
