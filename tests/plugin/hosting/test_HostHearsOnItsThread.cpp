// On which thread a VST3 host hears the plug-in. A host calls and is called
// through IComponentHandler on its UI thread; where it gives the plug-in
// that thread (its run loop, while an editor is open in a frame that is
// an IRunLoop, or the thread it calls the plug-in on), every call reaches
// it there, and a change the host was told inside its own call is not told
// again later. Ardour heard the latency of its first activation twice, the
// second time from the plug-in's own message thread; a preparation on the
// host's audio thread told the host its new latency from that thread.
//
// Through the built binaries in a host of plain interfaces whose handler
// records the thread of every call: the host's UI thread activates the
// plug-in and sets the In/Out link through the edit controller; its audio
// thread prepares the plug-in again at another rate (as Ardour does when it
// changes which buses it connects) and runs blocks that move Soft Clip
// Input, which the link makes Soft Clip Output follow. Without a run loop
// (no editor, or an editor whose frame is no IRunLoop) what the plug-in
// finds out on other threads reaches the host from the plug-in's message
// thread (docs/in-a-host.md); never from the audio thread.

#include "tests/plugin/hosting/BuiltPluginPaths.h"
#include "tests/plugin/hosting/PlainVst3.h"
#include "tests/plugin/hosting/PlainX11Host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace test_HostHearsOnItsThread
{
namespace
{

using hosting_test::BuiltPlugin;
using namespace Steinberg;

constexpr double firstRate = 48000.0;
constexpr double secondRate = 96000.0;
constexpr int block = 256;
// Only decides failure: a loaded machine may take long to open an editor.
constexpr auto patience = std::chrono::seconds (60);

struct Call
{
    std::string what;
    std::thread::id thread;
    int32 flags = 0;
    Vst::ParamID id = 0;
};

// Records every call with its thread; the host's UI thread waits on it.
class RecordingHandler final : public plain_vst3::ComponentHandlerWithDirty
{
public:
    tresult PLUGIN_API beginEdit (Vst::ParamID id) override { return record ("beginEdit", 0, id); }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue) override
    {
        return record ("performEdit", 0, id);
    }
    tresult PLUGIN_API endEdit (Vst::ParamID id) override { return record ("endEdit", 0, id); }
    tresult PLUGIN_API restartComponent (int32 flags) override { return record ("restartComponent", flags, 0); }
    tresult PLUGIN_API setDirty (TBool) override { return record ("setDirty", 0, 0); }
    tresult PLUGIN_API requestOpenEditor (FIDString) override { return record ("requestOpenEditor", 0, 0); }
    tresult PLUGIN_API startGroupEdit() override { return record ("startGroupEdit", 0, 0); }
    tresult PLUGIN_API finishGroupEdit() override { return record ("finishGroupEdit", 0, 0); }

    std::vector<Call> calls() const
    {
        const std::lock_guard lock (mutex);
        return recorded;
    }

    // How many calls so far satisfy `matches`.
    int count (const std::function<bool (const Call&)>& matches) const
    {
        const std::lock_guard lock (mutex);
        int n = 0;
        for (const auto& c : recorded)
            n += matches (c) ? 1 : 0;
        return n;
    }

private:
    tresult record (const char* what, int32 flags, Vst::ParamID id)
    {
        const std::lock_guard lock (mutex);
        recorded.push_back ({ what, std::this_thread::get_id(), flags, id });
        return kResultOk;
    }

    mutable std::mutex mutex;
    std::vector<Call> recorded;
};

bool isLatencyRestart (const Call& c) { return c.what == "restartComponent" && (c.flags & Vst::kLatencyChanged) != 0; }

enum class Setting
{
    noEditor,             // no run loop: the host gives no thread but the calls it makes
    editorWithRunLoop,    // the editor's frame is the host's run loop
    editorWithoutRunLoop, // an editor whose frame is no IRunLoop
};

struct Case
{
    BuiltPlugin plugin;
    Setting setting;
};

void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.plugin.product << " "
        << (c.setting == Setting::noEditor            ? "no editor"
            : c.setting == Setting::editorWithRunLoop ? "editor with run loop"
                                                      : "editor without run loop");
}

class HostHearsOnItsThread : public ::testing::TestWithParam<Case>
{
protected:
    // Serves the host's loop (with an editor) or waits until `done` holds,
    // on this, the host's UI thread; false past the patience.
    bool until (const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + patience;
        while (! done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            if (window.has_value())
                loop.runUntil (done, 20);
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return true;
    }

    plain_x11_host::RunLoop loop;
    std::optional<plain_x11_host::HostWindow> window;
};

TEST_P (HostHearsOnItsThread, EveryCallOnTheHostsThreadWhereItGivesOneAndNoneTwice)
{
    const auto& c = GetParam();
    const auto uiThread = std::this_thread::get_id();
    plain_vst3::Module module (c.plugin.path);
    RecordingHandler handler;
    plain_vst3::Instance instance (module.factory(), firstRate, block, &handler,
                                   plain_vst3::Instance::HandlerOrder::afterConnecting);
    const auto link = instance.parameterId ("Soft Clip In/Out Link");
    const auto input = instance.parameterId ("Soft Clip Input");
    const auto output = instance.parameterId ("Soft Clip Output");

    // The host's UI thread: the first activation, whose latency the host is
    // told inside its call, and the link switched on through the controller.
    instance.setPlaying (false);
    instance.start();
    instance.controller().setParamNormalized (link, 1.0);
    std::unique_ptr<plain_x11_host::OpenEditor> editor;
    if (c.setting != Setting::noEditor)
    {
        window.emplace (loop);
        ASSERT_TRUE (window->exists()) << "no host window";
        auto attempt = plain_x11_host::attachVST3Editor (instance.controller(), window->asParent(), loop,
                                                        c.setting == Setting::editorWithRunLoop);
        ASSERT_NE (attempt.editor, nullptr) << attempt.error;
        editor = std::move (attempt.editor);
    }
    ASSERT_EQ (1, handler.count (isLatencyRestart)) << "the first activation's latency, told inside the host's call";

    // The host's audio thread: a preparation at another rate, then blocks
    // that move Soft Clip Input (the transport stands: the host's own
    // values, not its automation); Soft Clip Output follows by the link.
    std::atomic<bool> running { true };
    std::thread::id audioThread;
    std::mutex audioStarted;
    std::thread audio ([&] {
        {
            const std::lock_guard lock (audioStarted);
            audioThread = std::this_thread::get_id();
        }
        instance.getComponent().setActive (false);
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, block, secondRate };
        instance.processor().setupProcessing (setup);
        instance.getComponent().setActive (true);
        double value = 0.2;
        while (running.load())
        {
            instance.setParameter (link, 1.0);
            instance.setParameter (input, value);
            instance.process();
            value = value < 0.5 ? 0.7 : 0.2;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });
    const auto followed = [&] (int n) {
        return [&, n] {
            return handler.count ([&] (const Call& x) { return x.what == "performEdit" && x.id == output; }) >= n;
        };
    };
    // The preparation's latency, then Soft Clip Output followed twice: any
    // restart JUCE had queued before on its message thread has been
    // delivered by then (its messages arrive in order).
    const bool heardLatency = until ([&] { return handler.count (isLatencyRestart) >= 2; });
    const bool heardOutput = until (followed (1));
    const int outputsSoFar =
        handler.count ([&] (const Call& x) { return x.what == "performEdit" && x.id == output; });
    const bool heardMore = until (followed (outputsSoFar + 1));
    running = false;
    audio.join();
    // The host's run loop serves the plug-in only while the editor is open:
    // what JUCE still had queued then (the last values the link moved, on
    // a busy machine) comes from the plug-in's own thread after the editor
    // has closed, as when no editor is open.
    const auto whileTheEditorWasOpen = handler.calls().size();
    editor.reset();
    if (window.has_value()) loop.runFor (50);

    EXPECT_TRUE (heardLatency) << "the host was not told the latency at the second rate";
    EXPECT_TRUE (heardOutput && heardMore) << "the host was not told the value the link moved";
    EXPECT_EQ (2, handler.count (isLatencyRestart)) << "one latency restart for each latency, none twice";

    const auto calls = handler.calls();
    ASSERT_FALSE (calls.empty());
    EXPECT_EQ (uiThread, calls.front().thread) << "the first activation's latency, told inside the host's call";
    for (std::size_t i = 0; i < calls.size(); ++i)
    {
        const auto& call = calls[i];
        SCOPED_TRACE (call.what + " (" + std::to_string (call.flags) + ", " + std::to_string (call.id) + ")");
        EXPECT_NE (call.thread, audioThread) << "the host's audio thread";
        // Without a run loop the rest comes from a thread of the plug-in's
        // own (its message thread), the only other one in the process.
        if (c.setting == Setting::editorWithRunLoop && i < whileTheEditorWasOpen)
        {
            EXPECT_EQ (call.thread, uiThread) << "not the host's UI thread, which its run loop gives";
        }
    }
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const auto& plugin : { hosting_test::compressorVST3, hosting_test::softClipperVST3 })
        for (const auto setting : { Setting::noEditor, Setting::editorWithRunLoop, Setting::editorWithoutRunLoop })
            all.push_back ({ plugin, setting });
    return all;
}

INSTANTIATE_TEST_SUITE_P (Built, HostHearsOnItsThread, ::testing::ValuesIn (cases()));

} // namespace
} // namespace test_HostHearsOnItsThread
