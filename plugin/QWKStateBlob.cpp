#include "plugin/QWKStateBlob.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace juce::QWKStateBlob
{

namespace
{

constexpr std::uint32_t magic = 0x21324356; // "VC2!" little-endian
constexpr int headerSize = 8;

const AudioProcessorParameterWithID* withID (const AudioProcessorParameter* parameter)
{
    return dynamic_cast<const AudioProcessorParameterWithID*> (parameter);
}

// By index, not by host identifier: the LV2 plug-in's identifiers carry a
// prefix, and a state saved by one format must load in another.
Identifier attributeNameOf (const AudioProcessorParameterWithID& parameter)
{
    return Identifier ("_" + String (parameter.getParameterIndex()));
}

// The value a stored attribute gives a parameter that holds `current`.
float restoredValue (const XmlElement& document, const Identifier& name, float current)
{
    if (! document.hasAttribute (name)) return current;
    const double stored = document.getDoubleAttribute (name);
    if (! std::isfinite (stored)) return current;
    return (float) std::clamp (stored, 0.0, 1.0);
}

} // namespace

std::unique_ptr<XmlElement> makeDocument (const AudioProcessor& processor, const QWKPluginState& state)
{
    auto document = std::make_unique<XmlElement> (rootTag);
    document->addChildElement (new XmlElement (state.getRecord()));
    for (const auto* parameter : processor.getParameters())
        if (const auto* identified = withID (parameter))
            document->setAttribute (attributeNameOf (*identified), (double) parameter->getValue());
    return document;
}

void write (const AudioProcessor& processor, const QWKPluginState& state, MemoryBlock& dest)
{
    dest.reset();
    AudioProcessor::copyXmlToBinary (*makeDocument (processor, state), dest);
}

std::unique_ptr<XmlElement> read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerSize) return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (ByteOrder::littleEndianInt (bytes) != magic) return nullptr;

    const std::uint32_t length = ByteOrder::littleEndianInt (bytes + 4);
    const auto available = (std::uint32_t) (sizeInBytes - headerSize);
    if (length == 0 || length > available) return nullptr;

    const char* text = bytes + headerSize;
    if (std::memchr (text, 0, length) != nullptr) return nullptr;
    if (! CharPointer_UTF8::isValidString (text, (int) length)) return nullptr;

    // JUCE's parser takes a document cut off inside its root tag for a whole
    // one; every complete document ends with the root's closing ">".
    const auto xml = String::fromUTF8 (text, (int) length);
    if (! xml.trimEnd().endsWithChar ('>')) return nullptr;

    // Tags compared exactly: JUCE's hasTagName ignores case.
    auto document = parseXML (xml);
    if (document == nullptr || document->getTagName() != rootTag) return nullptr;
    return document;
}

void restore (AudioProcessor& processor, QWKPluginState& state, const XmlElement& document)
{
    for (const auto* child : document.getChildIterator())
        if (child->getTagName() == QWKPluginState::tagName)
        {
            state.restore (*child);
            break;
        }

    // Every value in place first, then every one announced: parameters move
    // each other (links), so a value announced in between may be only
    // halfway true, and a host echoes back what it was told.
    for (auto* parameter : processor.getParameters())
        if (const auto* identified = withID (parameter))
            parameter->setValue (restoredValue (document, attributeNameOf (*identified), parameter->getValue()));

    // The value each holds now, not the one offered: a parameter may refuse
    // or snap it, and the host must not be told otherwise.
    for (auto* parameter : processor.getParameters())
        if (withID (parameter) != nullptr) parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

bool restore (AudioProcessor& processor, QWKPluginState& state, const void* data, int sizeInBytes)
{
    const auto document = read (data, sizeInBytes);
    if (document == nullptr) return false;
    restore (processor, state, *document);
    return true;
}

} // namespace juce::QWKStateBlob
