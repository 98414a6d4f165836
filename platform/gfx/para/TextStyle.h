#pragma once

// The style of a stretch of paragraph text: which families, at what size
// and style, in what colour, with which OpenType features.

#include "platform/gfx/Color.h"
#include "platform/gfx/Paint.h"
#include "platform/gfx/Typeface.h"

#include <optional>
#include <string>
#include <vector>

namespace gfx::para
{

struct FontFeature
{
    std::string name; // four characters ("tnum")
    int value = 1;

    friend bool operator== (const FontFeature& a, const FontFeature& b)
    {
        return a.name == b.name && a.value == b.value;
    }
};

class TextStyle
{
public:
    Color getColor() const { return colour; }
    void setColor (Color c) { colour = c; }

    // A foreground paint replaces the colour (shaders, strokes).
    bool hasForeground() const { return foreground.has_value(); }
    const Paint& getForeground() const { return *foreground; }
    void setForegroundPaint (const Paint& p) { foreground = p; }
    void clearForegroundPaint() { foreground.reset(); }

    // Tried in order; an empty list (or none found) means the collection's
    // default family.
    const std::vector<std::string>& getFontFamilies() const { return families; }
    void setFontFamilies (std::vector<std::string> f) { families = std::move (f); }

    float getFontSize() const { return fontSize; }
    void setFontSize (float s) { fontSize = s; }

    FontStyle getFontStyle() const { return fontStyle; }
    void setFontStyle (FontStyle s) { fontStyle = s; }

    const std::vector<FontFeature>& getFontFeatures() const { return features; }
    void addFontFeature (const std::string& name, int value) { features.push_back ({ name, value }); }
    void resetFontFeatures() { features.clear(); }

    // BCP 47; empty means the process's language.
    const std::string& getLocale() const { return locale; }
    void setLocale (std::string l) { locale = std::move (l); }

    bool equals (const TextStyle& o) const
    {
        return colour == o.colour && foreground.has_value() == o.foreground.has_value() && families == o.families
               && fontSize == o.fontSize && fontStyle == o.fontStyle && features == o.features && locale == o.locale
               && ! foreground.has_value();
    }

private:
    Color colour = colors::black;
    std::optional<Paint> foreground;
    std::vector<std::string> families;
    float fontSize = 14.0f;
    FontStyle fontStyle;
    std::vector<FontFeature> features;
    std::string locale;
};

} // namespace gfx::para
