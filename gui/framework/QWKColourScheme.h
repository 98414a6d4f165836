#pragma once

// The colour scheme the editor draws in, as the look-and-feel, the layout
// layers and the painters' frames carry it (a plain number, so that it fits
// an atomic and a frame record).
//
// The effective scheme comes from the dark-mode preference (off, on, or
// following the system); no file stores these numbers.

#include <cstdint>

namespace QWKColourScheme
{

enum Scheme : std::int32_t
{
    light = 0,
    dark = 1,
    unset = 2 // before the editor has chosen one; drawn as light
};

// The drawing description's style of a scheme: "dark", or "default" for
// every other number.
inline const char* styleName (std::int32_t scheme) { return scheme == dark ? "dark" : "default"; }

} // namespace QWKColourScheme
