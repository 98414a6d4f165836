#pragma once

// One row of the preset browser: a preset's name and note, the marks of the
// current and the default preset, and its mouse activity, which it reports
// to its section header (the header decides between loading, the menu and
// dragging, because only it sees all the rows of the section).
//
// The row is built by the list component from a copy of the store's data and
// is never edited afterwards: every reload of the store builds a new list.
// The message thread lays the text out; the painter draws on the render
// thread and reads the indices and the paragraph through atomics.

#include "core/utils/QWKSignals.h"
#include "gui/framework/QWKComponent.h"
#include "gui/framework/QWKParagraph.h"
#include "presets/QWKPresetController.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace juce
{

class QWKPresetElement : public QWKComponent, public QWKSignals::Trackable
{
public:
    class Painter : public QWKSkiaComponent::PainterBase
    {
    public:
        void paint (gfx::Canvas* canvas) override;

        std::atomic<std::uint32_t> presetIndex { 0 };
        std::atomic<std::uint32_t> currentIndex { 0 };
        std::atomic<std::uint32_t> defaultIndex { 0 };
        // Replaced whole by the message thread while the render thread paints.
        std::atomic<std::shared_ptr<const QWKParagraph>> text;
    };

    // The row of the store's preset at presetIndex (a copy of it is kept).
    QWKPresetElement (std::shared_ptr<QWKPresetController> controller, std::uint32_t presetIndex);
    ~QWKPresetElement() override;

    std::shared_ptr<QWKPresetController> mController;
    QWKPresetController::Preset mPreset;
    std::uint32_t mPresetIndex = 0;
    // The width the text was last laid out at and its height; 0 until then.
    int mLayoutWidth = 0;
    int mLayoutHeight = 0;

    // (uuid, event, isRelease): press and drag report false, release true.
    QWKSignals::Signal<void (std::string, const MouseEvent&, bool)> mMouseActivity;

    // Lays the text out for a row of the given width (again only when the
    // width changed), sizes the row and returns its height: text + 3.
    int layoutRow (int width);

    // Slots of the store's current-preset and default-preset signals.
    void setCurrentIndex (unsigned int index);
    void refreshDefaultIndex();

    void mouseDown (const MouseEvent& e) override;
    void mouseDrag (const MouseEvent& e) override;
    void mouseUp (const MouseEvent& e) override;
    bool keyPressed (const KeyPress&) override { return false; }
    // The text wraps at the row's width: a new width lays it out anew.
    void resized() override;

    std::shared_ptr<Painter> getPainter() const { return painter; }

    // Space left of the text for the default mark, and the right margin the
    // scroll bar takes: the text wraps at width - textInset - scroll bar.
    static constexpr int textInset = 32;

private:
    std::shared_ptr<Painter> painter;
};

} // namespace juce
