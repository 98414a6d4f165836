#pragma once

// A value that glides to each new target along a cubic in time: it leaves
// with the slope it had (so a retarget during a glide shows no kink) and
// arrives flat, after the duration given with the target. Stepped once per
// frame at a nominal 60 frames per second.
//
// The value is held inside the span of the start value, the new target and
// the previous target (widened by the previous glide's span while one is
// running), so carrying the old slope into a new glide cannot overshoot
// into values the meter never measured.

class CubicGlide
{
public:
    // A new target reached after `duration` seconds from now. A target equal
    // to the current target or to the current value changes nothing.
    void setTarget (float newTarget, float durationSeconds);

    // One frame: the value moves along the cubic, or becomes the target when
    // the glide ends. std::runtime_error "MRVChecked: value not valid" when
    // a glide is under way without a valid ramp.
    void step();

    // Stops at `v`: value and target v, no glide (the meter's reset).
    void reset (float v);

    // d value / dt in units per second; 0 while idle.
    float slope() const;

    bool isGliding() const { return t < 1.0f; }

    float framesPerSecond = 60.0f;
    float value = 0.0f;
    float duration = 0.0f;
    float target = 0.0f;
    float previousDuration = 0.0f;
    float previousTarget = 0.0f;
    bool started = false;
    // Progress 0 .. 1; 1 when idle.
    float t = 1.0f;
    // value(t) = e + c t + b t^2 + a t^3.
    float a = 0.0f, b = 0.0f, c = 0.0f, e = 0.0f;
    float lo = 0.0f, hi = 0.0f;
    bool rampValid = false;
};
