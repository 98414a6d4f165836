#pragma once

// The small value types that a parameter descriptor is made of. All are plain
// aggregates that compare member by member.

#include "core/utils/MRVChecked.h"
#include "params/StepSize.h"

#include <compare>
#include <cstdint>
#include <map>
#include <regex>
#include <string>

// A colour component is an 8-bit value divided by 255.
struct RgbColour
{
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;

    bool operator== (const RgbColour&) const = default;
};

// A rectangle: in editor pixels (unscaled layout) or in a control's own
// coordinates, as the member that holds it says.
struct DescriptorRect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    bool operator== (const DescriptorRect&) const = default;
};

// A font of a value text: a typeface id of the editor's font collection, a
// size in points of the unscaled layout and font-variation coordinates by
// OpenType axis tag ("wdth", "wght"). A single entry with an empty tag and
// the value 0 stands for no variation.
struct ParameterTextStyle
{
    std::int32_t typeface = 0;
    float size = 0.0f;
    std::map<std::string, float> axes;

    bool operator== (const ParameterTextStyle&) const = default;
};

// A value shown as a word instead of a number ("Max", "mute").
struct SpecialValueLabel
{
    float value = 0.0f;
    const char* label = nullptr;

    bool operator== (const SpecialValueLabel&) const = default;
};

// A scale label for the plain value `value`, placed between `from` and `to`
// along the control's value axis, in the control's own coordinates.
struct ScaleMark
{
    float value = 0.0f;
    float from = 0.0f;
    float to = 0.0f;

    bool operator== (const ScaleMark&) const = default;
};

// Main input and main output layout (QWChannelSet codes), -1 for any. Keys
// order by input first, then output.
struct LayoutKey
{
    std::int32_t inputLayout = -1;
    std::int32_t outputLayout = -1;

    auto operator<=> (const LayoutKey&) const = default;
};

// What a channel layout does to a parameter. State 1: available (the value
// is not used). State 0 or 2: not available; the parameter is first set to
// `value`, and state 2 also marks it inactive.
struct LayoutAvailability
{
    std::int32_t state = 1;
    MRVChecked<float> value;

    bool operator== (const LayoutAvailability&) const = default;
};

// A bus configuration as main input and main output channel counts.
struct ChannelCountPair
{
    std::int32_t inputChannels = 0;
    std::int32_t outputChannels = 0;

    bool operator== (const ChannelCountPair&) const = default;
};

// A typed-entry pattern: the compiled expression and the text it was made
// from. std::regex can neither be compared nor printed, so the source text
// travels with it; two patterns are equal when their texts are.
struct EntryPattern
{
    std::string source;
    std::regex expression;

    EntryPattern() = default;
    explicit EntryPattern (std::string text) : source (std::move (text)), expression (source) {}

    bool operator== (const EntryPattern& other) const { return source == other.source; }
};

// A record kept for data compatibility; nothing in this system reads it.
struct SpareRecord
{
    std::int32_t kind = 0;
    float value = 0.0f;

    bool operator== (const SpareRecord&) const = default;
};
