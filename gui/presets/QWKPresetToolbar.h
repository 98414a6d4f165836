#pragma once

// The preset browser's title bar: a shaded bar with the title "Presets".
// The component is 48 pixels high so the bar's shadow can fall onto the list
// beneath it; the browser lets clicks pass through it.

#include "gui/framework/QWKComponent.h"
#include "presets/QWKPresetController.h"

#include <memory>

namespace juce
{

class QWKPresetToolbar : public QWKComponent
{
public:
    class Painter : public QWKSkiaComponent::PainterBase
    {
    public:
        void paint (gfx::Canvas* canvas) override;
    };

    static constexpr int barHeight = 24;

    explicit QWKPresetToolbar (std::shared_ptr<QWKPresetController> controller);
    ~QWKPresetToolbar() override;

    void resized() override {}

    std::shared_ptr<QWKPresetController> mController;
    std::shared_ptr<Painter> getPainter() const { return painter; }

private:
    std::shared_ptr<Painter> painter;
};

} // namespace juce
