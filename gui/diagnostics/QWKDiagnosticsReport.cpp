/*
 * Turns a diagnostics map and two load records into a list of styled runs, which is then either
 * joined into plain text or built into paragraphs. Both forms share the first lines; the menu form
 * ends with the copy hint, while the copied form goes on with further sections. Paragraph breaks
 * are not stored anywhere: they follow from style changes between neighbouring runs, so altering a
 * style's alignment also alters the layout. A copy collects a fresh full map, formats it and hands
 * the joined text to the clipboard function.
 */
#include "gui/diagnostics/QWKDiagnosticsReport.h"

#include <cmath>
#include <cstdio>

namespace
{

// The base of every style: regular, black, left, size 14.
juce::QWKTextStyle baseStyle (std::int32_t role, std::int32_t alignment)
{
    return juce::QWKTextStyle (role, 0xff000000, alignment, 0xff111111, 0, 14.0f);
}

juce::String fixed (double value, int decimals)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", decimals, value);
    return text;
}

// Rounded half away from zero, as a signed decimal.
juce::String roundedInteger (float value)
{
    // Infinity and NaN have no integer value, and converting them would be undefined. They arise
    // when the sample rate reads as 0.
    if (! std::isfinite (value)) return "0";
    return juce::String (static_cast<long long> (std::round (value)));
}

// Collects the runs in the order they are added. It keeps only a reference to the map, which must
// outlive it.
class Report
{
public:
    explicit Report (const DiagnosticsMap& map) : values (map) {}

    juce::String v (const char* key) const
    {
        const auto it = values.find (key);
        return it != values.end() ? it->second : juce::String ("?");
    }

    bool has (const char* key) const { return values.count (key) != 0; }

    void heading (const juce::String& text) { runs.push_back ({ text + "\n", diagnosticsHeadingStyle() }); }

    // Adds three runs, all left-aligned, so consecutive lines stay in one paragraph although the
    // value's style differs from the label's.
    void line (const juce::String& label, const juce::String& value)
    {
        runs.push_back ({ label, diagnosticsLabelStyle() });
        runs.push_back ({ value, diagnosticsValueStyle() });
        lineBreak();
    }

    void lineBreak() { runs.push_back ({ "\n", diagnosticsLabelStyle() }); }

    void run (const juce::String& text, const juce::QWKTextStyle& style) { runs.push_back ({ text, style }); }

    std::vector<DiagnosticsRun> runs;

private:
    const DiagnosticsMap& values;
};

} // namespace

juce::QWKTextStyle diagnosticsLabelStyle() { return baseStyle (0, 0); }
juce::QWKTextStyle diagnosticsValueStyle() { return baseStyle (2, 0); }
juce::QWKTextStyle diagnosticsHeadingStyle() { return baseStyle (1, 1); }
juce::QWKTextStyle diagnosticsNoteStyle() { return baseStyle (1, 0); }

juce::String diagnosticsLoadText (const juce::QWKCPUUsage* usage)
{
    const float load = usage != nullptr ? usage->load.load() : -1.0f;
    // Written as a negated comparison so that NaN is caught along with the negative "no figure"
    // mark.
    if (! (load >= 0.0f)) return "Loading...";
    return fixed (load, 1) + "%";
}

juce::String diagnosticsFrameRateText (const juce::QWKCPUUsage* usage)
{
    const float load = usage != nullptr ? usage->load.load() : -1.0f;
    if (! (load >= 0.0f)) return "Loading...";
    // The load is the mean frame time in percent of 1/60 s.
    const float n = std::round (60.0f / (load * 0.01f));
    // A load of 12 gives 60 / 0.12 = 500. A load of 0 divides to infinity and ends here as
    // "1000+", before the conversion to int.
    if (! (n <= 1000.0f)) return "1000+";
    return juce::String (static_cast<int> (n));
}

juce::String diagnosticsMillisecondsText (const juce::String& latency, const juce::String& sampleRate)
{
    // Samples divided by kHz are milliseconds: 64 at "48" gives 1.33. A text without a number,
    // such as "?", reads as 0.
    const float ms = latency.getFloatValue() / sampleRate.getFloatValue();
    if (ms > 0.0f)
    {
        // The negated logarithm, rounded up, is the number of decimals up to the first significant
        // digit. For 32 / 44.1 = 0.726 it is 0.14, so one decimal and "0.7"; for 2 / 48 = 0.042 it
        // is 1.38, so two decimals and "0.04".
        const float digits = -std::log10 (ms);
        const int decimals = digits > 0.0f ? static_cast<int> (std::ceil (digits)) : 0;
        if (decimals > 0) return fixed (ms, decimals);
    }
    // Reached from 1 ms upwards (72 / 48 = 1.5 gives "2"), for zero, and for results that are not
    // finite.
    return roundedInteger (ms);
}

std::vector<DiagnosticsRun> formatDiagnosticsReport (const DiagnosticsMap& values, const std::string& productName,
                                                     const juce::QWKCPUUsage* dspUsage,
                                                     const juce::QWKCPUUsage* frameUsage, DiagnosticsForm form)
{
    const bool copied = form == DiagnosticsForm::copied;
    const auto product = juce::String::fromUTF8 (productName.c_str());
    Report r (values);

    r.heading ((copied ? "# " : "") + product + " Info");
    r.line ("Architecture: ", r.v ("architecture"));
    r.line ("Build: ", kDiagnosticsBuild);
    r.line ("Channels: ", r.v ("channels"));
    r.line ("DSP Usage: ", diagnosticsLoadText (dspUsage));
    r.line ("Max FPS: ", diagnosticsFrameRateText (frameUsage));
    if (copied) r.line ("DAW: ", r.v ("daw"));
    r.line ("Format: ", r.v ("format"));
    r.line ("HiDPI: ", r.v ("scale") + "x");
    // Both values are needed for the milliseconds, so the whole line is dropped when either is
    // missing. 64 samples at 48 kHz read "Latency: 64 (1 ms)".
    if (r.has ("sampleRate") && r.has ("latency"))
    {
        r.run ("Latency: ", diagnosticsLabelStyle());
        r.run (r.v ("latency"), diagnosticsValueStyle());
        r.run (" (" + diagnosticsMillisecondsText (r.v ("latency"), r.v ("sampleRate")) + " ms)",
               diagnosticsNoteStyle());
        r.lineBreak();
    }
    r.line ("Max Buffer Size: ", r.v ("bufferSize"));
    if (copied) r.line ("Presets: ", r.v ("numFactoryPresets") + " (Factory), " + r.v ("numUserPresets") + " (User)");
    r.line ("Version: ", r.v ("version"));

    if (! copied)
    {
        // Centred after left-aligned lines, so the hint becomes a paragraph of its own.
        r.run ("Click to Copy to Clipboard", diagnosticsHeadingStyle());
        // The vector is a member of a local object, which a plain return would copy.
        return std::move (r.runs);
    }

    r.line ("Sample Rate: ", r.v ("sampleRate") + " kHz");
    r.line ("Settings: ", r.v ("setting"));
    // The line above already ended with its own break, so this one leaves a blank line before the
    // next heading.
    r.lineBreak();
    r.heading ("### System Info");
    r.line ("Model: ", r.v ("model"));
    r.line ("OS: ", r.v ("os"));
    r.line ("Processor: ", r.v ("processor"));
    r.line ("Processor Cores: ", r.v ("cores"));
    r.lineBreak();
    r.heading ("### Preferences");
    // The text ends each preference with its own "\n", so the break after it makes a blank line.
    r.run (r.v ("preferences"), diagnosticsLabelStyle());
    r.lineBreak();
    r.heading ("### Tests");
    r.line ("Prefs Test: ", r.v ("prefsTest"));
    return std::move (r.runs);
}

juce::String joinDiagnosticsRuns (const std::vector<DiagnosticsRun>& runs)
{
    juce::String text;
    for (const auto& run : runs)
        text += run.text;
    return text;
}

std::vector<juce::QWKParagraph> buildDiagnosticsParagraphs (const std::vector<DiagnosticsRun>& runs,
                                                            std::uint32_t textColour)
{
    std::vector<juce::QWKParagraph> paragraphs;
    // The same state object is passed to each append, so it has to live outside the loop and the
    // runs must be added in order.
    std::pair<std::int32_t, bool> state { 0, false };
    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        const auto& run = runs[i];
        auto text = run.text.toStdString();
        // Testing for the last run first keeps the look at the next one in range.
        const bool endsParagraph = i + 1 == runs.size() || runs[i + 1].style.alignment != run.style.alignment
                                   || runs[i + 1].style.secondColour != run.style.secondColour;
        // Cuts from the last break to the end of the text. The heading loses its "\n" this way,
        // and the break run before the centred hint becomes empty but is still appended.
        if (endsParagraph)
            if (const auto cut = text.rfind ('\n'); cut != std::string::npos) text.erase (cut);
        juce::appendStyledText (state, paragraphs, textColour, text, run.style);
    }
    return paragraphs;
}

void copyDiagnosticsToClipboard (const DiagnosticsSources& sources, const std::string& productName,
                                 const juce::QWKCPUUsage* dspUsage, const juce::QWKCPUUsage* frameUsage,
                                 const std::function<void (const juce::String&)>& clipboard)
{
    // Collected anew at the click because the menu's short map lacks keys such as "daw" and
    // "setting". The loads are read at this moment too.
    const auto map = collectDiagnostics (sources, DiagnosticsDetail::full);
    clipboard (joinDiagnosticsRuns (
        formatDiagnosticsReport (map, productName, dspUsage, frameUsage, DiagnosticsForm::copied)));
}
