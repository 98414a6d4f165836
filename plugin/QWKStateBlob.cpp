#include "plugin/QWKStateBlob.h"

#include <algorithm>
#include <cctype>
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

// The scan of the text before the parser sees it. It follows the markup as
// JUCE's parser does (tags, quoted attribute values, closing tags,
// comments, processing instructions, CDATA, entity references) but accepts
// only the plain form JUCE's writer produces, so that for every text it
// accepts, the parser's recursion is no deeper than the depth counted here.
// Anything else is refused: a document type declaration (the parser expands
// its entities recursively), an entity reference other than the five named
// ones and character references (the parser reads an unknown one up to the
// next ";", over any tags, and parses a name that begins with "<" as
// elements), a gap after "<", a stray character inside a tag, a closing
// tag without its element.
class NestingScan
{
public:
    NestingScan (const char* textIn, std::size_t lengthIn) : text (textIn), length (lengthIn) {}

    bool withinBounds()
    {
        while (position < length)
        {
            const char c = text[position];
            if (c == '<')
            {
                if (! markup()) return false;
            }
            else if (c == '&')
            {
                if (! entity()) return false;
            }
            else
                ++position; // text: the parser does not recurse on it
        }
        return true;
    }

private:
    static bool isNameChar (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
               || c == ':' || c == '.';
    }

    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    bool startsWith (const char* prefix) const
    {
        const auto n = std::strlen (prefix);
        return length - position >= n && std::memcmp (text + position, prefix, n) == 0;
    }

    // Moves past the next `terminator`; false when there is none.
    bool skipPast (const char* terminator)
    {
        const auto n = std::strlen (terminator);
        for (; position + n <= length; ++position)
            if (std::memcmp (text + position, terminator, n) == 0)
            {
                position += n;
                return true;
            }
        return false;
    }

    void skipSpaces()
    {
        while (position < length && isSpace (text[position]))
            ++position;
    }

    // True when at least one name character was passed.
    bool skipName()
    {
        const auto start = position;
        while (position < length && isNameChar (text[position]))
            ++position;
        return position > start;
    }

    bool startsWithIgnoringCase (const char* prefix) const
    {
        const auto n = std::strlen (prefix);
        if (length - position < n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (std::tolower ((unsigned char) text[position + i]) != prefix[i]) return false;
        return true;
    }

    // Moves past up to `most` characters that pass `accept`; how many.
    template <typename Accept>
    std::size_t skipWhile (Accept&& accept, std::size_t most)
    {
        std::size_t n = 0;
        while (n < most && position < length && accept ((unsigned char) text[position]))
            ++position, ++n;
        return n;
    }

    // At a "&": "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" (in any case, as
    // the parser compares them), "&#" and 1 to 12 digits, or "&#x" and 1 to
    // 8 hex digits, then ";". The parser reads exactly these characters.
    bool entity()
    {
        ++position;
        for (const char* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            if (startsWithIgnoringCase (name))
            {
                position += std::strlen (name);
                return true;
            }
        if (! startsWith ("#")) return false;
        ++position;
        std::size_t digits = 0;
        if (startsWith ("x") || startsWith ("X"))
        {
            ++position;
            digits = skipWhile ([] (unsigned char c) { return std::isxdigit (c) != 0; }, 8);
        }
        else
            digits = skipWhile ([] (unsigned char c) { return c >= '0' && c <= '9'; }, 12);
        if (digits == 0 || ! startsWith (";")) return false;
        ++position;
        return true;
    }

    // At the opening quote of an attribute value: past the closing one.
    bool quotedValue()
    {
        const char quote = text[position++];
        while (position < length)
        {
            const char c = text[position];
            if (c == quote)
            {
                ++position;
                return true;
            }
            if (c == '&')
            {
                if (! entity()) return false;
            }
            else
                ++position;
        }
        return false;
    }

    // Moves past the opener and then past the terminator, which is looked
    // for only after the opener, as the parser does ("<!-->" opens a
    // comment, it does not close one).
    bool skipSection (const char* opener, const char* terminator)
    {
        position += std::strlen (opener);
        return skipPast (terminator);
    }

    // At a "<".
    bool markup()
    {
        if (startsWith ("<?")) return skipSection ("<?", "?>");
        if (startsWith ("<!--")) return skipSection ("<!--", "-->");
        if (startsWith ("<![CDATA[")) return skipSection ("<![CDATA[", "]]>");
        if (startsWith ("<!")) return false;
        if (startsWith ("</")) return --depth >= 0 && skipSection ("</", ">");
        return openingTag();
    }

    // "<name", attributes name="value" or name='value', then ">" or "/>".
    bool openingTag()
    {
        ++position;
        if (! skipName()) return false;
        for (;;)
        {
            skipSpaces();
            if (position >= length) return false;
            if (startsWith ("/>"))
            {
                position += 2;
                return true;
            }
            if (text[position] == '>')
            {
                ++position;
                return ++depth <= maxNestingDepth;
            }
            if (! skipName()) return false;
            skipSpaces();
            if (position >= length || text[position] != '=') return false;
            ++position;
            skipSpaces();
            if (position >= length || (text[position] != '"' && text[position] != '\'')) return false;
            if (! quotedValue()) return false;
        }
    }

    const char* text;
    std::size_t length;
    std::size_t position = 0;
    int depth = 0;
};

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
    if (length == 0 || length > available || length > maxDocumentBytes) return nullptr;

    const char* text = bytes + headerSize;
    if (std::memchr (text, 0, length) != nullptr) return nullptr;
    if (! CharPointer_UTF8::isValidString (text, (int) length)) return nullptr;
    if (! NestingScan (text, length).withinBounds()) return nullptr;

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
