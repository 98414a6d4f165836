#pragma once

// The rules a descriptor row states about its parameter beyond its value:
// availability per channel layout, choices allowed per bus configuration,
// which controls and view elements a value shows, hides or disables, how a
// follower derives its value from its source, and the keyboard focus cycle.
// The processor, the editor, the controls and the preset loader apply them;
// the rules are written here once for every product.

#include "params/ParameterDescriptor.h"
#include "params/ParameterTable.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

// The layout entry that applies to a main input and output layout
// (QWChannelSet codes): the key (in, out), else (in, any), else (any, out),
// else (any, any); null when none applies (the parameter is left as it is).
const LayoutAvailability* findLayoutAvailability (const ParameterDescriptor& row, std::int32_t inputLayout,
                                                  std::int32_t outputLayout);

// The plain value the main layouts fix the parameter at: that of the entry
// that applies when it makes the parameter unavailable (state 0 or 2);
// none while the parameter is available.
std::optional<float> layoutFixedValue (const ParameterDescriptor& row, std::int32_t inputLayout,
                                       std::int32_t outputLayout);

// The choice values that may not be chosen in a bus configuration: those of
// allowedConfigurations whose list lacks the pair of channel counts.
std::vector<float> valuesExcludedForConfiguration (const ParameterDescriptor& row, std::int32_t inputChannels,
                                                   std::int32_t outputChannels);

// The controls a choice value hides and shows: first every hidden one is
// made invisible, then every shown one visible. Null lists when the row does
// not steer visibility (both per-value lists must be non-empty) or the value
// has no entry.
struct ChoiceVisibility
{
    const std::vector<std::int32_t>* hidden = nullptr;
    const std::vector<std::int32_t>* shown = nullptr;
};
ChoiceVisibility choiceVisibility (const ParameterDescriptor& row, float plain);

// Which parameters currently mark which targets (controls or view elements)
// inactive. A target is inactive while any parameter marks it. Each
// parameter's value decides its own marks only: an entry for the value marks
// exactly the listed targets among the parameter's targets; no entry removes
// its marks from all of them.
class DependencyMarks
{
public:
    void apply (std::int32_t source, const std::map<float, std::vector<std::int32_t>>& byValue,
                const std::vector<std::int32_t>& targets, float plain);

    bool isInactive (std::int32_t target) const;
    bool isMarkedBy (std::int32_t target, std::int32_t source) const;

private:
    std::map<std::int32_t, std::set<std::int32_t>> mMarks; // target -> marking parameters
};

// The row's control marks (disabledByValue over disableTargets).
void applyDisabledByValue (DependencyMarks& controls, const ParameterDescriptor& row, float plain);

// The row's view-element marks (sketchesDisabledByValue over sketchDisableTargets).
void applySketchesDisabledByValue (DependencyMarks& sketches, const ParameterDescriptor& row, float plain);

// A follower's normalised value while its switch is on: the source's, or 1
// minus it when the follower mirrors it.
float followerNormalised (const ParameterDescriptor& follower, float sourceNormalised) noexcept;

// Whether a link switch at this normalised value (that of its snapped plain
// value, what the host shows and the state stores) holds its followers: any
// value but zero, a NaN included.
bool isLinkSwitchOn (float normalised) noexcept;

// The plain value a follower holds while its switch is on and its source
// holds sourcePlain: the source's snapped value carried over through the
// normalised values (followerNormalised), snapped to the follower's
// resolution, as the host parameter stores it. Throws std::out_of_range
// "array::at" for an index past the table, std::invalid_argument for a row
// that follows nothing.
float followerPlain (const ParameterTable& table, unsigned follower, float sourcePlain);

// The parameter indices in keyboard focus order: position p holds the
// parameter whose focusOrder is p. Throws std::invalid_argument when the
// table's focus orders are not a permutation of 0 … N-1.
std::vector<std::int32_t> keyboardFocusOrder (const ParameterTable& table);

// The parameter after (or before) one in the focus cycle, wrapping from the
// last place to the first and back, passing over parameters in the skipped
// sections. The parameter itself when no other one qualifies.
std::int32_t nextInFocusOrder (const ParameterTable& table, std::int32_t parameter,
                               std::span<const std::int32_t> skippedSections = {});
std::int32_t previousInFocusOrder (const ParameterTable& table, std::int32_t parameter,
                                   std::span<const std::int32_t> skippedSections = {});
