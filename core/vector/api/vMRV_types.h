#pragma once

// Enumerations of the vector function API. Every function that takes one
// tests it only for zero against non-zero, so the zero enumerator names the
// default behaviour and any other value selects the alternative.

// Real-to-integer conversions (vMRV_vCopy).
enum vMRV_RoundingMode : int
{
    vMRV_kRoundTowardZero = 0,
    vMRV_kRoundToNearest = 1,
};

// Which of several equal extremes an index search reports.
enum vMRV_Index_Location : int
{
    vMRV_kFirstIndex = 0,
    vMRV_kLastIndex = 1,
};

// Whether vMRV_vMidSide halves its sum and difference.
enum vMRV_vMidSide_Mode : int
{
    vMRV_kMidSideHalved = 0,
    vMRV_kMidSideUnscaled = 1,
};

// Order of vMRV_vSortIndex.
enum vMRV_vSortIndex_Type : int
{
    vMRV_kSortAscending = 0,
    vMRV_kSortDescending = 1,
};

// Peak of vMRV_vHann: 2 (every value doubled) for zero, 1 for any other value.
enum vMRV_vHann_Type : int
{
    vMRV_kHannPeakTwo = 0,
    vMRV_kHannPeakOne = 1,
};
