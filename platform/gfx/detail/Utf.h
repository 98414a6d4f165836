#pragma once

// UTF-8 decoding and the index tables the text layer keeps beside its text.
//
// Text reaches the layer as UTF-8 that nobody has validated (typed text,
// translations, file names). Decoding never fails: a byte that does not
// start a well-formed sequence becomes U+FFFD and consumes exactly one
// byte, so every byte belongs to exactly one code point and offsets mapped
// back and forth always land on sequence starts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gfx::detail
{

constexpr char32_t replacementCharacter = 0xFFFD;

// Decodes the code point at bytes[i] (i < size) and advances i past it.
inline char32_t decodeUtf8 (const unsigned char* bytes, std::size_t size, std::size_t& i)
{
    const unsigned c0 = bytes[i];
    if (c0 < 0x80)
    {
        ++i;
        return c0;
    }
    int extra = 0;
    char32_t cp = 0, minimum = 0;
    if (c0 >= 0xC2 && c0 <= 0xDF)
        extra = 1, cp = c0 & 0x1F, minimum = 0x80;
    else if (c0 >= 0xE0 && c0 <= 0xEF)
        extra = 2, cp = c0 & 0x0F, minimum = 0x800;
    else if (c0 >= 0xF0 && c0 <= 0xF4)
        extra = 3, cp = c0 & 0x07, minimum = 0x10000;
    else
    {
        ++i;
        return replacementCharacter;
    }
    if (i + static_cast<std::size_t> (extra) >= size)
    {
        ++i;
        return replacementCharacter;
    }
    for (int k = 1; k <= extra; ++k)
    {
        const unsigned ck = bytes[i + static_cast<std::size_t> (k)];
        if ((ck & 0xC0) != 0x80)
        {
            ++i;
            return replacementCharacter;
        }
        cp = (cp << 6) | (ck & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    {
        ++i;
        return replacementCharacter;
    }
    i += static_cast<std::size_t> (extra) + 1;
    return cp;
}

inline void appendUtf8 (std::string& out, char32_t cp)
{
    if (cp < 0x80)
        out += static_cast<char> (cp);
    else if (cp < 0x800)
    {
        out += static_cast<char> (0xC0 | (cp >> 6));
        out += static_cast<char> (0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char> (0xE0 | (cp >> 12));
        out += static_cast<char> (0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char> (0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char> (0xF0 | (cp >> 18));
        out += static_cast<char> (0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char> (0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char> (0x80 | (cp & 0x3F));
    }
}

// A UTF-8 text decoded once, with the tables that map between its three
// index spaces: bytes (HarfBuzz clusters), UTF-16 units (ICU) and code
// points (what callers of the paragraph count).
struct DecodedText
{
    std::vector<char32_t> codePoints;
    std::vector<std::uint32_t> byteOfCodePoint;  // size codePoints + 1; last = byte count
    std::vector<std::uint32_t> utf16OfCodePoint; // size codePoints + 1; last = UTF-16 length
    std::vector<std::uint32_t> codePointOfByte;  // size bytes + 1 (a continuation byte maps to its code point)
    std::u16string utf16;

    void decode (const char* text, std::size_t size)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (text);
        codePoints.clear(), byteOfCodePoint.clear(), utf16OfCodePoint.clear(), utf16.clear();
        codePointOfByte.assign (size + 1, 0);
        std::size_t i = 0;
        while (i < size)
        {
            const std::size_t start = i;
            const char32_t cp = decodeUtf8 (bytes, size, i);
            const auto index = static_cast<std::uint32_t> (codePoints.size());
            for (std::size_t b = start; b < i; ++b)
                codePointOfByte[b] = index;
            codePoints.push_back (cp);
            byteOfCodePoint.push_back (static_cast<std::uint32_t> (start));
            utf16OfCodePoint.push_back (static_cast<std::uint32_t> (utf16.size()));
            if (cp >= 0x10000)
            {
                utf16 += static_cast<char16_t> (0xD800 + ((cp - 0x10000) >> 10));
                utf16 += static_cast<char16_t> (0xDC00 + ((cp - 0x10000) & 0x3FF));
            }
            else
                utf16 += static_cast<char16_t> (cp);
        }
        codePointOfByte[size] = static_cast<std::uint32_t> (codePoints.size());
        byteOfCodePoint.push_back (static_cast<std::uint32_t> (size));
        utf16OfCodePoint.push_back (static_cast<std::uint32_t> (utf16.size()));
    }

    std::size_t size() const { return codePoints.size(); }

    // The code point that holds UTF-16 unit u (u may be the length).
    std::size_t codePointOfUtf16 (std::size_t u) const
    {
        std::size_t lo = 0, hi = codePoints.size();
        while (lo < hi)
        {
            const std::size_t mid = (lo + hi + 1) / 2;
            if (utf16OfCodePoint[mid] <= u)
                lo = mid;
            else
                hi = mid - 1;
        }
        return lo;
    }
};

} // namespace gfx::detail
