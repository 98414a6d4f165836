/*
 * Fits a cubic between the current value and a new target and evaluates it frame by frame.
 * setTarget() computes the coefficients and the bounds, step() moves t from 0 to 1 along them, and
 * reset() drops the ramp. slope() links one glide to the next.
 */
#include "gui/sketch/CubicGlide.h"

#include <algorithm>
#include <stdexcept>

float CubicGlide::slope() const
{
    if (! (t < 1.0f) || duration <= 0.0f) return 0.0f;
    return (3.0f * a * t * t + 2.0f * b * t + c) / duration;
}

void CubicGlide::setTarget (float newTarget, float durationSeconds)
{
    if (newTarget == target || newTarget == value) return;

    // Read before duration, t and the coefficients are overwritten, since slope() works from the
    // old glide.
    const bool running = t < 1.0f && rampValid;
    const float s = t < 1.0f ? slope() : 0.0f;

    previousDuration = duration;
    previousTarget = target;
    started = true;
    duration = durationSeconds;
    target = newTarget;
    e = value;

    // Starts at e with slope s (per second), ends at the target flat.
    const float h = newTarget - 2.0f * s * durationSeconds;
    // From 0 to 1 with slope 0 this gives a = -2, b = 3, c = 0, so halfway the value is -0.25 +
    // 0.75 = 0.5.
    a = (3.0f * (e - newTarget) - h + e) * 0.5f;
    b = 2.0f * newTarget + h - 3.0f * e;
    c = (newTarget - h) * 0.5f;

    float newLo = std::min ({ newTarget, e, previousTarget });
    float newHi = std::max ({ newTarget, e, previousTarget });
    if (running)
    {
        newLo = std::min (newLo, lo);
        newHi = std::max (newHi, hi);
    }
    lo = newLo;
    hi = newHi;
    rampValid = true;
    t = 0.0f;
}

void CubicGlide::step()
{
    if (! (t < 1.0f)) return;
    if (! rampValid) throw std::runtime_error ("MRVChecked: value not valid");

    // A glide of no duration (or a negative one) ends at once.
    t = duration > 0.0f ? t + 1.0f / (framesPerSecond * duration) : 1.0f;
    if (t >= 1.0f)
    {
        value = target;
        t = 1.0f;
        return;
    }
    value = std::clamp (((a * t + b) * t + c) * t + e, lo, hi);
}

void CubicGlide::reset (float v)
{
    value = target = v;
    duration = 0.0f;
    started = false;
    t = 1.0f;
    rampValid = false;
}
