#pragma once

// Value conversions of a product's parameters: plain value (in the
// parameter's unit and range) <-> normalised value (0 … 1, what the host
// automates), the range ends and defaults, snapping to the parameter's
// resolution, and the test whether a plain value may be taken.
//
// All arithmetic is single precision with the float library functions, in
// the order the curves were tuned with: snapping ties and centre values
// ("0.505 on Master Mix gives 51") depend on it. The functions are pure,
// allocate nothing and may be called on any thread, the audio thread
// included.
//
// The normalised value of a plain value inside the range always lies in
// 0 … 1: plainToNormalised holds it there. The host stores and automates
// what it gets, and the lower segment of a trim curve ends a few 1e-8 below
// 0 at its floor of -96 dB, which a strict host would refuse or save as a
// negative value. Otherwise the conversions do not clamp: a plain value
// outside the range, or a normalised value outside 0 … 1, is mapped by the
// same formula (the preset store tells a stored out-of-range value from the
// clamped one by it). snapToPrecision is the function that holds plain
// values inside the range; text typed by a host is held there by
// getValueForText (ParameterText.h).

#include "params/ParameterTable.h"

#include <unordered_set>
#include <vector>

// Normalised value of a plain value, held inside 0 … 1 when the plain value
// lies inside the range; 0 for an index past the table.
float plainToNormalised (const ParameterTable& table, unsigned index, float plain) noexcept;

// Plain value of a normalised value; 0 for an index past the table.
float normalisedToPlain (const ParameterTable& table, unsigned index, float normalised) noexcept;

// Range minimum, maximum and default plain value; 0 for an index past the table.
float rangeStart (const ParameterTable& table, unsigned index) noexcept;
float rangeEnd (const ParameterTable& table, unsigned index) noexcept;
float plainDefault (const ParameterTable& table, unsigned index) noexcept;

// The plain value rounded to the parameter's resolution (the fine step,
// scaled with the magnitude or made finer below 10 as the compact record's
// flags say; ties away from zero) and held inside its range. A NaN gives the
// range start, infinities the range ends. Throws std::out_of_range
// "array::at" for an index past the table.
float snapToPrecision (const ParameterTable& table, unsigned index, float plain);

// snapToPrecision (normalisedToPlain (...)): the editor's form of the conversion.
float normalisedToSnappedPlain (const ParameterTable& table, unsigned index, float normalised);

// The controls' name for the same conversion: normalisedToPlain, then the
// value rounded to the fine step. The controls' fine step follows the same
// magnitude and below-ten rules as snapToPrecision's resolution, so the two
// are one function.
inline float normalisedToPlainSnapped (const ParameterTable& table, unsigned index, float normalised)
{
    return normalisedToSnappedPlain (table, index, normalised);
}

// Whether the parameter may take a plain value: not excluded and inside the
// range (both ends included). excludedBits holds one flag per integer value
// (the value rounded half away from zero picks the flag; negative values
// have none); excludedValues holds further excluded plain values (+0 and -0
// are one value). A NaN is never allowed. Throws std::out_of_range
// "array::at" for an index past the table.
bool isValueAllowed (const ParameterTable& table, unsigned index, float plain, const std::vector<bool>& excludedBits,
                     const std::unordered_set<float>& excludedValues);

// The same with the row's own excluded values and no further ones.
bool isValueAllowed (const ParameterTable& table, unsigned index, float plain);

// The flag of excludedBits that the plain value picks, if any: false for a
// NaN, a negative value or a value past the last flag.
bool isExcludedBit (const std::vector<bool>& excludedBits, float plain) noexcept;

// The resolution the value text shows and snapping rounds to at a plain
// value, as numerator / denominator of the plain unit (the fine step with
// the magnitude and below-ten rules of the compact record).
StepSize resolutionAt (const ParameterShortInfo& info, float plain) noexcept;

// Rounds half away from zero the way the stored values were made: the float
// plus 0.49999997 with the sign of the float, truncated. False (and out
// untouched) for a NaN or a value whose rounded magnitude does not fit in
// 63 bits.
bool roundHalfAwayToInt64 (float value, long long& out) noexcept;
