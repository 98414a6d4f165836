#include "products/0066/dsp/MRV0066Comp.h"

#include "tests/products/0066/dsp/CompReference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using comp_reference::LD;

struct Table
{
    const char* name;
    const MRV0066Comp::CoefficientTable& table;
    const comp_reference::ReferenceRows& rows;
    double lowest, highest; // the range the reference rows span
};

const Table kTables[] = {
    { "grTime", MRV0066Comp::kGrTimeCoef, comp_reference::grTimeRows(), -0.41, 0.031 },
    { "deltaTime", MRV0066Comp::kDeltaTimeCoef, comp_reference::deltaTimeRows(), -0.26, 0.0072 },
    { "deltaTarget", MRV0066Comp::kDeltaTargetCoef, comp_reference::deltaTargetRows(), -0.117, 8.38 },
};

// The four reference rows of each ballistics table are kept exactly, and
// so is the static curve.
TEST (CompTables, ReferenceRowsAreKept)
{
    for (const auto& t : kTables)
    {
        SCOPED_TRACE (t.name);
        for (unsigned c = 0; c < MRV0066Comp::kLevelColumns; ++c)
        {
            EXPECT_EQ ((double) t.rows.r0[c], t.table[0][c]) << c;
            EXPECT_EQ ((double) t.rows.r6[c], t.table[6][c]) << c;
            EXPECT_EQ ((double) t.rows.r7[c], t.table[7][c]) << c;
            EXPECT_EQ ((double) t.rows.r20[c], t.table[20][c]) << c;
        }
    }
    for (unsigned k = 0; k < MRV0066Comp::kRatioPositions; ++k)
    {
        EXPECT_EQ ((double) comp_reference::kCurveLimit[k], MRV0066Comp::kRatioCurveLimit[k]) << k;
        EXPECT_EQ ((double) comp_reference::kCurveScale[k], MRV0066Comp::kRatioCurveScale[k]) << k;
    }
}

// The filled rows: linear between the reference rows (rows 1 … 5 from row 0
// to row 6, rows 8 … 19 from row 7 to row 20, reached at row 19), columns
// 0 … 7 equal in every row, rows 19 and 20 alike, every value within the
// range of the reference rows.
TEST (CompTables, FilledRowsInterpolateAndKeepTheStructure)
{
    for (const auto& t : kTables)
    {
        SCOPED_TRACE (t.name);
        for (unsigned k = 0; k < MRV0066Comp::kRatioPositions; ++k)
        {
            const auto expected = comp_reference::tableRow (t.rows, k);
            for (unsigned c = 0; c < MRV0066Comp::kLevelColumns; ++c)
            {
                EXPECT_NEAR ((double) expected[c], t.table[k][c], 1e-14) << k << ", " << c;
                EXPECT_GE (t.table[k][c], t.lowest);
                EXPECT_LE (t.table[k][c], t.highest);
                if (c < 8)
                {
                    EXPECT_EQ (t.table[k][0], t.table[k][c]) << k << ", " << c;
                }
            }
        }
        for (unsigned c = 0; c < MRV0066Comp::kLevelColumns; ++c)
            EXPECT_NEAR (t.table[20][c], t.table[19][c], 1e-12) << c;
        // Linear: equal steps from row to row inside each stretch.
        for (unsigned c = 0; c < MRV0066Comp::kLevelColumns; ++c)
        {
            for (unsigned k = 2; k <= 6; ++k)
                EXPECT_NEAR (t.table[k][c] - t.table[k - 1][c], t.table[1][c] - t.table[0][c], 1e-14);
            for (unsigned k = 9; k <= 19; ++k)
                EXPECT_NEAR (t.table[k][c] - t.table[k - 1][c], t.table[8][c] - t.table[7][c], 1e-14);
        }
    }
}

} // namespace
