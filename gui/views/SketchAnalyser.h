#pragma once

// The response of one section of the sidechain (or emphasis) filter as the
// filter view draws it, at every point frequency of the response curve.
//
// A section is a frequency, a slope (-1..1) and a resonance (-24..24 dB).
// The slope gives a first-order shape around a corner that the resonance
// shifts away from the frequency: a shelf for positive slopes and for
// gentle negative ones, a cut of 6 k dB per octave for steeper ones. The
// resonance adds a peaking section (the audio EQ cookbook's) at the
// frequency, whose quality and extra gain follow a fit of the ladder
// filter the DSP runs. The point frequencies' trigonometric tables are
// computed once, so a recomputation costs no transcendental per point for
// the peak.
//
// Thread: the render thread (the product sketch owns one analyser per
// section). computeLadderResponse allocates nothing.

#include "core/vector/MRVArray.h"

#include <cstdint>
#include <memory>

// The peaking section's evaluator: the point frequencies' tables and one
// coefficient set.
struct PeakResponseEvaluator
{
    struct Coefficients
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
    };

    std::uint32_t count = 0;
    double sampleRate = 0.0;
    // ω = 2π x / fs for each point frequency x, in double.
    MRVArray<double> cosW, cos2W, sinW, sin2W;
    MRVArray<double> work0, work1, work2;
    Coefficients coefficients;
};

// Frees the evaluator (nothing for null).
void freeAnalysisBuffers (PeakResponseEvaluator* evaluator);

struct SketchAnalyser
{
    struct EvaluatorDeleter
    {
        void operator() (PeakResponseEvaluator* e) const { freeAnalysisBuffers (e); }
    };

    // Not owned: one frequency per point (Hz).
    const float* frequencies = nullptr;
    std::uint32_t count = 0;
    // Set by the caller before each computation.
    float frequency = 1000.0f; // Hz
    float slope = 0.0f;        // the slope parameter x 0.01: -1 .. 1
    float resonance = 0.0f;    // dB
    // The result: linear magnitude per point.
    MRVArray<float> magnitudes;
    // The low section (its cut lies below the frequency); false: the high one.
    bool lowSection = false;
    MRVArray<float> shape;
    std::unique_ptr<PeakResponseEvaluator, EvaluatorDeleter> evaluator;
    MRVArray<double> peakMagnitude;
    MRVArray<float> phaseSine, phaseCosine;
};

// The fit of the ladder filter for one slope and resonance.
struct LadderFit
{
    float p = 0.0f;          // the resonance's position on the fit's curve
    float m = 1.0f;          // the slope corner lies at f / m (low) or f m (high)
    float q = 0.0f;          // quality of the peaking section
    float k = 0.0f;          // slope order
    float extraGain = 0.0f;  // dB a resonance boost gains from a steep cut at the corner
    float peakGainDb = 0.0f; // the peaking section's gain (0: no peak)
};

LadderFit fitLadder (float slope, float resonance);

// Builds the analyser in place for n point frequencies (which it does not
// copy) at the sample rate fs; the product passes fs = ceil(2 hi / 1000) 1000
// for the axis top hi, so every point lies below fs / 2. std::bad_alloc when
// memory runs out.
void initSketchAnalyser (SketchAnalyser& analyser, const float* frequencies, unsigned n, float sampleRate);

// Fills the magnitudes from frequency, slope, resonance and section.
void computeLadderResponse (SketchAnalyser& analyser);

// Installs the replacement (may be null) and destroys the previous analyser.
void resetSketchAnalyser (std::unique_ptr<SketchAnalyser>& slot, SketchAnalyser* replacement);
