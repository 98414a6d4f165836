#pragma once

// The diagnostics report: one formatter for the menu item and the copied
// text, fed with a DiagnosticsMap and the two load records.
//
// The report is a list of styled runs. The menu item paints them as
// paragraphs (a new paragraph where the alignment changes: the centred
// heading, the left-aligned lines, the centred "Click to Copy to
// Clipboard"); the clipboard gets their texts joined, every line ending in
// "\n". A key missing from the map shows as "?".
//
//   auto runs = formatDiagnosticsReport (map, "Ostrel", dspLoad, frameLoad,
//                                        DiagnosticsForm::copied);
//   juce::SystemClipboard::copyTextToClipboard (joinDiagnosticsRuns (runs));
//
// Message thread only; the loads are read with atomic loads.

#include "gui/diagnostics/QWKDiagnosticsCollection.h"
#include "gui/framework/QWKParagraph.h"
#include "gui/framework/QWKTextStyle.h"
#include "plugin/QWKCPUUsage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct DiagnosticsRun
{
    juce::String text;
    juce::QWKTextStyle style;
};

enum class DiagnosticsForm
{
    menu,  // the short report the menu item shows, ending in the copy hint
    copied // the whole report with the host, system, preference and test sections
};

// The build identifier both products report.
inline constexpr const char* kDiagnosticsBuild = "d0a17ve";

// The four styles of the report: all size 14, black, second colour
// 0xff111111; labels regular and left, values bold, headings italic and
// centred, notes italic and left.
juce::QWKTextStyle diagnosticsLabelStyle();
juce::QWKTextStyle diagnosticsValueStyle();
juce::QWKTextStyle diagnosticsHeadingStyle();
juce::QWKTextStyle diagnosticsNoteStyle();

// The DSP load as "3.3%", or "Loading..." without a record or a figure.
juce::String diagnosticsLoadText (const juce::QWKCPUUsage* usage);
// The frame rate the renderer could sustain, 60 / (load / 100) rounded:
// "500", "1000+" above 1000, or "Loading...".
juce::String diagnosticsFrameRateText (const juce::QWKCPUUsage* usage);
// latency / sampleRate (samples over kHz) in milliseconds: below 1 ms with
// as many decimals as the first significant digit needs ("0.7", "0.05"),
// otherwise rounded to a whole number ("1", "0").
juce::String diagnosticsMillisecondsText (const juce::String& latency, const juce::String& sampleRate);

// The report. productName: "Ostrel" or "Ostrel Soft Clip". Either record
// may be null (no figure yet).
std::vector<DiagnosticsRun> formatDiagnosticsReport (const DiagnosticsMap& values, const std::string& productName,
                                                     const juce::QWKCPUUsage* dspUsage,
                                                     const juce::QWKCPUUsage* frameUsage, DiagnosticsForm form);

// The runs' texts in order, without separators.
juce::String joinDiagnosticsRuns (const std::vector<DiagnosticsRun>& runs);

// The runs as paragraphs in the text colour (ARGB). A run's last line break
// is dropped where its paragraph ends (before a change of alignment or
// second colour, and at the last run), so no paragraph ends in an empty
// line.
std::vector<juce::QWKParagraph> buildDiagnosticsParagraphs (const std::vector<DiagnosticsRun>& runs,
                                                            std::uint32_t textColour);

// What a click on the menu item does: collects the full map, formats the
// copied report and puts its text on the clipboard (JUCE's system
// clipboard unless another is given).
void copyDiagnosticsToClipboard (
    const DiagnosticsSources& sources, const std::string& productName, const juce::QWKCPUUsage* dspUsage,
    const juce::QWKCPUUsage* frameUsage,
    const std::function<void (const juce::String&)>& clipboard = [] (const juce::String& text) {
        juce::SystemClipboard::copyTextToClipboard (text);
    });
