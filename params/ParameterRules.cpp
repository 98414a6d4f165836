/*
 * Answers questions about a parameter from its descriptor row, or from the whole table for
 * followers and focus. The layout, choice and focus rules are computed afresh on every call, while
 * DependencyMarks keeps state between calls: the two applying functions feed it a row's lists
 * together with the current value, and the queries read what has built up. A follower's value
 * passes from the source's plain value through the normalised scale to the follower's own
 * resolution.
 */
#include "params/ParameterRules.h"

#include "params/ParameterConversions.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

const LayoutAvailability* findLayoutAvailability (const ParameterDescriptor& row, std::int32_t inputLayout,
                                                  std::int32_t outputLayout)
{
    const LayoutKey tries[] = { { inputLayout, outputLayout }, { inputLayout, -1 }, { -1, outputLayout }, { -1, -1 } };
    // The first match ends the search whatever its state, so an exact entry with state 1 keeps its
    // layout pair available even where the (-1, -1) entry has state 0.
    for (const auto& key : tries)
        if (const auto found = row.layoutAvailability.find (key); found != row.layoutAvailability.end())
            return &found->second;
    return nullptr;
}

std::optional<float> layoutFixedValue (const ParameterDescriptor& row, std::int32_t inputLayout,
                                       std::int32_t outputLayout)
{
    const LayoutAvailability* rule = findLayoutAvailability (row, inputLayout, outputLayout);
    if (rule == nullptr || (rule->state != 0 && rule->state != 2)) return std::nullopt;
    return rule->value.value();
}

std::vector<float> valuesExcludedForConfiguration (const ParameterDescriptor& row, std::int32_t inputChannels,
                                                   std::int32_t outputChannels)
{
    std::vector<float> excluded;
    const ChannelCountPair current { inputChannels, outputChannels };
    // A value without an entry here is never excluded; one whose list is empty is excluded in
    // every configuration.
    for (const auto& [value, configurations] : row.allowedConfigurations)
        if (std::find (configurations.begin(), configurations.end(), current) == configurations.end())
            excluded.push_back ((float) value);
    return excluded;
}

ChoiceVisibility choiceVisibility (const ParameterDescriptor& row, float plain)
{
    if (row.shownByChoice.empty() || row.hiddenByChoice.empty()) return {};
    // Written as a negation so that NaN is turned back too, before the cast. The cast truncates:
    // 2.9 gives position 2, and -0.5 gives 0.
    if (! (plain > -1.0f)) return {};
    const auto position = (std::size_t) plain;
    if (position >= row.shownByChoice.size() || position >= row.hiddenByChoice.size()) return {};
    return { &row.hiddenByChoice[position], &row.shownByChoice[position] };
}

void DependencyMarks::apply (std::int32_t source, const std::map<float, std::vector<std::int32_t>>& byValue,
                             const std::vector<std::int32_t>& targets, float plain)
{
    const auto entry = byValue.find (plain);
    // Walks all the row's targets, not just the entry's list, so marks left by the previous value
    // go away. If 1 lists {4, 5} and 2 lists {5}, moving from 1 to 2 unmarks 4 and keeps 5.
    for (const auto target : targets)
    {
        const bool marked = entry != byValue.end()
                            && std::find (entry->second.begin(), entry->second.end(), target) != entry->second.end();
        if (marked)
            mMarks[target].insert (source);
        else if (const auto found = mMarks.find (target); found != mMarks.end())
            found->second.erase (source);
    }
}

bool DependencyMarks::isInactive (std::int32_t target) const
{
    const auto found = mMarks.find (target);
    // Erasing the last source leaves an empty set behind, so finding the target is not enough.
    return found != mMarks.end() && ! found->second.empty();
}

bool DependencyMarks::isMarkedBy (std::int32_t target, std::int32_t source) const
{
    const auto found = mMarks.find (target);
    return found != mMarks.end() && found->second.contains (source);
}

void applyDisabledByValue (DependencyMarks& controls, const ParameterDescriptor& row, float plain)
{
    // Marks are keyed by target number alone, so controls and view elements need separate objects;
    // equal numbers would otherwise share marks.
    controls.apply (row.index, row.disabledByValue, row.disableTargets, plain);
}

void applySketchesDisabledByValue (DependencyMarks& sketches, const ParameterDescriptor& row, float plain)
{
    sketches.apply (row.index, row.sketchesDisabledByValue, row.sketchDisableTargets, plain);
}

float followerNormalised (const ParameterDescriptor& follower, float sourceNormalised) noexcept
{
    return follower.followInverted == 1 ? 1.0f - sourceNormalised : sourceNormalised;
}

// Minus zero equals zero and counts as off.
bool isLinkSwitchOn (float normalised) noexcept { return normalised != 0.0f || std::isnan (normalised); }

float followerPlain (const ParameterTable& table, unsigned follower, float sourcePlain)
{
    const ParameterDescriptor& row = table.descriptor (follower);
    if (! row.isFollower) throw std::invalid_argument ("followerPlain: the row follows no source");
    const auto source = (unsigned) row.followSource;
    // Snapping first makes the follower track the value the source stores. With linear ranges 0 to
    // 10 and 0 to 100, a source at 2.5 gives 0.25 and the follower 25, or 75 when inverted.
    const float sourceNormalised = plainToNormalised (table, source, snapToPrecision (table, source, sourcePlain));
    return snapToPrecision (table, follower,
                            normalisedToPlain (table, follower, followerNormalised (row, sourceNormalised)));
}

std::vector<std::int32_t> keyboardFocusOrder (const ParameterTable& table)
{
    const auto n = table.size();
    std::vector<std::int32_t> order (n, -1);
    for (const auto& row : table.descriptors)
    {
        // The range test must precede the indexing. -1 marks a free place, so orders 0, 2, 2 throw
        // at the third row.
        if (row.focusOrder < 0 || (std::size_t) row.focusOrder >= n || order[(std::size_t) row.focusOrder] != -1)
            throw std::invalid_argument ("parameter table: focus orders are not a permutation");
        order[(std::size_t) row.focusOrder] = row.index;
    }
    return order;
}

namespace
{

std::int32_t stepInFocusOrder (const ParameterTable& table, std::int32_t parameter,
                               std::span<const std::int32_t> skippedSections, std::size_t stride)
{
    const auto order = keyboardFocusOrder (table);
    const auto n = order.size();
    const std::size_t start = (std::size_t) table.descriptor ((std::size_t) parameter).focusOrder;
    for (std::size_t step = 1; step < n; ++step)
    {
        // With five places, start 1 and stride 4, the steps visit 0, 4, 3, 2. Stopping before n
        // steps keeps the start itself out.
        const auto candidate = order[(start + step * stride) % n];
        const auto section = table.descriptors[(std::size_t) candidate].section;
        if (std::find (skippedSections.begin(), skippedSections.end(), section) == skippedSections.end())
            return candidate;
    }
    return parameter;
}

} // namespace

std::int32_t nextInFocusOrder (const ParameterTable& table, std::int32_t parameter,
                               std::span<const std::int32_t> skippedSections)
{
    return stepInFocusOrder (table, parameter, skippedSections, 1);
}

std::int32_t previousInFocusOrder (const ParameterTable& table, std::int32_t parameter,
                                   std::span<const std::int32_t> skippedSections)
{
    // n - 1 steps forward are one step back.
    return stepInFocusOrder (table, parameter, skippedSections, table.size() - 1);
}
