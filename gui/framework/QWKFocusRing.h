#pragma once

// The keyboard-focus ring.
//
// A focusable widget describes its ring in a QWKFocusRing::Data record. One
// overlay component, QWKFocusRingParent, is placed by the editor over the
// focused widget; the render thread copies the record into the overlay's
// painter, which draws an animated dashed outline.
//
// The record crosses from the message thread to the render thread. A widget
// never edits a published record: every change publishes a new immutable
// copy (atomic shared-pointer store), so the render thread always reads a
// complete record, never one that is half written.

#include "platform/gfx/Color.h"
#include "platform/gfx/Matrix.h"
#include "platform/gfx/Path.h"
#include "gui/framework/QWKComponent.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace juce
{

class QWKFocusRing
{
public:
    // The ring's shape; any other number draws a straight line.
    enum Shape : std::int32_t
    {
        roundedRect = 0,
        straightLine = 1,
        rightBracket = 2, // open on the left
        linesAboveAndBelow = 3
    };

    struct Data
    {
        std::int32_t parameterIndex = -1;
        gfx::Color4f colour { 0, 0, 0, 0 };
        float dashOn = 4.0f;
        float dashOff = 3.0f;
        float offset = 3.0f; // how far the ring lies outside the shape
        bool enabled = false;
        float x = 0.0f, y = 0.0f; // the shape's origin in the widget
        float radius = 0.0f;      // corner radius (rounded rectangle, bracket)
        float width = 0.0f, height = 0.0f;
        float strokeWidth = 2.0f;
        std::int32_t kind = roundedRect; // a Shape
        // mat00, mat01, mat02, mat10, mat11, mat12 (JUCE's order).
        std::array<float, 6> transform { 1, 0, 0, 0, 1, 0 };

        // The line shapes sit one pixel above the shape they mark.
        float lineLift() const { return kind != roundedRect && kind != rightBracket ? 1.0f : 0.0f; }

        AffineTransform affineTransform() const
        {
            return { transform[0], transform[1], transform[2], transform[3], transform[4], transform[5] };
        }

        // Field by field; the transform compared as a JUCE transform.
        friend bool operator== (const Data& a, const Data& b)
        {
            return a.parameterIndex == b.parameterIndex && a.colour == b.colour && a.dashOn == b.dashOn
                   && a.dashOff == b.dashOff && a.offset == b.offset && a.enabled == b.enabled && a.x == b.x
                   && a.y == b.y && a.radius == b.radius && a.width == b.width && a.height == b.height
                   && a.strokeWidth == b.strokeWidth && a.kind == b.kind && a.affineTransform() == b.affineTransform();
        }
    };

    virtual ~QWKFocusRing() = default;

    // The current record (any thread).
    std::shared_ptr<const Data> focusRingData() const { return data.load(); }

    // Publishes a changed record as a new copy (message thread). An edit
    // that changes nothing publishes nothing, so the pointer stays the same.
    template <typename Edit>
    void editFocusRing (Edit&& edit)
    {
        const auto current = data.load();
        Data next = *current;
        edit (next);
        if (! (next == *current)) data.store (std::make_shared<const Data> (next));
    }
    void setFocusRingData (const Data& next)
    {
        editFocusRing ([&next] (Data& d) { d = next; });
    }

protected:
    // The defaults with the given parameter index.
    explicit QWKFocusRing (std::int32_t parameterIndex = -1);

private:
    std::atomic<std::shared_ptr<const Data>> data;
};

// The overlay that draws the ring of the focused widget.
class QWKFocusRingParent : public QWKComponent
{
public:
    class Painter : public QWKSkiaComponent::PainterBase
    {
    public:
        void paint (gfx::Canvas* canvas) override;

        // The outline of a record, relative to the widget's top-left corner.
        static gfx::Path ringPath (const QWKFocusRing::Data& ring);

        // Dashes fitted to the first contour of the path: a whole number of
        // periods, each stretched or shrunk to fit. `periods` 0 means the
        // ring is drawn solid.
        struct Dashes
        {
            long periods = 0;
            float on = 0, off = 0, phase = 0;
        };
        static Dashes fitDashes (const gfx::Path& path, float dashOn, float dashOff, float phaseFraction);

        // The rectangle a rounded ring drawn clear of live views runs along:
        // the shape grown by the record's offset, and farther on a side
        // where that leaves less than a whole device pixel between the
        // stroke and the shape (`toDevice` maps the record's coordinates to
        // device pixels; with anything but a scale and a translation the
        // record's offset alone is taken).
        static gfx::Rect ringClearOfShape (const QWKFocusRing::Data& ring, const gfx::Matrix& toDevice);

        // In (-1, 0]; moves by 1/90 per painted frame.
        float dashPhase = 0.0f;
        QWKFocusRing::Data ring;
        // Areas the ring leaves out, with a device pixel round them
        // (overlay coordinates): the live views beside the focused widget.
        std::vector<gfx::Rect> keptClear;
    };

    QWKFocusRingParent();

    // Draws a ring while a record is set (so every tick while a widget has
    // focus, which drives the animation), after a change, or when forced.
    bool update (bool force) override;

    // The editor's tick: swaps in the focused widget's record (or none).
    // When the pointer changed, sets `changed` and, with a focused widget,
    // places the overlay over it, 8 units larger on every side.
    void placeOver (std::shared_ptr<const QWKFocusRing::Data> record, Component* focusedWidget);
    // The same for JUCE's focused component, when it lies inside `editor`
    // and is a QWKFocusRing.
    void followKeyboardFocus (Component& editor);

    // The live views (their bounds, in the parent's coordinates) that
    // no ring runs over but their own: a widget placed against a view (VU
    // Meter Mode right under the needle meter) has a ring that would cross
    // the view's border, and the texts it rings leave no room between them
    // and that border for it. Such a ring is drawn without the stretch that
    // comes within a device pixel of the view, and a whole device pixel
    // clear of the widget's shape on its other sides. A view the widget
    // overlaps (a control drawn on a view) is its own. Message thread.
    void setKeptClear (std::vector<Rectangle<float>> views);

    // The frame's step (render thread): copies a new record, or the default
    // one when the ring went away, into the painter.
    void syncFromFrame (const std::shared_ptr<const QWKFocusRing::Data>& treeFocusData);

    // Set when the focused record changed; message thread only.
    bool changed = false;
    std::atomic<std::shared_ptr<const QWKFocusRing::Data>> data;
    // The kept-clear views near the focused widget, in the overlay's
    // coordinates (set with the record; read by the frame).
    std::atomic<std::shared_ptr<const std::vector<gfx::Rect>>> nearViews;
    // The record last copied into the painter (render thread).
    QWKFocusRing::Data lastData;
    std::shared_ptr<const std::vector<gfx::Rect>> lastNearViews;
    std::shared_ptr<Painter> ringPainter;

private:
    std::vector<Rectangle<float>> keptClearViews;
};

} // namespace juce
