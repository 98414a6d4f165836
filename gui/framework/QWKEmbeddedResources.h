#pragma once

// The product's embedded resources (JUCE binary data, see
// resources/CMakeLists.txt). Each plug-in links its own product<N>_binary_data
// library; shared code looks resources up by name, since the generated
// header's size constants differ between the products. The BinaryData
// declarations are the generated ones.

namespace BinaryData
{
const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);
const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);
extern const char* namedResourceList[];
extern const char* originalFilenames[];
} // namespace BinaryData

// Which product the linked resources belong to, for the few product-specific
// names shared code builds (the installed language file).
namespace QWProductResources
{
extern const char* const productNumber; // "0066" or "0067"
}
