#pragma once

// The soft-clip plug-in as the shared processor sees it.

#include "plugin/QWKProduct.h"

namespace MRV0067
{

const juce::QWKProduct& product();

} // namespace MRV0067
