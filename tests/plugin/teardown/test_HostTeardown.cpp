// A VST3 host's teardown while the plug-in is telling it values: a plain
// host of the tests' own with no run loop (the plug-in's JUCE runs its own
// message thread, which tells the host what a link moved), both halves made,
// connected and given a handler, 7 blocks on an audio thread with Soft Clip
// In/Out Link on and Soft Clip Input moving in each (the transport standing,
// so every block leaves values to tell), then the host's last calls at once,
// in each order a host may make them. Teardown must neither crash nor hang,
// however the message thread's telling falls among those calls.
//
// Two hosts of the same kind go further:
//
//   - one that answers the plug-in's call on its UI thread (performEdit of
//     a value it set, restartComponent of a new latency) from inside it,
//     with terminate() or by taking its handler away, while the message
//     thread is telling it a linked value: its teardown must end;
//   - one whose restartComponent is slow (2 ms) and which frees its handler
//     as soon as it has disconnected the controller, taken the handler away
//     and terminated it, while JUCE's message thread tells a new latency: no
//     call may reach the handler after setComponentHandler (nullptr) has
//     returned (under AddressSanitizer, a use of the freed handler fails).
//
// The bundles (OSTREL_TEARDOWN_BUNDLES, "|" between them) are the products'
// VST3s, or in the sanitizer trees a lean VST3 of OstrelSoftClip3's
// processor built there (tests/plugin/teardown/CMakeLists.txt).
// OSTREL_TEARDOWN_ROUNDS sets the instances per bundle and order (default
// 60); the fault showed within a few hundred.

#include "tests/plugin/hosting/PlainVst3.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace Steinberg;
using plain_vst3::Instance;
using Step = Instance::Teardown;

struct Order
{
    const char* name;
    std::initializer_list<Step> steps;
};

const Order orders[] = {
    { "ControllerFirst",
      { Step::controllerDisconnects, Step::controllerLosesHandler, Step::controllerTerminates,
        Step::controllerReleased, Step::componentDisconnects, Step::componentReleased } },
    { "ComponentFirst",
      { Step::componentDisconnects, Step::componentTerminates, Step::componentReleased,
        Step::controllerDisconnects, Step::controllerLosesHandler, Step::controllerTerminates,
        Step::controllerReleased } },
    { "BothDisconnectThenTerminate",
      { Step::componentDisconnects, Step::controllerDisconnects, Step::controllerTerminates,
        Step::componentTerminates, Step::componentReleased, Step::controllerReleased } },
    { "ReleasedWithoutDisconnecting",
      { Step::controllerLosesHandler, Step::controllerTerminates, Step::componentTerminates,
        Step::controllerReleased, Step::componentReleased } },
};

struct Case
{
    std::string bundle;
    const Order* order;
};

// The bundle's name without spaces ("OstrelSoftClip").
std::string bundleName (const std::string& bundle)
{
    std::string name;
    for (const char c : std::filesystem::path (bundle).lexically_normal().parent_path().filename().stem().string())
        if (std::isalnum ((unsigned char) c)) name += c;
    return name;
}

void PrintTo (const Case& c, std::ostream* os) { *os << bundleName (c.bundle) << " " << c.order->name; }

std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    return bundleName (info.param.bundle) + "_" + info.param.order->name;
}

// Takes the plug-in's edits; they are told from the plug-in's message
// thread, up to the moment the handler is taken away.
struct Handler : Vst::IComponentHandler
{
    tresult PLUGIN_API queryInterface (const TUID id, void** obj) override
    {
        return plain_vst3::answer (this, id, Vst::IComponentHandler_iid, obj);
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }
};

class HostTeardown : public ::testing::TestWithParam<Case>
{
};

TEST_P (HostTeardown, WhileThePlugInTellsTheHostValues)
{
    const int rounds = test_support::environmentNumber ("OSTREL_TEARDOWN_ROUNDS", 60);
    plain_vst3::Module module (GetParam().bundle);
    Handler handler;
    for (int round = 0; round < rounds; ++round)
    {
        const auto handlerOrder =
            round % 2 == 0 ? Instance::HandlerOrder::beforeConnecting : Instance::HandlerOrder::afterConnecting;
        Instance instance (module.factory(), 48000.0, 256, &handler, handlerOrder);
        instance.setPlaying (false);
        instance.start();
        const auto link = instance.parameterId ("Soft Clip In/Out Link");
        const auto input = instance.parameterId ("Soft Clip Input");
        std::thread audio ([&] {
            for (int b = 0; b < 7; ++b)
            {
                if (b == 0) instance.setParameter (link, 1.0);
                instance.setParameter (input, 0.3 + 0.05 * b);
                instance.process();
            }
        });
        audio.join();
        instance.tearDown (GetParam().order->steps);
    }
}

std::vector<Case> cases()
{
    std::vector<Case> c;
    std::istringstream bundles (OSTREL_TEARDOWN_BUNDLES);
    for (std::string bundle; std::getline (bundles, bundle, '|');)
        for (const auto& order : orders)
            c.push_back ({ bundle, &order });
    return c;
}

INSTANTIATE_TEST_SUITE_P (BuiltVst3, HostTeardown, ::testing::ValuesIn (cases()), caseName);

// Waits until `done` holds, up to a limit that only decides failure.
template <typename Condition>
bool waitUntil (Condition done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (! done())
    {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
    return true;
}

std::vector<std::string> bundles()
{
    std::vector<std::string> b;
    std::istringstream all (OSTREL_TEARDOWN_BUNDLES);
    for (std::string bundle; std::getline (all, bundle, '|');)
        b.push_back (bundle);
    return b;
}

// ---- A host that answers the plug-in's call with its teardown ---------------

// The plug-in's call on the host's UI thread that the host answers.
enum class Heard
{
    performEdit, // of a value the host set through the controller
    restartComponent, // of the latency of a preparation
};

// What the host does from inside that call.
enum class Answer
{
    controllerTerminates,
    handlerTakenAway, // setComponentHandler (nullptr)
};

struct AnswerCase
{
    std::string bundle;
    Heard heard;
    Answer answer;
};

std::string answerCaseName (const ::testing::TestParamInfo<AnswerCase>& info)
{
    const auto& c = info.param;
    return bundleName (c.bundle) + (c.heard == Heard::performEdit ? "_InPerformEdit" : "_InRestartComponent")
           + (c.answer == Answer::controllerTerminates ? "_Terminates" : "_TakesItsHandlerAway");
}

void PrintTo (const AnswerCase& c, std::ostream* os) { *os << answerCaseName ({ c, 0 }); }

// On the host's UI thread, once armed, it answers the call it waits for; on
// any other thread (the plug-in's message thread telling a linked value) the
// first edit it takes stays in progress until the UI thread answers, and
// then a moment longer (a slow host), so that it ends while the UI thread's
// answer waits for it.
class AnsweringHandler : public Vst::IComponentHandler
{
public:
    explicit AnsweringHandler (Heard h) : heard (h) {}

    tresult PLUGIN_API queryInterface (const TUID id, void** obj) override
    {
        return plain_vst3::answer (this, id, Vst::IComponentHandler_iid, obj);
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override
    {
        if (std::this_thread::get_id() != uiThread)
            holdOnce();
        else if (heard == Heard::performEdit)
            answerOnce();
        return kResultOk;
    }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override
    {
        if (std::this_thread::get_id() == uiThread && heard == Heard::restartComponent) answerOnce();
        return kResultOk;
    }

    const Heard heard;
    const std::thread::id uiThread = std::this_thread::get_id();
    std::function<void()> answer;
    std::atomic<bool> armed { false }, holding { false }, answering { false }, answered { false };

private:
    void holdOnce()
    {
        if (holding.exchange (true)) return;
        waitUntil ([this] { return answering.load(); });
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    void answerOnce()
    {
        if (! armed.exchange (false)) return;
        answering = true;
        answer();
        answered = true;
    }
};

class HostAnsweringInside : public ::testing::TestWithParam<AnswerCase>
{
};

TEST_P (HostAnsweringInside, ItsTeardownEnds)
{
    const auto& c = GetParam();
    plain_vst3::Module module (c.bundle);
    test_support::endsWithin (std::chrono::seconds (120), "the host's answer from inside the plug-in's call", [&] {
        for (int round = 0; round < 2; ++round)
        {
            AnsweringHandler handler (c.heard);
            Instance instance (module.factory(), 48000.0, 256, &handler,
                               round == 0 ? Instance::HandlerOrder::beforeConnecting
                                          : Instance::HandlerOrder::afterConnecting);
            instance.setPlaying (false);
            instance.start();
            handler.answer = [&] {
                if (c.answer == Answer::controllerTerminates)
                    instance.controller().terminate();
                else
                    instance.controller().setComponentHandler (nullptr);
            };
            const auto link = instance.parameterId ("Soft Clip In/Out Link");
            const auto input = instance.parameterId ("Soft Clip Input");
            std::atomic<bool> stop { false };
            std::thread audio ([&] {
                instance.setParameter (link, 1.0);
                for (int b = 0; ! stop.load(); ++b)
                {
                    instance.setParameter (input, 0.3 + 0.01 * (b % 40));
                    instance.process();
                }
            });
            const bool held = waitUntil ([&] { return handler.holding.load(); });
            EXPECT_TRUE (held) << "the plug-in's message thread told the host no linked value";
            if (c.heard == Heard::performEdit)
            {
                // Told back at once, on this thread.
                handler.armed = true;
                if (held) instance.controller().setParamNormalized (input, 0.75);
            }
            else
            {
                // Prepared again at another rate: another latency, announced
                // at once, on this thread.
                stop = true;
                audio.join();
                instance.processor().setProcessing (false);
                instance.getComponent().setActive (false);
                Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 256, 96000.0 };
                instance.processor().setupProcessing (setup);
                handler.armed = true;
                if (held) instance.getComponent().setActive (true);
            }
            stop = true;
            if (audio.joinable()) audio.join();
            EXPECT_TRUE (! held || handler.answered.load()) << "the plug-in made no such call on the host's UI thread";
            handler.answering = true; // let a held edit go, whatever happened
        }
    });
}

std::vector<AnswerCase> answerCases()
{
    std::vector<AnswerCase> c;
    for (const auto& bundle : bundles())
        for (const auto heard : { Heard::performEdit, Heard::restartComponent })
            for (const auto answer : { Answer::controllerTerminates, Answer::handlerTakenAway })
                c.push_back ({ bundle, heard, answer });
    return c;
}

INSTANTIATE_TEST_SUITE_P (BuiltVst3, HostAnsweringInside, ::testing::ValuesIn (answerCases()), answerCaseName);

// ---- A slow handler the host frees at once ------------------------------------

// What reached a handler, kept apart from it (it is freed).
struct HandlerWatch
{
    // Calls in progress; calls begun after the host took the handler away;
    // calls begun on a thread other than the host's UI thread.
    std::atomic<int> inProgress { 0 }, afterTakenAway { 0 }, offTheUIThread { 0 };
    std::atomic<bool> takenAway { false };
    const std::thread::id uiThread = std::this_thread::get_id();
};

// Its restartComponent takes 2 ms. What it touches after that lies past the
// bytes the allocator reuses first, so that in a plain build a call that
// outlived it is counted rather than crashing; AddressSanitizer reports it.
class SlowHandler final : public Vst::IComponentHandler
{
public:
    explicit SlowHandler (HandlerWatch& w) : watch (w) {}

    tresult PLUGIN_API queryInterface (const TUID id, void** obj) override
    {
        return plain_vst3::answer (this, id, Vst::IComponentHandler_iid, obj);
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return call ([] {}); }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return call ([] {}); }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return call ([] {}); }
    tresult PLUGIN_API restartComponent (int32) override
    {
        return call ([] { std::this_thread::sleep_for (std::chrono::milliseconds (2)); });
    }

private:
    template <typename F>
    tresult call (F&& f)
    {
        auto& w = watch;
        ++w.inProgress;
        if (w.takenAway.load()) ++w.afterTakenAway;
        if (std::this_thread::get_id() != w.uiThread) ++w.offTheUIThread;
        f();
        ++calls; // the handler's own bytes, after the wait
        --w.inProgress;
        return kResultOk;
    }

    [[maybe_unused]] char reusedFirst[64] {};
    HandlerWatch& watch;
    std::atomic<int> calls { 0 };
};

class SlowHandlerFreedAtOnce : public ::testing::TestWithParam<std::string>
{
};

// The host's order: the controller disconnected, its handler taken away,
// the controller terminated, the handler freed; the component after. Every
// other round the host activates the plug-in on a thread other than its UI
// thread (as Ardour does on its audio thread), whose latency JUCE's message
// thread tells it, and begins once that telling is a call in progress; the
// others at once.
TEST_P (SlowHandlerFreedAtOnce, NoCallReachesItAfterItWasTakenAway)
{
    plain_vst3::Module module (GetParam());
    for (int round = 0; round < 10; ++round)
    {
        HandlerWatch watch;
        auto* handler = new SlowHandler (watch);
        Instance instance (module.factory(), 48000.0, 256, handler,
                           round % 4 < 2 ? Instance::HandlerOrder::beforeConnecting
                                         : Instance::HandlerOrder::afterConnecting);
        instance.setPlaying (false);
        const int before = watch.offTheUIThread.load();
        if (round % 2 == 0)
            std::thread ([&] { instance.start(); }).join();
        else
            instance.start();
        if (round % 2 == 0)
        {
            ASSERT_TRUE (waitUntil ([&] { return watch.offTheUIThread.load() > before; }))
                << "JUCE's message thread told no new latency";
        }
        instance.tearDown ({ Step::controllerDisconnects, Step::controllerLosesHandler, Step::controllerTerminates },
                           [&] (Step step) {
                               if (step == Step::controllerLosesHandler)
                               {
                                   watch.takenAway = true;
                                   EXPECT_EQ (watch.inProgress.load(), 0)
                                       << "a call still in progress after setComponentHandler (nullptr) returned";
                               }
                               if (step == Step::controllerTerminates)
                               {
                                   EXPECT_EQ (watch.inProgress.load(), 0)
                                       << "a call still in progress after terminate() returned";
                                   delete std::exchange (handler, nullptr);
                               }
                           });
        EXPECT_EQ (watch.afterTakenAway.load(), 0) << "calls begun after setComponentHandler (nullptr) returned";
    }
}

std::string bundleCaseName (const ::testing::TestParamInfo<std::string>& bundle) { return bundleName (bundle.param); }

INSTANTIATE_TEST_SUITE_P (BuiltVst3, SlowHandlerFreedAtOnce, ::testing::ValuesIn (bundles()), bundleCaseName);

} // namespace
