// Our built plug-ins' editors as a host opens them: each VST3 and LV2
// loaded through JUCE's hosting, its editor opened in a window of this
// process (under a virtual X server, inside a document window as hosts
// show them) and closed again, twenty times per
// instance, with the host's message loop running in between. The window
// must take the editor's size (the pane closed at 100 %).
//
// The binaries' paths come from the build (OSTREL_PLUGIN_* definitions).

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace juce
{
// JUCE's own step of its message loop (juce_events); true while it
// dispatched something.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{

struct EditorUnderTest
{
    const char* product;
    const char* format;
    const char* path;
    const char* lv2Uri;
    int closedWidth;
};

const EditorUnderTest editors[] = {
    { "Ostrel", "VST3", OSTREL_PLUGIN_0066_VST3, OSTREL_PLUGIN_0066_LV2URI, 562 },
    { "Ostrel", "LV2", OSTREL_PLUGIN_0066_LV2DIR, OSTREL_PLUGIN_0066_LV2URI, 562 },
    { "OstrelSoftClip", "VST3", OSTREL_PLUGIN_0067_VST3, OSTREL_PLUGIN_0067_LV2URI, 486 },
    { "OstrelSoftClip", "LV2", OSTREL_PLUGIN_0067_LV2DIR, OSTREL_PLUGIN_0067_LV2URI, 486 },
};

std::string testName (const ::testing::TestParamInfo<EditorUnderTest>& p)
{
    return std::string (p.param.product) + "_" + p.param.format;
}

// Runs the host's message loop until `done` holds, a bounded number of
// rounds (which only turns a window that never comes into a failure).
template <typename Done>
bool pumpUntil (Done&& done, int rounds = 400)
{
    for (int round = 0; round < rounds; ++round)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
            if (done()) return true;
        if (done()) return true;
        juce::Thread::sleep (5);
    }
    return done();
}

class HostedEditor : public ::testing::TestWithParam<EditorUnderTest>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        const auto& t = GetParam();
        juce::OwnedArray<juce::PluginDescription> found;
        juce::AudioPluginFormat* format = nullptr;
        if (std::string (t.format) == "VST3")
        {
            format = &vst3;
            vst3.findAllTypesForFile (found, std::filesystem::weakly_canonical (t.path).string());
        }
        else
        {
            format = &lv2;
            lv2.searchPathsForPlugins (juce::FileSearchPath (t.path), true, false);
            lv2.findAllTypesForFile (found, t.lv2Uri);
        }
        if (found.isEmpty()) return {};
        juce::String error;
        return format->createInstanceFromDescription (*found[0], 48000.0, 512, error);
    }

    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
};

} // namespace

TEST_P (HostedEditor, OpensAndClosesTwentyTimesAtTheEditorsSize)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->setRateAndBufferSizeDetails (48000.0, 512);
    instance->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (instance->hasEditor());
    const int width = GetParam().closedWidth;
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        // As hosts show a plug-in: the editor as the content of a window.
        {
            juce::DocumentWindow window ("host", juce::Colours::black, 0, true);
            window.setUsingNativeTitleBar (true);
            window.setContentNonOwned (editor.get(), true);
            window.setVisible (true);
            EXPECT_TRUE (pumpUntil ([&] { return editor->getWidth() == width && editor->getHeight() == 436; }))
                << editor->getWidth() << " x " << editor->getHeight();
            window.setVisible (false);
            window.clearContentComponent();
        }
        editor.reset();
        pumpUntil ([] { return false; }, 20); // lets the closed window's messages go
    }
    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Built, HostedEditor, ::testing::ValuesIn (editors), testName);
