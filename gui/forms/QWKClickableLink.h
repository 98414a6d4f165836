#pragma once

// An underlined text that opens a web address (a form's help link "?").
//
// The text is handed to the painter as a new shared string (atomic store)
// with a changed flag; the painter shapes it on the render thread. A click
// opens the address through the platform's one browser function
// (platform/system/WebBrowser.h), which opens http and https addresses
// only.

#include "gui/framework/QWKComponent.h"
#include "gui/framework/QWKTextRun.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <string>

namespace juce
{

class QWKClickableLink : public QWKComponent
{
public:
    class Painter : public QWKSkiaComponent::PainterBase
    {
    public:
        void setText (std::string text);
        // Shapes a changed text (role 2, white, centred, size 20), then draws
        // it centred with a dim 2 px underline 3 below its baseline.
        void paint (gfx::Canvas* canvas) override;

        std::atomic<bool> textChanged { false };
        std::atomic<std::shared_ptr<const std::string>> text;
        QWKTextRun run; // render thread only
    };

    QWKClickableLink();

    // Replaces the address and the shown text.
    void setLink (const std::string& text, const std::string& address);
    const URL& getURL() const { return url; }

    void mouseEnter (const MouseEvent& e) override;
    // Any button: opens the address, when there is one.
    void mouseDown (const MouseEvent& e) override;

    std::shared_ptr<Painter> getPainter() const { return painter; }

    std::shared_ptr<Painter> painter;
    URL url;
};

} // namespace juce
