/*
 * Designs the band list once, on the first channel, so the others need only a copy.
 */
#include "dsp/softclip/MRVEmphasisBands.h"

void loadEmphasisBands (MRVBiquadM<double>& bank, const std::vector<MRVBiquadSpec>& bands)
{
    const unsigned channels = bank.getNumChannels();
    if (channels == 0) return;
    bank[0].setFilters (bands);
    for (unsigned c = 1; c < channels; ++c)
        bank[c].copyFiltersFrom (bank[0]);
}
