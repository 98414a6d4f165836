/*
 * Counts a transition's progress from 0 to 1 and derives the easing factor from its duration.
 * ease() reads the progress that stepFrame() advances; stepFrame() raises finishedFlag at the end,
 * and the next beginFrame() turns it into the signal.
 */
#include "gui/sketch/FadeClock.h"

#include "core/utils/QWKTextHelpers.h"

#include <algorithm>
#include <cmath>

FadeClock::FadeClock() : shape (expSeries (-5.0f)) { recompute(); }

void FadeClock::recompute()
{
    // At a rate of 60, 150 ms is 9 frames: the step is 1/9 and the coefficient e^(-5/9), about
    // 0.574.
    const float s = 1.0f / ((rate * duration.load()) * 0.001f);
    step.store (s);
    coefficient.store (std::pow ((shape - 1.0f) + 1.0f, s));
}

void FadeClock::setDuration (float milliseconds)
{
    if (milliseconds == duration.load()) return;
    duration.store (milliseconds);
    recompute();
}

void FadeClock::start()
{
    active.store (true);
    newValues.store (true);
    progress.store (jump.load() || ! enabled ? 1.0f : 0.0f);
}

void FadeClock::beginFrame()
{
    if (finishedFlag.exchange (false)) finished.emit();
    jump.store (false);
    newValues.store (false);
}

float FadeClock::ease (float value, float target) const
{
    if (active.load() && progress.load() != 1.0f) return target + coefficient.load() * (value - target);
    return target;
}

void FadeClock::stepFrame()
{
    if (! active.load()) return;

    const float p = progress.load();
    if (p == 1.0f)
    {
        if (holdCounter < holdCount && ! stop.load())
        {
            holdCounter += holdIncrement;
            progress.store (0.0f);
            return;
        }
        // A start during the last frame keeps the clock running.
        active.store (newValues.exchange (false));
        holdCounter = 0;
        finishedFlag.store (true);
        stop.store (false);
        return;
    }
    // A stop goes straight to 1, and the next call then ends the transition without further held
    // cycles.
    progress.store (stop.load() ? 1.0f : std::min (p + step.load(), 1.0f));
}
