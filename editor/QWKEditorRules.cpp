/*
 * Picks the interface language and runs the slide between advanced pages. For a slide,
 * startTowards sets the target, then each tick calls advancePosition before endTick, which counts
 * the tick and finally ends the slide. Tick count and easing come from configure, which may run
 * mid-slide.
 */
#include "editor/QWKEditorRules.h"

#include <algorithm>
#include <cmath>

namespace juce
{

std::int32_t effectiveLanguageFor (std::int32_t preference, const String& hostLanguage,
                                   const std::vector<std::int32_t>& available)
{
    constexpr std::int32_t automatic = 12, english = 0, chineseSimplified = 8;
    std::int32_t language = preference;
    if (preference == automatic)
    {
        struct Code
        {
            const char* prefix;
            std::int32_t language;
        };
        static constexpr Code codes[] { { "en", 0 }, { "ko", 1 }, { "ja", 2 }, { "pt", 3 }, { "fr", 4 },
                                        { "it", 5 }, { "es", 6 }, { "ar", 7 }, { "he", 11 } };
        language = english;
        bool matched = false;
        // A text shorter than two characters matches no two-letter code.
        if (hostLanguage.length() >= 2)
        {
            const auto prefix = hostLanguage.substring (0, 2);
            for (const auto& code : codes)
                if (prefix == code.prefix)
                {
                    language = code.language;
                    matched = true;
                    break;
                }
        }
        // Both exact Chinese codes the hosts send name the simplified script,
        // as does every other "zh" code: the product offers no better match.
        if (! matched && (hostLanguage == "zh-CHS" || hostLanguage == "zh-CN" || hostLanguage.startsWith ("zh")))
            language = chineseSimplified;
    }
    // An explicit preference is checked here too, and English comes back even when the list is
    // empty.
    if (std::find (available.begin(), available.end(), language) == available.end()) return english;
    return language;
}

void QWKPageTransition::configure (float frameRate, float durationMs, float residual)
{
    // A transition under way keeps its share of the way done.
    const float done = progress();
    // At least one tick, since the next line divides by it; 60 frames per second over 150 ms gives
    // 9.
    ticks = std::max (1, (std::int32_t) std::lround (frameRate * durationMs / 1000.0f));
    easingCoefficient = std::pow (residual, 1.0f / (float) ticks);
    // With 3 of 9 ticks done, a change to 18 ticks resumes at 6.
    ticksDone = std::clamp ((std::int32_t) std::lround (done * (float) ticks), 0, ticks);
}

void QWKPageTransition::startTowards (std::int32_t page)
{
    target = page;
    active = true;
    // Starting at the full count makes the next advancePosition land on the target at once.
    ticksDone = snapOnNextChange ? ticks : 0;
}

float QWKPageTransition::advancePosition()
{
    if (active && ticksDone < ticks)
        position = (float) target + easingCoefficient * (position - (float) target);
    else
        position = (float) target;
    return position;
}

void QWKPageTransition::endTick()
{
    if (! active) return;
    // With 9 ticks, nine calls count up while the position eases; the tenth follows the snap and
    // ends the slide.
    if (ticksDone < ticks)
        ++ticksDone;
    else
    {
        active = false;
        finished = true;
    }
}

} // namespace juce
