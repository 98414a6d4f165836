/*
 * Draws a component off screen first: paint lets the paintSkia hook draw through a surface laid
 * over a JUCE image's pixels, then puts that image on the JUCE graphics. Image, open pixel data
 * and surface are made as a set, kept between paints and remade together when size or scale
 * changes.
 */
#include "gui/framework/QWKSkiaJuceComponent.h"

#include <cmath>

namespace juce
{

void QWKSkiaJuceComponent::paint (Graphics& g)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = getWidth(), h = getHeight();

    if (w != lastSize.width || h != lastSize.height || image.isNull() || s != scale)
    {
        lastSize = { w, h };
        // The surface goes first: it draws into the image's pixels.
        surface.reset();
        bitmap.reset();
        if (w == 0 || h == 0)
        {
            scale = 1.0f;
            image = {};
            return;
        }

        image = Image (Image::ARGB, static_cast<int> (std::ceil (static_cast<float> (w) * s)),
                       static_cast<int> (std::ceil (static_cast<float> (h) * s)), false, NativeImageType());
        scale = s;
        bitmap = std::make_unique<Image::BitmapData> (image, Image::BitmapData::readWrite);
        // JUCE's ARGB image is B, G, R, A premultiplied in memory: the
        // layer's native order.
        surface = gfx::Surface::makeRasterDirect (gfx::ImageInfo::makeNative (image.getWidth(), image.getHeight()),
                                                  bitmap->data, static_cast<std::size_t> (bitmap->lineStride));
        // Size, scale and image are already stored, so after a failure later paints of the same
        // size skip this block and stop at the next check.
        if (surface == nullptr || surface->canvas() == nullptr) return;
        surface->canvas()->scale (s, s); // kept for later paints
    }

    if (surface == nullptr || surface->canvas() == nullptr) return;
    gfx::Canvas& canvas = *surface->canvas();
    canvas.save();
    // The image is created uncleared and keeps the last paint's pixels.
    canvas.clear (gfx::colors::transparent);
    paintSkia (&canvas);
    surface->flush();
    image.getPixelData()->sendDataChangeMessage();

    g.saveState();
    g.setImageResamplingQuality (Graphics::lowResamplingQuality);
    // Dividing by the scale allows for the rounding up: 101 units at 1.5 give 152 pixels, drawn
    // 101.33 units wide, so pixels are not squeezed.
    g.drawImage (image,
                 Rectangle<float> (0.0f, 0.0f, static_cast<float> (image.getWidth()) / scale,
                                   static_cast<float> (image.getHeight()) / scale),
                 RectanglePlacement::stretchToFit);
    g.restoreState();
    canvas.restore();
}

} // namespace juce
