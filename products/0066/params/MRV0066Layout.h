#pragma once

// The compressor plug-in's editor layout and identity: its live views, the
// panels and toolbars, the task buttons, the sidechain filter's handle
// groups, the languages, the keyboard focus order, the host meter, and its
// names, codes, addresses and installed files (see params/ProductLayout.h).
// Both are generated from parameter_table.toml ([identity] and [editor]).
//
// Built once, on first use (a static initialiser of this library asks for
// them, so that happens while the plug-in loads), never modified; any thread
// may read them.

#include "params/ProductLayout.h"

namespace MRV0066
{

const ProductLayout& productLayout();

const ProductIdentity& productIdentity();

} // namespace MRV0066
