#pragma once

// Components drawn with the gfx layer into a CPU image that JUCE then
// paints: the few layers rendered through juce::Graphics (the background
// layout layers).

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Surface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

namespace juce
{

class QWKSkiaJuceComponent : public Component
{
public:
    // Draws through paintSkia into `image` (remade when the size or the
    // pixel scale changes; dropped at size zero) and puts the image on g.
    void paint (Graphics& g) override;

    // The drawing hook, in logical units.
    virtual void paintSkia (gfx::Canvas* canvas) { (void) canvas; }

    // The image and its surface, for whoever needs to look (tests).
    const Image& currentImage() const { return image; }
    bool hasSurface() const { return surface != nullptr; }
    float pixelScale() const { return scale; }

protected:
    std::shared_ptr<gfx::Surface> surface;
    float scale = 1.0f;
    Image image;
    struct
    {
        std::int32_t width = 0, height = 0;
    } lastSize;

private:
    // Keeps the image's pixels open for the surface while it lives.
    std::unique_ptr<Image::BitmapData> bitmap;
};

} // namespace juce
