#pragma once

// The texts a live view draws beside what it measures: the numbers of its
// scale, its caption, the unit of a readout. A view that draws any says
// where and how: each text's box (its advance wide, from the baseline up by
// the cap height, in the view's units from its corner), upright, the turn
// (clockwise on screen, about a pivot) it is drawn with, and its colour.
// The editor's legibility test reads the colour and the pixels there
// against the ground around them.
//
// Thread: as the view's drawing (the render thread, or whoever holds the
// sketch host's lock).

#include "platform/gfx/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

struct SketchText
{
    std::string text;
    gfx::Rect box;
    float degrees = 0.0f;
    gfx::Point pivot {};
    // ARGB, drawn with its alpha.
    std::uint32_t argb = 0;
};

class SketchTexts
{
public:
    virtual ~SketchTexts() = default;
    // What the view's next picture shows, as it stands now.
    virtual std::vector<SketchText> drawnTexts() const = 0;
};
