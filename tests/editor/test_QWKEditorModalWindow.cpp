// A preset form in the editor's modal viewer while the editor is on screen:
// where the keyboard focus goes. Its own executable: the editor on screen
// attaches its OpenGL context, whose X visual JUCE 7.0.5 never frees, on
// Mesa's driver, which leaves thread records at exit (see
// ../gui/framework), so the leak check of the other editor tests stays on.

#include "tests/editor/EditorRig.h"

#include "gui/presets/QWKPresetModal.h"
#include "products/0066/editor/MRV0066Editor.h"
#include "products/0066/plugin/MRV0066Product.h"

#include <gtest/gtest.h>

using namespace juce;
using editor_test::EditorRig;

namespace
{

QWKModalViewer::ModalSettings form (int kind)
{
    QWKModalViewer::ModalSettings s;
    s.closable = true;
    s.settings[0] = kind;
    return s;
}

QWKPresetModal& shownForm (QWKAudioProcessorEditor& e)
{
    auto* shown = dynamic_cast<QWKPresetModal*> (e.getModalViewer().content.get());
    if (shown == nullptr) throw std::runtime_error ("no form shown");
    return *shown;
}

} // namespace

TEST (EditorModalWindow, AFormShownOnScreenTakesTheFocusInItsFirstField)
{
    EditorRig rig (MRV0066::product(), MRV0066::editorProduct());
    auto& e = rig.e();
    e.addToDesktop (0);
    e.setVisible (true);
    e.requestPresetFormModal (form (0));
    auto& save = dynamic_cast<QWKPresetSaveModal&> (shownForm (e));
    EXPECT_EQ (Component::getCurrentlyFocusedComponent(), save.mNameField->textEditor.get());
    // Tab goes through the form's own order and wraps at its end.
    save.mNameField->textEditor->moveKeyboardFocusToSibling (true);
    EXPECT_EQ (Component::getCurrentlyFocusedComponent(), save.mNoteField->textEditor.get());
    save.getFocusChain().back()->moveKeyboardFocusToSibling (true);
    EXPECT_EQ (Component::getCurrentlyFocusedComponent(), save.mNameField->textEditor.get());
    e.popModalState();
    e.setVisible (false);
    e.removeFromDesktop();
}
