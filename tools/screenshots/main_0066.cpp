// Pictures of the 0066 product's editor (see EditorScreenshots.h).

#include "editor/QWKEditorFactory.h"
#include "products/0066/editor/MRV0066Editor.h"
#include "products/0066/plugin/MRV0066Product.h"
#include "tools/screenshots/EditorScreenshots.h"

int main (int argc, char** argv)
{
    // The product's editor is bound as a template argument because run takes a plain function
    // pointer, which cannot carry captures.
    return screenshots::run (MRV0066::product(), &juce::editorFactoryFor<&MRV0066::editorProduct>, argc, argv);
}
