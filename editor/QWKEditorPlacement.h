#pragma once

// Where a parameter row's control lives: the placement codes of the
// parameter table's section column. One definition for the editor's layout
// and its keyboard focus order, so the two agree on what the advanced pane
// holds.

#include "params/ParameterDescriptor.h"

#include <cstdint>

namespace juce::editorPlacement
{

enum Placement : std::int32_t
{
    mainArea = 0,
    taskColumn = 1,
    advancedPaneItself = 2,
    advancedPaneStrip = 3,
    advancedPage = 4,
};

inline bool onAdvancedPane (const ParameterDescriptor& row)
{
    return row.section == advancedPaneItself || row.section == advancedPaneStrip;
}

} // namespace juce::editorPlacement
