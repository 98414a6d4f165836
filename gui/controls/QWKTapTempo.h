#pragma once

// Tap tempo: the interval between taps, smoothed so that a few uneven taps
// settle on the intended beat, and turned into a time or a frequency.
//
// Each new interval c is pulled towards the previous smoothed interval s by
// the factor 0.3^(s / min(elapsed, 4 s)): early in a tap sequence (little
// elapsed time) the newest tap counts most; after a few seconds of tapping
// the history dominates and a single late tap moves the value little. A gap
// longer than the maximum interval, a non-positive gap or taps from another
// source (the 't' key, then a click) start a new sequence.

#include "params/ParameterKinds.h"

#include <optional>

struct QWKTapTempo
{
    // 1.2 x the longest useful interval of the parameter (for a frequency
    // tapFactor / minimum, for a time in ms maximum / tapFactor, otherwise
    // 5 s), at most 5 s.
    static double maximumIntervalFor (ValueKind valueKind, float tapFactor, float minimum, float maximum);

    // A tap at timeMs (milliseconds) from a source. Returns the smoothed
    // interval in seconds when the tap completes an interval.
    std::optional<double> tap (int source, double timeMs);
    // Forgets the sequence (the control lost the focus).
    void clear();

    // The parameter value of a smoothed interval: tapFactor / interval for a
    // frequency (value kinds 5 and 6), interval x tapFactor for a time
    // (kind 8); nothing for other kinds.
    static std::optional<float> valueFor (ValueKind valueKind, float tapFactor, double intervalSeconds);

    double maximumInterval = 5.0;
    bool hasPreviousTap = false;
    double smoothedInterval = 0.0;
    bool hasSmoothedInterval = false;
    double firstTapTime = 0.0, lastTapTime = 0.0;
    int tapSource = 0;
};
