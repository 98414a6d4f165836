#pragma once

// Constants both filter designs compute with: one definition, so the biquad
// and ladder designs convert decibels with the same bits.

#include <numbers>

namespace MRVFilterConstants
{

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kDbToLog = 0.11512925464970228; // ln(10) / 20

} // namespace MRVFilterConstants
