#include "params/ParameterShortInfo.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace
{

// The DSP base and the product tables rely on the leading fields being
// index, minimum, maximum and default, in that order and with those types,
// so that a table row can be written as a braced list.
TEST (ParameterShortInfo, LeadingFieldsAreIndexRangeAndDefault)
{
    const ParameterShortInfo row { 3, -60.0f, 0.0f, -18.0f, { 1, 10 }, { 3, 1 }, { 1, 2 } };
    EXPECT_EQ (row.index, 3);
    EXPECT_EQ (row.minValue, -60.0f);
    EXPECT_EQ (row.maxValue, 0.0f);
    EXPECT_EQ (row.defaultValue, -18.0f);
    EXPECT_EQ (row.fineStep.denominator, 10);
    EXPECT_EQ (row.coarseStep.numerator, 3);
    EXPECT_EQ (row.normalStep.denominator, 2);

    static_assert (offsetof (ParameterShortInfo, index) == 0);
    static_assert (offsetof (ParameterShortInfo, minValue) == 4);
    static_assert (offsetof (ParameterShortInfo, maxValue) == 8);
    static_assert (offsetof (ParameterShortInfo, defaultValue) == 12);
}

} // namespace
