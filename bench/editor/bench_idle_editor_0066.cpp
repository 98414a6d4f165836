// The CPU share of the open editor of product 0066 (see BenchIdleEditor.inl).
#include "products/0066/editor/MRV0066Editor.h"
#include "products/0066/plugin/MRV0066Product.h"

namespace product = MRV0066;

#include "bench/editor/BenchIdleEditor.inl"
