#pragma once

// The compressor plug-in as the shared processor sees it.

#include "plugin/QWKProduct.h"

namespace MRV0066
{

const juce::QWKProduct& product();

} // namespace MRV0066
