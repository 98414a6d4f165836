#pragma once

// The soft clipper plug-in's editor: what the shared editor needs of the product
// (layout, identity, the sketch views' record and factory, the Adv Page
// and HQ Mode parameters, its name). The plug-in binary installs
// juce::editorFactoryFor<&editorProduct> as the processor's editor factory.

#include "editor/QWKEditorProduct.h"

namespace MRV0067
{

const juce::QWKEditorProduct& editorProduct();

} // namespace MRV0067
