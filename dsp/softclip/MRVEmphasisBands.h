#pragma once

// Loads one of a Soft Clip Mode's band lists (its detector emphasis or its
// clip-gain filters) into a filter bank of one cascade per channel.

#include "dsp/filters/MRVBiquad.h"

#include <vector>

// Designs channel 0's cascade from the bands (an empty list leaves it
// passing the signal unchanged) and stages the same sections on every other
// channel. The bank's next process() loads them, gliding from the old
// response when its cascades crossfade. Allocates nothing.
void loadEmphasisBands (MRVBiquadM<double>& bank, const std::vector<MRVBiquadSpec>& bands);
