/*
 * Loads the gzipped drawing description and turns its entries into drawable items. QWDrawingJSON
 * holds the parsed document behind an atomically replaced pointer, and mergeLanguageDrawing can
 * swap in a copy extended from the language file. Callers look entries up with drawingEntry and
 * pass them to parseDrawingItems, which picks a style by name and leaves out items according to
 * the hidden parameters. Unreadable data becomes a null document, while a well-formed document
 * with the wrong types or too few numbers raises an exception during item parsing.
 */
#include "gui/framework/QWDrawingJSON.h"

#include "gui/framework/QWKEmbeddedResources.h"
#include "core/version/OstrelVersion.h"
#include "platform/paths/SupportFolder.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace juce
{

using Json = nlohmann::json;

namespace
{

// The process-wide weak caches are guarded by JUCE's spin lock: the
// critical sections are a pointer copy or one construction.
template <typename T, typename Make>
std::shared_ptr<T> sharedFromWeakCache (SpinLock& lock, std::weak_ptr<T>& cache, Make&& make)
{
    // The lock is held through make, so two first callers cannot build two objects. SpinLock is
    // not re-entrant, so make must not ask for the same cache.
    const SpinLock::ScopedLockType guard (lock);
    if (auto existing = cache.lock()) return existing;
    auto made = make();
    // The cache holds no ownership: the object goes away with its last user, and the next call
    // builds a new one.
    cache = made;
    return made;
}

// Raises the same kind of error as nlohmann's own operator[] with a string key, so callers can
// handle both alike.
[[noreturn]] void throwStringKeyError (const Json& value)
{
    throw Json::type_error::create (
        305, std::string ("cannot use operator[] with a string argument with ") + value.type_name(),
        static_cast<const Json*> (nullptr));
}

// A static object, so references to it stay valid after the lookup that returned them.
const Json& nullJson()
{
    static const Json null;
    return null;
}

float number (const Json& v) { return v.get<float>(); } // throws "type must be number, but is ..."

// A JSON number as a 32-bit ARGB value; larger values keep their low 32
// bits. Reals are truncated first; those no integer can hold read as 0.
std::uint32_t colourValue (const Json& v)
{
    if (v.is_number_unsigned()) return static_cast<std::uint32_t> (v.get<std::uint64_t>());
    // Negative numbers wrap: -1 becomes 0xFFFFFFFF.
    if (v.is_number_integer()) return static_cast<std::uint32_t> (v.get<std::int64_t>());
    const double d = v.get<double>();
    // The limit lies just below 2^63, about 9.22e18, so the cast to int64 below stays in range;
    // beyond it the conversion would be undefined.
    if (! std::isfinite (d) || std::fabs (d) >= 9.2e18) return 0;
    return static_cast<std::uint32_t> (static_cast<std::int64_t> (d));
}

// An integer read from a number whose fraction is dropped; values outside
// int32 saturate (the document never holds any).
std::int32_t truncatedInt (const Json& v)
{
    if (v.is_number_integer() || v.is_number_unsigned())
    {
        // Unsigned values are handled first, because one above the int64 range would turn negative
        // when read as int64 and saturate at the wrong end.
        if (v.is_number_unsigned())
            return static_cast<std::int32_t> (std::min<std::uint64_t> (v.get<std::uint64_t>(), INT32_MAX));
        return static_cast<std::int32_t> (std::clamp<std::int64_t> (v.get<std::int64_t>(), INT32_MIN, INT32_MAX));
    }
    const double d = v.get<double>();
    if (std::isnan (d)) return 0;
    // Clamping comes before the cast, so infinities end at the int32 limits; -2.7 becomes -2.
    return static_cast<std::int32_t> (std::clamp (std::trunc (d), double (INT32_MIN), double (INT32_MAX)));
}

// Checked array access for the parsing helpers. nlohmann does not check the index on a const
// array, so a short array has to be caught here; the name in what goes into the message.
const Json& element (const Json& array, std::size_t i, const char* what)
{
    if (! array.is_array())
        throw Json::type_error::create (302, std::string ("type must be array, but is ") + array.type_name(),
                                        static_cast<const Json*> (nullptr));
    if (i >= array.size()) throw std::out_of_range (std::string ("drawing item: ") + what + " has too few numbers");
    return array[i];
}

gfx::Point point (const Json& p) { return { number (element (p, 0, "point")), number (element (p, 1, "point")) }; }

// The first entry selects the kind: "f" takes a colour, "g" a pair of gradient stops, each a
// colour followed by its point. Another kind leaves the item without a fill.
void applyFill (QWDrawingItem& item, const Json& fill)
{
    const auto kind = element (fill, 0, "fill").get<std::string>();
    if (kind == "f")
        item.fillColour = colourValue (element (fill, 1, "fill"));
    else if (kind == "g")
    {
        const Json& stops = element (fill, 1, "fill");
        const Json& s0 = element (stops, 0, "gradient");
        const Json& s1 = element (stops, 1, "gradient");
        const gfx::Color colours[] = { colourValue (element (s0, 0, "gradient stop")),
                                       colourValue (element (s1, 0, "gradient stop")) };
        // The two stops sit at the ends of the gradient; entries after the second are not read.
        const float positions[] = { 0.0f, 1.0f };
        item.fillShader = gfx::Shader::makeLinearGradient (point (element (s0, 1, "gradient stop")),
                                                           point (element (s1, 1, "gradient stop")), colours, positions,
                                                           2, gfx::TileMode::clamp);
    }
}

std::uint8_t opacityToAlpha (float opacity)
{
    // Written as a negated comparison so that NaN also gives 0.
    if (! (opacity > 0.0f)) return 0;
    if (opacity >= 1.0f) return 255;
    // Round half to even (127.5 gives 128, 2.5 gives 2).
    const float x = opacity * 255.0f;
    const float below = std::floor (x);
    const float fraction = x - below;
    const bool up = fraction > 0.5f || (fraction == 0.5f && std::fmod (below, 2.0f) != 0.0f);
    return static_cast<std::uint8_t> (below + (up ? 1.0f : 0.0f));
}

void applyStyle (QWDrawingItem& item, const Json& style)
{
    // An item with no matching style arrives here as null and keeps its default fields.
    if (! style.is_object()) return;

    if (const auto fill = style.find ("fill"); fill != style.end()) applyFill (item, *fill);

    if (const auto stroke = style.find ("stroke"); stroke != style.end())
    {
        item.strokeColour = colourValue (element (*stroke, 0, "stroke"));
        item.strokeWidth = number (element (*stroke, 1, "stroke"));
        item.hasStroke = true;
    }

    // Handled after the fill, because a shadow clears the colour that applyFill may have set,
    // while a gradient stays in fillShader.
    if (const auto shadow = style.find ("shadow"); shadow != style.end())
    {
        item.shadowRadius = truncatedInt (element (*shadow, 0, "shadow"));
        const std::uint32_t alpha = opacityToAlpha (number (element (*shadow, 1, "shadow")));
        const Json& area = element (*shadow, 2, "shadow");
        item.shadowArea = { truncatedInt (element (area, 0, "shadow area")),
                            truncatedInt (element (area, 1, "shadow area")),
                            truncatedInt (element (area, 2, "shadow area")),
                            truncatedInt (element (area, 3, "shadow area")) };
        // The colour's own alpha is replaced by the opacity: 0xFF102030 with opacity 0.5 becomes
        // 0x80102030.
        item.shadowColour = (colourValue (element (*shadow, 3, "shadow")) & 0xFFFFFFu) | (alpha << 24);
        item.hasShadow = true;
        item.fillColour = 0; // a shadowed item shows only its shadow (and a gradient)
    }
}

gfx::Path makePath (const Json& points, const Json& verbs)
{
    std::vector<gfx::Point> pts;
    pts.reserve (points.size());
    for (const Json& p : points)
        pts.push_back (point (p));

    std::vector<std::uint8_t> vs;
    vs.reserve (verbs.size());
    for (const Json& v : verbs)
    {
        // A verb outside 0..255 is no verb: the whole path is rejected.
        const double d = v.get<double>();
        // The range is tested on the double, since casting one outside the byte range would be
        // undefined. A fraction within the range is dropped.
        vs.push_back (d >= 0.0 && d <= 255.0 ? static_cast<std::uint8_t> (d) : std::uint8_t (255));
    }

    return gfx::Path::make (pts.data(), static_cast<int> (pts.size()), vs.data(), static_cast<int> (vs.size()), nullptr,
                            0, gfx::FillType::winding);
}

// Whether every listed parameter is hidden. A listed value that is no
// parameter index (negative, fractional, huge) is never hidden.
bool allHidden (const Json& list, const std::set<std::int32_t>& hidden)
{
    // True makes parseOne keep the item, so a value that is not a list hides nothing; an empty
    // list does the same.
    if (! list.is_array()) return true;
    for (const Json& v : list)
    {
        const double d = v.get<double>();
        if (! (d >= 0.0 && d <= double (INT32_MAX)) || d != std::floor (d)) return false;
        if (hidden.count (static_cast<std::int32_t> (d)) == 0) return false;
    }
    return true;
}

// Builds one item from its JSON object and appends it unless its parameter condition rules it out.
// The fields are optional, and a missing one leaves the item's default.
void parseOne (const Json& e, std::string_view styleName, const std::set<std::int32_t>& hidden,
               std::vector<QWDrawingItem>& out)
{
    if (! e.is_object()) throwStringKeyError (e);

    QWDrawingItem item;

    // A pointer, so the style can be chosen without copying JSON: the named one first, then
    // "default", then null.
    const Json* style = &nullJson();
    if (const auto s = e.find (styleName); s != e.end())
        style = &*s;
    else if (const auto d = e.find ("default"); d != e.end())
        style = &*d;
    applyStyle (item, *style);

    if (const auto shake = e.find ("shake"); shake != e.end())
        item.pathEffect = gfx::PathEffect::makeDiscrete (number (element (*shake, 0, "shake")),
                                                         number (element (*shake, 1, "shake")), 0);

    // The value is divided by three to give the sigma: a blur of 6 gives 2.
    if (const auto blur = e.find ("blur"); blur != e.end())
        item.maskFilter =
            gfx::MaskFilter::makeBlur (gfx::BlurStyle::normal, number (element (*blur, 0, "blur")) / 3.0f, true);

    if (const auto pts = e.find ("sk_pts"); pts != e.end())
    {
        const auto verbs = e.find ("sk_verbs");
        item.path = makePath (*pts, verbs != e.end() ? *verbs : Json::array());
    }

    // Fewer than four numbers: the nominal rectangle stays empty.
    if (const auto b = e.find ("bounds"); b != e.end() && b->is_array() && b->size() >= 4)
        item.bounds = { number ((*b)[0]), number ((*b)[1]), number ((*b)[2]), number ((*b)[3]) };

    if (const auto tag = e.find ("tag"); tag != e.end() && tag->is_string()) item.tag = tag->get<std::string>();

    // With 3 and 5 hidden, a list of [3, 5] keeps the item, while [3, 4] drops it because 4 is
    // visible. The test comes last, so malformed data in a dropped item still throws.
    if (const auto h = e.find ("hideIfParametersVisible"); h != e.end() && ! allHidden (*h, hidden)) return;

    out.push_back (std::move (item));
}

} // namespace

// Reports its failures as a null value: no input, a damaged stream and invalid JSON all give the
// same result, so callers test for null and need no handler for parse errors.
Json parseGzippedJSON (const void* data, std::size_t size)
{
    if (data == nullptr || size == 0) return {};

    MemoryBlock copy (data, size);
    // The stream reads from copy without duplicating it, so copy has to outlive the decompressor.
    // The decompressor deletes the stream, as its second argument asks.
    auto* source = new MemoryInputStream (copy, false);
    GZIPDecompressorInputStream gunzip (source, true, GZIPDecompressorInputStream::gzipFormat);

    MemoryOutputStream text;
    text.writeFromInputStream (gunzip, -1);
    // A damaged stream stops early and leaves a truncated text, which then
    // fails to parse.
    const auto* begin = static_cast<const char*> (text.getData());
    // With exceptions switched off, a syntax error yields a discarded value, which the return
    // turns into null.
    auto parsed = Json::parse (begin, begin + text.getDataSize(), nullptr, false);
    return parsed.is_discarded() ? Json() : parsed;
}

// A null value gives null again, so lookups can be chained through absent levels. The result
// refers into value or to the shared null, so value must outlive it.
const Json& drawingEntry (const Json& value, std::string_view key)
{
    if (value.is_null()) return nullJson();
    if (! value.is_object()) throwStringKeyError (value);
    const auto it = value.find (key);
    return it != value.end() ? *it : nullJson();
}

File languageFilePath()
{
    const auto root = supportfolder::supportFolder();
    // An empty File tells mergeLanguageDrawing that there is nothing to merge.
    if (root.empty()) return {};
    return File (String (root.string()))
        .getChildFile (String ("Morvane/v") + ostrel::versionText + "/" + QWProductResources::productNumber
                       + "_i18n.gz");
}

QWDrawingJSON::QWDrawingJSON (const void* gzippedJSON, std::size_t size, File languageFileIn)
    : languageFile (std::move (languageFileIn))
{
    // Stored atomically because mergeLanguageDrawing may later replace the pointer; a reader that
    // loaded the old document keeps it alive through its own reference.
    std::atomic_store (
        &document, std::shared_ptr<const Json> (std::make_shared<const Json> (parseGzippedJSON (gzippedJSON, size))));
}

QWDrawingJSON::QWDrawingJSON (Json parsedDocument, File languageFileIn) : languageFile (std::move (languageFileIn))
{
    std::atomic_store (&document,
                       std::shared_ptr<const Json> (std::make_shared<const Json> (std::move (parsedDocument))));
}

std::shared_ptr<QWDrawingJSON> QWDrawingJSON::getShared()
{
    static SpinLock lock;
    static std::weak_ptr<QWDrawingJSON> cache;
    return sharedFromWeakCache (lock, cache, [] {
        int size = 0;
        const char* data = BinaryData::getNamedResource ("QWDrawing_json_gz", size);
        // An unknown resource comes back as a null pointer with size 0, which parses to a null
        // document.
        return std::make_shared<QWDrawingJSON> (data, static_cast<std::size_t> (std::max (size, 0)),
                                                languageFilePath());
    });
}

void mergeLanguageDrawing (QWDrawingJSON& drawing)
{
    // Concurrent callers wait here until the first has finished. An early return counts as done
    // too, so a file that appears later is not picked up by this object.
    std::call_once (drawing.languageMergeOnce, [&drawing] {
        const File& file = drawing.languageFile;
        if (file == File() || ! file.existsAsFile()) return;

        MemoryBlock bytes;
        if (! file.loadFileAsData (bytes)) return;

        // Works on a copy, since other threads may be reading the published document.
        auto merged = std::make_shared<Json> (*std::atomic_load (&drawing.document));
        const Json extension = parseGzippedJSON (bytes.getData(), bytes.getSize());
        if (extension.is_null()) return;
        // Only an object can be merged; anything else comes from a damaged
        // file and is left out, and the merge still counts as done.
        if (! extension.is_object()) return;
        if (merged->is_null()) *merged = Json::object();
        if (! merged->is_object()) return;
        // The flag merges nested objects key by key: {"a": {"x": 1, "y": 2}} with {"a": {"y": 3}}
        // gives {"a": {"x": 1, "y": 3}}. Arrays and plain values are replaced whole.
        merged->update (extension, true);
        std::atomic_store (&drawing.document, std::shared_ptr<const Json> (std::move (merged)));
    });
}

std::shared_ptr<QWDrawingData> QWDrawingData::getShared()
{
    static SpinLock lock;
    static std::weak_ptr<QWDrawingData> cache;
    return sharedFromWeakCache (lock, cache, [] {
        auto data = std::make_shared<QWDrawingData>();
        // Owning the drawing keeps it in its weak cache for as long as this object lives. The
        // nested getShared has a lock of its own, so it cannot block on the one held here.
        data->drawing = QWDrawingJSON::getShared();
        return data;
    });
}

QWDrawingItemList parseDrawingItems (const Json& value, std::string_view styleName,
                                     const std::set<std::int32_t>& hiddenParameters)
{
    QWDrawingItemList list;
    // An object counts as a container too: its values are the items, visited in key order. Null
    // gives an empty list, and any other single value reaches parseOne, which throws.
    if (value.is_array() || value.is_object())
    {
        list.items.reserve (value.size());
        for (const Json& e : value)
            parseOne (e, styleName, hiddenParameters, list.items);
    }
    else if (! value.is_null())
        parseOne (value, styleName, hiddenParameters, list.items);
    return list;
}

} // namespace juce
