#pragma once

#include "dsp/base/MRVParameterState.h"
#include "dsp/dynamics/MRVSidechainLink.h"

#include <vector>

// The compressor's link settings from the product's parameters, each only
// when its changed flag is set: the pair amount from Comp Link Stereo for one
// or two channels and from Comp Link Left/Right for more; Comp Link
// Front/Back, Center Link Amount and LFE Link Amount (all in percent); Center
// Link Trim and LFE Link Trim in dB, while the layout gives the link a trim of
// that kind. Called in the compressor's parameter intake, after the sidechain
// filter's settings.
void applyLinkParameterChanges (MRVSidechainLink<double>& link, const std::vector<MRVParameterState>& params);
