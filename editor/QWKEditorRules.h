#pragma once

// The editor's small rules that need no window: the language it shows, the
// sliding of the advanced pages and the host tempo's change tracking. The
// editor owns one of each; tests drive them directly.

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace juce
{

// The interface language: the Language preference unless it is 12
// (automatic), else the host language by its first two characters ("en" 0,
// "ko" 1, "ja" 2, "pt" 3, "fr" 4, "it" 5, "es" 6, "ar" 7, "he" 11), else
// Simplified Chinese (8) for "zh-CHS", "zh-CN" and any other text beginning
// "zh", else English. A result the product's language file does not provide
// (`available`) gives English (0).
std::int32_t effectiveLanguageFor (std::int32_t preference, const String& hostLanguage,
                                   const std::vector<std::int32_t>& available);

// The slide of the advanced pages towards the page the Adv Page parameter
// selects. One tick() per editor tick; the position eases towards the target
// for a fixed number of ticks, then snaps onto it. The transition ends one
// tick after the snap, and the end is announced one tick later still
// (takeFinished).
class QWKPageTransition
{
public:
    QWKPageTransition() { configure (60.0f, 150.0f, std::exp (-5.0f)); }

    // ticks = frameRate x duration; per tick the remaining distance shrinks
    // by residual^(1 / ticks), so after the ticks `residual` of it is left.
    void configure (float frameRate, float durationMs, float residual);

    // A new target page: the slide (re)starts from the current position, or,
    // while the snap flag is set, jumps there.
    void startTowards (std::int32_t page);

    // The position for this tick (tick step 9 of the editor).
    float advancePosition();
    // The end-of-tick bookkeeping (tick step 17).
    void endTick();
    // The finished flag, cleared (tick step 7).
    bool takeFinished() noexcept { return std::exchange (finished, false); }

    std::int32_t target = 0;
    float position = 0.0f;
    bool active = false;
    bool snapOnNextChange = true;

    float progress() const noexcept { return ticks == 0 ? 1.0f : (float) ticksDone / (float) ticks; }
    float easing() const noexcept { return easingCoefficient; }
    std::int32_t ticksPerTransition() const noexcept { return ticks; }

private:
    // Progress is counted in whole ticks, so that 30 steps of 1/30 end
    // exactly on 1 instead of one rounding error short of it (which would
    // add an eased tick).
    std::int32_t ticks = 9;
    std::int32_t ticksDone = 9;
    float easingCoefficient = 0.0f;
    bool finished = false;
};

// A value the host reports (its tempo), with what changed since the last
// tick. Starts at 120 with the changed flag set, so the first tick hands it
// out.
struct QWKTrackedValue
{
    double value = 120.0, previous = 120.0;
    bool changed = true, first = true, rose = false, fell = false;
    // Whether the host has reported a value yet.
    bool reported = false;

    void set (double v) noexcept
    {
        if (v == value) return;
        rose = v > value;
        fell = v < value;
        value = v;
        changed = true;
    }

    // What the host reports: its first value is taken as it is (no rise or
    // fall from the 120 the record starts with), later ones as changes.
    void report (double v) noexcept
    {
        if (reported)
        {
            if (v != value) previous = value;
            set (v);
            return;
        }
        reported = true;
        value = previous = v;
        changed = true;
    }

    // The end-of-tick bookkeeping.
    void endTick() noexcept
    {
        changed = rose = fell = first = false;
        previous = value;
    }
};

} // namespace juce
