#pragma once

// Everything about one host parameter that is not code: range, default and
// steps; names, texts and unit; how the editor shows and edits it; how it
// depends on other parameters; how it behaves per channel layout; and how the
// host sees it.
//
// A product's table is a fixed array of these, one per parameter in index
// order, generated from the product's data file when the product is built and
// constructed once when the plug-in loads. Rows never change afterwards, so
// any thread may read them. Readers either index the table or take a copy of
// one row: the copy is deep (containers own their elements) and independent
// of the table. Fixed texts are pointers to string literals that live as long
// as the program; the record never frees them, and a copy shares them.
//
// The members are in declaration order of the record that every product
// shares; a product's generator writes every one of them for every row, so
// no member of a table silently keeps a default.

#include "params/ParameterElements.h"
#include "params/ParameterKinds.h"
#include "params/StepSize.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct ParameterDescriptor
{
    // Row position; the host identifier is its decimal text.
    std::int32_t index = 0;
    // Place in the keyboard focus cycle; a permutation of 0 … N-1 over a table.
    std::int32_t focusOrder = 0;
    float defaultValue = 0.0f; // plain
    float minValue = 0.0f;     // plain range start
    float maxValue = 1.0f;     // plain range end
    // The control's value axis runs along x.
    bool horizontal = false;
    StepSize normalStep;         // step mode 1
    StepSize fineStep;           // step mode 0 and the resolution values snap to
    StepSize coarseStep;         // step mode 2
    const char* name = "";       // display name, also seen by the host
    const char* helpAnchor = ""; // the name without anything but letters and digits
    // Exclusive link group: a gesture setting this parameter to exactly 1
    // sets every listed parameter to 0.
    std::vector<std::int32_t> linkedParameters;
    // Parameters the product DSP changes in reaction to this one.
    std::vector<std::int32_t> dspLinkTargets;
    RgbColour primaryColour;
    RgbColour secondaryColour;
    DescriptorRect bounds;      // editor coordinates
    DescriptorRect contentRect; // control coordinates: the value area
    DescriptorRect markerRect;  // control coordinates: corners of the hover/focus markers
    DescriptorRect hatchRect;   // sketch controls: sizes the hatch when useHatchRect is set
    bool useHatchRect = false;
    // Areas (control coordinates, edges included) that are not hit-sensitive;
    // a rectangle without positive width and height is ignored.
    std::vector<DescriptorRect> holeRects;
    float cornerRadius = 0.0f; // of the focus ring
    // Exactly one in every row; the first is the key in the state URL.
    std::vector<const char*> shortCodes;
    std::int32_t linkFloorIndex = -1;   // partner kept at or above linkFactor x value; -1 none
    std::int32_t linkCeilingIndex = -1; // partner kept at or below linkFactor x value; -1 none
    float linkFactor = -1.0f;
    ValueKind valueKind = ValueKind::choice;
    WidgetKind widgetKind = WidgetKind::slider;      // any code not listed has no control
    WidgetStyle widgetStyle = WidgetStyle::standard; // compact has its own text rules
    std::int32_t valueTextLayout = 0; // copied into the control's value-text record
    // The normal value-text font, and the one used while a special label shows.
    std::vector<ParameterTextStyle> textStyles;
    // 1: a trigger; its control springs back to the default.
    std::int32_t momentary = 0;
    AutomationKind automationKind = AutomationKind::continuous;
    // 1 frequency text in kHz from 1000 Hz; 7 decimals follow the fine step;
    // the compact record's rounding flags follow it (1 magnitude steps, 4
    // unscaled fine step).
    std::int32_t displayRule = 0;
    std::int32_t section = 0;   // editor section of the control
    std::int32_t sketchId = -1; // product view element that edits it; -1 none
    // Tempo-derived duration (s) to unit: times it for a time, divided by it
    // for a frequency. Non-zero also gives the control tap tempo.
    float tapScale = 0.0f;
    // More decimals where 0 < |value| < 10.
    bool finerBelowTen = false;
    std::int32_t handleSize = 0;
    // One rectangle per value (editor coordinates) for choices and switches.
    std::vector<DescriptorRect> choiceRects;
    std::vector<const char*> choiceLabels;
    // Choice labels by language tag; replace choiceLabels for that language.
    std::map<std::string, std::vector<std::string>> localizedChoiceLabels;
    // One per value, one for a trigger, or fewer when later values are excluded.
    std::vector<const char*> longLabels;
    const char* unit = nullptr; // null: no unit
    const char* format = "";    // printf format of the plain value
    // Words shown within 0.01 of their value, without a unit.
    std::vector<SpecialValueLabel> specialValues;
    // Per value: controls shown / hidden while it is selected (applied only
    // when both lists are non-empty).
    std::vector<std::vector<std::int32_t>> shownByChoice;
    std::vector<std::vector<std::int32_t>> hiddenByChoice;
    // Per plain value: controls that are inactive while this parameter holds it.
    std::map<float, std::vector<std::int32_t>> disabledByValue;
    // Every control named in disabledByValue, each once.
    std::vector<std::int32_t> disableTargets;
    std::int32_t disableMode = 0;
    // Per plain value: product view elements (sketch ids) disabled while it is held.
    std::map<float, std::vector<std::int32_t>> sketchesDisabledByValue;
    std::vector<std::int32_t> sketchDisableTargets;
    // On a link switch: value source -> the parameters following it while the switch is on.
    std::map<std::int32_t, std::vector<std::int32_t>> switchLinks;
    std::int32_t sourceSwitch = 0; // on a value source: its switch; 0 otherwise
    bool isValueSource = false;
    std::vector<std::int32_t> sourceTargets; // on a value source: its followers
    std::int32_t followSource = 0;           // on a follower: its source; 0 otherwise
    bool isFollower = false;
    std::int32_t followSwitch = 0; // on a follower: its switch; 0 otherwise
    // On a follower: 1 mirrors (normalised 1 - source), 0 copies.
    std::int32_t followInverted = 0;
    // Availability by main-bus layouts; empty: always available.
    std::map<LayoutKey, LayoutAvailability> layoutAvailability;
    // Per choice value: the bus configurations in which it may be chosen.
    std::map<std::int32_t, std::vector<ChannelCountPair>> allowedConfigurations;
    // Ascending plain values where the coarse step stops.
    std::vector<float> detents;
    std::vector<ScaleMark> scaleMarks;
    // (max - min) / fineStep + 1; the number of choices of a choice or switch.
    float numValues = 0.0f;
    // Numeric value of each choice, ascending, for typed entry.
    std::vector<float> choiceValues;
    // Typed text matching pattern k as a whole selects choice k.
    std::vector<EntryPattern> entryPatterns;
    bool inverted = false; // the value axis runs backwards
    std::vector<SpareRecord> spareRecords;
    // Empty, or one flag per value: a flagged value cannot be chosen.
    std::vector<bool> excludedValues;
    std::int32_t advancedPage = -1; // -1 main area, else the advanced page
    // (major << 16) + (minor << 8) + patch of the release that introduced it.
    std::int32_t versionHint = 0;
    bool spareFlagA = false;
    // A Shift/Command press on an indexed control also reaches what lies behind it.
    std::int32_t passThroughA = 0;
    std::int32_t passThroughB = 0;
    std::int32_t passThroughC = 0;
    bool suppressPainterFlag = false;
    std::set<std::string> tags;

    bool operator== (const ParameterDescriptor&) const = default;
};
