#pragma once

#include "params/StepSize.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The compact record of one parameter: what code that must not touch the
// full descriptor needs (range, default, step sizes and their rounding
// flags, short code). Each product keeps one constant table of these in
// parameter-index order.
//
// The DSP base reads only defaultValue, to seed its parameter states; the
// product DSP hands it a pointer to the first record and the count. Value
// snapping, value text and the editor's controls read the rest.
struct ParameterShortInfo
{
    std::int32_t index = 0;    // equals the record's position in the table
    float minValue = 0.0f;     // plain range start
    float maxValue = 1.0f;     // plain range end
    float defaultValue = 0.0f; // plain default

    StepSize fineStep {};   // step mode 0, and the resolution values snap to
    StepSize coarseStep {}; // step mode 2
    StepSize normalStep {}; // step mode 1

    // The step keeps three significant digits: its numerator is multiplied
    // by round(10^max(0, floor(log10 |v|) - 2)).
    bool magnitudeSteps = false;
    // Snapping never scales; the controls scale normal and coarse steps by
    // magnitude but never the fine step.
    bool unscaledFineStep = false;
    // Ten times finer steps while |v| < 10.
    bool finerBelowTen = false;

    // A positive value narrows the bounds within which snapping keeps the
    // value; -1 means none.
    float snapDivisions = -1.0f;

    const char* shortCode = ""; // the descriptor's first short code

    // Read by the controls only: ten times finer normal and coarse steps
    // while |v| < 1 (either flag enables it).
    bool subUnitSteps = false;
    // Read by the controls only: a normal or coarse step of 1 becomes the
    // power of two nearest to v.
    bool powerOfTwoSteps = false;
    bool subUnitStepsAlt = false;
};

// The DSP base and the product tables write a row as a braced list, relying
// on the leading fields being index, minimum, maximum and default, in that
// order and with those types, followed by the fine, coarse and normal steps.
static_assert (
    [] {
        constexpr ParameterShortInfo row { 3, -60.0f, 0.0f, -18.0f, { 1, 10 }, { 3, 1 }, { 1, 2 } };
        return row.index == 3 && row.minValue == -60.0f && row.maxValue == 0.0f && row.defaultValue == -18.0f
               && row.fineStep.denominator == 10 && row.coarseStep.numerator == 3 && row.normalStep.denominator == 2;
    }(),
    "a braced row must fill index, range, default and the three steps in that order");
static_assert (offsetof (ParameterShortInfo, index) == 0 && offsetof (ParameterShortInfo, minValue) == 4
                   && offsetof (ParameterShortInfo, maxValue) == 8 && offsetof (ParameterShortInfo, defaultValue) == 12,
               "the leading fields are four 4-byte values");

// The index of the record with a short code, or -1. A scan, usable in
// constant expressions: products check their named parameter indices
// against the generated table with it at compile time.
constexpr std::int32_t findShortCode (std::span<const ParameterShortInfo> infos, std::string_view code)
{
    for (const auto& info : infos)
        if (info.shortCode != nullptr && std::string_view (info.shortCode) == code) return info.index;
    return -1;
}
