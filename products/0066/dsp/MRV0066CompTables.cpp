// The compressor's tables: the static curve and the three ballistics tables,
// by ratio position (rows 0 … 20) and, for the ballistics, by level column
// (columns 0 … 22, column c a detector level of −66 + 3c dBFS).
//
// How the ballistics tables are made. Four rows of each are reference
// values, kept here exactly (six significant digits): row 0 (ratio 1.5),
// rows 6 and 7 (around the default ratio 3, position 6.72) and row 20 (the
// top of the table, ratio 5.96 and above). The rows between them are linear
// interpolations, column by column, computed when this file is compiled:
//   rows 1 … 5:   row k = (1 − k/6)·row 0 + (k/6)·row 6;
//   rows 8 … 19:  row k = (1 − f)·row 7 + f·row 20 with f = (k − 7)/12,
//                 so that row 19 equals row 20: the ballistics level off at
//                 the top of the table as the static curve does (its limit
//                 is 89.68, 89.70 and 89.70 dB at positions 18, 19 and 20).
// Interpolation keeps the measured rows' structure: in every row, columns
// 0 … 7 hold one value (levels at or below −45 dBFS behave alike).

#include "products/0066/dsp/MRV0066Comp.h"

namespace
{

using Row = std::array<double, MRV0066Comp::kLevelColumns>;
using Table = MRV0066Comp::CoefficientTable;

// A reference row: the value shared by columns 0 … 7, then columns 8 … 22.
constexpr Row reference (double low, const std::array<double, MRV0066Comp::kLevelColumns - 8>& rest)
{
    Row row {};
    for (unsigned c = 0; c < 8; ++c)
        row[c] = low;
    for (unsigned c = 8; c < MRV0066Comp::kLevelColumns; ++c)
        row[c] = rest[c - 8];
    return row;
}

constexpr Row between (const Row& a, const Row& b, double f)
{
    Row row {};
    for (unsigned c = 0; c < MRV0066Comp::kLevelColumns; ++c)
        row[c] = (1.0 - f) * a[c] + f * b[c];
    return row;
}

constexpr Table fill (const Row& row0, const Row& row6, const Row& row7, const Row& row20)
{
    Table t {};
    t[0] = row0;
    for (unsigned k = 1; k < 6; ++k)
        t[k] = between (row0, row6, (double) k / 6.0);
    t[6] = row6;
    t[7] = row7;
    for (unsigned k = 8; k < 20; ++k)
        t[k] = between (row7, row20, (double) (k - 7) / 12.0);
    t[20] = row20;
    return t;
}

} // namespace

constinit const std::array<double, MRV0066Comp::kRatioPositions> MRV0066Comp::kRatioCurveLimit = {
    12.3394963828193, 12.3431198176595, 14.5881748720763, 17.2557382233218, 18.6209113542677, 19.9797808862931,
    21.4047538988671, 22.6357835871443, 24.4095063146395, 25.6599928750187, 27.345134098531,  29.2329994873789,
    31.8600230644104, 35.5851384766052, 38.2549014016284, 41.9565736089101, 48.8913587480457, 60.2159836419324,
    89.6842725457487, 89.7044790746328, 89.7013755095699,
};

constinit const std::array<double, MRV0066Comp::kRatioPositions> MRV0066Comp::kRatioCurveScale = {
    0.0375084054545187,  0.0375070536903744, 0.0360859098566024, 0.033569853796298,   0.0321699191612591,
    0.030775901327683,   0.0293485585315719, 0.0281611853009995, 0.0265420027355842,  0.0254709422206063,
    0.0241215867837763,  0.0227348345391789, 0.0210098166951651, 0.0189220382571486,  0.0176442375259674,
    0.0161191381821468,  0.0138540719964323, 0.011255062975725,  0.00755761923717818, 0.00755591684938576,
    0.00755617827300797,
};

constinit const MRV0066Comp::CoefficientTable MRV0066Comp::kGrTimeCoef = fill (
    reference (-0.320951, { -0.315892, -0.317215, -0.33844, -0.343622, -0.357943, -0.374447, -0.386737, -0.390945,
                            -0.361843, -0.401377, -0.384471, -0.405772, -0.376462, -0.382189, -0.387733 }),
    reference (-0.197653, { -0.197667, -0.197233, -0.227979, -0.225487, -0.228756, -0.231725, -0.206933, -0.229514,
                            -0.205738, -0.206749, -0.211613, -0.220121, -0.224377, -0.193303, -0.1884 }),
    reference (-0.170552, { -0.188891, -0.188011, -0.223973, -0.214157, -0.192279, -0.222799, -0.222315, -0.189087,
                            -0.218589, -0.195958, -0.200559, -0.214937, -0.20534, -0.202397, -0.250617 }),
    reference (0.030201, { 0.0187723, -0.00750422, -0.0190118, -0.0286806, -0.0312547, -0.0361695, -0.0384019,
                           -0.0390008, -0.0434663, -0.139775, -0.140275, -0.127032, -0.117657, -0.113081, -0.109141 }));

constinit const MRV0066Comp::CoefficientTable MRV0066Comp::kDeltaTimeCoef =
    fill (reference (-0.247513, { -0.255215, -0.252823, -0.253789, -0.252547, -0.245335, -0.248342, -0.251081,
                                  -0.235799, -0.250458, -0.217076, -0.227161, -0.2097, -0.23132, -0.22756, -0.220859 }),
          reference (-0.201764, { -0.197217, -0.187333, -0.18795, -0.177627, -0.169233, -0.162558, -0.159296, -0.143634,
                                  -0.124522, -0.122343, -0.117853, -0.113572, -0.113281, -0.129447, -0.130858 }),
          reference (-0.211854, { -0.194878, -0.185576, -0.183912, -0.171293, -0.161629, -0.156977, -0.155348, -0.11451,
                                  -0.129439, -0.11541, -0.11031, -0.100117, -0.104214, -0.106987, -0.0769186 }),
          reference (-0.183688, { -0.193635, -0.172268, -0.162885, -0.150141, -0.144211, -0.132363, -0.12347, -0.115224,
                                  -0.101047, -0.00834864, 0.0042629, 0.00106771, 0.0003816, 0.00379435, 0.00719679 }));

constinit const MRV0066Comp::CoefficientTable MRV0066Comp::kDeltaTargetCoef =
    fill (reference (0.515444, { 0.537568, 0.588994, 0.416812, 0.457727, 0.440116, 0.300073, 0.241002, 0.325375,
                                 0.926188, 0.670317, 0.686125, 0.558902, 0.557788, 0.584934, 0.562161 }),
          reference (0.614933, { 0.491884, 0.493587, -0.0512474, 0.0172497, 0.0210981, 0.0375955, 0.51174, 0.261461,
                                 2.21377, 1.84934, 1.5501, 1.21639, 0.992971, 1.46334, 1.51993 }),
          reference (0.784059, { 0.508944, 0.506361, -0.116073, 0.0569405, 0.522213, 0.00760108, 0.0477633, 3.64225,
                                 0.354679, 1.99766, 1.68758, 1.26795, 1.34385, 1.26971, 0.574238 }),
          reference (8.37827, { 8.37842, 8.37866, 8.37875, 8.37881, 8.37882, 8.37885, 8.37886, 8.37885, 8.37888, 8.3795,
                                8.01047, 8.01054, 8.01061, 8.01059, 8.01058 }));
