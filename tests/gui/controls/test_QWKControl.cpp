// The control base on the compressor's parameters: stepping by keys with
// modifiers, modifier clicks, typed entry (numbers, fractions of the host
// tempo, note names, choices by digits), tap tempo, the wheel and trackpad,
// the lock and the painter's dimming. The host listener checks that every
// input path opens and closes its gestures in pairs. Modifiers are macOS
// key states read through the input map, plus Linux rows where the meaning
// differs.

#include "tests/gui/controls/ControlTestRig.h"

#include "gui/controls/QWKControlSteps.h"
#include "gui/controls/QWKTapTempo.h"
#include "gui/controls/QWKTypedEntry.h"
#include "platform/gfx/Surface.h"

#include <cmath>

namespace test_QWKControl
{

using namespace juce;
using controls_test::Rig;
using Key = QWKInputMap::Key;

namespace
{

constexpr unsigned ratio = 1, grMeterRange = 2, threshold = 3, makeup = 5, apply = 6, attack = 7, mix = 10, vuMode = 13,
                   readout = 18, softClipInput = 23, scFreqLow = 30, resetMeters = 54;
constexpr int macShift = 1, macCtrl = 2, macAlt = 4, macCommand = 8;

QWKControl::Options entry (int mode)
{
    QWKControl::Options o;
    o.entryMode = mode;
    return o;
}

long double noteHz (int note) { return 440.0L * std::pow (2.0L, (note - 69) / 12.0L); }

MouseEvent mouseEvent (Component& c, ModifierKeys mods, std::int64_t timeMs, int clicks = 1)
{
    const Time t (timeMs);
    return MouseEvent (Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, mods,
                       MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, { 5.0f, 5.0f }, t, clicks,
                       false);
}

MouseWheelDetails wheel (float dy, bool smooth)
{
    MouseWheelDetails w {};
    w.deltaY = dy;
    w.isSmooth = smooth;
    return w;
}

} // namespace

TEST (Control, ArrowKeysStepWithModifiersInsideOneKeyboardGesture)
{
    const struct
    {
        unsigned index;
        float from;
        Key key;
        int macRaw;
        float expected;
    } rows[] = {
        { threshold, -12.3f, Key::up, 0, -12.0f },
        { threshold, -12.3f, Key::up, macShift, -12.0f },
        { threshold, -12.3f, Key::up, macCommand, -12.2f },
        { threshold, -12.3f, Key::right, 0, -12.0f },
        { threshold, -12.3f, Key::down, macShift, -15.0f },
        { threshold, -12.3f, Key::left, macCommand, -12.4f },
        // The macOS Control key is not Command.
        { threshold, -12.3f, Key::up, macCtrl, -12.0f },
        { scFreqLow, 125.0f, Key::up, macShift, 160.0f },
        { scFreqLow, 125.0f, Key::down, macShift, 100.0f },
        { attack, 1500.0f, Key::up, 0, 1510.0f },
        { attack, 1500.0f, Key::up, macShift, 1600.0f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "index " << row.index << " from " << row.from << " raw " << row.macRaw);
        Rig rig (row.index);
        rig.focus();
        rig.setPlain (row.from);
        rig.pressKey (row.key, row.macRaw);
        EXPECT_FLOAT_EQ (rig.plain(), row.expected);
        EXPECT_EQ (rig.listener.begins[(int) row.index], 1);
        EXPECT_TRUE (rig.gesturesBalanced());
    }

    // Linux: the Control key is Command (fine steps).
    Rig rig (threshold);
    rig.control.inputMap = QWKInputMap (QWKInputMap::Platform::linuxX11);
    rig.focus();
    rig.setPlain (-12.3f);
    rig.pressKey (Key::up, ModifierKeys::ctrlModifier);
    EXPECT_FLOAT_EQ (rig.plain(), -12.2f);
    // The Coarse granularity swaps standard and coarse.
    rig.control.granularity = 1;
    rig.setPlain (-12.3f);
    rig.pressKey (Key::up);
    EXPECT_FLOAT_EQ (rig.plain(), -12.0f);
    rig.setPlain (-12.3f);
    rig.pressKey (Key::down);
    EXPECT_FLOAT_EQ (rig.plain(), -15.0f);
    EXPECT_TRUE (rig.gesturesBalanced());
}

TEST (Control, ModifierClicksMirrorOrReset)
{
    const struct
    {
        unsigned index;
        float from;
        int macRaw;
        bool handled;
        float expected;
    } rows[] = {
        { softClipInput, 4.5f, macShift | macAlt, true, -4.5f },
        { softClipInput, -4.5f, macShift | macAlt, true, 4.5f },
        { softClipInput, 4.5f, macAlt, true, 0.0f },
        { softClipInput, 4.5f, macShift | macAlt | macCommand, false, 4.5f },
        { softClipInput, 4.5f, macShift, false, 4.5f },
        // Not bipolar: anything with Option resets.
        { mix, 40.0f, macAlt, true, 100.0f },
        { mix, 40.0f, macShift | macAlt, true, 100.0f },
        { mix, 40.0f, macShift | macAlt | macCommand, true, 100.0f },
        { mix, 40.0f, macCommand, false, 40.0f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "index " << row.index << " raw " << row.macRaw);
        Rig rig (row.index);
        rig.setPlain (row.from);
        EXPECT_EQ (rig.control.handleModifierClick (ModifierKeys (row.macRaw | ModifierKeys::leftButtonModifier)),
                   row.handled);
        EXPECT_FLOAT_EQ (rig.plain(), row.expected);
        EXPECT_EQ (rig.listener.begins[(int) row.index], row.handled ? 1 : 0);
        EXPECT_TRUE (rig.gesturesBalanced());
    }
}

TEST (Control, TypedNumbersFractionsAndNotes)
{
    const struct
    {
        unsigned index;
        int mode;
        const char* text;
        long double reference; // before the parameter's snap
        float expected;        // after it
    } rows[] = {
        { makeup, QWKTypedEntry::number, "12.5", 12.5L, 12.5f },
        // Fractions of a 4/4 bar at 120 BPM: a bar lasts 2 s.
        { attack, QWKTypedEntry::number, "1/16", 2000.0L / 16, 125.0f },
        { attack, QWKTypedEntry::number, "1/8T", 2000.0L / 8 * 2 / 3, 167.0f },
        { attack, QWKTypedEntry::number, "1/4d", 2000.0L / 4 * 3 / 2, 750.0f },
        { attack, QWKTypedEntry::number, "1/4D", 2000.0L / 4 * 3 / 2, 750.0f },
        // Note names in equal temperament; a lower-case "b" as the letter is
        // B, not a flat.
        { scFreqLow, QWKTypedEntry::numberOrNote, "a4", noteHz (69), 440.0f },
        { scFreqLow, QWKTypedEntry::numberOrNote, "C#4", noteHz (61), 277.0f },
        { scFreqLow, QWKTypedEntry::numberOrNote, "Bb3", noteHz (58), 233.0f },
        { scFreqLow, QWKTypedEntry::numberOrNote, "bb3", noteHz (59), 247.0f },
        { scFreqLow, QWKTypedEntry::numberOrNote, "1.2k", 1200.0L, 1200.0f },
        { scFreqLow, QWKTypedEntry::numberOrNote, "A-1", noteHz (9), 20.0f },
        // A quarter of a bar as a frequency: 0.5 s is 2 Hz (held at 20 Hz).
        { scFreqLow, QWKTypedEntry::number, "1/4", 2.0L, 20.0f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        Rig rig (row.index, entry (row.mode));
        rig.focus();
        rig.control.hostTempo = 120.0;
        const auto& d = rig.control.getDescriptor();
        const auto parsed = QWKTypedEntry::parseValue (row.text, d.valueKind, rig.control.hasFractionEntry(), 120.0);
        ASSERT_TRUE (parsed.has_value());
        EXPECT_NEAR ((long double) *parsed, row.reference, 1e-4L * row.reference);

        rig.type (row.text);
        EXPECT_EQ (rig.control.getTypedText(), row.text);
        rig.pressKey (Key::enter);
        EXPECT_TRUE (rig.control.getTypedText().isEmpty());
        EXPECT_FLOAT_EQ (rig.plain(), row.expected);
        EXPECT_EQ (rig.listener.begins[(int) row.index], 1);
        EXPECT_TRUE (rig.gesturesBalanced());
    }
}

TEST (Control, TypingIsFilteredAndUnparsableTextSetsNothing)
{
    Rig rig (makeup, entry (QWKTypedEntry::number));
    rig.focus();
    rig.setPlain (3.0f);
    rig.type ("12.");
    EXPECT_TRUE (rig.control.appendTypedCharacter ('.')); // refused but consumed
    EXPECT_EQ (rig.control.getTypedText(), "12.");
    EXPECT_TRUE (rig.control.deleteTypedCharacter());
    EXPECT_EQ (rig.control.getTypedText(), "12");
    rig.pressKey (Key::escape);
    EXPECT_TRUE (rig.control.getTypedText().isEmpty());
    EXPECT_FLOAT_EQ (rig.plain(), 3.0f);
    // Backspace on an empty entry goes on to JUCE; a space does not start one.
    EXPECT_FALSE (rig.control.deleteTypedCharacter());
    EXPECT_FALSE (rig.control.appendTypedCharacter (' '));
    // "-" alone passes the filter but does not parse.
    rig.type ("-");
    EXPECT_FALSE (rig.control.commitTypedEntry());
    EXPECT_FLOAT_EQ (rig.plain(), 3.0f);
    EXPECT_TRUE (rig.gesturesBalanced());

    // The filter expressions per mode.
    const struct
    {
        int mode;
        bool fraction;
        const char* text;
        bool accepted;
    } filters[] = {
        { QWKTypedEntry::number, false, "-12.5k", true },    { QWKTypedEntry::number, false, "1/4", false },
        { QWKTypedEntry::number, true, "1/8T", true },       { QWKTypedEntry::number, true, "1/8X", false },
        { QWKTypedEntry::numberOrNote, false, "C#4", true }, { QWKTypedEntry::numberOrNote, false, "H4", false },
        { QWKTypedEntry::fraction, false, "3/4", true },     { QWKTypedEntry::fraction, false, "-3/4", false },
        { QWKTypedEntry::choiceDigits, false, "1", false },
    };
    for (const auto& f : filters)
        EXPECT_EQ (QWKTypedEntry::filterAccepts (f.mode, f.fraction, f.text), f.accepted) << f.text;
    // A fraction with nothing below the line sets nothing.
    EXPECT_FALSE (QWKTypedEntry::parseValue ("1/", ValueKind::milliseconds, true, 120.0).has_value());
    // Without a tempo a fraction is a plain quotient.
    EXPECT_FLOAT_EQ (*QWKTypedEntry::parseValue ("3/4", ValueKind::milliseconds, true, std::nullopt), 0.75f);
}

TEST (Control, TypedNoteNamesShowSharpsAndFlats)
{
    EXPECT_EQ (QWKTypedEntry::displayText ("c#4"), String::fromUTF8 ("C\xe2\x99\xaf"
                                                                     "4"));
    EXPECT_EQ (QWKTypedEntry::displayText ("Bb3"), String::fromUTF8 ("B\xe2\x99\xad"
                                                                     "3"));
    EXPECT_EQ (QWKTypedEntry::displayText ("bb3"), "BB3");

    Rig rig (scFreqLow, entry (QWKTypedEntry::numberOrNote));
    rig.focus();
    rig.type ("c#4");
    rig.control.updateValueText();
    const auto& pending = rig.control.getPainter()->getPending();
    ASSERT_NE (pending.text, nullptr);
    const auto& runs = pending.text->lists[0].runs;
    ASSERT_GE (runs.size(), 2u);
    EXPECT_EQ (runs[0].text, "C\xe2\x99\xaf"
                             "4");
    EXPECT_EQ (runs.back().text, "|"); // the caret
    EXPECT_TRUE (pending.text->lists[0].ready.load());
}

TEST (Control, ChoicesByDigits)
{
    // Three or four choices: one digit commits at once.
    {
        Rig rig (vuMode, entry (QWKTypedEntry::choiceDigits));
        rig.focus();
        rig.type ("2");
        EXPECT_FLOAT_EQ (rig.plain(), 1.0f);
        EXPECT_FALSE (rig.control.isDigitEntryPending());
        EXPECT_TRUE (rig.gesturesBalanced());
    }
    // The readout has twelve values of which only the first three can be
    // chosen: one digit is enough.
    {
        Rig rig (readout, entry (QWKTypedEntry::choiceDigits));
        rig.focus();
        rig.type ("2");
        EXPECT_FLOAT_EQ (rig.plain(), 1.0f);
        EXPECT_FALSE (rig.control.isDigitEntryPending());
    }
    // Twelve choices that can all be chosen: a digit waits 250 ms for a
    // second one.
    {
        auto rows = std::vector<ParameterDescriptor> (MRV0066::parameterDescriptors().begin(),
                                                      MRV0066::parameterDescriptors().end());
        rows[readout].excludedValues.clear();
        auto view = MRV0066::parameterTable();
        view.descriptors = rows;
        Rig rig (readout, entry (QWKTypedEntry::choiceDigits), view);
        rig.focus();
        rig.setPlain (5.0f);
        rig.type ("1");
        EXPECT_TRUE (rig.control.isDigitEntryPending());
        rig.steadyMs += 100.0;
        rig.control.update (true);
        EXPECT_FLOAT_EQ (rig.plain(), 5.0f);
        rig.type ("1");
        rig.steadyMs += 250.0;
        rig.control.update (true);
        EXPECT_FLOAT_EQ (rig.plain(), 5.0f); // not yet older than 250 ms
        rig.steadyMs += 1.0;
        rig.control.update (true);
        EXPECT_FLOAT_EQ (rig.plain(), 10.0f);
        EXPECT_FALSE (rig.control.isDigitEntryPending());

        rig.type ("1");
        rig.steadyMs += 300.0;
        rig.control.update (true);
        EXPECT_FLOAT_EQ (rig.plain(), 0.0f);
        EXPECT_EQ (rig.listener.begins[(int) readout], 2);
        EXPECT_TRUE (rig.gesturesBalanced());
    }
}

namespace
{

// Keys as the window delivers them to the focused control: each character
// a press through the peer's key dispatch, then its release.
void typeThroughWindow (Rig& rig, const String& text)
{
    auto* peer = rig.window.getPeer();
    ASSERT_NE (peer, nullptr);
    for (const auto c : text)
    {
        peer->handleKeyPress (KeyPress ((int) c, ModifierKeys(), c));
        peer->handleKeyUpOrDown (false);
    }
}

void pressReturnThroughWindow (Rig& rig)
{
    auto* peer = rig.window.getPeer();
    ASSERT_NE (peer, nullptr);
    peer->handleKeyPress (KeyPress (rig.control.inputMap.keyCodeOf (Key::enter), ModifierKeys(), '\r'));
    peer->handleKeyUpOrDown (false);
}

} // namespace

// A number far beyond the range, typed and committed with Return, lands at
// the nearer end of the range in one keyboard gesture, for every kind of
// value. The grid rounding works in 64-bit integers; a typed 1e20 must not
// overflow it and land at the lower end (0 dB makeup, 0 % mix). Each row
// starts inside the range, away from both ends.
TEST (Control, TypedValuesBeyondTheRangeLandAtTheNearerEnd)
{
    // The readout with every value selectable: twelve choices, so the
    // digits accumulate until Return.
    auto rows = std::vector<ParameterDescriptor> (MRV0066::parameterDescriptors().begin(),
                                                  MRV0066::parameterDescriptors().end());
    rows[readout].excludedValues.clear();
    auto allReadouts = MRV0066::parameterTable();
    allReadouts.descriptors = rows;

    const struct
    {
        const char* kind;
        unsigned index;
        int mode;
        const ParameterTable& table;
    } parameters[] = {
        { "linear", ratio, QWKTypedEntry::number, MRV0066::parameterTable() },
        { "dB", makeup, QWKTypedEntry::number, MRV0066::parameterTable() },
        { "dB below zero", threshold, QWKTypedEntry::number, MRV0066::parameterTable() },
        { "frequency", scFreqLow, QWKTypedEntry::numberOrNote, MRV0066::parameterTable() },
        { "time", attack, QWKTypedEntry::number, MRV0066::parameterTable() },
        { "percent", mix, QWKTypedEntry::number, MRV0066::parameterTable() },
        { "choice", readout, QWKTypedEntry::choiceDigits, allReadouts },
    };
    const String nines = String::repeatedString ("9", 20);
    const struct
    {
        String text;
        int end; // +1 the upper end, -1 the lower
    } typed[] = {
        { nines, +1 },
        { "-" + nines, -1 },
        { "1000000000000000k", +1 },
    };
    for (const auto& p : parameters)
        for (const auto& t : typed)
        {
            SCOPED_TRACE (String (p.kind) + ": " + t.text);
            Rig rig (p.index, entry (p.mode), p.table);
            rig.focus();
            const float lo = rangeStart (p.table, p.index), hi = rangeEnd (p.table, p.index);
            rig.setPlain (snapToStep (p.table, p.index, 0, lo + 0.37f * (hi - lo)));
            ASSERT_GT (rig.plain(), lo);
            ASSERT_LT (rig.plain(), hi);

            typeThroughWindow (rig, t.text);
            pressReturnThroughWindow (rig);
            // A choice takes no sign: "-" is refused and the digits stay.
            const int end = p.mode == QWKTypedEntry::choiceDigits ? +1 : t.end;
            EXPECT_EQ (rig.plain(), end > 0 ? hi : lo);
            EXPECT_EQ (rig.listener.begins[(int) p.index], 1);
            EXPECT_TRUE (rig.gesturesBalanced());
        }
}

// The character filter takes no exponent: in "1e308" and "1e400" the "e" is
// refused as it is typed, and the rest commits as the digits alone would,
// at the end of the range where they lie beyond it.
TEST (Control, TypedExponentsAreRefusedAndTheDigitsCommitAsTyped)
{
    for (const unsigned index : { makeup, attack, mix })
        for (const char* text : { "1e308", "1e400" })
        {
            SCOPED_TRACE (String (text) + " into " + String (index));
            Rig withExponent (index, entry (QWKTypedEntry::number)), digitsOnly (index, entry (QWKTypedEntry::number));
            withExponent.focus();
            typeThroughWindow (withExponent, text);
            const String digits = String (text).removeCharacters ("e");
            EXPECT_EQ (withExponent.control.getTypedText(), digits);
            pressReturnThroughWindow (withExponent);

            digitsOnly.focus();
            typeThroughWindow (digitsOnly, digits);
            pressReturnThroughWindow (digitsOnly);
            EXPECT_EQ (withExponent.plain(), digitsOnly.plain());
            const float hi = rangeEnd (withExponent.table(), index);
            if (digits.getDoubleValue() > hi)
            {
                EXPECT_EQ (withExponent.plain(), hi);
            }
            EXPECT_TRUE (withExponent.gesturesBalanced());
        }
}

TEST (Control, TapTempoSmoothsTheIntervalAndRestartsAfterALongGap)
{
    QWKControl::Options o;
    o.tapTempo = true;
    Rig rig (attack, o);
    rig.focus();
    ASSERT_NE (rig.control.getTapState(), nullptr);
    // Attack: 1.2 x 5000 ms / 1000 = 6 s, held at 5 s.
    EXPECT_DOUBLE_EQ (rig.control.getTapState()->maximumInterval, 5.0);
    EXPECT_NEAR (QWKTapTempo::maximumIntervalFor (ValueKind::frequency, 1.0f, 20.0f, 20000.0f), 1.2 / 20.0, 1e-12);
    EXPECT_DOUBLE_EQ (QWKTapTempo::maximumIntervalFor (ValueKind::decibels, 0.0f, -60.0f, 0.0f), 5.0);

    rig.setPlain (50.0f);
    // The 't' key taps at the wall clock.
    rig.type ("t");
    rig.wallMs += 500;
    rig.type ("t");
    EXPECT_FLOAT_EQ (rig.plain(), 500.0f);

    // A late third tap is pulled towards the history by 0.3^(s / elapsed).
    rig.wallMs += 800;
    rig.type ("t");
    const long double s = 0.5L, c = 0.8L, elapsed = 1.3L;
    const long double smoothed = c + (s - c) * std::pow (0.3L, s / std::min (elapsed, 4.0L));
    EXPECT_FLOAT_EQ (rig.plain(), (float) std::llround (smoothed * 1000.0L));

    // A gap longer than 5 s restarts without setting; a click tap (source 2)
    // starts a sequence of its own.
    const float before = rig.plain();
    rig.wallMs += 5001;
    rig.type ("t");
    EXPECT_FLOAT_EQ (rig.plain(), before);
    rig.control.tapTempo (2, (double) rig.wallMs + 300.0);
    EXPECT_FLOAT_EQ (rig.plain(), before);
    rig.control.tapTempo (2, (double) rig.wallMs + 700.0);
    EXPECT_FLOAT_EQ (rig.plain(), 400.0f);
    EXPECT_TRUE (rig.gesturesBalanced());
}

TEST (Control, GesturesBalanceOnEveryMousePath)
{
    // A drag with one gesture per drag, ended by the release.
    {
        QWKControl::Options o;
        o.gesturePerDrag = true;
        Rig rig (threshold, o);
        rig.control.mouseDown (mouseEvent (rig.control, ModifierKeys::leftButtonModifier, 1000));
        EXPECT_EQ (rig.param().openGestures (QWKControl::mouseSource), 1);
        rig.control.dragToValue (standardStep, rig.param().getValue(), 0.0f, -30.0f);
        EXPECT_TRUE (rig.control.handleModifierClick (ModifierKeys (macAlt | ModifierKeys::leftButtonModifier)));
        rig.control.mouseUp (mouseEvent (rig.control, {}, 1100));
        EXPECT_EQ (rig.listener.begins[(int) threshold], 1);
        EXPECT_TRUE (rig.gesturesBalanced());
    }
    // A double click on a continuous parameter resets inside one gesture.
    {
        Rig rig (mix);
        rig.setPlain (30.0f);
        rig.control.mouseDown (mouseEvent (rig.control, ModifierKeys::leftButtonModifier, 1000, 2));
        EXPECT_FLOAT_EQ (rig.plain(), 100.0f);
        EXPECT_EQ (rig.listener.begins[(int) mix], 1);
        EXPECT_TRUE (rig.gesturesBalanced());
    }
    // A popup click (macOS Control-click) goes to the parent, not a drag.
    {
        Rig rig (mix);
        rig.control.mouseDown (
            mouseEvent (rig.control, ModifierKeys (macCtrl | ModifierKeys::leftButtonModifier), 1000));
        EXPECT_FALSE (rig.control.isDragging());
        rig.control.inputMap = QWKInputMap (QWKInputMap::Platform::linuxX11);
        rig.control.mouseDown (
            mouseEvent (rig.control, ModifierKeys (macCtrl | ModifierKeys::leftButtonModifier), 1000));
        EXPECT_TRUE (rig.control.isDragging());
        rig.control.mouseUp (mouseEvent (rig.control, {}, 1100));
        EXPECT_TRUE (rig.gesturesBalanced());
    }
}

TEST (Control, WheelOnAMenuStepsAtMostOncePer150Milliseconds)
{
    Rig rig (readout);
    rig.control.scrollingEnabled = true;
    // The readout's first three choices can be chosen; stepping stops there.
    const struct
    {
        std::int64_t time;
        float expected;
    } events[] = { { 1000, 1.0f }, { 1100, 1.0f }, { 1200, 2.0f }, { 1400, 2.0f } };
    for (const auto& e : events)
    {
        rig.control.mouseWheelMove (mouseEvent (rig.control, {}, e.time), wheel (0.1f, false));
        EXPECT_FLOAT_EQ (rig.plain(), e.expected) << e.time;
    }
    EXPECT_TRUE (rig.gesturesBalanced());
}

TEST (Control, TrackpadActsOnceTheAccumulatedDeltaReachesHalfAPixel)
{
    Rig rig (threshold);
    rig.control.scrollingEnabled = true;
    rig.setPlain (-30.0f);
    // 0.002 x 128 = 0.256 per event: the second event crosses 0.5.
    rig.control.mouseWheelMove (mouseEvent (rig.control, {}, 1000), wheel (0.002f, true));
    EXPECT_FLOAT_EQ (rig.plain(), -30.0f);
    EXPECT_EQ (rig.listener.begins[(int) threshold], 0);
    rig.control.mouseWheelMove (mouseEvent (rig.control, {}, 1010), wheel (0.002f, true));
    EXPECT_FLOAT_EQ (rig.plain(), -29.5f); // less than a step of drag: one step up
    // Events at the same time, during a drag or with scrolling off do nothing.
    rig.control.mouseWheelMove (mouseEvent (rig.control, {}, 1010), wheel (0.5f, true));
    rig.control.scrollingEnabled = false;
    rig.control.mouseWheelMove (mouseEvent (rig.control, {}, 1020), wheel (0.5f, true));
    EXPECT_FLOAT_EQ (rig.plain(), -29.5f);
    EXPECT_EQ (rig.listener.begins[(int) threshold], 1);
    EXPECT_TRUE (rig.gesturesBalanced());
}

TEST (Control, MasterSwitchAndMomentaryParametersNeverShowALock)
{
    for (const unsigned index : { 0u, apply, resetMeters, threshold, grMeterRange })
    {
        Rig rig (index);
        const bool lockable = index != 0 && index != apply && index != resetMeters;
        rig.control.setLockIndicator (true);
        const auto& pending = rig.control.getPainter()->getPending();
        EXPECT_EQ (pending.lockable, lockable) << index;
        EXPECT_EQ (pending.locked, lockable) << index;
    }
}

TEST (Control, InactiveControlsAreDimmedAndTheTapDipsTheLayer)
{
    Rig rig (threshold);
    auto painter = rig.control.getPainter();
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (80, 130));
    ASSERT_NE (surface, nullptr);

    rig.control.update (true);
    painter->paint (surface->canvas());
    EXPECT_FLOAT_EQ (painter->lastLayerAlpha, 1.0f);

    rig.control.setInactiveBy (0, true);
    rig.control.updateInactiveState();
    EXPECT_TRUE (rig.control.isInactive());
    rig.control.update (true);
    rig.control.updateValueText();
    painter->paint (surface->canvas());
    EXPECT_FLOAT_EQ (painter->lastLayerAlpha, 0.4f);
    ASSERT_NE (painter->getPending().text, nullptr);
    EXPECT_FLOAT_EQ (painter->getPending().text->lists[0].alpha, 0.75f);

    // The tap dip: 1 - 0.5 sin(pi sqrt(p)), its bottom 0.5 at a quarter of
    // the 90 ms channel, 22.5 ms.
    EXPECT_FLOAT_EQ (QWKControl::Painter::tapDip (true, 22.5f / 90.0f), 0.5f);
    EXPECT_FLOAT_EQ (QWKControl::Painter::tapDip (true, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ (QWKControl::Painter::tapDip (true, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ (QWKControl::Painter::tapDip (false, 0.25f), 1.0f);
    EXPECT_FLOAT_EQ (QWKControl::Painter::layerAlpha (0.5f, 1.0f, false), 0.2f);
    EXPECT_FLOAT_EQ (QWKControl::Painter::layerAlpha (0.5f, 1.0f, true), 0.5f);
}

TEST (PainterAnimation, StepCoefficientAndRuns)
{
    for (const float ms : { 90.0f, 150.0f, 500.0f })
    {
        QWKPainterAnimation a;
        a.setDuration (ms);
        const long double step = 1.0L / (60.0L * ms * 0.001L);
        EXPECT_NEAR (a.step.load(), (float) step, 1e-6f) << ms;
        // After one duration a following value has e^-5 of its distance left.
        EXPECT_NEAR (std::pow ((long double) a.coefficient.load(), 1.0L / step), std::exp (-5.0L), 1e-5L) << ms;
    }

    QWKPainterAnimation a;
    a.setDuration (90.0f);
    a.start(); // snap: completes on its first paint
    EXPECT_FLOAT_EQ (a.progress.load(), 1.0f);
    a.advance();
    a.advance();
    EXPECT_FALSE (a.isRunning());
    EXPECT_TRUE (a.takeNotify());
    EXPECT_FALSE (a.takeNotify());

    a.snap = false;
    a.start();
    a.restart.store (false); // what the control's update does
    int frames = 0;
    while (a.isRunning() && frames < 100)
    {
        a.advance();
        ++frames;
    }
    // 90 ms at 60 frames per second: 5.4 frames, so the sixth reaches 1.
    EXPECT_EQ (frames, 6);
    EXPECT_TRUE (a.takeNotify());
}

TEST (Control, LockHatchOnlyOnLockableLockedControls)
{
    // Pixels of the margin band around the value area, rendered twice.
    const auto render = [] (Rig& rig) {
        auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (80, 130));
        rig.control.update (true);
        rig.control.getPainter()->paint (surface->canvas());
        auto image = surface->makeImageSnapshot();
        return image;
    };
    for (const unsigned index : { threshold, apply })
    {
        Rig plain (index), locked (index);
        locked.control.setLockIndicator (true);
        // Force the flag on a momentary control too: lockable false must
        // still keep the hatch away.
        locked.control.getPainter()->editPending().locked = true;
        locked.control.getPainter()->publish();
        const auto a = render (plain), b = render (locked);
        ASSERT_NE (a, nullptr);
        bool differs = false;
        for (int y = 0; y < a->height(); ++y)
            for (int x = 0; x < a->width(); ++x)
                differs = differs || a->pixel (x, y) != b->pixel (x, y);
        EXPECT_EQ (differs, index == threshold) << index;
    }
    // The hatch: strokes along the edges inside the band, corner marks.
    const auto& row = MRV0066::parameterTable().descriptor (threshold);
    const auto hatch = QWKControl::Painter::buildLockHatch (row);
    EXPECT_FALSE (hatch.isEmpty());
    EXPECT_TRUE (QWKControl::Painter::buildLockHatch (MRV0066::parameterTable().descriptor (2)).isEmpty()); // sketch
}

TEST (Control, DrawItemsRebuildOnlyWhenLanguageSchemeOrHoverChange)
{
    Rig rig (threshold);
    auto painter = rig.control.getPainter();
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (80, 130));
    const auto paintWith = [&] (int language, int scheme, bool hover) {
        rig.control.setDisplayOptions (language, scheme, hover);
        painter->paint (surface->canvas());
    };
    paintWith (0, 0, true);
    EXPECT_EQ (painter->itemRebuilds, 1);
    paintWith (4, 0, true);
    paintWith (4, 0, true);
    EXPECT_EQ (painter->itemRebuilds, 2);
    paintWith (4, 1, true);
    paintWith (4, 1, false);
    EXPECT_EQ (painter->itemRebuilds, 4);
    // Switching hover markers off clears the hover flag.
    rig.control.mouseEnter (mouseEvent (rig.control, {}, 1000));
    EXPECT_FALSE (painter->getPending().hover);
    rig.control.setDisplayOptions (4, 1, true);
    rig.control.mouseEnter (mouseEvent (rig.control, {}, 1000));
    EXPECT_TRUE (painter->getPending().hover);
    rig.control.setDisplayOptions (4, 1, false);
    EXPECT_FALSE (painter->getPending().hover);
}

TEST (Control, ChangingModifiersDuringADragMovesTheReference)
{
    Rig rig (threshold);
    // Not dragging: nothing to do.
    EXPECT_TRUE (rig.control.handleDragModifierChange (ModifierKeys (macShift), true, 3.0f, 40.0f));
    rig.control.mouseDown (mouseEvent (rig.control, ModifierKeys::leftButtonModifier, 1000));
    ASSERT_TRUE (rig.control.isDragging());
    // Same modifiers: keep measuring from the press.
    EXPECT_FALSE (rig.control.handleDragModifierChange (ModifierKeys::leftButtonModifier, true, 3.0f, 40.0f));
    // Shift pressed: the step mode changes, measure from here.
    EXPECT_TRUE (rig.control.handleDragModifierChange (ModifierKeys (macShift | ModifierKeys::leftButtonModifier), true,
                                                       3.0f, 40.0f));
    EXPECT_FALSE (rig.control.handleDragModifierChange (ModifierKeys (macShift), true, 3.0f, 50.0f));
    // Option alone and a missing position never rebase.
    EXPECT_TRUE (rig.control.handleDragModifierChange (ModifierKeys (macAlt), true, 3.0f, 40.0f));
    EXPECT_TRUE (rig.control.handleDragModifierChange (ModifierKeys (macCommand), false, 0.0f, 0.0f));
    rig.control.mouseUp (mouseEvent (rig.control, {}, 1100));
    EXPECT_TRUE (rig.gesturesBalanced());
}

} // namespace test_QWKControl
