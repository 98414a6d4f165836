#pragma once

#include "dsp/base/MRVParameterState.h"

#include <vector>

// A stage that reads its owning DSP's parameter states every block (values
// and changed flags) and never writes them.
class MRVParameterListener
{
public:
    explicit MRVParameterListener (const std::vector<MRVParameterState>* params) : mParams (params) {}

protected:
    const std::vector<MRVParameterState>* mParams;
};
