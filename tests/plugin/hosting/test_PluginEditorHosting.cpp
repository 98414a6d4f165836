// Our built plug-ins' editors as a host opens them: each VST3 and LV2
// loaded through JUCE's hosting, its editor opened in a window of this
// process (under a virtual X server, inside a document window as hosts
// show them) and closed again, twenty times per
// instance, with the host's message loop running in between. The window
// must take the editor's size (the pane closed at 100 %).
//
// A second test runs audio through each plug-in while its editor is open
// and checks, on the X server's own pixels, that the live views move.

#include "tests/gui/support/MessageLoop.h"
#include "tests/plugin/hosting/BuiltPlugins.h"
#include "tests/plugin/hosting/EditorHostingWithoutGLX.h"
#include "tests/plugin/hosting/HostedEditors.h"
#include "tests/plugin/hosting/ScreenPixels.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace
{

using hosting_test::differs;

using hosting_test::EditorUnderTest;
constexpr const auto& editors = hosting_test::hostedEditors;

// Runs the host's message loop until `done` holds, in rounds of 5 ms.
template <typename Done>
bool pumpUntil (Done&& done, int rounds = 400)
{
    return gui_test::pumpMessagesUntil (done, rounds, 5);
}

// What the screen shows of a host's window.
std::vector<std::uint32_t> screenPixels (juce::Component& window)
{
    return hosting_test::screenPixels ((unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle());
}

// Pixels that `after` changed from `before` and `control` did not: what the
// sound moved beyond what moves in silence anyway.
int pixelsMovedOnlyBy (const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after,
                       const std::vector<std::uint32_t>& control)
{
    if (before.size() != after.size() || before.size() != control.size()) return -1;
    int moved = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (differs (before[i], after[i]) && ! differs (before[i], control[i])) ++moved;
    return moved;
}

class HostedEditor : public ::testing::TestWithParam<EditorUnderTest>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = loader.load (GetParam().plugin, 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    hosting_test::PluginLoader loader;
};

using hosting_test::HostWindow;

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
        {
            HostWindow host (*instance);
            auto* editor = host.editor.get();
            ASSERT_NE (editor, nullptr);
            EXPECT_TRUE (pumpUntil ([&] { return editor->getWidth() == width && editor->getHeight() == 436; }))
                << editor->getWidth() << " x " << editor->getHeight();
        }
        pumpUntil ([] { return false; }, 20); // lets the closed window's messages go
    }
    instance->releaseResources();
}

// Audio as a host delivers it: blocks of 512 at 48 kHz, the host's message
// loop running between them about as often as the editor's 16 ms tick.
// Silence first, to let the views settle; then a 220 Hz sine at -6 dBFS on
// every input. The live views (level meters, curves, gain reduction) must
// change many pixels that the same time of silence leaves alone (the
// gain-reduction history scrolls in silence too).
//
// VST3 only: JUCE's LV2 host embeds the plug-in's window in one of its own
// desktop windows, which a server without a window manager leaves unmapped,
// so its pixels read black whatever the editor draws (the LV2 editors are
// opened by the test above).
class HostedEditorWithAudio : public HostedEditor
{};

TEST_P (HostedEditorWithAudio, LiveViewsMoveWhileAudioRuns)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    instance->setRateAndBufferSizeDetails (rate, block);
    instance->prepareToPlay (rate, block);
    const int channels = std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    double phase = 0.0;
    const auto run = [&] (int rounds, bool sound) {
        for (int round = 0; round < rounds; ++round)
        {
            for (int b = 0; b < 2; ++b)
            {
                for (int i = 0; i < block; ++i)
                {
                    const float v = sound ? (float) (0.5 * std::sin (phase)) : 0.0f;
                    phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / rate;
                    for (int c = 0; c < channels; ++c)
                        buffer.setSample (c, i, v);
                }
                instance->processBlock (buffer, midi);
            }
            pumpUntil ([] { return false; }, 4);
        }
    };

    HostWindow host (*instance);
    ASSERT_NE (host.editor, nullptr);
    const auto& editor = host.editor;
    auto& window = host.window;
    ASSERT_TRUE (pumpUntil ([&] { return editor->getWidth() == GetParam().closedWidth; }));

    // The first frame comes late on a loaded machine: until then the
    // window reads black.
    const auto drawn = [&] { return hosting_test::showsInterface (screenPixels (window)); };
    for (int chunk = 0; chunk < 100 && ! drawn(); ++chunk)
        run (5, false);
    ASSERT_TRUE (drawn());
    run (60, false);
    const auto settled = screenPixels (window);
    run (30, false);
    const auto silent = screenPixels (window);
    ASSERT_FALSE (settled.empty());
    // A loaded machine draws fewer frames: the sound runs until the views
    // have moved, within a bound that only turns a still editor into a
    // failure.
    int moved = 0;
    for (int chunk = 0; chunk < 40 && moved <= 300; ++chunk)
    {
        run (15, true);
        moved = pixelsMovedOnlyBy (settled, screenPixels (window), silent);
    }
    EXPECT_GT (moved, 300);

    host.close();
    instance->releaseResources();
}

// ---- A display without OpenGL --------------------------------------------

namespace
{

// One host process on an X server without GLX: each plug-in's editor opens
// in a host window while audio runs, shows the notice that it cannot draw,
// closes, and the plug-in goes on processing. JUCE's OpenGL context,
// attached on such a server, crashes the host on its render thread before
// the editor's frame can show the notice.
class EditorsWithoutGLX : public ::testing::Test
{
public:
    void TestBody() override
    {
        hosting_test::PluginLoader loader;
        for (const auto& e : editors)
        {
            SCOPED_TRACE (hosting_test::builtPluginName (::testing::TestParamInfo<EditorUnderTest> (e, 0)));
            juce::String error;
            auto instance = loader.load (e.plugin, 48000.0, 512, error);
            ASSERT_NE (instance, nullptr) << error;
            instance->setRateAndBufferSizeDetails (48000.0, 512);
            instance->prepareToPlay (48000.0, 512);
            const int channels = std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
            juce::AudioBuffer<float> buffer (channels, 512);
            juce::MidiBuffer midi;
            double energy = 0.0;
            int phase = 0;
            const auto process = [&] (int blocks) {
                for (int b = 0; b < blocks; ++b)
                {
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < 512; ++i)
                            buffer.setSample (c, i, (float) (0.5 * std::sin (0.03 * (phase + i))));
                    phase += 512;
                    instance->processBlock (buffer, midi);
                    for (int i = 0; i < 512; ++i)
                        energy += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
                }
            };

            {
                HostWindow host (*instance);
                ASSERT_NE (host.editor, nullptr);
                EXPECT_TRUE (pumpUntil ([&] { return host.editor->getWidth() == e.closedWidth; }));
                for (int round = 0; round < 40; ++round)
                {
                    process (2);
                    pumpUntil ([] { return false; }, 4);
                }
                // The LV2 host's window stays unmapped without a window
                // manager (see above): its pixels say nothing.
                if (std::string (e.plugin.format) == "VST3")
                {
                    EXPECT_TRUE (hosting_test::showsNotice (screenPixels (host.window)));
                }
            }
            pumpUntil ([] { return false; }, 20);
            energy = 0.0;
            process (16);
            EXPECT_GT (energy, 1.0) << "the plug-in goes on processing after its editor closed";
            instance->releaseResources();
        }
    }
};

} // namespace

void registerEditorsWithoutGLXTest()
{
    ::testing::RegisterTest ("EditorsWithoutGLX", "NoticeShowsAndTheHostKeepsProcessing", nullptr, nullptr, __FILE__,
                             __LINE__, []() -> ::testing::Test* { return new EditorsWithoutGLX(); });
}

// The test above runs in a host process of its own, on a server started
// without GLX (this executable again, told so through its environment):
// a crash there ends that process, not this one, and is reported here.
TEST (HostedEditorWithoutGLX, TheNoticeShowsAndTheHostSurvives)
{
    const int status = hosting_test::runThisExecutable ("EditorsWithoutGLX.*", { withoutGLXVariable },
                                                        { std::string (withoutGLXVariable) + "=1" });
    ASSERT_NE (status, -1) << "the host process did not start";
    ASSERT_FALSE (WIFSIGNALED (status)) << "the host died of signal " << WTERMSIG (status);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "the host's checks failed (its output is above)";
}

INSTANTIATE_TEST_SUITE_P (Built, HostedEditor, ::testing::ValuesIn (editors),
                          hosting_test::builtPluginName<EditorUnderTest>);
INSTANTIATE_TEST_SUITE_P (Built, HostedEditorWithAudio, ::testing::Values (editors[0], editors[2]),
                          hosting_test::builtPluginName<EditorUnderTest>);
