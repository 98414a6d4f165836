// Pictures of the 0067 product's editor (see EditorScreenshots.h).

#include "editor/QWKEditorFactory.h"
#include "products/0067/editor/MRV0067Editor.h"
#include "products/0067/plugin/MRV0067Product.h"
#include "tools/screenshots/EditorScreenshots.h"

int main (int argc, char** argv)
{
    // The exit status is run's: 2 without an output folder, 1 when a picture fails, 0 after all
    // twelve.
    return screenshots::run (MRV0067::product(), &juce::editorFactoryFor<&MRV0067::editorProduct>, argc, argv);
}
