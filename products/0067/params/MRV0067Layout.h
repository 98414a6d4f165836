#pragma once

// The soft-clip plug-in's editor layout and identity: its live views, the
// panels and toolbars, the task buttons, the emphasis filter's handle
// groups, the languages, the keyboard focus order, the host meter, and its
// names, codes, addresses and installed files (see params/ProductLayout.h).
// Both are generated from parameter_table.toml ([identity] and [editor]).
//
// Its editor is the compressor plug-in's without the compressor: the main
// area is 76 units narrower (424 instead of 500), the soft clipper sits in
// it, and the advanced pane holds the emphasis filter and linking pages.
//
// Built once, on first use (a static initialiser of this library asks for
// them, so that happens while the plug-in loads), never modified; any thread
// may read them.

#include "params/ProductLayout.h"

namespace MRV0067
{

const ProductLayout& productLayout();

const ProductIdentity& productIdentity();

} // namespace MRV0067
