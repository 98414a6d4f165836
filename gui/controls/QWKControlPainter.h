#pragma once

// The animated channels every control kind's painter carries: one
// definition, so a kind cannot size its painter differently from the
// control that feeds it.

#include <cstddef>

namespace juce::controlPainter
{

inline constexpr int painterChannels = 7;
// The channel that follows the parameter's displayed value.
inline constexpr std::size_t valueChannel = 0;

} // namespace juce::controlPainter
