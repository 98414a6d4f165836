#pragma once

// The timer behind every eased transition of the sketch views (the host's
// parameter glide, decoration and hover fades).
//
// It counts frames at a nominal 60 per second whatever the real frame time
// and gives a per-frame easing factor: while a transition runs the owner's
// value covers the fraction 1 - coefficient of its remaining distance per
// frame, and on the frame that sees the progress at 1 it lands exactly on
// the target. The end is signalled one frame later, at the next beginFrame,
// so listeners see the settled value.
//
// Everything is single precision on purpose: six steps of 1/6 sum to
// 0.99999988 in float, so a 100 ms transition eases on seven frames, lands
// on the eighth and signals on the ninth.
//
// The frame calls run on the render thread; start() may come from the
// message thread, which is why the fields it touches are atomics.

#include "core/utils/QWKSignals.h"

#include <atomic>

class FadeClock
{
public:
    FadeClock();

    // Stores a new duration (ms) and recomputes the step and coefficient; an
    // equal value changes nothing.
    void setDuration (float milliseconds);

    // A transition begins: at progress 0, or already at 1 (a jump) while the
    // jump flag is set or the clock is disabled.
    void start();

    // At the start of the frame that uses the clock: emits `finished` when a
    // transition ended, then clears the jump and new-values flags.
    void beginFrame();

    // The owner's value eased one frame toward target, or target itself when
    // idle or settled.
    float ease (float value, float target) const;

    // Advances a running transition by one frame, or ends it (or starts the
    // next held cycle) once the progress is 1.
    void stepFrame();

    QWKSignals::Signal<void()> finished;

    std::atomic<bool> active { false };
    std::atomic<float> progress { 1.0f };
    std::atomic<float> duration { 150.0f };
    std::atomic<float> step { 0.0f };
    // e^-5, the remaining distance after the nominal duration.
    float shape;
    std::atomic<bool> jump { true };
    bool enabled = true;
    float rate = 60.0f;
    std::atomic<float> coefficient { 0.0f };
    // Extra cycles run after the first, and how far each counts.
    int holdCount = 0;
    int holdIncrement = 1;
    std::atomic<bool> stop { false };
    int holdCounter = 0;
    std::atomic<bool> newValues { false };
    std::atomic<bool> finishedFlag { false };

private:
    void recompute();
};
