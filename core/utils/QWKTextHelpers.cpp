/*
 * Computes a single-precision exponential and derives display text and a pixel ratio for the GUI.
 * The functions keep no changing state between calls. expSeries works in layers: it brings its
 * argument into a range that taylorSeries can sum, then undoes that step by dividing or squaring.
 */
#include "core/utils/QWKTextHelpers.h"

#include <climits>
#include <cmath>

namespace
{

constexpr float epsilon = 1.1920929e-7f; // 2^-23
constexpr float euler = 2.7182817f;

// The plain series for 0 <= x <= seriesLimit, where it settles long before
// its power and factorial overflow.
constexpr float seriesLimit = 12.0f;

// Adds x^k / k! until a term moves the sum by at most epsilon, then returns the sum before that
// term. For x = 1 the sums run 2, 2.5, 2.667, 2.708 and on towards e.
float taylorSeries (float x)
{
    const float s = 1.0f + x;
    if (std::fabs (1.0f - s) <= epsilon) return 1.0f;

    float sum = s;
    float power = x;
    float factorial = 1.0f;
    float k = 2.0f;

    for (;;)
    {
        factorial = factorial * k;
        k = k + 1.0f;
        power = power * x;
        const float next = power / factorial + sum;
        if (std::fabs (sum - next) <= epsilon) return sum;
        sum = next;
    }
}

} // namespace

float expSeries (float x)
{
    // NaN fails every comparison below, so it would reach taylorSeries and loop there without end.
    if (std::isnan (x)) return x;

    // e^x is below the smallest float long before this, and each step of the
    // reduction below divides by e: the result is 0 either way, without
    // counting up from an argument that adding 1 may no longer change.
    if (x < -200.0f) return 0.0f;

    if (x < 0.0f)
    {
        int steps = 0;
        while (x < 0.0f)
        {
            x = x + 1.0f;
            ++steps;
        }

        // Each added 1 is paid back by one division by e: -1.5 becomes 0.5 in two steps, and
        // 1.6487 / e / e is about 0.2231.
        float result = taylorSeries (x);
        while (steps-- > 0)
            result = result / euler;
        return result;
    }

    if (x > seriesLimit)
    {
        if (x > 89.0f) return HUGE_VALF;

        // e^x is the square of e^(x/2). The call recurses until the argument is within
        // seriesLimit: 40 goes to 20, then 10.
        const float half = expSeries (x * 0.5f);
        return half * half;
    }

    return taylorSeries (x);
}

juce::String unitSymbolText (const juce::String& unit, int mode)
{
    struct Entry
    {
        const char* unit;
        juce::juce_wchar glyph;
    };

    static const Entry mode1[] = { { "dB/Oct", 0xEB00 }, { "kHz", 0xEB01 }, { "Hz", 0xEB02 }, { "dB", 0xEB03 },
                                   { "%", 0xEB04 },      { "s", 0xEB05 },   { "ms", 0xEB06 } };
    static const Entry mode2[] = { { "dB/Oct", 0xEC00 }, { "kHz", 0xEC01 }, { "Hz", 0xEC02 }, { "dB", 0xEC03 },
                                   { "%", 0xEC04 },      { "s", 0xEC05 },   { "ms", 0xEC06 } };
    static const Entry standard[] = { { "dB/Oct", 0xE800 }, { "kHz", 0xE801 }, { "Hz", 0xE802 }, { "dB", 0xE803 },
                                      { "%", 0xE804 },      { "BPM", 0xE808 }, { "s", 0xE805 },  { "ms", 0xE806 },
                                      { "x", 0xE809 },      { "#", 0x266F },   { "b", 0x266D } };

    auto find = [&unit] (const auto& list, juce::juce_wchar& glyph) {
        for (const auto& e : list)
        {
            if (unit == e.unit)
            {
                glyph = e.glyph;
                return true;
            }
        }
        return false;
    };

    // The first hit wins: in mode 1 "Hz" stops at 0xEB02, while "BPM", absent from mode1, falls
    // through to 0xE808.
    juce::juce_wchar glyph = 0;
    const bool found =
        (mode == 1 && find (mode1, glyph)) || (mode == 2 && find (mode2, glyph)) || find (standard, glyph);

    return found ? juce::String::charToString (glyph) : unit;
}

juce::String latin1ToString (const char* text)
{
    juce::String s;
    // Reading bytes as unsigned keeps 0x80 to 0xFF positive, so 0xB0 becomes U+00B0.
    for (auto* p = reinterpret_cast<const unsigned char*> (text); p != nullptr && *p != 0; ++p)
        s += (juce::juce_wchar) *p;
    return s;
}

juce::String curlyQuoted (const juce::String& text)
{
    return juce::String::charToString (0x201C) + text + juce::String::charToString (0x201D);
}

float effectivePixelScale (juce::Component* component)
{
    if (component == nullptr) return 0.0f;

    const auto local = component->getLocalBounds();
    const auto onScreen = component->localAreaToGlobal (local);
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (onScreen);
    if (display == nullptr) return 0.0f;

    auto* peer = component->getPeer();
    if (peer == nullptr) return 0.0f;

    // A component without width covers no pixels; report it as not shown
    // rather than divide by zero.
    const int width = component->getWidth();
    if (width <= 0) return 0.0f;

    const float scale = static_cast<float> (display->scale);
    const float topLevelWidth = peer->getComponent().getLocalArea (component, local.toFloat()).getWidth();
    // Rounding up to whole pixels can lift the result above the display scale: an untransformed
    // width of 101 at scale 1.25 gives 126.25, then 127 / 101, about 1.257.
    const float physical = std::ceil (topLevelWidth * scale);
    // 2147483648 is 2^31, one past INT_MAX; converting a float that large to int is undefined.
    const int pixels = physical >= 2147483648.0f ? INT_MAX : static_cast<int> (physical);

    return static_cast<float> (pixels) / static_cast<float> (width);
}
