/*
 * Checks the rules that turn a parameter's descriptor row into what a user may set, see or reach:
 * layout availability, excluded values, visible choices, inactive controls, follower values and
 * focus order. The tests build small rows by hand with a few fields filled in, so no product table
 * affects the results. Most checks stand alone, but the dependency test carries one set of marks
 * through successive calls, and the focus test edits a row behind an existing table, so the order
 * of steps matters in both.
 */
#include "params/ParameterRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{

// Fills in nothing but the layout map, so a result can come only from the entries given or from
// the defaults. A key is (in, out), with -1 standing for any.
ParameterDescriptor withLayouts (std::map<LayoutKey, LayoutAvailability> layouts)
{
    ParameterDescriptor row;
    row.layoutAvailability = std::move (layouts);
    return row;
}

// The lookup tries (in, out), (in, any), (any, out), (any, any) in turn.
TEST (ParameterRules, LayoutLookupOrder)
{
    const auto onlyAny = withLayouts ({ { { -1, -1 }, { 2, 0.0f } } });
    for (const auto& [in, out] : { std::pair { 0, 0 }, { 1, 1 }, { 6, 1 }, { 24, 24 } })
    {
        const auto* entry = findLayoutAvailability (onlyAny, in, out);
        ASSERT_NE (entry, nullptr);
        EXPECT_EQ (entry->state, 2);
    }

    // The (1, 1) entry has state 1 and an empty value, so a caller must not assume that a found
    // entry carries a number. Layout (1, 0) shares only its input count with that key and falls
    // through to (-1, -1), state 2.
    const auto stereo = withLayouts ({ { { -1, -1 }, { 2, 0.0f } }, { { 1, 1 }, { 1, {} } } });
    EXPECT_EQ (findLayoutAvailability (stereo, 1, 1)->state, 1);
    EXPECT_FALSE (findLayoutAvailability (stereo, 1, 1)->value.isValid());
    EXPECT_EQ (findLayoutAvailability (stereo, 1, 0)->state, 2);
    EXPECT_EQ (findLayoutAvailability (stereo, 0, 1)->state, 2);

    // Every level of the order, each entry telling itself apart by its state
    // and value.
    const auto all = withLayouts ({ { { 3, 4 }, { 0, 1.0f } },
                                    { { 3, -1 }, { 0, 2.0f } },
                                    { { -1, 4 }, { 0, 3.0f } },
                                    { { -1, -1 }, { 0, 4.0f } } });
    EXPECT_EQ (findLayoutAvailability (all, 3, 4)->value.value(), 1.0f);
    // (3, 5) misses (3, 4) and stops at (3, -1), giving 2; (2, 4) has no entry for input 3 to use
    // and stops at (-1, 4), giving 3.
    EXPECT_EQ (findLayoutAvailability (all, 3, 5)->value.value(), 2.0f);
    EXPECT_EQ (findLayoutAvailability (all, 2, 4)->value.value(), 3.0f);
    EXPECT_EQ (findLayoutAvailability (all, 2, 5)->value.value(), 4.0f);

    // Without an (any, any) entry the lookup can come back empty, so callers have to check for
    // nullptr before reading the state.
    EXPECT_EQ (findLayoutAvailability (withLayouts ({ { { 1, 1 }, { 1, {} } } }), 0, 0), nullptr);
    EXPECT_EQ (findLayoutAvailability (ParameterDescriptor {}, 1, 1), nullptr);
}

// States 0 and 2 fix the value of the entry that applies; state 1 and no
// entry leave the parameter available.
TEST (ParameterRules, TheValueALayoutFixes)
{
    const auto row = withLayouts ({ { { -1, -1 }, { 2, 0.0f } }, { { 1, 1 }, { 1, {} } }, { { 0, 0 }, { 0, -6.0f } } });
    EXPECT_EQ (layoutFixedValue (row, 2, 2), std::optional<float> (0.0f));
    EXPECT_EQ (layoutFixedValue (row, 0, 0), std::optional<float> (-6.0f));
    // The exact state 1 entry ends the search: the 0.0 of the (-1, -1) entry must not leak through
    // as a fallback.
    EXPECT_EQ (layoutFixedValue (row, 1, 1), std::nullopt);
    EXPECT_EQ (layoutFixedValue (withLayouts ({ { { 1, 1 }, { 2, 3.0f } } }), 0, 0), std::nullopt);
    EXPECT_EQ (layoutFixedValue (ParameterDescriptor {}, 1, 1), std::nullopt);
}

TEST (ParameterRules, ValuesExcludedForAConfiguration)
{
    ParameterDescriptor row;
    // Maps a value to the (in, out) pairs that permit it. Value 0 is allowed in 1/1 and 2/2, value
    // 2 only in 2/2, so 1/1 excludes 2 and 1/2 excludes both. A value without an entry, such as 1,
    // is not reported as excluded.
    row.allowedConfigurations = { { 0, { { 1, 1 }, { 2, 2 } } }, { 2, { { 2, 2 } } } };
    EXPECT_EQ (valuesExcludedForConfiguration (row, 2, 2), std::vector<float> {});
    EXPECT_EQ (valuesExcludedForConfiguration (row, 1, 1), std::vector<float> { 2.0f });
    EXPECT_EQ (valuesExcludedForConfiguration (row, 1, 2), (std::vector<float> { 0.0f, 2.0f }));
    EXPECT_EQ (valuesExcludedForConfiguration (ParameterDescriptor {}, 1, 2), std::vector<float> {});
}

TEST (ParameterRules, ChoiceVisibilityNeedsBothLists)
{
    ParameterDescriptor row;
    // The position in the outer list is the choice: choice 0 shows nothing and hides 4, choice 1
    // does the reverse.
    row.shownByChoice = { {}, { 4 } };
    row.hiddenByChoice = { { 4 }, {} };
    const auto first = choiceVisibility (row, 0.0f);
    ASSERT_TRUE (first.hidden && first.shown);
    EXPECT_EQ (*first.hidden, std::vector<std::int32_t> { 4 });
    // An empty list and a null pointer differ: empty means the choice has an entry that names
    // nothing, null means no entry applies.
    EXPECT_TRUE (first.shown->empty());
    EXPECT_EQ (*choiceVisibility (row, 1.0f).shown, std::vector<std::int32_t> { 4 });
    EXPECT_EQ (choiceVisibility (row, 2.0f).shown, nullptr); // no entry
    EXPECT_EQ (choiceVisibility (row, -3.0f).shown, nullptr);

    // The shown list for choice 1 is still there, but without its hidden counterpart neither is
    // used.
    row.hiddenByChoice.clear();
    EXPECT_EQ (choiceVisibility (row, 1.0f).shown, nullptr);
}

// A control is inactive while any parameter marks it; each parameter's
// value sets or removes only its own marks.
TEST (ParameterRules, DependencyMarksFromSeveralParameters)
{
    ParameterDescriptor master;
    master.index = 0;
    master.disabledByValue = { { 0.0f, { 1, 2, 3 } } };
    // Names every control that the row's value lists can mark, whichever value is current.
    master.disableTargets = { 1, 2, 3 };
    ParameterDescriptor section;
    section.index = 1;
    section.disabledByValue = { { 0.0f, { 2 } }, { 2.0f, { 3 } } };
    section.disableTargets = { 2, 3 };

    DependencyMarks marks;
    applyDisabledByValue (marks, master, 0.0f);
    applyDisabledByValue (marks, section, 0.0f);
    for (const int c : { 1, 2, 3 })
        EXPECT_TRUE (marks.isInactive (c)) << c;
    // Control 2, marked by the parameter with index 1. Marks are kept per parameter, which lets
    // the next step clear the master's without losing this one.
    EXPECT_TRUE (marks.isMarkedBy (2, 1));

    applyDisabledByValue (marks, master, 1.0f); // no entry: master's marks go
    EXPECT_FALSE (marks.isInactive (1));
    EXPECT_TRUE (marks.isInactive (2)); // still marked by the section switch
    EXPECT_FALSE (marks.isInactive (3));

    applyDisabledByValue (marks, section, 2.0f); // an entry marks exactly its list
    EXPECT_FALSE (marks.isInactive (2));
    EXPECT_TRUE (marks.isInactive (3));
    EXPECT_FALSE (marks.isInactive (40)); // never named
}

TEST (ParameterRules, FollowerValue)
{
    ParameterDescriptor follower;
    follower.followInverted = 1;
    // Written as a subtraction because the comparison is exact: in float, 1.0f - 0.6f is not the
    // same number as 0.4f.
    EXPECT_EQ (followerNormalised (follower, 0.6f), 1.0f - 0.6f);
    follower.followInverted = 0;
    EXPECT_EQ (followerNormalised (follower, 0.6f), 0.6f);
}

// A three-row cycle in which one row sits in a section that the traverser
// passes over.
TEST (ParameterRules, FocusCycleSkipsSections)
{
    std::vector<ParameterDescriptor> rows (3);
    // Row 0 takes place 2, row 1 place 0 and row 2 place 1, so the cycle runs 1, 2, 0.
    const std::int32_t places[] = { 2, 0, 1 };
    const std::int32_t sections[] = { 0, 0, 3 };
    for (int i = 0; i < 3; ++i)
    {
        rows[(std::size_t) i].index = i;
        rows[(std::size_t) i].focusOrder = places[i];
        rows[(std::size_t) i].section = sections[i];
    }
    const std::vector<ParameterShortInfo> infos (3);
    const std::vector<ParameterCurve> curves (3);
    // The table refers to these rows instead of copying them, as the edit at the end relies on;
    // the vectors must outlive it.
    const ParameterTable table { "test", rows, infos, curves };

    EXPECT_EQ (keyboardFocusOrder (table), (std::vector<std::int32_t> { 1, 2, 0 }));
    EXPECT_EQ (nextInFocusOrder (table, 0), 1); // last place wraps to the first
    EXPECT_EQ (previousInFocusOrder (table, 1), 0);
    const std::int32_t skipped[] = { 3 };
    // Row 2 follows row 1 but lies in section 3, so the step goes on to row 0; the backward step
    // from 0 passes it in the same way.
    EXPECT_EQ (nextInFocusOrder (table, 1, skipped), 0);
    EXPECT_EQ (previousInFocusOrder (table, 0, skipped), 1);

    // Row 0 already holds place 2 and place 1 is now empty. Places must be unique, and a clash is
    // reported by an exception rather than by dropping a row from the cycle.
    rows[2].focusOrder = 2; // two rows on place 2
    EXPECT_THROW (keyboardFocusOrder (table), std::invalid_argument);
}

} // namespace
