// A preset form in the editor's modal viewer while the editor is on screen:
// where the keyboard focus goes. Its own executable: the editor on screen
// attaches its OpenGL context, whose X visual JUCE 7.0.5 never frees, on
// Mesa's driver, which leaves thread records at exit (see
// ../gui/framework), so the leak check of the other editor tests stays on.

#include "tests/editor/EditorRig.h"
#include "tests/editor/PresetForms.h"

#include "products/0066/editor/MRV0066Editor.h"
#include "products/0066/plugin/MRV0066Product.h"

#include <gtest/gtest.h>

using namespace juce;
using editor_test::EditorRig;

TEST (EditorModalWindow, AFormShownOnScreenTakesTheFocusInItsFirstField)
{
    EditorRig rig (MRV0066::product(), MRV0066::editorProduct());
    auto& e = rig.e();
    const editor_test::OnScreen onScreen (e);
    e.requestPresetFormModal (editor_test::presetForm (0));
    auto& save = dynamic_cast<QWKPresetSaveModal&> (editor_test::shownForm (e));
    EXPECT_EQ (Component::getCurrentlyFocusedComponent(), save.mNameField->textEditor.get());
    // Tab goes through the form's own order and wraps at its end.
    save.mNameField->textEditor->moveKeyboardFocusToSibling (true);
    EXPECT_EQ (Component::getCurrentlyFocusedComponent(), save.mNoteField->textEditor.get());
    save.getFocusChain().back()->moveKeyboardFocusToSibling (true);
    EXPECT_EQ (Component::getCurrentlyFocusedComponent(), save.mNameField->textEditor.get());
    e.popModalState();
}
