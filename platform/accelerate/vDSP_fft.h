#pragma once

#include "accelerate/vDSP.h"

namespace accelerate
{
} // namespace accelerate
