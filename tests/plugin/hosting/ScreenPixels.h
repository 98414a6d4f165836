#pragma once

// What the X server shows of a window, for the tests that check an editor
// drew (or showed its notice) in a host's window.

#include <cstdint>
#include <string>
#include <vector>

namespace hosting_test
{

// The window's pixels (0xRRGGBB) as the screen shows them, row by row, read
// from the root window so that the editor's own child windows (OpenGL draws
// into one) are included. Only the part on screen; empty when the window is
// not there. Uses a connection of its own (DISPLAY) and sends nothing that
// can fail.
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
