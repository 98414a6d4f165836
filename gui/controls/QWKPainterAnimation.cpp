/*
 * Counts an animation in painted frames: start() rewinds the progress, and each advance() adds a
 * fixed step until it reaches 1, where the channel stops or repeats and raises notify.
 */
#include "gui/controls/QWKPainterAnimation.h"

#include "core/utils/QWKTextHelpers.h"

#include <algorithm>
#include <cmath>

QWKPainterAnimation::QWKPainterAnimation()
{
    ratio.store (expSeries (-5.0f));
    recompute();
}

void QWKPainterAnimation::recompute()
{
    // With the defaults of 150 ms and 60 frames per second a pass takes 9 frames: step is 1/9, and
    // the coefficient e^(-5/9), about 0.574.
    const float s = 1.0f / (framesPerSecond * duration.load() * 0.001f);
    step.store (s);
    coefficient.store (std::pow (ratio.load(), s));
}

void QWKPainterAnimation::setDuration (float milliseconds)
{
    if (duration.load() == milliseconds) return;
    duration.store (milliseconds);
    recompute();
}

void QWKPainterAnimation::start()
{
    running.store (true);
    restart.store (true);
    progress.store (snap || ! animate ? 1.0f : 0.0f);
}

void QWKPainterAnimation::advance()
{
    if (! running.load()) return;
    float p = progress.load();
    if (p < 1.0f)
    {
        p = finishNow.load() ? 1.0f : std::min (1.0f, p + step.load());
        progress.store (p);
    }
    if (p < 1.0f) return;

    // The counter is tested before it grows, so repeats = 2 with an increment of 1 gives three
    // passes.
    if (repeatCounter >= repeats || finishNow.load())
    {
        // A start since the last stop keeps the channel running for one
        // more pass (its progress was reset by that start).
        running.store (restart.exchange (false));
        repeatCounter = 0;
        notify.store (true);
        finishNow.store (false);
    }
    else
    {
        repeatCounter += repeatIncrement;
        progress.store (0.0f);
    }
}
