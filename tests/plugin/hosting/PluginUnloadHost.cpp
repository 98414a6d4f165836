// plugin_unload_host: a small host that loads our plug-in binaries, runs
// them and unloads them again, many times in one process, then exits at
// once. It is built on the formats' own interfaces and shares no code with
// the plug-ins: LV2 through the system's lilv, VST3 through the binary's
// module entry and plug-in factory (component, controller and audio
// processor, connected to each other directly). It opens no window and
// links no JUCE of its own, so every JUCE object in the process is a
// plug-in's.
//
//   plugin_unload_host [--cycles N] [--blocks B] [--real-time] [--toggle NAME]
//                      [--state FILE] [--midi-cc N] [--still] [--editor MODE]
//                      [--idle-after-unload]
//                      (--vst3 BUNDLE | --lv2 FOLDER URI)...
//
// One cycle: the next binary of the list (round robin) is loaded (lilv
// world and instance, or dlopen, module entry and factory), its parameters
// are set to pseudo-random values as a host does while automating (LV2
// patch:Set messages, VST3 parameter changes), B blocks of a tone are
// processed, and the instance is freed and the binary unloaded (lilv frees
// the world; dlclose after the module exit). Every block's output must be
// finite. Exit status 0 when every cycle ran, 1 with the reason when one
// could not.
//
// --real-time: one block per block's duration (10.7 ms), as an audio
// device paces a host; else as fast as they run.
//
// --toggle NAME: the parameter of that name is also set, last in every
// block, to its lowest and highest value in turn.
//
// --state FILE (LV2): before its first block, each instance restores the
// state in FILE (the bytes a plug-in's getStateInformation gives, which JUCE's
// LV2 wrapper keeps in its state property as its own base-64 text).
//
// --midi-cc N (LV2): a MIDI controller N message is also sent, first in
// every block, with a value that moves from block to block.
//
// --still: no parameter is set; the last block's output must be audible.
//
// --editor MODE: the instance's editor is opened while it processes, in a
// window of the host's own on DISPLAY (PlainX11Host.h: plain Xlib, no X
// error handler of the host's, the host's run loop served between blocks,
// on the thread that processes):
//   shown                   opened (its OpenGL render thread running), B
//                           blocks, closed
//   parent-destroyed-first  opened, B blocks; the host destroys its window
//                           (XDestroyWindow, XSync) and runs its loop for
//                           300 ms, processing, before it closes the editor;
//                           the editor's render thread must then be gone,
//                           and the editor opens again in a new window
//   parent-not-a-window     asked for in a window id that names no window
//                           (one the host made and destroyed): it may open
//                           or be refused, and is closed
//   no-display              asked for with no display to be had: it must be
//                           refused as the format says (VST3: attached() is
//                           not kResultOk; LV2: instantiate returns NULL)
//   until-display-dies      opened; once its render thread runs the host
//                           prints "editor: drawing" and processes on (its
//                           loop served) until the X display goes away, which
//                           Xlib's default handler answers with exit(1): the
//                           host's own end. Still running after 120 s, it
//                           fails.
// then B blocks more. The editor's fate is printed ("editor: opened",
// "editor: refused (<reason>)").
//
// --hold-thread NAME: at the end of each cycle's blocks, before the
// instance is freed, the plug-in's thread of that name is held where it is,
// as a machine far busier than its cores can serve now and then leaves a
// thread unrun for seconds: the host stops it in a signal handler of its own
// (SIGUSR2, sent to that thread alone), waiting on a futex, which is no
// cancellation point. It is let go when the host has unloaded the binary or
// 6 s after it was held, whichever comes first; the host prints whether its
// unload waited for the thread ("unload: waited for the held thread") or
// ended while it was held ("unload: ended while the thread was held").
//
// --idle-after-unload: after the last unload, calls hostIdleAfterUnload()
// (a place to stop in a debugger) and waits a little before exiting, as a
// host would that goes on running.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "tests/plugin/hosting/PlainX11Host.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <dlfcn.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

struct HostFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// What the host does to the parameters while it runs a plug-in.
struct Automation
{
    std::mt19937 random;
    std::string toggled; // a parameter's name, or empty
    std::string state;   // the bytes of a state to restore first, or empty
    int midiController = -1;
    bool realTime = false;
    bool still = false; // no parameter changes at all

    float unit() { return std::uniform_real_distribution<float> (0.0f, 1.0f) (random); }

    // After each block.
    void pace() const
    {
        if (realTime) std::this_thread::sleep_for (std::chrono::microseconds ((int) (1e6 * blockSize / sampleRate)));
    }
};

// The RMS level of a block's output channels; a HostFailure when a sample
// is not finite.
float outputLevel (const std::vector<const float*>& channels)
{
    double sum = 0.0;
    for (const float* c : channels)
        for (int i = 0; i < blockSize; ++i)
        {
            if (! std::isfinite (c[i])) throw HostFailure ("the output is not finite");
            sum += (double) c[i] * c[i];
        }
    return channels.empty() ? 0.0f : (float) std::sqrt (sum / (double) (blockSize * channels.size()));
}

// Whether a thread of this process has the name (the kernel's copy, up to
// 15 characters); its id, or 0.
pid_t threadNamed (const std::string& name)
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    for (const auto& task : fs::directory_iterator ("/proc/self/task", ignored))
    {
        std::ifstream comm (task.path() / "comm");
        std::string line;
        if (std::getline (comm, line) && line == name) return (pid_t) std::stol (task.path().filename().string());
    }
    return 0;
}

// ---- A plug-in thread held ---------------------------------------------------

// --hold-thread (see above). One hold at a time.
class ThreadHold
{
public:
    // The thread's name; none (the default) holds nothing.
    void set (std::string threadName) { name = std::move (threadName); }
    bool wanted() const { return ! name.empty(); }

    void hold()
    {
        const pid_t thread = threadNamed (name);
        if (thread == 0) throw HostFailure ("no thread named " + name + " to hold");
        gate.store (1);
        struct sigaction action {};
        action.sa_handler = &holdHere;
        sigemptyset (&action.sa_mask);
        ::sigaction (SIGUSR2, &action, nullptr);
        ::syscall (SYS_tgkill, ::getpid(), thread, SIGUSR2);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (! inside.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        if (! inside.load()) throw HostFailure ("the thread " + name + " was not held");
        unloadedFlag = false;
        releaser = std::thread ([this] {
            std::unique_lock lock (mutex);
            waitedFor = ! unloaded.wait_for (lock, std::chrono::seconds (6), [this] { return unloadedFlag; });
            lock.unlock();
            gate.store (0);
            ::syscall (SYS_futex, reinterpret_cast<int*> (&gate), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
        });
    }

    // After the unload: whether it waited for the held thread (it was let go
    // before the unload ended).
    bool unloadWaited()
    {
        {
            const std::lock_guard lock (mutex);
            unloadedFlag = true;
        }
        unloaded.notify_all();
        releaser.join();
        return waitedFor;
    }

private:
    static void holdHere (int)
    {
        inside.store (true);
        while (gate.load() == 1)
            ::syscall (SYS_futex, reinterpret_cast<int*> (&gate), FUTEX_WAIT_PRIVATE, 1, nullptr, nullptr, 0);
        inside.store (false);
    }

    static inline std::atomic<int> gate { 0 };
    static inline std::atomic<bool> inside { false };
    static_assert (sizeof (gate) == sizeof (int) && std::atomic<int>::is_always_lock_free);

    std::string name;
    std::thread releaser;
    std::mutex mutex;
    std::condition_variable unloaded;
    bool unloadedFlag = false, waitedFor = false;
};

// ---- Blocks and the editor --------------------------------------------------

enum class EditorMode
{
    none,
    shown,
    parentDestroyedFirst,
    parentNotAWindow,
    noDisplay,
    untilDisplayDies
};

struct Plan
{
    int blocks = 8;
    Automation automation;
    EditorMode editor = EditorMode::none;
    ThreadHold hold;
};

// One block of the cycle's instance; its output level (outputLevel).
using ProcessBlock = std::function<float()>;
// Asks the cycle's instance for its editor in `parent`.
using AskForEditor =
    std::function<plain_x11_host::Attempt (const plain_x11_host::EditorParent&, plain_x11_host::RunLoop&)>;

// Blocks processed one after another; between two, the host's loop is
// served (a block's duration of it in real time) while an editor may be
// open, else the host paces as it would without one.
class Blocks
{
public:
    Blocks (Plan& p, const ProcessBlock& process, plain_x11_host::RunLoop* l) : plan (p), processBlock (process), loop (l) {}

    void run (int count)
    {
        for (int b = 0; b < count; ++b)
            runOne();
    }

    // For `ms` of wall time at least (one block at least).
    void runFor (int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
        do
            runOne();
        while (std::chrono::steady_clock::now() < end);
    }

    float lastLevel() const { return level; }

private:
    void runOne()
    {
        level = processBlock();
        if (loop == nullptr)
            plan.automation.pace();
        else if (plan.automation.realTime)
            loop->runFor ((int) (1000.0 * blockSize / sampleRate));
        else
            loop->serveReady();
    }

    Plan& plan;
    const ProcessBlock& processBlock;
    plain_x11_host::RunLoop* loop;
    float level = 0.0f;
};

plain_x11_host::Attempt openOrFail (const AskForEditor& ask, plain_x11_host::HostWindow& window,
                                    plain_x11_host::RunLoop& loop)
{
    if (! window.exists()) throw HostFailure ("no X display for the host's window");
    auto attempt = ask (window.asParent(), loop);
    if (attempt.editor == nullptr) throw HostFailure ("the editor did not open: " + attempt.error);
    std::printf ("editor: opened\n");
    return attempt;
}

// The cycle's blocks, with the editor as the plan says.
void runBlocksAndEditor (Plan& plan, const ProcessBlock& process, const AskForEditor& ask)
{
    using namespace plain_x11_host;
    if (plan.editor == EditorMode::none)
    {
        Blocks blocks (plan, process, nullptr);
        blocks.run (plan.blocks);
        if (plan.automation.still && blocks.lastLevel() < 1e-3f) throw HostFailure ("the output is silent");
        if (plan.hold.wanted()) plan.hold.hold();
        return;
    }

    RunLoop loop;
    Blocks blocks (plan, process, &loop);
    switch (plan.editor)
    {
        case EditorMode::none: break;
        case EditorMode::shown:
        case EditorMode::untilDisplayDies:
        {
            HostWindow window (loop);
            auto attempt = openOrFail (ask, window, loop);
            // Up and drawing: JUCE's render thread runs for its context.
            if (! loop.runUntil ([] { return threadNamed ("OpenGL Renderer") != 0; }, 10000))
                throw HostFailure ("the editor's render thread did not start");
            if (plan.editor == EditorMode::shown)
            {
                blocks.run (plan.blocks);
                break;
            }
            std::printf ("editor: drawing\n");
            blocks.runFor (120000);
            throw HostFailure ("the display did not go away");
        }
        case EditorMode::parentDestroyedFirst:
        {
            {
                HostWindow window (loop);
                auto attempt = openOrFail (ask, window, loop);
                blocks.run (plan.blocks);
                window.destroy();
                blocks.runFor (300);
            }
            // Its OpenGL context goes with it, and with the last context
            // JUCE's render thread.
            if (! loop.runUntil ([] { return threadNamed ("OpenGL Renderer") == 0; }, 10000))
                throw HostFailure ("the editor's render thread still runs after it was closed");
            HostWindow again (loop);
            auto attempt = openOrFail (ask, again, loop);
            blocks.run (plan.blocks);
            break;
        }
        case EditorMode::parentNotAWindow:
        {
            HostWindow gone (loop);
            if (! gone.exists()) throw HostFailure ("no X display for the host's window");
            gone.destroy();
            auto attempt = ask ({ gone.id(), {} }, loop);
            if (attempt.editor == nullptr && ! attempt.refused)
                throw HostFailure ("the editor did not open: " + attempt.error);
            std::printf (attempt.editor != nullptr ? "editor: opened\n" : "editor: refused (%s)\n",
                         attempt.error.c_str());
            blocks.run (plan.blocks);
            break;
        }
        case EditorMode::noDisplay:
        {
            // An id as a host's window would have one; there is no display
            // it could be on.
            auto attempt = ask ({ 0x00400001ul, {} }, loop);
            if (attempt.editor != nullptr) throw HostFailure ("the editor opened without a display");
            if (! attempt.refused) throw HostFailure ("the editor was not refused: " + attempt.error);
            std::printf ("editor: refused (%s)\n", attempt.error.c_str());
            blocks.run (plan.blocks);
            break;
        }
    }
    blocks.run (plan.blocks);
    if (plan.automation.still && blocks.lastLevel() < 1e-3f)
        throw HostFailure ("the output is silent after the editor was asked for");
    if (plan.hold.wanted()) plan.hold.hold();
}

// A stereo tone at -10 dBFS, continuous across blocks.
void fillTone (std::vector<float>& left, std::vector<float>& right, std::int64_t start)
{
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        const double t = (double) (start + (std::int64_t) i) / sampleRate;
        left[i] = (float) (0.316 * std::sin (2.0 * M_PI * 440.0 * t));
        right[i] = (float) (0.316 * std::sin (2.0 * M_PI * 660.0 * t));
    }
}

// ---- LV2 ------------------------------------------------------------------

class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const auto found = std::find (uris.begin(), uris.end(), uri);
        if (found != uris.end()) return (LV2_URID) (found - uris.begin() + 1);
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle self, const char* uri) {
                              return static_cast<UridMap*> (self)->map (uri);
                          } };

private:
    std::vector<std::string> uris;
};

struct Lv2Parameter
{
    LV2_URID property;
    float minimum, maximum;
    std::string name;
};

// JUCE's base-64 text of `bytes` (MemoryBlock::toBase64Encoding): the byte
// count, a dot, then six bits per character, least significant first.
std::string juceBase64 (const std::string& bytes)
{
    static const char table[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    std::string text = std::to_string (bytes.size()) + ".";
    const std::size_t bits = bytes.size() * 8;
    for (std::size_t first = 0; first < bits; first += 6)
    {
        unsigned value = 0;
        for (std::size_t k = 0; k < 6 && first + k < bits; ++k)
            value |= (((unsigned char) bytes[(first + k) / 8] >> ((first + k) % 8)) & 1u) << k;
        text.push_back (table[value]);
    }
    return text;
}

// Restores `state` through the plug-in's state interface, as JUCE's wrapper
// stores it: one string property, whatever its key.
void restoreLv2State (LilvInstance* instance, const std::string& state, UridMap& urids,
                      const LV2_Feature* const* features)
{
    const auto* interface =
        static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    if (interface == nullptr || interface->restore == nullptr)
        throw HostFailure ("the LV2 plug-in has no state interface");
    struct Property
    {
        std::string text;
        LV2_URID stringType;
    } property { juceBase64 (state), urids.map (LV2_ATOM__String) };
    const LV2_State_Retrieve_Function retrieve = [] (LV2_State_Handle handle, std::uint32_t, std::size_t* size,
                                                     std::uint32_t* type, std::uint32_t* flags) -> const void* {
        const auto& p = *static_cast<const Property*> (handle);
        *size = p.text.size() + 1;
        *type = p.stringType;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return p.text.c_str();
    };
    if (interface->restore (lilv_instance_get_handle (instance), retrieve, &property, 0, features)
        != LV2_STATE_SUCCESS)
        throw HostFailure ("the LV2 plug-in did not restore the state");
}

void runLv2Cycle (const std::string& folder, const std::string& uriText, Plan& plan)
{
    auto& automation = plan.automation;
    LilvWorld* world = lilv_world_new();
    const auto freeWorld = std::unique_ptr<LilvWorld, decltype (&lilv_world_free)> (world, &lilv_world_free);
    auto node = [&] (const char* uri) {
        return std::unique_ptr<LilvNode, decltype (&lilv_node_free)> (lilv_new_uri (world, uri), &lilv_node_free);
    };
    const auto path = std::unique_ptr<LilvNode, decltype (&lilv_node_free)> (lilv_new_string (world, folder.c_str()),
                                                                            &lilv_node_free);
    lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path.get());
    lilv_world_load_all (world);
    const auto uri = node (uriText.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri.get());
    if (plugin == nullptr) throw HostFailure ("no LV2 plug-in " + uriText + " in " + folder);
    // Reads the plug-in's own description (lilv loads it on first use).
    if (! lilv_plugin_verify (plugin)) throw HostFailure ("the LV2 description of " + uriText + " is not valid");

    UridMap urids;
    const std::int32_t maxBlock = blockSize;
    const float rate = (float) sampleRate;
    const LV2_URID intType = urids.map (LV2_ATOM__Int), floatType = urids.map (LV2_ATOM__Float);
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (maxBlock), intType, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (maxBlock), intType, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (rate), floatType, &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    // The parameters the plug-in declares writable, with their ranges.
    std::vector<Lv2Parameter> parameters;
    {
        const auto writable = node (LV2_PATCH__writable), minimum = node (LV2_CORE__minimum),
                   maximum = node (LV2_CORE__maximum), label = node (LILV_NS_RDFS "label");
        LilvNodes* found = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), writable.get(), nullptr);
        LILV_FOREACH (nodes, i, found)
        {
            const LilvNode* property = lilv_nodes_get (found, i);
            LilvNode* lo = lilv_world_get (world, property, minimum.get(), nullptr);
            LilvNode* hi = lilv_world_get (world, property, maximum.get(), nullptr);
            LilvNode* name = lilv_world_get (world, property, label.get(), nullptr);
            if (lo != nullptr && hi != nullptr)
                parameters.push_back ({ urids.map (lilv_node_as_uri (property)), lilv_node_as_float (lo),
                                        lilv_node_as_float (hi), name != nullptr ? lilv_node_as_string (name) : "" });
            lilv_node_free (lo);
            lilv_node_free (hi);
            lilv_node_free (name);
        }
        lilv_nodes_free (found);
    }
    if (parameters.empty()) throw HostFailure ("the LV2 plug-in declares no parameters");
    const auto toggled = std::find_if (parameters.begin(), parameters.end(),
                                       [&] (const Lv2Parameter& p) { return p.name == automation.toggled; });
    if (! automation.toggled.empty() && toggled == parameters.end())
        throw HostFailure ("the LV2 plug-in has no parameter " + automation.toggled);

    LilvInstance* instance = lilv_plugin_instantiate (plugin, sampleRate, features);
    if (instance == nullptr) throw HostFailure ("the LV2 plug-in did not instantiate");
    if (! automation.state.empty()) restoreLv2State (instance, automation.state, urids, features);

    const auto audio = node (LV2_CORE__AudioPort), atomPort = node (LV2_ATOM__AtomPort),
               input = node (LV2_CORE__InputPort);
    struct AtomBuffer
    {
        alignas (8) std::uint8_t bytes[16384];
    };
    std::vector<std::vector<float>> audioIn, audioOut;
    AtomBuffer control {}, notify {};
    std::vector<float> controls (lilv_plugin_get_num_ports (plugin), 0.0f);
    audioIn.reserve (controls.size());
    audioOut.reserve (controls.size());
    for (std::uint32_t i = 0; i < (std::uint32_t) controls.size(); ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, input.get());
        if (lilv_port_is_a (plugin, port, audio.get()))
        {
            auto& buffers = isInput ? audioIn : audioOut;
            buffers.emplace_back (blockSize, 0.0f);
            lilv_instance_connect_port (instance, i, buffers.back().data());
        }
        else if (lilv_port_is_a (plugin, port, atomPort.get()))
            lilv_instance_connect_port (instance, i, isInput ? control.bytes : notify.bytes);
        else
        {
            LilvNode* value = nullptr;
            lilv_port_get_range (plugin, port, &value, nullptr, nullptr);
            controls[i] = value != nullptr ? lilv_node_as_float (value) : 0.0f;
            lilv_node_free (value);
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
    }

    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &urids.feature);
    const LV2_URID patchSet = urids.map (LV2_PATCH__Set), patchProperty = urids.map (LV2_PATCH__property),
                   patchValue = urids.map (LV2_PATCH__value), chunk = urids.map (LV2_ATOM__Chunk),
                   midiEvent = urids.map (LV2_MIDI__MidiEvent);

    std::vector<const float*> outputs;
    for (const auto& o : audioOut)
        outputs.push_back (o.data());

    lilv_instance_activate (instance);
    int b = 0;
    const ProcessBlock processBlock = [&] {
        // Four parameters moved per block (and the toggled one), in one
        // sequence of patch:Set.
        lv2_atom_forge_set_buffer (&forge, control.bytes, sizeof (control.bytes));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        if (automation.midiController >= 0)
        {
            const std::uint8_t message[] = { 0xb0, (std::uint8_t) automation.midiController,
                                             (std::uint8_t) ((b * 37) % 128) };
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_atom (&forge, sizeof (message), midiEvent);
            lv2_atom_forge_write (&forge, message, sizeof (message));
        }
        for (int k = 0; k < 5 && ! automation.still; ++k)
        {
            const bool toggle = k == 4;
            if (toggle && automation.toggled.empty()) break;
            const auto& p = toggle ? *toggled : parameters[automation.random() % parameters.size()];
            const float value = toggle ? (b % 2 == 0 ? p.maximum : p.minimum)
                                       : p.minimum + (p.maximum - p.minimum) * automation.unit();
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, patchSet);
            lv2_atom_forge_key (&forge, patchProperty);
            lv2_atom_forge_urid (&forge, p.property);
            lv2_atom_forge_key (&forge, patchValue);
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);
        auto* out = reinterpret_cast<LV2_Atom*> (notify.bytes);
        out->size = sizeof (notify.bytes) - sizeof (LV2_Atom);
        out->type = chunk;
        if (audioIn.size() >= 2) fillTone (audioIn[0], audioIn[1], (std::int64_t) b * blockSize);
        lilv_instance_run (instance, blockSize);
        ++b;
        return outputLevel (outputs);
    };
    // The UI is given the plug-in's features (it requires urid:map).
    const AskForEditor ask = [&] (const plain_x11_host::EditorParent& parent, plain_x11_host::RunLoop& loop) {
        return plain_x11_host::attachLV2Editor (world, plugin, instance, features, parent, loop);
    };
    std::string failure;
    try
    {
        runBlocksAndEditor (plan, processBlock, ask);
    }
    catch (const HostFailure& e)
    {
        failure = e.what();
    }
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    if (! failure.empty()) throw HostFailure (failure);
}

// ---- VST3 -----------------------------------------------------------------

using namespace Steinberg;

bool sameId (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

// The host's objects live on its stack for the whole instance, so their
// reference counts are a formality.
template <typename Interface>
tresult answer (Interface* self, const TUID id, const TUID own, void** obj)
{
    const bool match = sameId (id, FUnknown_iid) || sameId (id, own);
    *obj = match ? self : nullptr;
    return match ? kResultOk : kNoInterface;
}

struct HostApplication : Vst::IHostApplication
{
    tresult PLUGIN_API queryInterface (const TUID id, void** obj) override
    {
        return answer (this, id, Vst::IHostApplication_iid, obj);
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char* text = "plugin_unload_host";
        for (int i = 0;; ++i)
            if ((name[i] = (Vst::TChar) text[i]) == 0) break;
        return kResultOk;
    }
    // Messages between component and controller go directly (they are
    // connected to each other), so the host makes no objects.
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kResultFalse;
    }
};

// One value per changed parameter, at the start of the block.
struct ParameterQueue : Vst::IParamValueQueue
{
    tresult PLUGIN_API queryInterface (const TUID id, void** obj) override
    {
        return answer (this, id, Vst::IParamValueQueue_iid, obj);
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    Vst::ParamID PLUGIN_API getParameterId() override { return parameter; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& v) override
    {
        if (index != 0) return kInvalidArgument;
        offset = 0;
        v = value;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

    Vst::ParamID parameter = 0;
    Vst::ParamValue value = 0.0;
};

struct ParameterChanges : Vst::IParameterChanges
{
    tresult PLUGIN_API queryInterface (const TUID id, void** obj) override
    {
        return answer (this, id, Vst::IParameterChanges_iid, obj);
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int32 PLUGIN_API getParameterCount() override { return used; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < used ? &queues[(std::size_t) index] : nullptr;
    }
    // The plug-in's own changes (output) are accepted and dropped.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        if (! acceptsAdditions || used == (int32) queues.size()) return nullptr;
        index = used;
        queues[(std::size_t) used].parameter = id;
        return &queues[(std::size_t) used++];
    }

    std::vector<ParameterQueue> queues = std::vector<ParameterQueue> (64);
    int32 used = 0;
    bool acceptsAdditions = false;
};

template <typename Interface>
Interface* query (FUnknown* object, const TUID id)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (id, &result) != kResultOk) return nullptr;
    return static_cast<Interface*> (result);
}

// Calls release() on scope exit.
struct Released
{
    FUnknown* object;
    ~Released()
    {
        if (object != nullptr) object->release();
    }
};

std::string vst3Binary (const std::string& bundle)
{
    const auto path = std::filesystem::weakly_canonical (bundle);
    const auto name = path.filename().replace_extension().string();
    return (path / "Contents" / "x86_64-linux" / (name + ".so")).string();
}

void runVst3Processing (IPluginFactory& factory, Plan& plan);

void runVst3Cycle (const std::string& bundle, Plan& plan)
{
    const auto binary = vst3Binary (bundle);
    void* library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw HostFailure (std::string ("cannot load ") + binary + ": " + dlerror());

    using ModuleEntry = bool (*) (void*);
    using ModuleExit = bool (*)();
    using GetFactory = IPluginFactory* (*) ();
    auto entry = reinterpret_cast<ModuleEntry> (dlsym (library, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<ModuleExit> (dlsym (library, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (library, "GetPluginFactory"));
    if (entry == nullptr || moduleExit == nullptr || getFactory == nullptr)
    {
        dlclose (library);
        throw HostFailure (binary + " lacks the VST3 entry points");
    }
    if (! entry (library))
    {
        dlclose (library);
        throw HostFailure (binary + ": ModuleEntry failed");
    }

    std::string failure;
    if (IPluginFactory* factory = getFactory())
    {
        try
        {
            runVst3Processing (*factory, plan);
        }
        catch (const HostFailure& e)
        {
            failure = e.what();
        }
        factory->release();
    }
    else
        failure = binary + ": no plug-in factory";

    moduleExit();
    dlclose (library);
    if (! failure.empty()) throw HostFailure (failure);
}

void runVst3Processing (IPluginFactory& factory, Plan& plan)
{
    auto& automation = plan.automation;
    PClassInfo info {};
    bool found = false;
    for (int32 i = 0; i < factory.countClasses() && ! found; ++i)
        found = factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0;
    if (! found) throw HostFailure ("the factory offers no audio effect");

    HostApplication host;
    void* created = nullptr;
    if (factory.createInstance (info.cid, Vst::IComponent_iid, &created) != kResultOk || created == nullptr)
        throw HostFailure ("the component did not instantiate");
    auto* component = static_cast<Vst::IComponent*> (created);
    Released releaseComponent { component };
    if (component->initialize (&host) != kResultOk) throw HostFailure ("the component did not initialise");

    // The controller, connected to the component as hosts do.
    TUID controllerId {};
    Vst::IEditController* controller = nullptr;
    if (component->getControllerClassId (controllerId) == kResultOk
        && factory.createInstance (controllerId, Vst::IEditController_iid, &created) == kResultOk)
        controller = static_cast<Vst::IEditController*> (created);
    if (controller == nullptr) throw HostFailure ("the controller did not instantiate");
    Released releaseController { controller };
    if (controller->initialize (&host) != kResultOk) throw HostFailure ("the controller did not initialise");
    auto* componentPoint = query<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
    auto* controllerPoint = query<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
    Released releasePoints[] = { { componentPoint }, { controllerPoint } };
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }

    std::vector<Vst::ParamID> parameterIds;
    Vst::ParamID toggledId = 0;
    bool toggledFound = false;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo p {};
        if (controller->getParameterInfo (i, p) != kResultOk || (p.flags & Vst::ParameterInfo::kCanAutomate) == 0)
            continue;
        parameterIds.push_back (p.id);
        std::string title;
        for (int c = 0; c < 128 && p.title[c] != 0; ++c)
            title += (char) p.title[c];
        if (! automation.toggled.empty() && title == automation.toggled)
        {
            toggledId = p.id;
            toggledFound = true;
        }
    }
    if (parameterIds.empty()) throw HostFailure ("the controller lists no automatable parameter");
    if (! automation.toggled.empty() && ! toggledFound)
        throw HostFailure ("the VST3 plug-in has no parameter " + automation.toggled);

    auto* processor = query<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);
    if (processor == nullptr) throw HostFailure ("the component has no audio processor");
    Released releaseProcessor { processor };

    // Every audio bus on, stereo, with buffers of its own.
    const int32 inputBuses = component->getBusCount (Vst::kAudio, Vst::kInput);
    const int32 outputBuses = component->getBusCount (Vst::kAudio, Vst::kOutput);
    std::vector<Vst::SpeakerArrangement> inArrangements ((std::size_t) inputBuses, Vst::SpeakerArr::kStereo),
        outArrangements ((std::size_t) outputBuses, Vst::SpeakerArr::kStereo);
    processor->setBusArrangements (inArrangements.data(), inputBuses, outArrangements.data(), outputBuses);
    for (int32 i = 0; i < inputBuses; ++i)
        component->activateBus (Vst::kAudio, Vst::kInput, i, true);
    for (int32 i = 0; i < outputBuses; ++i)
        component->activateBus (Vst::kAudio, Vst::kOutput, i, true);

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
    if (processor->setupProcessing (setup) != kResultOk) throw HostFailure ("setupProcessing failed");

    std::vector<std::vector<float>> channels ((std::size_t) (2 * (inputBuses + outputBuses)),
                                              std::vector<float> (blockSize, 0.0f));
    std::vector<float*> pointers;
    for (auto& c : channels)
        pointers.push_back (c.data());
    std::vector<Vst::AudioBusBuffers> inputs ((std::size_t) inputBuses), outputs ((std::size_t) outputBuses);
    for (int32 i = 0; i < inputBuses; ++i)
    {
        inputs[(std::size_t) i].numChannels = 2;
        inputs[(std::size_t) i].channelBuffers32 = &pointers[(std::size_t) (2 * i)];
    }
    for (int32 i = 0; i < outputBuses; ++i)
    {
        outputs[(std::size_t) i].numChannels = 2;
        outputs[(std::size_t) i].channelBuffers32 = &pointers[(std::size_t) (2 * (inputBuses + i))];
    }

    ParameterChanges changes, changesOut;
    changesOut.acceptsAdditions = true;
    Vst::ProcessContext context {};
    context.sampleRate = sampleRate;
    context.tempo = 120.0;
    context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid;
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = blockSize;
    data.numInputs = inputBuses;
    data.numOutputs = outputBuses;
    data.inputs = inputs.data();
    data.outputs = outputs.data();
    data.inputParameterChanges = &changes;
    data.outputParameterChanges = &changesOut;
    data.processContext = &context;

    std::vector<const float*> outputChannels;
    for (int32 i = 0; i < 2 * outputBuses; ++i)
        outputChannels.push_back (channels[(std::size_t) (2 * inputBuses + i)].data());

    component->setActive (true);
    processor->setProcessing (true);
    int b = 0;
    const ProcessBlock processBlock = [&] {
        changes.used = automation.still ? 0 : 4;
        for (int k = 0; k < changes.used; ++k)
        {
            changes.queues[(std::size_t) k].parameter = parameterIds[automation.random() % parameterIds.size()];
            changes.queues[(std::size_t) k].value = automation.unit();
        }
        if (toggledFound)
        {
            changes.queues[(std::size_t) changes.used].parameter = toggledId;
            changes.queues[(std::size_t) changes.used].value = b % 2 == 0 ? 1.0 : 0.0;
            ++changes.used;
        }
        changesOut.used = 0;
        context.projectTimeSamples = (Vst::TSamples) b * blockSize;
        if (inputBuses > 0) fillTone (channels[0], channels[1], (std::int64_t) b * blockSize);
        processor->process (data);
        ++b;
        return outputLevel (outputChannels);
    };
    const AskForEditor ask = [&] (const plain_x11_host::EditorParent& parent, plain_x11_host::RunLoop& loop) {
        return plain_x11_host::attachVST3Editor (*controller, parent, loop);
    };
    std::string failure;
    try
    {
        runBlocksAndEditor (plan, processBlock, ask);
    }
    catch (const HostFailure& e)
    {
        failure = e.what();
    }
    processor->setProcessing (false);
    component->setActive (false);

    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
    }
    controller->terminate();
    component->terminate();
    if (! failure.empty()) throw HostFailure (failure);
}

struct Binary
{
    bool isVst3;
    std::string path, uri;
};

} // namespace

// The host is idle after its last unload: a place for a debugger to stop.
extern "C" __attribute__ ((noinline)) void hostIdleAfterUnload()
{
    asm volatile ("" ::: "memory");
}

int main (int argc, char** argv)
{
    int cycles = 1;
    bool idleAfterUnload = false;
    Plan plan { 8, Automation { std::mt19937 ((unsigned) getpid()), {}, {}, -1 }, EditorMode::none, {} };
    auto& automation = plan.automation;
    const std::pair<const char*, EditorMode> editorModes[] = {
        { "shown", EditorMode::shown },
        { "parent-destroyed-first", EditorMode::parentDestroyedFirst },
        { "parent-not-a-window", EditorMode::parentNotAWindow },
        { "no-display", EditorMode::noDisplay },
        { "until-display-dies", EditorMode::untilDisplayDies },
    };
    bool usage = false;
    // Whole lines, also when the process ends by an X error (exit()).
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    std::vector<Binary> binaries;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--cycles" && i + 1 < argc)
            cycles = std::atoi (argv[++i]);
        else if (a == "--blocks" && i + 1 < argc)
            plan.blocks = std::atoi (argv[++i]);
        else if (a == "--idle-after-unload")
            idleAfterUnload = true;
        else if (a == "--real-time")
            automation.realTime = true;
        else if (a == "--toggle" && i + 1 < argc)
            automation.toggled = argv[++i];
        else if (a == "--state" && i + 1 < argc)
        {
            std::ifstream file (argv[++i], std::ios::binary);
            automation.state.assign (std::istreambuf_iterator<char> (file), {});
            usage = automation.state.empty();
        }
        else if (a == "--midi-cc" && i + 1 < argc)
        {
            automation.midiController = std::atoi (argv[++i]);
            usage = automation.midiController < 0 || automation.midiController > 127;
        }
        else if (a == "--still")
            automation.still = true;
        else if (a == "--hold-thread" && i + 1 < argc)
            plan.hold.set (argv[++i]);
        else if (a == "--editor" && i + 1 < argc)
        {
            const std::string mode = argv[++i];
            const auto* m = std::find_if (std::begin (editorModes), std::end (editorModes),
                                          [&] (const auto& e) { return mode == e.first; });
            usage = m == std::end (editorModes);
            if (! usage) plan.editor = m->second;
        }
        else if (a == "--vst3" && i + 1 < argc)
            binaries.push_back ({ true, argv[++i], {} });
        else if (a == "--lv2" && i + 2 < argc)
        {
            binaries.push_back ({ false, argv[i + 1], argv[i + 2] });
            i += 2;
        }
        else
            usage = true;
        if (usage)
        {
            std::fprintf (stderr,
                          "usage: %s [--cycles N] [--blocks B] [--real-time] [--toggle NAME] [--state FILE]\n"
                          "          [--midi-cc N] [--still]\n"
                          "          [--editor shown|parent-destroyed-first|parent-not-a-window|no-display|\n"
                          "                    until-display-dies]\n"
                          "          [--hold-thread NAME] [--idle-after-unload] (--vst3 BUNDLE | --lv2 FOLDER URI)...\n",
                          argv[0]);
            return 2;
        }
    }
    if (binaries.empty() || cycles < 1 || plan.blocks < 0)
    {
        std::fprintf (stderr, "%s: nothing to load\n", argv[0]);
        return 2;
    }

    try
    {
        for (int c = 0; c < cycles; ++c)
        {
            const auto& b = binaries[(std::size_t) c % binaries.size()];
            if (b.isVst3)
                runVst3Cycle (b.path, plan);
            else
                runLv2Cycle (b.path, b.uri, plan);
            if (plan.hold.wanted())
                std::printf (plan.hold.unloadWaited() ? "unload: waited for the held thread\n"
                                                      : "unload: ended while the thread was held\n");
        }
    }
    catch (const HostFailure& e)
    {
        std::fprintf (stderr, "%s\n", e.what());
        return 1;
    }

    if (idleAfterUnload)
    {
        hostIdleAfterUnload();
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
    }
    return 0;
}
