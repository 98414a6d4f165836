/*
 * Turns the moments of successive taps into a smoothed interval in seconds, and that interval into
 * a parameter value. tap() reads maximumInterval but does not set it, so a result of
 * maximumIntervalFor has to be stored there first to take effect.
 */
#include "gui/controls/QWKTapTempo.h"

#include <algorithm>
#include <cmath>

double QWKTapTempo::maximumIntervalFor (ValueKind valueKind, float tapFactor, float minimum, float maximum)
{
    double longest = 5.0;
    if (valueKind == ValueKind::frequency || valueKind == ValueKind::rate)
        longest = (double) tapFactor / (double) minimum;
    else if (valueKind == ValueKind::milliseconds)
        longest = (double) maximum / (double) tapFactor;
    // A maximum of 2000 ms with a tapFactor of 1000 gives 2 s, so gaps up to 2.4 s count; the 5 s
    // default is capped back from 6.
    return std::min (1.2 * longest, 5.0);
}

std::optional<double> QWKTapTempo::tap (int source, double timeMs)
{
    const double t = timeMs / 1000.0;
    const auto restart = [&] {
        hasPreviousTap = true;
        firstTapTime = lastTapTime = t;
        hasSmoothedInterval = false;
    };

    if (source != tapSource)
    {
        tapSource = source;
        restart();
        return std::nullopt;
    }
    if (hasPreviousTap)
    {
        double c = t - lastTapTime;
        lastTapTime = t;
        if (c > 0.0 && c <= maximumInterval)
        {
            if (hasSmoothedInterval)
            {
                const double s = smoothedInterval;
                // 0.3^(s / min(elapsed, 4)).
                const double f = std::exp (-1.2039728043259357 * s / std::min (t - firstTapTime, 4.0));
                // With s = 0.5 one second into the sequence, f is 0.3^0.5 = 0.548, so a new gap of
                // 0.6 becomes about 0.545.
                c += (s - c) * f;
            }
            smoothedInterval = c;
            hasSmoothedInterval = true;
            return c;
        }
    }
    // The rejected tap opens the next sequence itself.
    restart();
    return std::nullopt;
}

void QWKTapTempo::clear()
{
    hasPreviousTap = false;
    hasSmoothedInterval = false;
    smoothedInterval = firstTapTime = lastTapTime = 0.0;
    tapSource = 0;
}

std::optional<float> QWKTapTempo::valueFor (ValueKind valueKind, float tapFactor, double intervalSeconds)
{
    if (valueKind == ValueKind::frequency || valueKind == ValueKind::rate)
        return (float) ((double) tapFactor / intervalSeconds);
    if (valueKind == ValueKind::milliseconds) return (float) (intervalSeconds * (double) tapFactor);
    return std::nullopt;
}
