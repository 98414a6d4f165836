// The diagnostics report: the copied text end to end from injected facts,
// the menu form before the host prepared the plug-in, the load, frame-rate
// and latency texts, the runs' styles and the paragraphs the menu paints.
#include "gui/diagnostics/QWKDiagnosticsReport.h"
#include "plugin/QWKChannelLayouts.h"
#include "tests/gui/diagnostics/DiagnosticsFakes.h"

#include <gtest/gtest.h>

#include <memory>

namespace test_QWKDiagnosticsReport
{

namespace
{

// Makes a load record with a fixed figure. A negative load stands for no figure yet.
std::unique_ptr<juce::QWKCPUUsage> usage (float load)
{
    auto u = std::make_unique<juce::QWKCPUUsage>();
    u->load.store (load);
    return u;
}

// The sources point at the rig's own facts, store and presets, so a rig must not be copied or
// moved once built.
struct Rig
{
    FakeFacts facts;
    FakeStore store;
    DiagnosticsSources sources;
    std::vector<QWKPresetController::Preset> presets { 3 };

    Rig()
    {
        sources.version = "3.12.2";
        // This value comes out as "Format: LV2" in the reports below.
        sources.wrapperType = 8;
        sources.facts = &facts;
        sources.preferenceStore = &store;
        sources.pixelScale = 2.0f;
        sources.stateURL = [] { return std::string ("https://example.com/ostrel/3.12.2?rat=4"); };
        // Kind 0 counts as a factory preset and kind 1 as a user preset, which gives "2 (Factory),
        // 1 (User)".
        presets[0].sourceKind = 0;
        presets[1].sourceKind = 0;
        presets[2].sourceKind = 1;
        sources.presets = &presets;
        const int stereo = juce::channelSetIndexOf (juce::AudioChannelSet::stereo());
        // The rate is given in hertz and reported in kilohertz: 48000.0 becomes "48 kHz". The 512
        // is the largest buffer and the 64 the latency, both in samples.
        sources.audio = DiagnosticsAudioConfig { 48000.0, 512, 64, stereo, stereo };
    }
};

juce::String textOf (const std::vector<DiagnosticsRun>& runs) { return joinDiagnosticsRuns (runs); }

} // namespace

TEST (DiagnosticsReport, CopiedReportFromInjectedFacts)
{
    Rig rig;
    // The full detail also gathers the host, preset, settings and system entries and runs the
    // preference test against the fake store.
    auto map = collectDiagnostics (rig.sources, DiagnosticsDetail::full);
    // Replaces the collected preferences with fixed text, so the expected report does not depend
    // on how they are gathered.
    map["preferences"] = "Dark Mode: On\nWindow Size: Standard (1.0x)\n";
    const auto dsp = usage (3.27f), frame = usage (12.0f);

    // The whole text is compared, so the order of the lines, the blank lines between sections and
    // the final line break all count. The two usage lines sit between "Channels" and "DAW"
    // although they come from the load records and not from the map.
    const juce::String expected = "# Ostrel Info\n"
                                  "Architecture: x86_64\n"
                                  "Build: d0a17ve\n"
                                  "Channels: Stereo -> Stereo\n"
                                  "DSP Usage: 3.3%\n"
                                  "Max FPS: 500\n"
                                  "DAW: Unknown\n"
                                  "Format: LV2\n"
                                  "HiDPI: 2.00x\n"
                                  "Latency: 64 (1 ms)\n"
                                  "Max Buffer Size: 512\n"
                                  "Presets: 2 (Factory), 1 (User)\n"
                                  "Version: 3.12.2\n"
                                  "Sample Rate: 48 kHz\n"
                                  "Settings: https://example.com/ostrel/3.12.2?rat=4\n"
                                  "\n"
                                  "### System Info\n"
                                  "Model: Example Computers Workstation 5\n"
                                  "OS: Linux 6.1.0-test\n"
                                  "Processor: Example CPU @ 3.00GHz\n"
                                  "Processor Cores: 8\n"
                                  "\n"
                                  "### Preferences\n"
                                  "Dark Mode: On\n"
                                  "Window Size: Standard (1.0x)\n"
                                  "\n"
                                  "### Tests\n"
                                  "Prefs Test: Passed\n";
    EXPECT_EQ (textOf (formatDiagnosticsReport (map, "Ostrel", dsp.get(), frame.get(), DiagnosticsForm::copied)),
               expected);

    // The other product, before any audio configuration and without
    // figures; a refused preference write shows in the last line.
    rig.sources.audio.reset();
    // The first collection left its test entry in the store. Clearing it keeps that earlier
    // success from hiding the refused write.
    rig.store.texts.clear();
    rig.store.acceptsWrites = false;
    const auto text = textOf (formatDiagnosticsReport (collectDiagnostics (rig.sources, DiagnosticsDetail::full),
                                                       "Ostrel Soft Clip", nullptr, nullptr, DiagnosticsForm::copied));
    EXPECT_TRUE (text.startsWith ("# Ostrel Soft Clip Info\n"));
    EXPECT_TRUE (text.endsWith ("### Tests\nPrefs Test: Failed\n"));
    EXPECT_FALSE (text.contains ("Click to Copy"));
    // The latency line disappears altogether without an audio configuration, while the channels,
    // buffer and rate lines stay and show "?".
    EXPECT_FALSE (text.contains ("Latency"));
    EXPECT_TRUE (text.contains ("\nChannels: ?\n"));
    EXPECT_TRUE (text.contains ("\nMax Buffer Size: ?\n"));
    EXPECT_TRUE (text.contains ("\nSample Rate: ? kHz\n"));
    EXPECT_TRUE (text.contains ("\nDSP Usage: Loading...\nMax FPS: Loading...\n"));
}

TEST (DiagnosticsReport, MenuFormBeforeTheHostPrepared)
{
    Rig rig;
    rig.sources.audio.reset();
    // The short form has no host, preset, settings, system or test lines, as the expected text
    // below shows.
    const auto map = collectDiagnostics (rig.sources, DiagnosticsDetail::shortForm);
    // A record holding -1 and a null record must read the same, so one of each is passed.
    const auto dsp = usage (-1.0f);
    const auto runs = formatDiagnosticsReport (map, "Ostrel", dsp.get(), nullptr, DiagnosticsForm::menu);
    EXPECT_EQ (textOf (runs), "Ostrel Info\n"
                              "Architecture: x86_64\n"
                              "Build: d0a17ve\n"
                              "Channels: ?\n"
                              "DSP Usage: Loading...\n"
                              "Max FPS: Loading...\n"
                              "Format: LV2\n"
                              "HiDPI: 2.00x\n"
                              "Max Buffer Size: ?\n"
                              "Version: 3.12.2\n"
                              "Click to Copy to Clipboard");

    // A missing key of any kind shows "?".
    EXPECT_TRUE (textOf (formatDiagnosticsReport ({}, "Ostrel", nullptr, nullptr, DiagnosticsForm::menu))
                     .contains ("\nHiDPI: ?x\n"));
}

TEST (DiagnosticsReport, LoadFrameRateAndLatencyTexts)
{
    struct Load
    {
        float load;
        const char* dsp;
        const char* fps;
    };
    // The frame rates fit 6000 / load: 7 % gives 857.1, shown as 857, and 100 % gives 60. A load
    // of 6 % gives exactly 1000, the highest number shown. At 5 % the result would be 1200, so the
    // text becomes "1000+", as it does for a load of 0, where there is nothing to divide by.
    const Load loads[] = {
        { 3.27f, "3.3%", "1000+" }, { 0.0f, "0.0%", "1000+" },
        { 12.0f, "12.0%", "500" },  { 5.0f, "5.0%", "1000+" },
        { 6.0f, "6.0%", "1000" },   { 100.0f, "100.0%", "60" },
        { 7.0f, "7.0%", "857" },    { -1.0f, "Loading...", "Loading..." },
    };
    for (const auto& l : loads)
    {
        const auto u = usage (l.load);
        EXPECT_EQ (diagnosticsLoadText (u.get()), l.dsp) << l.load;
        EXPECT_EQ (diagnosticsFrameRateText (u.get()), l.fps) << l.load;
    }
    // Callers may pass null when there is no record, and get the same text as for a negative load.
    EXPECT_EQ (diagnosticsLoadText (nullptr), "Loading...");
    EXPECT_EQ (diagnosticsFrameRateText (nullptr), "Loading...");

    struct Latency
    {
        const char* samples;
        const char* kHz;
        const char* ms;
    };
    // Samples divided by kilohertz give milliseconds directly, and the rows fit rounding to one
    // significant digit: 32 / 44.1 = 0.726 becomes 0.7, 3 / 96 = 0.031 becomes 0.03, and 72 / 48 =
    // 1.5 rounds up to 2.
    const Latency latencies[] = {
        { "64", "48", "1" },   { "32", "44.1", "0.7" }, { "0", "48", "0" },    { "12", "240", "0.05" },
        { "480", "48", "10" }, { "72", "48", "2" },     { "3", "96", "0.03" }, { "100", "96", "1" },
    };
    for (const auto& l : latencies)
        EXPECT_EQ (diagnosticsMillisecondsText (l.samples, l.kHz), l.ms) << l.samples << " at " << l.kHz;

    // The line itself: label, bold number, italic note, line break.
    DiagnosticsMap map { { "latency", "32" }, { "sampleRate", "44.1" } };
    // Just two keys are set, since the latency line needs nothing else. The other lines fall back
    // to "?".
    const auto runs = formatDiagnosticsReport (map, "Ostrel", nullptr, nullptr, DiagnosticsForm::copied);
    const auto at = std::find_if (runs.begin(), runs.end(), [] (const auto& r) { return r.text == "Latency: "; });
    // Guards the indexing up to at[3] below.
    ASSERT_LE (at + 4, runs.end());
    EXPECT_EQ (at[1].text, "32");
    EXPECT_EQ (at[1].style.typefaceId, 2);
    EXPECT_EQ (at[2].text, " (0.7 ms)");
    EXPECT_EQ (at[2].style.typefaceId, 1);
    // The note shares typeface 1 with the heading and the hint but not their alignment 1, so it
    // remains part of the left-aligned body.
    EXPECT_EQ (at[2].style.alignment, 0);
    EXPECT_EQ (at[3].text, "\n");
}

TEST (DiagnosticsReport, RunStyles)
{
    // The empty map is enough here, as a line keeps its runs and styles even when its value is
    // missing.
    const auto runs = formatDiagnosticsReport ({}, "Ostrel", nullptr, nullptr, DiagnosticsForm::menu);
    // The checks after the loop index the first four runs, so the test stops here if there are
    // fewer.
    ASSERT_GE (runs.size(), 4u);
    for (const auto& run : runs)
    {
        EXPECT_EQ (run.style.colour, 0xff000000u);
        EXPECT_EQ (run.style.secondColour, 0xff111111u);
        EXPECT_EQ (run.style.size, 14.0f);
        EXPECT_EQ (run.style.flags, 0);
    }
    // Heading, then "Architecture: " (regular) "?" (bold) "\n" (regular).
    EXPECT_EQ (runs[0].style.typefaceId, 1);
    EXPECT_EQ (runs[0].style.alignment, 1);
    EXPECT_EQ (runs[1].text, "Architecture: ");
    EXPECT_EQ (runs[1].style.typefaceId, 0);
    // The "?" of a missing value takes the bold face of a real one.
    EXPECT_EQ (runs[2].style.typefaceId, 2);
    EXPECT_EQ (runs[3].style.typefaceId, 0);
    EXPECT_EQ (runs[1].style.alignment, 0);
    EXPECT_EQ (runs.back().text, "Click to Copy to Clipboard");
    EXPECT_EQ (runs.back().style.typefaceId, 1);
    EXPECT_EQ (runs.back().style.alignment, 1);
}

// The menu form paints as three paragraphs: the centred heading, the lines,
// the centred hint; none ends in an empty line.
TEST (DiagnosticsReport, MenuParagraphs)
{
    Rig rig;
    const auto map = collectDiagnostics (rig.sources, DiagnosticsDetail::shortForm);
    const auto runs = formatDiagnosticsReport (map, "Ostrel", nullptr, nullptr, DiagnosticsForm::menu);
    auto paragraphs = buildDiagnosticsParagraphs (runs, 0xff203040);
    // A change of alignment starts a new paragraph, so the many runs of the body stay together
    // between the two centred ones.
    ASSERT_EQ (paragraphs.size(), 3u);
    EXPECT_EQ (paragraphs[0].alignment, 1);
    EXPECT_EQ (paragraphs[1].alignment, 0);
    EXPECT_EQ (paragraphs[2].alignment, 1);

    // One line per report line: 10 lines in the body with the latency line.
    const std::size_t lines[] = { 1, 10, 1 };
    for (std::size_t i = 0; i < 3; ++i)
    {
        // At this width no report line wraps, so the line count equals the number of lines in the
        // report. The body has ten here, against nine in the test without an audio configuration,
        // because the latency line is present.
        paragraphs[i].layout (1000.0f);
        ASSERT_NE (paragraphs[i].paragraph, nullptr);
        EXPECT_EQ (paragraphs[i].paragraph->lineNumber(), lines[i]) << i;
        EXPECT_GT (paragraphs[i].getHeight(), 0.0f);
    }

    // The copied form's last run ends the last paragraph: its line break goes.
    auto copied = buildDiagnosticsParagraphs (
        formatDiagnosticsReport (map, "Ostrel", nullptr, nullptr, DiagnosticsForm::copied), 0xff000000);
    ASSERT_FALSE (copied.empty());
    // Had the final line break stayed, the paragraph would count an empty second line.
    copied.back().layout (1000.0f);
    ASSERT_NE (copied.back().paragraph, nullptr);
    EXPECT_EQ (copied.back().paragraph->lineNumber(), 1u); // "Prefs Test: Passed"
}

TEST (DiagnosticsReport, CopyCollectsTheFullFormAtTheClick)
{
    Rig rig;
    const auto dsp = usage (2.0f);
    juce::String clipboard;
    int copies = 0;
    // The call receives the sources and not a finished map, so the facts are gathered at the
    // moment of the copy. The lambda takes the place of the system clipboard.
    copyDiagnosticsToClipboard (rig.sources, "Ostrel", dsp.get(), nullptr, [&] (const juce::String& text) {
        clipboard = text;
        ++copies;
    });
    EXPECT_EQ (copies, 1);
    EXPECT_TRUE (clipboard.startsWith ("# Ostrel Info\n"));
    // A line of the full form, which the menu's short form does not have.
    EXPECT_TRUE (clipboard.contains ("\nModel: Example Computers Workstation 5\n"));
    EXPECT_TRUE (clipboard.contains ("\nDSP Usage: 2.0%\n"));
    EXPECT_TRUE (clipboard.endsWith ("Prefs Test: Passed\n"));
    // The store was empty in the fresh rig, so this entry was written by the preference test
    // during the copy.
    EXPECT_EQ (rig.store.texts.size(), 1u);
}

} // namespace test_QWKDiagnosticsReport
