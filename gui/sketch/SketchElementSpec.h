#pragma once

// The layout entry of one sketch view: where it sits in the editor, whether
// it follows the sliding advanced pane, which parameters it draws, its
// colours. Each product has a table of them keyed by sketch id, generated
// with its parameter table.

#include <map>
#include <string>
#include <utility>
#include <vector>

struct SketchRect
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

// 0 .. 1 per channel.
struct SketchRgb
{
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

struct SketchElementSpec
{
    // The composite kind of a view that moves with the sliding advanced pane
    // and is drawn above the editor's component image.
    static constexpr int paneKind = 4;

    int id = 0;
    // The parameter the view stands for when hasParameter is set; such a
    // view is never hit-tested by the sketch host (its control takes the
    // mouse).
    int parameterIndex = 0;
    bool hasParameter = false;
    std::string name;
    std::string identifier;
    std::string drawingSection;
    SketchRect bounds;
    // The view's layers are drawn only while metering is on.
    bool metering = false;
    SketchRgb color1, color2;
    // Hidden while the advanced pane is closed.
    bool inAdvancedPane = false;
    int kind = 0;
    bool flagA = false, flagB = false;
    // The parameter controls the view draws on its own canvas.
    std::vector<int> parameterList;
    int advancedPage = -1;
    // Colours by role: light-scheme and dark-scheme variants.
    std::map<std::string, std::pair<SketchRgb, SketchRgb>> namedColors;
};

using SketchElementSpecs = std::map<int, SketchElementSpec>;
