#pragma once

// What the X server shows of a window, for the tests that check an editor
// drew (or showed its notice) in a host's window.

#include <cstdint>
#include <string>
#include <vector>

namespace hosting_test
{

// The window's pixels (0xRRGGBB) as the screen shows them, row by row:
// screenPixelsOf (tests/gui/support/GuiDisplay.h) for a host's X window id.
std::vector<std::uint32_t> screenPixels (unsigned long window);

// Whether red, green or blue differ by more than a rounding step.
bool differs (std::uint32_t a, std::uint32_t b);

// Whether a pixel shows the OpenGL notice's backdrop or its box (the
// notice's own colours, which no part of the interface has).
bool isNoticeColour (std::uint32_t p);

// Most pixels show the notice.
bool showsNotice (const std::vector<std::uint32_t>& pixels);

// The interface drew: most pixels lit and few in the notice's colours.
bool showsInterface (const std::vector<std::uint32_t>& pixels);

// How many pixels there are, how many are lit and how many show the
// notice's colours, for a failure's message.
std::string describePixels (const std::vector<std::uint32_t>& pixels);

} // namespace hosting_test
