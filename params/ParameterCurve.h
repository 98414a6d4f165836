#pragma once

// How one parameter maps its plain value (in its unit and range) to the
// normalised value 0 … 1 that the host automates, and back.
//
// Every parameter of both products uses one of six curve families; a product
// table holds one record per parameter with the family and its constants,
// written by the product's generator. The constants are the exact floats the
// products were tuned with, and the arithmetic (ParameterConversions.cpp) is
// single precision in a fixed order, so a stored normalised value maps to the
// same plain value on every build. Range ends come from the compact record.

#include <array>
#include <cstdint>

enum class ParameterCurveFamily : std::int32_t
{
    identity,          // n = x (the 0 … 1 switches and choices)
    linear,            // n = (x - min) / (max - min)
    rational,          // n = a (x - min) / (x + b): a skewed curve with a chosen centre
    offsetLog,         // n = ln ((x - c) / (min - c)) / k
    logFrequency,      // n = (ln x - ln min) / ln (max / min)
    twoSegmentDbCurve, // the trims: exponential up to a knee at n = 0.333, linear above
};

struct ParameterCurve
{
    ParameterCurveFamily family = ParameterCurveFamily::identity;
    // The family's constants, in the order of the factory functions below;
    // unused ones are 0.
    std::array<float, 7> k {};

    bool operator== (const ParameterCurve&) const = default;

    static constexpr ParameterCurve identity() { return { ParameterCurveFamily::identity, {} }; }
    static constexpr ParameterCurve linear() { return { ParameterCurveFamily::linear, {} }; }

    // a and b with n(max) = 1 and the centre value at 0.5.
    static constexpr ParameterCurve rational (float a, float b) { return { ParameterCurveFamily::rational, { a, b } }; }

    // c, min - c and k = ln ((max - c) / (min - c)).
    static constexpr ParameterCurve offsetLog (float c, float minMinusC, float k)
    {
        return { ParameterCurveFamily::offsetLog, { c, minMinusC, k } };
    }

    // ln min, 1 / ln (max / min) and ln (max / min).
    static constexpr ParameterCurve logFrequency (float lnMin, float inverseLnRatio, float lnRatio)
    {
        return { ParameterCurveFamily::logFrequency, { lnMin, inverseLnRatio, lnRatio } };
    }

    // The two-segment dB curve of the trims, whose floor (-96 dB, "mute")
    // maps to 0 and whose knee K maps to 0.333: above the knee the straight
    // line n = (x + A) / B, below it n = G (10^((x - K) / D) - C); H = 1 / G.
    // The segments meet at the knee with equal value and slope.
    static constexpr ParameterCurve twoSegmentDbCurve (float K, float A, float B, float C, float D, float G, float H)
    {
        return { ParameterCurveFamily::twoSegmentDbCurve, { K, A, B, C, D, G, H } };
    }
};

// The normalised value at which the two segments of a trim curve meet.
inline constexpr float kTrimKneeNormalised = 0.333f;
