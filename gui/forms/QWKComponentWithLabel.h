#pragma once

// A form field with its label: a text field or a button (a check box) with
// a label to its left and, for fields that may stay empty, a dimmed
// "Optional" at the right end of the label's rectangle.
//
// The label is drawn by the wrapper's painter on the render thread from a
// record replaced whole (atomically); the wrapped component draws itself.
// Owners put the label in (0, 4, 96, 26) and the component to its right.

#include "gui/controls/QWKTextButton.h"
#include "gui/controls/QWKTextEditor.h"
#include "gui/framework/QWKComponent.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace juce
{

template <typename T>
class QWKComponentWithLabel : public QWKComponent
{
public:
    class Painter : public QWKSkiaComponent::PainterBase
    {
    public:
        struct Label
        {
            std::string label; // UTF-8
            bool optional = false;
            std::int32_t x = 0, y = 4, width = 96, height = 26; // the label's rectangle
        };

        void storeLabel (std::shared_ptr<const Label> l) { record.store (std::move (l)); }
        std::shared_ptr<const Label> loadLabel() const { return record.load(); }
        void paint (gfx::Canvas* canvas) override;

    private:
        std::atomic<std::shared_ptr<const Label>> record { std::make_shared<const Label>() };
    };

    // The component becomes a visible child.
    explicit QWKComponentWithLabel (std::shared_ptr<T> wrapped);
    ~QWKComponentWithLabel() override;

    // Replaces the label, the Optional tag and the label's rectangle.
    void setLabel (std::string label, bool optional, Rectangle<int> labelRect = { 0, 4, 96, 26 });

    // The wrapped component's poll (false without one).
    bool update (bool force) override { return component != nullptr && component->update (force); }

    std::shared_ptr<Painter> getPainter() const { return painter; }

    std::shared_ptr<T> component;
    std::shared_ptr<Painter> painter;
};

extern template class QWKComponentWithLabel<QWKTextEditor>;
extern template class QWKComponentWithLabel<QWKTextButton>;

// A labelled text field, with the field at hand by its own type.
class QWKTextEditorWithLabel : public QWKComponentWithLabel<QWKTextEditor>
{
public:
    explicit QWKTextEditorWithLabel (std::shared_ptr<QWKTextEditor> editor = std::make_shared<QWKTextEditor>())
        : QWKComponentWithLabel<QWKTextEditor> (editor), textEditor (std::move (editor))
    {}

    std::shared_ptr<QWKTextEditor> textEditor;
};

} // namespace juce
