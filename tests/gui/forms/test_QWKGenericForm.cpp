// The form: the stacking layout (expected offsets worked out by hand from
// the layout's definition), the focus order with Tab and Shift+Tab through
// JUCE's own focus movement, the bounded search, setComponents and the
// recursive dirty marking.

#include "gui/controls/QWKTextButton.h"
#include "gui/controls/QWKTextEditor.h"
#include "gui/forms/QWKComponentWithLabel.h"
#include "gui/forms/QWKGenericForm.h"
#include "gui/forms/QWKTextBlock.h"
#include "gui/forms/QWKTextButtonRow.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace juce;

namespace
{
std::shared_ptr<Component> box (int x, int y, int w, int h, bool floating = false)
{
    auto c = std::make_shared<Component>();
    c->setBounds (x, y, w, h);
    if (floating) c->getProperties().set ("floating", true);
    return c;
}

// Where the layout put a child, in the form's coordinates.
Rectangle<int> placed (const std::shared_ptr<Component>& c) { return c->getBoundsInParent(); }
} // namespace

TEST (GenericForm, GoldenFormStacksChildrenAndCentresTheStack)
{
    QWKGenericForm form;
    form.goldenVertical = true;
    auto first = box (0, 0, 100, 20);
    auto second = box (0, 10, 60, 30); // its y is the gap above it
    form.setComponents ({ first, second });
    form.setBounds (0, 0, 200, 100);
    // Stack height 20 + 10 + 30 = 60; free 40 x 0.38196602 = 15.28 -> 15
    // above. Widest right edge 100, centred in 200: 50 across; the narrower
    // child is centred on the widest, 20 further in.
    EXPECT_EQ (placed (first), Rectangle<int> (50, 15, 100, 20));
    EXPECT_EQ (placed (second), Rectangle<int> (70, 45, 60, 30));
    EXPECT_EQ (second->getBounds(), Rectangle<int> (0, 10, 60, 30)) << "bounds are the owner's";

    form.goldenVertical = false;
    form.resized();
    EXPECT_EQ (placed (first).getY(), 0);
    EXPECT_EQ (placed (second).getY(), 30);
}

TEST (GenericForm, FloatingChildrenArePlacedButTakeNoRoom)
{
    QWKGenericForm form;
    form.goldenVertical = true;
    auto a = box (0, 0, 100, 20);
    auto help = box (90, 0, 20, 20, true);
    auto b = box (0, 5, 100, 30);
    form.setComponents ({ a, help, b });
    form.setBounds (0, 0, 300, 155);
    // Stack 20 + 5 + 30 = 55; free 100 -> 38 above; 100 wide in 300 -> 100.
    EXPECT_EQ (placed (a), Rectangle<int> (100, 38, 100, 20));
    EXPECT_EQ (placed (b), Rectangle<int> (100, 63, 100, 30));
    // The floating child sits at the running height (20), centred on the
    // widest child by its right edge: (100 - 110) / 2 = -5 from its x.
    EXPECT_EQ (placed (help), Rectangle<int> (185, 58, 20, 20));

    // All floating: no width, no height; the offsets are half the width and
    // the golden share of the height, rounded half away from zero.
    QWKGenericForm allFloating;
    allFloating.goldenVertical = true;
    auto f = box (0, 0, 20, 20, true);
    allFloating.setComponents ({ f });
    allFloating.setBounds (0, 0, 201, 100);
    // round (100.5) = 101; round (38.196602) = 38; dx = round (-20 / 2) = -10.
    EXPECT_EQ (placed (f), Rectangle<int> (91, 38, 20, 20));

    // A form of no size leaves its children alone.
    QWKGenericForm empty;
    auto untouched = box (3, 4, 10, 10);
    empty.setComponents ({ untouched });
    empty.setBounds (0, 0, 0, 100);
    EXPECT_TRUE (untouched->getTransform().isIdentity());
}

TEST (GenericForm, SetComponentsReplacesChildrenAndPolledComponents)
{
    QWKGenericForm form;
    auto block = std::make_shared<QWKTextBlock>();
    auto plain = std::make_shared<Component>();
    form.setComponents ({ block, plain });
    EXPECT_EQ (form.getNumChildComponents(), 2);
    EXPECT_EQ (form.getChildComponent (0), block.get());
    EXPECT_TRUE (plain->isVisible());
    ASSERT_EQ (form.components.size(), 1u) << "only widgets are polled";
    EXPECT_EQ (form.components[0], block);

    auto other = std::make_shared<QWKTextBlock>();
    form.setComponents ({ other });
    EXPECT_EQ (form.getNumChildComponents(), 1);
    EXPECT_EQ (block->getParentComponent(), nullptr);
    ASSERT_EQ (form.components.size(), 1u);
    EXPECT_EQ (form.components[0], other);
}

TEST (GenericForm, MarkAllDirtyReachesNestedContainersAndTheFormItself)
{
    QWKGenericForm form;
    auto block = std::make_shared<QWKTextBlock>();
    auto row = std::make_shared<QWKTextButtonRow>();
    row->addButton (std::make_shared<QWKTextButton> (0, 2));
    row->addButton (std::make_shared<QWKTextButton> (1, 2));
    form.setComponents ({ block, row });

    std::vector<QWKSkiaComponent::Scaffold*> all { form.scaffold.get(), block->scaffold.get(), row->scaffold.get(),
                                                   row->buttons[0]->scaffold.get(), row->buttons[1]->scaffold.get() };
    for (auto* s : all)
        s->takeDirty();
    form.markAllDirty();
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_TRUE (all[i]->takeDirty()) << "scaffold " << i;
}

namespace
{
// A preset-like form in a window: a title, two labelled fields, a disabled
// field, a check box and a button row.
struct FocusRig
{
    FocusRig()
    {
        name->textEditor->setComponentID ("name");
        note->textEditor->setComponentID ("note");
        locked->textEditor->setComponentID ("locked");
        locked->textEditor->setEnabled (false);
        check->component->setWantsKeyboardFocus (true);
        check->component->setComponentID ("check");
        for (int i = 0; i < 2; ++i)
        {
            auto b = std::make_shared<QWKTextButton> (i, 2);
            b->setWantsKeyboardFocus (true);
            b->setComponentID ("button" + String (i));
            row->addButton (b);
        }
        for (auto& labelled : { name, note, locked })
        {
            labelled->setBounds (0, 4, 300, 34);
            labelled->textEditor->setBounds (100, 4, 200, 26);
        }
        check->setBounds (0, 4, 300, 34);
        check->component->setBounds (100, 4, 30, 26);
        row->setBounds (row->preferredBounds());
        title->setBounds (0, 0, 300, 30);
        form.setComponents ({ title, name, note, locked, check, row });
        form.setBounds (0, 0, 400, 300);
        window.setBounds (0, 0, 400, 300);
        window.addAndMakeVisible (form);
        window.addToDesktop (0);
        window.setVisible (true);
    }
    ~FocusRig() { window.removeFromDesktop(); }

    String focusedId() const
    {
        auto* f = Component::getCurrentlyFocusedComponent();
        return f != nullptr ? f->getComponentID() : String ("(none)");
    }

    Component window;
    QWKGenericForm form;
    std::shared_ptr<QWKTextBlock> title = std::make_shared<QWKTextBlock>();
    std::shared_ptr<QWKTextEditorWithLabel> name = std::make_shared<QWKTextEditorWithLabel>();
    std::shared_ptr<QWKTextEditorWithLabel> note = std::make_shared<QWKTextEditorWithLabel>();
    std::shared_ptr<QWKTextEditorWithLabel> locked = std::make_shared<QWKTextEditorWithLabel>();
    std::shared_ptr<QWKComponentWithLabel<QWKTextButton>> check =
        std::make_shared<QWKComponentWithLabel<QWKTextButton>> (std::make_shared<QWKTextButton> (9, 2));
    std::shared_ptr<QWKTextButtonRow> row = std::make_shared<QWKTextButtonRow>();
};
} // namespace

TEST (GenericForm, TabMovesInFormOrderSkipsWhatCannotTakeFocusAndWraps)
{
    FocusRig rig;
    rig.name->textEditor->grabKeyboardFocus();
    ASSERT_EQ (rig.focusedId(), "name");

    // JUCE's own focus movement (what an unhandled Tab does) asks the form.
    const char* forward[] = { "note", "check", "button0", "button1", "name" };
    for (const char* want : forward)
    {
        Component::getCurrentlyFocusedComponent()->moveKeyboardFocusToSibling (true);
        EXPECT_EQ (rig.focusedId(), want);
    }
    const char* backward[] = { "button1", "button0", "check", "note", "name" };
    for (const char* want : backward)
    {
        Component::getCurrentlyFocusedComponent()->moveKeyboardFocusToSibling (false);
        EXPECT_EQ (rig.focusedId(), want);
    }

    // A field's Tab is not its own: it reaches the traversal above.
    EXPECT_FALSE (rig.name->textEditor->keyPressed (KeyPress (KeyPress::tabKey)));
    // A button moves the focus itself on Tab, through the same order.
    rig.row->buttons[1]->grabKeyboardFocus();
    rig.row->buttons[1]->keyPressed (KeyPress (KeyPress::tabKey));
    EXPECT_EQ (rig.focusedId(), "name");
}

TEST (GenericForm, TraverserWithNothingFocusableAnswersNoneAtOnce)
{
    // Components that never take the focus, and one that would but is
    // disabled: every search ends, with no component.
    auto disabled = std::make_shared<QWKTextEditor>();
    disabled->setEnabled (false);
    std::vector<std::shared_ptr<Component>> list { std::make_shared<QWKTextBlock>(), std::make_shared<Component>(),
                                                   disabled };
    QWKGenericForm::GenericFormFocusTraverser traverser (list);
    EXPECT_EQ (traverser.getNextComponent (disabled.get()), nullptr);
    EXPECT_EQ (traverser.getPreviousComponent (nullptr), nullptr);
    EXPECT_TRUE (traverser.getAllComponents (nullptr).empty());
    EXPECT_EQ (traverser.getDefaultComponent (nullptr), nullptr);

    QWKGenericForm::GenericFormFocusTraverser none ({});
    EXPECT_EQ (none.getNextComponent (nullptr), nullptr);

    // A single focusable component is its own next and previous.
    auto only = std::make_shared<QWKTextEditor>();
    list.push_back (only);
    QWKGenericForm::GenericFormFocusTraverser one (list);
    EXPECT_EQ (one.getNextComponent (only.get()), only.get());
    EXPECT_EQ (one.getPreviousComponent (only.get()), only.get());
    EXPECT_EQ (one.getNextComponent (nullptr), only.get()) << "from outside the list: the first";
}
