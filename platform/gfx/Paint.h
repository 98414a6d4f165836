#pragma once

// How to draw: colour or shader, fill or stroke, blend mode and effects.
// A small value type; the effect objects it points to are immutable and
// shared, so copying a paint is cheap.

#include "platform/gfx/Color.h"
#include "platform/gfx/ColorFilter.h"
#include "platform/gfx/ImageFilter.h"
#include "platform/gfx/MaskFilter.h"
#include "platform/gfx/PathEffect.h"
#include "platform/gfx/Shader.h"

#include <memory>

namespace gfx
{

enum class BlendMode
{
    srcOver, // the source over the destination (the default)
    src,     // the source replaces the destination where it covers it
    clear    // the destination is erased where the source covers it
};

class Paint
{
public:
    enum class Style
    {
        fill,
        stroke,
        strokeAndFill
    };
    enum class Cap
    {
        butt,
        round,
        square
    };
    enum class Join
    {
        miter,
        round,
        bevel
    };

    Paint() = default;
    explicit Paint (Color c) : colour (Color4f::fromColor (c)) {}
    explicit Paint (Color4f c) : colour (c) {}

    // Off by default: edges fall on whole pixels.
    bool isAntiAlias() const { return antiAlias; }
    void setAntiAlias (bool on) { antiAlias = on; }

    Style style() const { return paintStyle; }
    void setStyle (Style s) { paintStyle = s; }
    // Width 0 is a hairline: one device pixel wide whatever the matrix.
    float strokeWidth() const { return width; }
    void setStrokeWidth (float w) { width = w >= 0.0f ? w : 0.0f; }
    float strokeMiter() const { return miter; }
    void setStrokeMiter (float m) { miter = m >= 0.0f ? m : 0.0f; }
    Cap strokeCap() const { return cap; }
    void setStrokeCap (Cap c) { cap = c; }
    Join strokeJoin() const { return join; }
    void setStrokeJoin (Join j) { join = j; }

    // The colour (opaque black by default); with a shader only its alpha
    // counts and scales the shader's colours.
    Color color() const { return colour.toColor(); }
    const Color4f& color4f() const { return colour; }
    void setColor (Color c) { colour = Color4f::fromColor (c); }
    void setColor4f (Color4f c) { colour = c; }
    std::uint8_t alpha() const { return unitToByte (colour.a); }
    float alphaf() const { return colour.a; }
    void setAlpha (unsigned a) { colour.a = static_cast<float> (a & 0xFFu) / 255.0f; }
    void setAlphaf (float a) { colour.a = a; }

    BlendMode blendMode() const { return blend; }
    void setBlendMode (BlendMode m) { blend = m; }

    const std::shared_ptr<const Shader>& shader() const { return shaderRef; }
    void setShader (std::shared_ptr<const Shader> s) { shaderRef = std::move (s); }
    const std::shared_ptr<const PathEffect>& pathEffect() const { return pathEffectRef; }
    void setPathEffect (std::shared_ptr<const PathEffect> e) { pathEffectRef = std::move (e); }
    const std::shared_ptr<const MaskFilter>& maskFilter() const { return maskFilterRef; }
    void setMaskFilter (std::shared_ptr<const MaskFilter> f) { maskFilterRef = std::move (f); }
    const std::shared_ptr<const ImageFilter>& imageFilter() const { return imageFilterRef; }
    void setImageFilter (std::shared_ptr<const ImageFilter> f) { imageFilterRef = std::move (f); }
    const std::shared_ptr<const ColorFilter>& colorFilter() const { return colorFilterRef; }
    void setColorFilter (std::shared_ptr<const ColorFilter> f) { colorFilterRef = std::move (f); }

private:
    Color4f colour { 0.0f, 0.0f, 0.0f, 1.0f };
    float width = 0.0f;
    float miter = 4.0f;
    Style paintStyle = Style::fill;
    Cap cap = Cap::butt;
    Join join = Join::miter;
    BlendMode blend = BlendMode::srcOver;
    bool antiAlias = false;
    std::shared_ptr<const Shader> shaderRef;
    std::shared_ptr<const PathEffect> pathEffectRef;
    std::shared_ptr<const MaskFilter> maskFilterRef;
    std::shared_ptr<const ImageFilter> imageFilterRef;
    std::shared_ptr<const ColorFilter> colorFilterRef;
};

} // namespace gfx
