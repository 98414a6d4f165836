// The offline renderer, run as a user runs it (the binary, a file in, a file
// out), sounds as the built plug-in does with the same settings where the
// plug-in's rules give a value nobody set: Soft Clip In/Out Link on and Soft
// Clip Input +6 dB, with which the plug-in holds Soft Clip Output at -6 dB.
// The plug-in gets the two values through JUCE's hosting of its VST3 and
// LV2, before it is prepared, and renders offline as a host exports; the
// two outputs are compared once the gains' glides have passed, aligned by
// the latency the renderer prints.

#include "params/ParameterConversions.h"
#include "tests/plugin/hosting/BuiltPlugins.h"
#include "tests/plugin/hosting/HostedSound.h"
#include "tests/plugin/hosting/RendererCommand.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace renderer_hears_linked_values
{

using hosting_test::BuiltPlugin;

constexpr double rate = 48000.0;
constexpr int block = 256;
// The gains glide for a quarter of a second after the first block.
constexpr long settleFrames = 24000;
constexpr long measuredFrames = 12000;
// Float rounding between two runs of the same DSP at the same values stays
// far below this; the follower left at 0 dB leaves a difference of about
// -6 dB, a tenth of a dB one of about -40 dB.
constexpr double agreementDb = -80.0;

unsigned rowNamed (const ParameterTable& table, const char* name)
{
    for (unsigned i = 0; i < table.size(); ++i)
        if (std::string (table.descriptor (i).name) == name) return i;
    throw std::runtime_error (std::string ("no row ") + name);
}

class RendererHearsLinkedValues : public ::testing::TestWithParam<BuiltPlugin>
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRunning;
    hosting_test::PluginLoader loader;
};

TEST_P (RendererHearsLinkedValues, AsThePluginWithTheInOutLinkOn)
{
    const MRVRenderProduct& product = hosting_test::renderProductOf (GetParam());
    const ParameterTable& table = product.table();
    const unsigned link = rowNamed (table, "Soft Clip In/Out Link"), input = rowNamed (table, "Soft Clip Input"),
                   output = rowNamed (table, "Soft Clip Output");

    juce::String error;
    auto instance = loader.load (GetParam(), rate, block, error);
    ASSERT_NE (instance, nullptr) << error;
    hosting_test::HostedRun run (std::move (instance), rate, block, true);
    const auto rows = hosting_test::rowParameters (*run.plugin, table);
    rows[link]->setValueNotifyingHost (plainToNormalised (table, link, 1.0f));
    rows[input]->setValueNotifyingHost (plainToNormalised (table, input, 6.0f));
    run.prepare();

    const hosting_test::CommandRender render =
        hosting_test::renderThroughCommand ({ "--product", product.id, "--block", std::to_string (block), "--set",
                                              std::to_string (link) + "=1", "--set", std::to_string (input) + "=6" },
                                            rate, settleFrames + measuredFrames);
    ASSERT_EQ (render.status, 0) << render.error;
    const int latency = (int) render.latency;
    ASSERT_TRUE (run.process ((int) ((settleFrames + measuredFrames + latency) / block) + 1));
    hosting_test::runMessageLoop();

    // The plug-in's own account of the value it follows to, and of its latency.
    EXPECT_EQ (hosting_test::actingPlain (table, output, rows[output]->getValue()), -6.0f);
    EXPECT_EQ (run.plugin->getLatencySamples(), latency);
    EXPECT_LT (hosting_test::differenceDb (run, latency, render.output, settleFrames, settleFrames + measuredFrames),
               agreementDb);
}

INSTANTIATE_TEST_SUITE_P (Built, RendererHearsLinkedValues,
                          ::testing::Values (hosting_test::compressorVST3, hosting_test::compressorLV2,
                                             hosting_test::softClipperVST3, hosting_test::softClipperLV2),
                          [] (const ::testing::TestParamInfo<BuiltPlugin>& c) {
                              return std::string (c.param.product) + "_" + c.param.format;
                          });

} // namespace renderer_hears_linked_values
