#include "gui/framework/QWKSkiaComponent.h"

#include "gui/framework/QWKColorPalette.h"
#include "gui/framework/QWKGPUResources.h"
#include "gui/framework/QWKLookAndFeel.h"

namespace juce
{

QWKSkiaComponent::Scaffold::Scaffold() : lookAndFeel (QWKLookAndFeelWrapper::getShared()) {}

std::uint32_t QWKSkiaComponent::Scaffold::getColour (std::int32_t id) const
{
    std::uint32_t colour = 0;
    if (const auto own = palette.load(); own != nullptr && own->lookup (id, colour)) return colour;
    if (lookAndFeel != nullptr && lookAndFeel->schemePalette.lookup (id, colour)) return colour;
    return 0;
}

void QWKSkiaComponent::Scaffold::setColour (std::int32_t id, std::uint32_t argb)
{
    const std::lock_guard<std::mutex> lock (mutex);
    const auto current = palette.load();
    if (current != nullptr && current->contains (id))
    {
        if (current->getColour (id) != argb) current->setColour (id, argb);
        return;
    }
    auto entries = current != nullptr ? current->entries() : std::vector<std::pair<std::int32_t, std::uint32_t>> {};
    entries.emplace_back (id, argb);
    palette.store (std::make_shared<QWKColorPalette> (entries));
}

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
    // Painters look their palette colours up in their component's render
    // state.
    if (painter != nullptr) painter->scaffold = scaffold.get();
    scaffold->storePainter (std::move (painter));
    scaffold->markDirty();
}

void QWKSkiaComponent::visibilityChanged() { scaffold->markDirty(); }

void QWKSkiaComponent::alphaChanged() { scaffold->markDirty(); }

} // namespace juce
