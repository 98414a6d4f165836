// The cost of an open editor: the product's editor on the desktop of a
// virtual X server (Mesa's software OpenGL), its timer and frames running
// as in a host, the JUCE message loop pumped on the main thread. Reported
// per case: the process's CPU time (every thread: the message thread, the
// render thread, the software driver's threads and the audio thread) over
// the measured wall-clock time, in percent of one core, and the buffer
// swaps per second (each a whole window composited and put on screen,
// counted at glXSwapBuffers):
//
//   idle       no audio, no input
//   silence    a processor fed zeros in real time from a thread of its own,
//              as a host's audio thread would (a muted or stopped input)
//   tone       the same, fed a 220 Hz tone at -12 dBFS
//   programme  the same, fed music-like material (EditorBenchAudio.h)
//
// OSTREL_IDLE_SECONDS sets the measured time (default 30). Before it, the
// editor opens and settles: the live views are built and run until no
// frame has been composited for a second (at most 30 s for idle and
// silence, 3 s with sound; the time it took is reported as
// settle_seconds).
//
//   build/bench/editor/bench_idle_editor_0066 [--benchmark_filter=silence]
//
// The body of both products' programs: each one's source names its product
// (`namespace product = MRV0066;`) and includes this, so that every program
// includes only the headers of the product it links.

#include "bench/editor/EditorBenchAudio.h"
#include "editor/QWKAudioProcessorEditor.h"
#include "tests/gui/support/GuiDisplay.h"
#include "tools/swapcount/SwapCounter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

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

double processCpuSeconds()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

// Runs the message loop (the editor's timer, JUCE's repaints) until `end`,
// as an application does: each call waits for the next event (the timer's
// come every 16 ms), so the loop itself costs no CPU while it waits.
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

// The host's audio thread: blocks of the material at the pace of real
// time.
class AudioFeeder
{
public:
    static constexpr double sampleRate = editor_bench::Source::sampleRate;
    static constexpr int blockSize = 512;

    AudioFeeder (QWKAudioProcessor& p, editor_bench::Material m) : processor (p), source (m)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~AudioFeeder()
    {
        running = false;
        thread.join();
        processor.releaseResources();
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

    QWKAudioProcessor& processor;
    editor_bench::Source source;
    std::atomic<bool> running { true };
    std::thread thread;
};

// No material: no audio at all.
void EditorCpuShare (benchmark::State& state, std::optional<editor_bench::Material> material)
{
    const bool withAudio = material.has_value();
    const bool sound = withAudio && *material != editor_bench::Material::silence;
    for (auto _ : state)
    {
        QWKAudioProcessor processor (product::product());
        std::unique_ptr<AudioFeeder> audio;
        if (withAudio) audio = std::make_unique<AudioFeeder> (processor, *material);
        auto editor = std::make_unique<QWKAudioProcessorEditor> (processor, product::editorProduct());
        editor->addToDesktop (0);
        editor->setVisible (true);

        const auto opened = Clock::now();
        auto lastFrames = editor->framesComposited.load();
        auto lastChange = opened;
        // With sound the views never rest: 3 s to build them.
        const auto settleLimit = std::chrono::seconds (sound ? 3 : 30);
        while (Clock::now() - lastChange < std::chrono::seconds (1) && Clock::now() - opened < settleLimit)
        {
            pumpUntil (Clock::now() + std::chrono::milliseconds (50));
            const auto frames = editor->framesComposited.load();
            if (frames != lastFrames || editor->frameInProgress.load() || frames == 0)
            {
                lastFrames = frames;
                lastChange = Clock::now();
            }
        }
        const double settle = std::chrono::duration<double> (lastChange - opened).count();
        const double seconds = measuredSeconds();
        const double cpuBefore = processCpuSeconds();
        const auto wallBefore = Clock::now();
        const auto framesBefore = editor->framesComposited.load();
        const auto swapsBefore = swap_counter::buffersSwapped();
        pumpUntil (wallBefore + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds)));
        const double wall = std::chrono::duration<double> (Clock::now() - wallBefore).count();
        const double cpu = processCpuSeconds() - cpuBefore;
        const auto frames = editor->framesComposited.load() - framesBefore;
        const auto swaps = swap_counter::buffersSwapped() - swapsBefore;

        editor->setVisible (false);
        editor->removeFromDesktop();
        editor.reset();
        audio.reset();

        state.SetIterationTime (wall);
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
        state.counters["frames_per_second"] = (double) frames / wall;
        state.counters["swaps_per_second"] = (double) swaps / wall;
        state.counters["settle_seconds"] = settle;
    }
}

} // namespace

BENCHMARK_CAPTURE (EditorCpuShare, idle, std::nullopt)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK_CAPTURE (EditorCpuShare, silence, editor_bench::Material::silence)
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kSecond);
BENCHMARK_CAPTURE (EditorCpuShare, tone, editor_bench::Material::tone)
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kSecond);
BENCHMARK_CAPTURE (EditorCpuShare, programme, editor_bench::Material::programme)
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kSecond);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    // The user's own preferences and presets stay untouched.
    const auto scratch = std::filesystem::temp_directory_path() / ("ostrel-idle-" + std::to_string (::getpid()));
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
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    std::error_code error;
    std::filesystem::remove_all (scratch, error);
    return 0;
}
