#pragma once

// One section of the preset browser: a 20-pixel title strip with a fold
// button, the section's rows beneath it, and, for a section of the user
// file, a drag layer that lets the user reorder its presets.
//
// The header owns the decision of what a row's mouse activity means (load,
// preset menu, drag), because a drop position is only known relative to the
// other rows of the section. A drop is handed to the store as "next to this
// listed preset", never as a count of listed rows: the user file may hold
// presets this instance does not list (other channel layouts), and a count
// of listed rows would land the preset in the wrong place among them.

#include "core/utils/QWKSignals.h"
#include "gui/controls/QWKInputMap.h"
#include "gui/controls/QWKTextButton.h"
#include "gui/framework/QWKComponent.h"
#include "gui/framework/QWKTextRun.h"
#include "gui/presets/QWKPresetElement.h"
#include "presets/QWKPresetController.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace juce
{

class QWKHeaderElement : public QWKMetaComponentWithBackground, public QWKSignals::Trackable
{
public:
    static constexpr int stripHeight = 20;

    // The drag layer: hidden except during a drag; shows the line where the
    // dragged row would land. Clicks pass through to the rows beneath.
    class DraggableElement : public QWKComponent
    {
    public:
        class Painter : public QWKSkiaComponent::PainterBase
        {
        public:
            void paint (gfx::Canvas* canvas) override;
            std::atomic<int> indicatorY { 0 };
            std::atomic<bool> indicatorVisible { false };
        };

        explicit DraggableElement (std::vector<std::shared_ptr<QWKPresetElement>> rows);

        // Starts a drag of the row at position p of the section; only with
        // at least two rows and p one of them.
        void beginDrag (std::uint32_t position);

        std::vector<std::shared_ptr<QWKPresetElement>> mRows;
        bool mDragging = false;
        std::uint32_t mDragIndex = 0;
        int mDragOffset = 0;

        std::shared_ptr<Painter> getPainter() const { return painter; }

    private:
        std::shared_ptr<Painter> painter;
    };

    class Painter : public QWKSkiaComponent::PainterBase
    {
    public:
        void paint (gfx::Canvas* canvas) override;

        std::uint32_t sectionIndex = 0;
        // Shaped on the message thread before the painter is first used.
        std::shared_ptr<const QWKTextRun> title;
        std::atomic<bool> expanded { false };
        std::atomic<bool> isLast { false };
    };

    // The colours of the title strip and its lines: from a base colour, each
    // of red, green and blue scaled towards black by the factor in the light
    // scheme and towards white in the dark one (truncated; alpha kept).
    static std::uint32_t shade (std::uint32_t argb, float factor, bool darkScheme);
    static constexpr float gradientTopFactor = 0.9090909f;    // 10/11
    static constexpr float gradientBottomFactor = 0.8695652f; // 20/23
    static constexpr float lineFactor = 0.8f;

    // The header of the store's section sectionIndex with one row per preset
    // of that section, in the fold state the store keeps for it. Connects
    // the rows to the store and to this header; the list component makes
    // the connections that concern the whole list.
    QWKHeaderElement (std::shared_ptr<QWKPresetController> controller, std::uint32_t sectionIndex, bool isLast);
    ~QWKHeaderElement() override;

    std::shared_ptr<QWKPresetController> mController;
    std::uint32_t mSectionIndex = 0;
    bool mReadOnly = true;
    std::uint32_t mFirstIndex = 0;
    QWKTextButton mFoldButton { 0, 2 };
    std::vector<std::shared_ptr<QWKPresetElement>> mRows;
    std::unique_ptr<DraggableElement> mDragElement;

    QWKSignals::Signal<void()> mSizeChanged;
    QWKSignals::Signal<void (std::string)> mMenuRequested;

    // Lays the rows out for the width and sizes the header: 21 when folded,
    // 22 when unfolded without rows, else 20 + the rows' heights + 2.
    int layoutForWidth (int width);

    void toggleExpanded();
    // Slot of the store's mSectionExpanded.
    void syncExpanded (unsigned int sectionIndex);
    // Slot of every row's mMouseActivity.
    void handleRowMouse (std::string uuid, const MouseEvent& e, bool isRelease);

    void resized() override;
    bool keyPressed (const KeyPress&) override { return false; }
    void mouseDown (const MouseEvent& e) override;
    bool update (bool force) override;

    std::shared_ptr<Painter> getPainter() const { return painter; }

    // Platform meaning of the popup-menu click; tests set another platform.
    QWKInputMap inputMap;

private:
    bool isExpanded() const;
    void applyExpanded (bool expanded);
    // Where the dragged row would land: the slot j (before row j; the row
    // count for the end) for the pointer's offset, or none.
    std::optional<std::uint32_t> dropSlot() const;
    void endDrag();

    std::shared_ptr<Painter> painter;
};

} // namespace juce
