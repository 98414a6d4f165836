#pragma once

// The records that sketches, the sketch host and the sketch component hand
// each other.

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Paint.h"
#include "platform/gfx/Sampling.h"

#include <cstdint>
#include <functional>

// A parameter change asked for by a sketch during mouse handling: the sketch
// component applies it to the host parameter on the message thread.
struct ParameterAction
{
    int parameterIndex = 0;
    float normalisedValue = 0.0f;

    friend bool operator== (const ParameterAction&, const ParameterAction&) = default;
};

// Opens or closes the change gesture of a parameter around a sketch's
// actions (added by the sketch host, applied by the sketch component).
struct GestureMark
{
    int parameterIndex = 0;
    bool begin = false;

    friend bool operator== (const GestureMark&, const GestureMark&) = default;
};

enum class SketchMouseEventKind : int
{
    enter = 0,
    exit = 1,
    down = 2,
    up = 3,
    move = 4,
    drag = 5
};

// A layer's cache: clean, dirty (repainted in ordinary frames unless the
// sketch repaints only forced layers there) or forced (repainted at the next
// draw in any case).
enum class SketchLayerState : int
{
    clean = 0,
    dirty = 1,
    forced = 2
};

// The keyboard-focus ring a sketch asks for, in sketch units.
struct SketchFocusRingData
{
    int focusedControlId = -1;
    std::uint32_t colour = 0; // 0xAARRGGBB
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    float cornerRadius = 0.0f;
};

// Draws a layer's cache onto the sketch's target: (target, paint or null,
// sampling).
using CanvasDrawFunction = std::function<void (gfx::Canvas*, gfx::Paint*, gfx::SamplingOptions)>;

// One parameter as a sketch reads it during its frame update: the plain
// value and this frame's flags.
struct ParameterViewEntry
{
    const float* plainValue = nullptr;
    const bool* changed = nullptr;
    const bool* wentUp = nullptr;
    const bool* wentDown = nullptr;
};
