// A long run of both products in both formats, as a session runs them, and
// the process's memory over time: the built Ostrel3 and OstrelSoftClip3,
// each as VST3 and as LV2, loaded through JUCE's hosting classes into one
// process; one audio thread of the host's processes all four in real time
// (blocks of 512 at 48 kHz, a tone over noise), setting one to four random
// parameter values (every automatable parameter, values across the whole
// range, its ends and tiny ones included) on each instance before each of
// its blocks; every second the message thread restores into each instance
// the state it saved from it a second earlier and saves the next; Ostrel3's
// VST3 editor is open in a host window on a virtual X server.
//
// Every OSTREL_SOAK_REPORT seconds (default 10) a line: seconds run, the
// resident set (RSS, MB), threads, open descriptors, and the C heap as
// glibc's malloc reports it over all its arenas: bytes in use and bytes held
// from the system (with mmapped chunks). Memory that leaks grows "in use";
// an allocator that holds on to freed memory grows "held" alone. Then the
// RSS growth over the second half of the run, in MB per minute (about 0 once
// memory has levelled off). At the end everything is closed and unloaded
// and the figures are given once more.
//
//   build/bench/plugin/soak_plugins                   15 minutes
//   OSTREL_SOAK_SECONDS=120 OSTREL_SOAK_REPORT=5 build/bench/plugin/soak_plugins
//   OSTREL_SOAK_EDITOR=0 …                             no editor (no X server)
//   OSTREL_SOAK_QUICK_EXIT=1 heaptrack build/bench/plugin/soak_plugins
//       ends the process right after the last figures, without running
//       static destructors: what heaptrack then lists as leaked is what was
//       still held after everything was unloaded, with where it came from.
//
// It prints figures; it passes or fails nothing, except that it exits with
// status 1 when a plug-in does not load.

#include "tests/gui/support/GuiDisplay.h"
#include "tests/gui/support/HostWindow.h"
#include "tests/plugin/hosting/BuiltPlugins.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace juce
{
// a tie to JUCE's internals: docs/developers.md
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{

using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

double setting (const char* name, double fallback)
{
    const char* text = std::getenv (name);
    const double v = text != nullptr ? std::atof (text) : fallback;
    return v > 0.0 ? v : fallback;
}

bool editorWanted()
{
    const char* text = std::getenv ("OSTREL_SOAK_EDITOR");
    return text == nullptr || std::string (text) != "0";
}

// ---- The process's figures -------------------------------------------------------------

struct Figures
{
    double rssMB = 0.0;
    int threads = 0;
    int descriptors = 0;
    double heapInUseMB = 0.0;
    double heapHeldMB = 0.0;
};

Figures measure()
{
    Figures f;
    if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
    {
        long size = 0, resident = 0;
        if (std::fscanf (statm, "%ld %ld", &size, &resident) == 2)
            f.rssMB = (double) resident * (double) ::sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
        std::fclose (statm);
    }
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
        ++f.threads;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd"))
        ++f.descriptors;
    const struct mallinfo2 m = ::mallinfo2();
    f.heapInUseMB = (double) (m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
    f.heapHeldMB = (double) (m.arena + m.hblkhd) / (1024.0 * 1024.0);
    return f;
}

Figures report (const char* what, double seconds)
{
    const Figures f = measure();
    std::printf ("%-9s %8.0f s  RSS %7.1f MB  threads %3d  fds %3d  heap in use %7.1f MB  held %7.1f MB\n", what, seconds,
                 f.rssMB, f.threads, f.descriptors, f.heapInUseMB, f.heapHeldMB);
    std::fflush (stdout);
    return f;
}

// ---- The plug-ins --------------------------------------------------------------------------

using hosting_test::BuiltPlugin;

const BuiltPlugin builtPlugins[] = { hosting_test::compressorVST3, hosting_test::compressorLV2,
                                     hosting_test::softClipperVST3, hosting_test::softClipperLV2 };

// One instance as the session holds it: its automatable parameters and the
// state saved a second ago.
struct Session
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::vector<juce::AudioProcessorParameter*> automatable;
    std::optional<juce::MemoryBlock> saved;
};

// A normalised value as automation lanes give them: the ends, tiny values
// and anything between.
float drawValue (std::mt19937_64& random)
{
    const double u = std::uniform_real_distribution<double> (0.0, 1.0) (random);
    if (u < 0.15) return 0.0f;
    if (u < 0.3) return 1.0f;
    if (u < 0.4)
    {
        const float tiny[] = { 1e-39f, 1.4e-45f, 5.96e-8f, 1e-4f };
        return tiny[random() % 4];
    }
    return (float) std::uniform_real_distribution<double> (0.0, 1.0) (random);
}

// The host's audio thread: every instance, one block after the other, at
// the pace of real time, with the automation of each block.
class AudioThread
{
public:
    explicit AudioThread (std::vector<Session>& s) : sessions (s) { thread = std::thread ([this] { run(); }); }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        std::mt19937_64 random (81);
        juce::AudioBuffer<float> buffer (4, blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double> (blockSize / sampleRate);
        auto next = Clock::now();
        long frame = 0;
        while (running)
        {
            for (auto& session : sessions)
            {
                for (int k = 0, n = 1 + (int) (random() % 4); k < n; ++k)
                    session.automatable[random() % session.automatable.size()]->setValue (drawValue (random));
                buffer.clear();
                for (int i = 0; i < blockSize; ++i)
                {
                    const double t = (double) (frame + i) / sampleRate;
                    const double noise = std::uniform_real_distribution<double> (-0.05, 0.05) (random);
                    const auto x = (float) (0.4 * std::sin (2.0 * std::numbers::pi * 440.0 * t) + noise);
                    buffer.setSample (0, i, x);
                    buffer.setSample (1, i, x);
                }
                session.plugin->processBlock (buffer, midi);
            }
            frame += blockSize;
            next += std::chrono::duration_cast<Clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    std::vector<Session>& sessions;
    std::atomic<bool> running { true };
    std::thread thread;
};

using gui_test::HostWindow;

void pumpUntil (Clock::time_point end)
{
    while (Clock::now() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true)) std::this_thread::sleep_for (std::chrono::milliseconds (2));
}

int soak()
{
    const double seconds = setting ("OSTREL_SOAK_SECONDS", 900.0);
    const double every = setting ("OSTREL_SOAK_REPORT", 10.0);
    const auto start = Clock::now();
    const auto since = [&] { return std::chrono::duration<double> (Clock::now() - start).count(); };
    report ("start", 0.0);

    hosting_test::PluginLoader loader;
    std::vector<Session> sessions;
    for (const BuiltPlugin& built : builtPlugins)
    {
        juce::String error;
        Session session;
        session.plugin = loader.load (built, sampleRate, blockSize, error);
        if (session.plugin == nullptr)
        {
            std::fprintf (stderr, "%s %s does not load: %s\n", built.product, built.format, error.toRawUTF8());
            return 1;
        }
        for (auto* p : session.plugin->getParameters())
            if (p->isAutomatable() && p != session.plugin->getBypassParameter()) session.automatable.push_back (p);
        session.plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
        session.plugin->prepareToPlay (sampleRate, blockSize);
        sessions.push_back (std::move (session));
    }

    {
        std::optional<HostWindow> window;
        if (editorWanted()) window.emplace (*sessions.front().plugin);
        AudioThread audio (sessions);
        report ("loaded", since());

        double nextReport = every;
        // The RSS at the report nearest the middle of the run, and at the
        // last: a run that has levelled off grows no more in its second half.
        std::optional<std::pair<double, double>> middle, last;
        for (double second = 1.0; second <= seconds; second += 1.0)
        {
            pumpUntil (start + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (second)));
            for (auto& session : sessions)
            {
                if (session.saved)
                    session.plugin->setStateInformation (session.saved->getData(), (int) session.saved->getSize());
                session.saved.emplace();
                session.plugin->getStateInformation (*session.saved);
            }
            if (second >= nextReport)
            {
                const double rss = report ("running", second).rssMB;
                if (! middle && second >= seconds / 2.0) middle.emplace (second, rss);
                last.emplace (second, rss);
                nextReport += every;
            }
        }
        if (middle && last && last->first > middle->first)
            std::printf ("RSS growth in the second half (%.0f s to %.0f s): %+.2f MB per minute\n", middle->first,
                         last->first, 60.0 * (last->second - middle->second) / (last->first - middle->first));
    }
    for (auto& session : sessions)
        session.plugin->releaseResources();
    sessions.clear();
    // What the plug-ins left to their message threads runs before the last
    // figures.
    pumpUntil (Clock::now() + std::chrono::seconds (2));
    report ("unloaded", since());
    // For a heap profiler: what is still held now is what it reports as
    // leaked, with where it was allocated.
    if (std::getenv ("OSTREL_SOAK_QUICK_EXIT") != nullptr) std::_Exit (0);
    return 0;
}

} // namespace

int main()
{
    // The plug-ins' preferences and user presets go to a folder of the run's
    // own, not to the user's.
    const auto scratch = std::filesystem::temp_directory_path() / ("ostrel-soak-" + std::to_string (::getpid()));
    for (const char* sub : { "config", "data", "home" })
        std::filesystem::create_directories (scratch / sub);
    ::setenv ("HOME", (scratch / "home").c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    ::setenv ("XDG_DATA_HOME", (scratch / "data").c_str(), 1);

    std::optional<VirtualDisplay> display;
    if (editorWanted())
    {
        display.emplace();
        prepareXlibForJuce();
    }
    else
        ::setenv ("DISPLAY", ":65500", 1); // JUCE then runs without X
    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        status = soak();
    }
    std::error_code ignored;
    std::filesystem::remove_all (scratch, ignored);
    return status;
}
