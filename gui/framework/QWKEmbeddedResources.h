#pragma once

// The product's embedded resources (JUCE binary data, see
// resources/CMakeLists.txt). Each plug-in links its own product<N>_binary_data
// library; shared code looks resources up by name, since the generated
// header's size constants differ between the products. This declaration is
// the generated one.

namespace BinaryData
{
const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);
}
