#pragma once

// The codes of a parameter row that say what kind of thing it is: what its
// value means, which control edits it, how that control looks, and how the
// host automates it.
//
// The numbers are the ones the products' data files and every stored table
// use; they never change. The table generator (generate_parameter_table.py)
// knows the same names and writes every row with them, and the generated
// source checks each name's number at compile time, so a code that is not
// listed here stops the build instead of reaching a control as a bare number.

#include <cstdint>

// What the value means; it selects the text, the unit and the entry rules.
enum class ValueKind : std::int32_t
{
    choice = 0,
    percent = 1,
    onOff = 2,
    decibels = 4,
    frequency = 5,    // Hz; typed "k" and "kHz" scale it, tapped tempo gives a rate
    rate = 6,         // tapped tempo gives a rate, as for a frequency
    milliseconds = 8, // typed "s" scales it; tapped tempo and note lengths give a time
    ratio = 9,
    fraction = 10,  // the slider takes a fraction (3/4) as typed entry
    tempoTime = 13, // the controls treat it as milliseconds for tempo entry
};

// The editor control built for the row. Codes not listed (4, 5, 9, 10) get
// no control.
enum class WidgetKind : std::int32_t
{
    slider = 0,         // a range control when the row has a floor link
    indexedButton = 1,  // choice: a pill lit by the value ("On"/"Off" for a single label)
    indexedStepper = 2, // choice: a click steps through the values
    indexedArrows = 3,  // choice with arrows either side
    number = 6,
    toggleGroup = 7,
    toggle = 8,
    blank = 11,       // no drawing; takes the row's gestures (tap tempo)
    sketch = 12,      // the row is edited on a product view
    indexedMenu = 13, // choice with arrows and a wider hit zone for its menu
};

// The look of the control; each control kind reads the styles it knows and
// draws the standard look for any other.
enum class WidgetStyle : std::int32_t
{
    standard = 0,
    outlined = 1,       // slider: outlined see-through body; accent value text
    solid = 2,          // indexed: a solid pill
    raised = 3,         // indexed: a solid pill with a soft outline; never dimmed
    litWhenOn = 4,      // indexed: a pill only while on
    flush = 5,          // indexed: the focus ring on the value rectangle
    switchLook = 7,     // toggle: an off and an on rectangle; a click advances
    darkenedWhenOn = 8, // indexed: the pill darkens while on
    textOnly = 9,       // number: the value text alone, in the accent colour
    compact = 10,       // slider: text only on hover; its own zero and unit texts
    edgeAligned = 11,   // bar along the track's edge; accent value text
};

// How the host automates the parameter.
enum class AutomationKind : std::int32_t
{
    continuous = 0,
    discrete = 1, // the host parameter reports itself discrete; steps skip excluded values
    notAutomatable = 2,
};
