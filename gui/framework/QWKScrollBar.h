#pragma once

// A scroll bar drawn by a painter on the render thread.
//
// The bar keeps two ranges on one axis: the total (the content's length)
// and the visible part of it (the view). It computes where its thumb lies
// in pixels and moves the visible range for page clicks, thumb drags and
// the wheel, announcing every move through `scrolled`. The painter never
// reads the bar's members: the track length, thumb position and length and
// twice the bar's thickness are published as one 16-byte record, written
// with a compare-and-swap loop and read in one atomic load, so the render
// thread never sees the thumb of one layout with the track of another.
//
// Ranges are doubles, pixel geometry int32 rounded half away from zero.
// A bar too short for a track (length < 2 x thickness + 32) draws nothing.
// Message thread, except Painter::paint (render thread).

#include "core/utils/QWKSignals.h"
#include "gui/framework/QWKComponent.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace juce
{

class QWKScrollBar : public QWKComponent
{
public:
    static constexpr int horizontal = 0; // the axis is the width
    static constexpr int vertical = 1;   // the axis is the height

    class Painter : public QWKSkiaComponent::PainterBase
    {
    public:
        struct Geometry
        {
            std::int32_t trackLength = 0;
            std::int32_t thumbPos = 0;
            std::int32_t thumbLength = 0;
            std::int32_t doubleThickness = 0; // 2 x min (width, height)

            bool operator== (const Geometry&) const = default;
        };
        static_assert (sizeof (Geometry) == 16, "the geometry is one 16-byte unit");

        explicit Painter (std::uint8_t orientation);

        // Fills the one-unit track line and the rounded thumb (lighter while
        // hovered). Nothing while the track is shorter than 1.
        void paint (gfx::Canvas* canvas) override;

        // Message thread: replaces the whole record (compare-and-swap).
        void storeGeometry (Geometry g) noexcept;
        // Any thread: the whole record.
        Geometry loadGeometry() const noexcept { return geometry.load (std::memory_order_acquire); }

        const std::uint8_t orientation;
        std::atomic<bool> hover { false };

    private:
        alignas (16) std::atomic<Geometry> geometry {};
    };

    // orientation: horizontal (0) or vertical (1).
    explicit QWKScrollBar (int orientation);
    ~QWKScrollBar() override;

    // (the bar, the new visible start), whenever user input or a range
    // change moved the visible range.
    QWKSignals::Signal<void (QWKScrollBar*, double)> scrolled;

    // The total becomes (0, length); the visible range keeps its span and
    // is constrained into it (and announced when that moved it). The thumb
    // is recomputed in any case.
    void setTotalLength (double length);
    // Constrains (start, end) into the total; when that differs from the
    // visible range, stores it, moves the thumb and announces it.
    void setVisibleRange (double start, double end);

    // What the owner wants. The bar shows itself only while wanted and the
    // content is longer than the view.
    void setVisible (bool shouldBeVisible) override;
    void resized() override;

    void mouseMove (const MouseEvent& e) override;
    void mouseEnter (const MouseEvent& e) override;
    void mouseExit (const MouseEvent& e) override;
    void mouseDown (const MouseEvent& e) override;
    void mouseDrag (const MouseEvent& e) override;
    void mouseUp (const MouseEvent& e) override;
    void mouseWheelMove (const MouseEvent& e, const MouseWheelDetails& wheel) override;

    // (start, end) constrained into (totalStart, totalEnd): a span that does
    // not fit becomes the whole total; otherwise the start is limited to
    // [totalStart, totalEnd - span].
    static std::pair<double, double> constrain (double start, double end, double totalStart, double totalEnd);

    std::shared_ptr<Painter> barPainter;
    double totalStart = 0.0, totalEnd = 1.0;
    double visibleStart = 0.0, visibleEnd = 1.0;
    double singleStep = 0.1;
    double dragStartVisibleStart = 0.0;
    std::int32_t lastDragPos = 0, dragStartPos = 0;
    std::int32_t trackOffset = 0, trackLength = 0;
    std::int32_t thumbPos = 0, thumbLength = 0;
    const std::uint8_t orientation;
    bool dragging = false;
    bool wantVisible = false; // JUCE components start hidden

private:
    void updateThumb();
    void publishGeometry();
    void setHover (const MouseEvent& e);
    std::int32_t positionAlongAxis (const MouseEvent& e) const;
    std::int32_t thickness() const;
};

} // namespace juce
