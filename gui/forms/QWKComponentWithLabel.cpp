/*
 * Draws a form field's label beside the wrapped component. setLabel builds a fresh record, stores
 * it in the painter and marks the scaffold dirty, and paint works from whichever record it then
 * loads. The template bodies live here, so the class can be used with the two types instantiated
 * at the end.
 */
#include "gui/forms/QWKComponentWithLabel.h"

#include "gui/framework/QWKTextRun.h"
#include "gui/framework/QWKTextStyle.h"

namespace juce
{

template <typename T>
void QWKComponentWithLabel<T>::Painter::paint (gfx::Canvas* canvas)
{
    // One load serves the whole paint, so text and rectangle belong together even if setLabel
    // stores another record meanwhile.
    const auto l = loadLabel();
    if (l == nullptr) return;
    const gfx::Point topLeft { (float) l->x, (float) l->y };
    const gfx::Point bottomRight { (float) (l->x + l->width), (float) (l->y + l->height) };
    if (l->optional)
        drawTextInRect (canvas, "Optional", QWKTextStyle (1, 0x88FFFFFFu, 2, 0xFF111111u, 0, 10.0f), 0, topLeft,
                        bottomRight);
    if (! l->label.empty())
        drawTextInRect (canvas, l->label.c_str(), QWKTextStyle (0, 0xFFFFFFFFu, 0, 0xFF111111u, 0, 14.0f), 0, topLeft,
                        bottomRight);
}

template <typename T>
QWKComponentWithLabel<T>::QWKComponentWithLabel (std::shared_ptr<T> wrapped)
    : component (std::move (wrapped)), painter (std::make_shared<Painter>())
{
    painter->scaffold = this->scaffold.get();
    this->setPainter (painter);
    if (component != nullptr) this->addAndMakeVisible (*component);
}

template <typename T>
QWKComponentWithLabel<T>::~QWKComponentWithLabel()
{
    // The component is shared and may outlive this wrapper, so it is detached while both still
    // exist.
    if (component != nullptr) this->removeChildComponent (component.get());
}

template <typename T>
void QWKComponentWithLabel<T>::setLabel (std::string label, bool optional, Rectangle<int> r)
{
    auto l = std::make_shared<typename Painter::Label>();
    l->label = std::move (label);
    l->optional = optional;
    l->x = r.getX();
    l->y = r.getY();
    l->width = r.getWidth();
    l->height = r.getHeight();
    painter->storeLabel (std::move (l));
    this->scaffold->markDirty();
}

template class QWKComponentWithLabel<QWKTextEditor>;
template class QWKComponentWithLabel<QWKTextButton>;

} // namespace juce
