// The CPU share of the open editor of product 0067 (see BenchIdleEditor.inl).
#include "products/0067/editor/MRV0067Editor.h"
#include "products/0067/plugin/MRV0067Product.h"

namespace product = MRV0067;

#include "bench/editor/BenchIdleEditor.inl"
