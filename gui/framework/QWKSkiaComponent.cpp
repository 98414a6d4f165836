#include "gui/framework/QWKSkiaComponent.h"

#include "gui/framework/QWKGPUResources.h"

namespace juce
{

QWKSkiaComponent::Scaffold::Scaffold() = default;

QWKSkiaComponent::Scaffold::~Scaffold()
{
    // Either thread may drop the last reference. GL objects must die on the
    // render thread, so they are only marked; the compositor releases them
    // at its next frame end.
    lookAndFeel.reset();
    palette.store (nullptr);
    painter.store (nullptr);
    surface.reset();
    pixels.freeArray();
    children.clear();
    if (auto t = texture.lock()) t->requestRelease();
    if (auto r = renderTarget.lock()) r->requestRelease();
}

QWKSkiaComponent::PainterBase::~PainterBase() = default;

QWKSkiaComponent::QWKSkiaComponent() : scaffold (std::make_shared<Scaffold>())
{
    // Opaque: JUCE never paints behind a component it never paints either.
    setOpaque (true);
}

QWKSkiaComponent::~QWKSkiaComponent() = default;

void QWKSkiaComponent::setPainter (std::shared_ptr<PainterBase> painter)
{
    scaffold->storePainter (std::move (painter));
    scaffold->markDirty();
}

void QWKSkiaComponent::visibilityChanged() { scaffold->markDirty(); }

void QWKSkiaComponent::alphaChanged() { scaffold->markDirty(); }

} // namespace juce
