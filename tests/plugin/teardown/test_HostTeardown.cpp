// A VST3 host's teardown while the plug-in is telling it values: a plain
// host of the tests' own with no run loop (the plug-in's JUCE runs its own
// message thread, which tells the host what a link moved), both halves made,
// connected and given a handler, 7 blocks on an audio thread with Soft Clip
// In/Out Link on and Soft Clip Input moving in each (the transport standing,
// so every block leaves values to tell), then the host's last calls at once,
// in each order a host may make them. Teardown must neither crash nor hang,
// however the message thread's telling falls among those calls.
//
// The bundles (OSTREL_TEARDOWN_BUNDLES, "|" between them) are the products'
// VST3s, or in the ThreadSanitizer tree a lean VST3 of OstrelSoftClip3's
// processor built there (tests/plugin/teardown/CMakeLists.txt).
// OSTREL_TEARDOWN_ROUNDS sets the instances per bundle and order (default
// 60); the fault showed within a few hundred.

#include "tests/plugin/hosting/PlainVst3.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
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

} // namespace
