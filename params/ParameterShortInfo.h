#pragma once

#include "params/StepSize.h"

#include <cstdint>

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
