#pragma once

// Points and rectangles in float coordinates (logical units or device
// pixels, depending on who holds them). Plain values, freely copyable.

#include <algorithm>
#include <cmath>

namespace gfx
{

struct Point
{
    float x = 0.0f;
    float y = 0.0f;

    constexpr Point() = default;
    constexpr Point (float px, float py) : x (px), y (py) {}

    friend constexpr Point operator+ (Point a, Point b) { return { a.x + b.x, a.y + b.y }; }
    friend constexpr Point operator- (Point a, Point b) { return { a.x - b.x, a.y - b.y }; }
    friend constexpr Point operator* (Point a, float s) { return { a.x * s, a.y * s }; }
    friend constexpr Point operator* (float s, Point a) { return { a.x * s, a.y * s }; }
    friend constexpr bool operator== (Point a, Point b) { return a.x == b.x && a.y == b.y; }

    float length() const { return std::hypot (x, y); }
    bool isFinite() const { return std::isfinite (x) && std::isfinite (y); }
};

inline float distance (Point a, Point b) { return (a - b).length(); }
inline float dot (Point a, Point b) { return a.x * b.x + a.y * b.y; }
inline float cross (Point a, Point b) { return a.x * b.y - a.y * b.x; }

// Left, top, right, bottom. A rectangle is empty when it has no positive
// width or no positive height; the sorted form has left <= right and
// top <= bottom.
struct Rect
{
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    static constexpr Rect fromLTRB (float l, float t, float r, float b) { return { l, t, r, b }; }
    static constexpr Rect fromXYWH (float x, float y, float w, float h) { return { x, y, x + w, y + h }; }
    static constexpr Rect fromWH (float w, float h) { return { 0.0f, 0.0f, w, h }; }

    constexpr float x() const { return left; }
    constexpr float y() const { return top; }
    constexpr float width() const { return right - left; }
    constexpr float height() const { return bottom - top; }
    constexpr float centreX() const { return left * 0.5f + right * 0.5f; }
    constexpr float centreY() const { return top * 0.5f + bottom * 0.5f; }
    constexpr Point centre() const { return { centreX(), centreY() }; }

    // Not (left < right and top < bottom): NaN sides count as empty too.
    constexpr bool isEmpty() const { return ! (left < right && top < bottom); }
    bool isFinite() const
    {
        return std::isfinite (left) && std::isfinite (top) && std::isfinite (right) && std::isfinite (bottom);
    }

    constexpr Rect sorted() const
    {
        return { std::min (left, right), std::min (top, bottom), std::max (left, right), std::max (top, bottom) };
    }

    constexpr Rect offset (float dx, float dy) const { return { left + dx, top + dy, right + dx, bottom + dy }; }
    // Grows (positive) or shrinks (negative) every side by the amount.
    constexpr Rect outset (float dx, float dy) const { return { left - dx, top - dy, right + dx, bottom + dy }; }
    constexpr Rect inset (float dx, float dy) const { return outset (-dx, -dy); }

    constexpr bool contains (float px, float py) const { return px >= left && px < right && py >= top && py < bottom; }

    // The common part; empty rectangles give an empty result.
    constexpr Rect intersected (const Rect& o) const
    {
        return { std::max (left, o.left), std::max (top, o.top), std::min (right, o.right),
                 std::min (bottom, o.bottom) };
    }
    constexpr bool intersects (const Rect& o) const { return ! intersected (o).isEmpty(); }

    // The smallest rectangle holding both; an empty operand is ignored.
    constexpr Rect joined (const Rect& o) const
    {
        if (o.isEmpty()) return *this;
        if (isEmpty()) return o;
        return { std::min (left, o.left), std::min (top, o.top), std::max (right, o.right),
                 std::max (bottom, o.bottom) };
    }

    // Outward to whole numbers.
    Rect roundedOut() const { return { std::floor (left), std::floor (top), std::ceil (right), std::ceil (bottom) }; }

    friend constexpr bool operator== (const Rect& a, const Rect& b)
    {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
};

// Integer pixel rectangle (x, y, width, height), used for device areas.
struct IRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    constexpr bool isEmpty() const { return width <= 0 || height <= 0; }
    constexpr int right() const { return x + width; }
    constexpr int bottom() const { return y + height; }

    constexpr IRect intersected (const IRect& o) const
    {
        const int l = std::max (x, o.x), t = std::max (y, o.y);
        const int r = std::min (right(), o.right()), b = std::min (bottom(), o.bottom());
        return (r > l && b > t) ? IRect { l, t, r - l, b - t } : IRect {};
    }

    // The pixels a float rectangle touches; non-finite input gives an empty
    // area and huge values are limited so that the arithmetic cannot overflow.
    static IRect covering (const Rect& r)
    {
        if (! r.isFinite() || r.isEmpty()) return {};
        constexpr float limit = 1 << 24;
        const float l = std::floor (std::clamp (r.left, -limit, limit));
        const float t = std::floor (std::clamp (r.top, -limit, limit));
        const float rr = std::ceil (std::clamp (r.right, -limit, limit));
        const float b = std::ceil (std::clamp (r.bottom, -limit, limit));
        return { static_cast<int> (l), static_cast<int> (t), static_cast<int> (rr - l), static_cast<int> (b - t) };
    }

    Rect toRect() const
    {
        return Rect::fromXYWH (static_cast<float> (x), static_cast<float> (y), static_cast<float> (width),
                               static_cast<float> (height));
    }

    friend constexpr bool operator== (const IRect& a, const IRect& b)
    {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
};

} // namespace gfx

namespace gfx
{

struct ISize
{
    int width = 0;
    int height = 0;

    friend constexpr bool operator== (const ISize& a, const ISize& b)
    {
        return a.width == b.width && a.height == b.height;
    }
};

} // namespace gfx
