// The editor's window-free rules: the interface language, the page slide and
// the host tempo's change tracking.

#include "editor/QWKEditorRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace juce;

namespace
{

// Every index a language file can offer in these tests. 12 is deliberately not among them: passed
// as the chosen language, it means the host's language code decides.
const std::vector<std::int32_t> allLanguages { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };

} // namespace

TEST (EffectiveLanguage, AutomaticFollowsTheHostLanguageCode)
{
    struct Case
    {
        const char* host;
        std::int32_t expected;
    };
    // A region suffix does not hinder a match: "pt-BR" gives 3 and "es-419" gives 6. Codes without
    // a match give 0, and so do a single letter, an empty string, a whole word such as "Korean"
    // and the upper-case "EN".
    const Case cases[] {
        { "en", 0 },      { "en-GB", 0 },  { "ko", 1 }, { "ja-JP", 2 },  { "pt-BR", 3 },  { "fr", 4 },
        { "it", 5 },      { "es-419", 6 }, { "ar", 7 }, { "he-IL", 11 }, { "zh-CHS", 8 }, { "zh-CN", 8 },
        { "zh-Hant", 8 }, { "zh", 8 },     { "de", 0 }, { "de-DE", 0 },  { "k", 0 },      { "z", 0 },
        { "", 0 },        { "Korean", 0 }, { "EN", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.host);
        EXPECT_EQ (effectiveLanguageFor (12, c.host, allLanguages), c.expected);
    }
}

TEST (EffectiveLanguage, AChosenLanguageWinsOverTheHostUnlessTheFileLacksIt)
{
    EXPECT_EQ (effectiveLanguageFor (4, "ja", allLanguages), 4);
    EXPECT_EQ (effectiveLanguageFor (9, "en", allLanguages), 9);
    // A product whose language file offers English and French only.
    const std::vector<std::int32_t> englishAndFrench { 0, 4 };
    EXPECT_EQ (effectiveLanguageFor (4, "en", englishAndFrench), 4);
    EXPECT_EQ (effectiveLanguageFor (1, "en", englishAndFrench), 0);
    // The host code "ko" leads to 1, which this list lacks, so the result is 0; "fr-CA" below
    // leads to 4, which it has.
    EXPECT_EQ (effectiveLanguageFor (12, "ko", englishAndFrench), 0);
    EXPECT_EQ (effectiveLanguageFor (12, "fr-CA", englishAndFrench), 4);
}

namespace
{

// The editor's page transition after construction: 500 ms at 60 frames per
// second with a residual of 0.001.
QWKPageTransition runningTransition()
{
    QWKPageTransition t;
    t.startTowards (0); // construction: a snap
    t.configure (60.0f, 500.0f, 0.001f);
    // The flag starts out set, and while it is set a change jumps; cleared here, the targets the
    // tests give next are slid to.
    t.snapOnNextChange = false;
    t.advancePosition();
    t.endTick();
    t.advancePosition();
    t.endTick();
    EXPECT_FALSE (t.active);
    // Taking the announcement also clears it, so each test starts at rest on page 0 with no end
    // pending.
    EXPECT_TRUE (t.takeFinished());
    return t;
}

} // namespace

TEST (PageTransition, SlidesThirtyEasedTicksThenSnapsAndAnnouncesTheEndTwoTicksLater)
{
    auto t = runningTransition();
    ASSERT_EQ (t.ticksPerTransition(), 30);
    // The factor is 0.001^(1/30), about 0.794: applied 30 times to the remaining distance, it
    // leaves a thousandth of it.
    EXPECT_NEAR (t.easing(), std::pow (0.001L, 1.0L / 30.0L), 1e-6);

    t.startTowards (2);
    long double reference = 0.0L;
    const long double k = std::pow (0.001L, 1.0L / 30.0L);
    for (int tick = 1; tick <= 30; ++tick)
    {
        SCOPED_TRACE (tick);
        // The first tick goes from 0 to 2 - 0.794 * 2, about 0.41.
        reference = 2.0L + k * (reference - 2.0L);
        EXPECT_NEAR (t.advancePosition(), (double) reference, 1e-5);
        EXPECT_FALSE (t.takeFinished());
        t.endTick();
        EXPECT_TRUE (t.active);
    }
    // After 30 ticks a thousandth of the way is left; the next tick snaps.
    EXPECT_NEAR ((double) reference, 2.0 - 0.002, 1e-9);
    EXPECT_EQ (t.advancePosition(), 2.0f);
    // Arriving is not yet the end: before endTick() the slide still counts as unfinished.
    EXPECT_FALSE (t.takeFinished());
    t.endTick();
    EXPECT_FALSE (t.active);
    // The tick after the snap announces the end.
    EXPECT_TRUE (t.takeFinished());
    EXPECT_FALSE (t.takeFinished());
}

TEST (PageTransition, ANewTargetDuringASlideRestartsFromWhereThePagesAre)
{
    auto t = runningTransition();
    t.startTowards (1);
    for (int tick = 0; tick < 6; ++tick) // 100 ms
    {
        t.advancePosition();
        t.endTick();
    }
    // Six ticks leave 0.001^(6/30), about 0.25, of the way from 0 to 1, so the position is near
    // 0.75.
    const long double from = t.position;
    ASSERT_GT (from, 0.5L);
    ASSERT_LT (from, 1.0L);
    t.startTowards (2);
    const long double k = std::pow (0.001L, 1.0L / 30.0L);
    long double reference = from;
    // The new slide takes its full 30 ticks again, whatever the interrupted one had used up.
    for (int tick = 1; tick <= 30; ++tick)
    {
        reference = 2.0L + k * (reference - 2.0L);
        EXPECT_NEAR (t.advancePosition(), (double) reference, 1e-5);
        t.endTick();
    }
    EXPECT_EQ (t.advancePosition(), 2.0f);
}

TEST (PageTransition, WhileTheSnapFlagIsSetAChangeJumpsWithoutSliding)
{
    QWKPageTransition t;
    t.configure (60.0f, 500.0f, 0.001f);
    t.startTowards (2);
    EXPECT_EQ (t.advancePosition(), 2.0f);
}

TEST (TrackedValue, StartsChangedAtTheDefaultAndForgetsChangesAtTheEndOfATick)
{
    QWKTrackedValue tempo;
    EXPECT_EQ (tempo.value, 120.0);
    EXPECT_TRUE (tempo.changed);
    tempo.endTick();
    EXPECT_FALSE (tempo.changed);

    // Setting the value it already holds is no change.
    tempo.set (120.0);
    EXPECT_FALSE (tempo.changed);
    tempo.set (90.0);
    EXPECT_TRUE (tempo.changed);
    EXPECT_TRUE (tempo.fell);
    EXPECT_FALSE (tempo.rose);
    tempo.endTick();
    // The end of a tick makes the current value the one later changes are measured from, so 140
    // rises from 90.
    EXPECT_EQ (tempo.previous, 90.0);
    EXPECT_FALSE (tempo.changed || tempo.fell || tempo.rose);
    tempo.set (140.0);
    EXPECT_TRUE (tempo.rose);
}
