#pragma once

// The soft-clip section's two oversampled stages (the saturation stage and
// the limiter's true-peak pass) aim at a fixed internal rate: their factors
// (16 and 8 at 88.2 and 96 kHz) are divided by how many times the DSP's rate
// holds 88.2 kHz. The two products count those times by different rules,
// which agree except at exact odd multiples of 88.2 kHz above 176.4 kHz.

enum class MRVRateDivisor
{
    // floor(fs / 88200): 264.6 kHz counts 3 times, so the saturation stage
    // runs 5× there. The compressor product's rule.
    wholeMultiples,
    // floor(2^(log2 fs − log2 88200)) in double precision, the two logarithms
    // taken separately. The power gives back the quotient to within a few
    // units in the last place, and just below it at 264.6 and 529.2 kHz,
    // which therefore count 2 and 5 times (saturation 8×, true peak 4×). The
    // soft-clip product's rule.
    logarithmic,
};

// The divisor for a DSP rate: at least 1 (rates below 176.4 kHz count once),
// and 1 for rates that are not positive numbers.
unsigned rateDivisor (double sampleRate, MRVRateDivisor rule);
