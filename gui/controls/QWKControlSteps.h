#pragma once

// How a control moves a parameter's value: the rational step of a parameter
// at a value, snapping to it, detents, and the search for the next grid
// point when stepping up or down.
//
// Steps are fractions (StepSize) because the grids are decimal: a step of
// 1/10 dB kept as a float would drift off the grid after a few additions,
// while rounding v * d / n to an integer and multiplying back lands on the
// grid every time.
//
// The grid can change with the value (1 Hz below 1 kHz, 10 Hz above;
// 0.1 ms below 10 ms), so "the next grid point" is searched in fine steps
// until the value moves onto a point of the mode's grid: stepping up from
// 995 Hz in standard mode reaches 1000, then 1010, never 1005.
//
// Pure functions of the product's parameter table; message thread or any.

#include "gui/controls/QWKInputMap.h"
#include "params/ParameterTable.h"

#include <functional>
#include <optional>
#include <vector>

// The step of the parameter in a step mode at a plain value.
StepSize stepForValue (const ParameterTable& table, unsigned index, int stepMode, float plain);

// The value rounded to the step of the mode at that value (halves away from
// zero) and held inside the range. NaN stays NaN.
float snapToStep (const ParameterTable& table, unsigned index, int stepMode, float plain);

// The detent nearest to v (a tie takes the lower one; beyond the ends the
// first or last). detents must be sorted and not empty.
float nearestDetent (const std::vector<float>& detents, float v);

// One step of a value e (already snapped to the fine grid) up (direction
// +1) or down (-1): the next grid point of the mode, the next detent in
// coarse mode when the row has detents, or the other end of the range with
// wrap-around at an end. Discrete parameters only take values that
// `accept` approves: refused candidates are stepped over. Returns nothing
// when no acceptable value is found (the caller then sets nothing).
std::optional<float> steppedValue (const ParameterTable& table, unsigned index, int stepMode, float e, int direction,
                                   bool wrapAround, const std::function<bool (float)>& accept = {});
