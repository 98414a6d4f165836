#pragma once

// A product's value conversions as plain functions of (index, value), the
// form that callers holding function pointers or a DSP value mapper take.
// The shared conversions (ParameterConversions.h) take the product's table
// as an argument; this binds one product's table at compile time:
//
//   using Conversions = ProductConversions<&MRV0067::parameterTable>;
//   float n = Conversions::plainToNormalised (25, -36.0f);
//
// Nothing is copied per product: every function forwards to the one
// implementation with the bound table.

#include "params/ParameterConversions.h"

template <const ParameterTable& (*table)()>
struct ProductConversions
{
    static float plainToNormalised (unsigned index, float plain) noexcept
    {
        return ::plainToNormalised (table(), index, plain);
    }
    static float normalisedToPlain (unsigned index, float normalised) noexcept
    {
        return ::normalisedToPlain (table(), index, normalised);
    }
    static float normalisedToPlainSnapped (unsigned index, float normalised)
    {
        return ::normalisedToPlainSnapped (table(), index, normalised);
    }
    static float snapToPrecision (unsigned index, float plain) { return ::snapToPrecision (table(), index, plain); }
    static float rangeStart (unsigned index) noexcept { return ::rangeStart (table(), index); }
    static float rangeEnd (unsigned index) noexcept { return ::rangeEnd (table(), index); }
    static float plainDefault (unsigned index) noexcept { return ::plainDefault (table(), index); }
};
