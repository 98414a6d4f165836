#pragma once

// The editor's drawing description: vector artwork kept as gzip-compressed
// JSON in the product's embedded resources (the "QWDrawing_json_gz"
// resource), optionally extended by an installed language file.
//
// Top-level sections: "bg" and "bg-adv" (backgrounds of the normal and the
// advanced layer), "clump-labels" and "clump-labels-adv" (language tag ->
// group labels), "param-labels" (parameter index -> language tag -> items),
// "param-bgs" (parameter index -> items), "param-string-translations"
// (parameter index -> choice index -> language tag -> items), "hud-controls",
// "flags" ("arm": items) and "md5". Keys are decimal texts.
//
// One document is shared by the whole process while anyone holds it: the
// processor from its first editor on, the layout layers and the control
// painters. A published document is never changed; the language merge
// publishes a merged copy, so readers holding the old pointer keep a valid
// snapshot, and every reader may look keys up on any thread without locks.

#include "gui/framework/QWDrawingItem.h"

#include <juce_core/juce_core.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

namespace juce
{

// Gunzips and parses a JSON document. Anything that does not decompress or
// parse gives a null value (nothing throws but std::bad_alloc).
nlohmann::json parseGzippedJSON (const void* data, std::size_t size);

// Reads one key of a section without changing the document: a missing key,
// or any key of a null value, reads as null; a value that is neither null
// nor an object throws the JSON library's type error ("cannot use
// operator[] with a string argument with " and the type name).
const nlohmann::json& drawingEntry (const nlohmann::json& value, std::string_view key);

// The installed language file of this product: "Morvane/v3.12.2/<product
// number>_i18n.gz" below the platform's support folder.
File languageFilePath();

class QWDrawingJSON
{
public:
    // The process-wide instance, made from the embedded resource on first
    // use. The process keeps it only weakly: it lives while someone holds it.
    static std::shared_ptr<QWDrawingJSON> getShared();

    // A description from gzip bytes (a null document when they do not
    // parse) with the language file that extends it.
    QWDrawingJSON (const void* gzippedJSON, std::size_t size, File languageFile);

    // A description from a parsed document (previews, tests).
    QWDrawingJSON (nlohmann::json parsedDocument, File languageFile);

    QWDrawingJSON (const QWDrawingJSON&) = delete;
    QWDrawingJSON& operator= (const QWDrawingJSON&) = delete;

    // The current document (never null; a null JSON value when the resource
    // was missing or damaged).
    std::shared_ptr<const nlohmann::json> getDocument() const { return std::atomic_load (&document); }

    const File& getLanguageFile() const { return languageFile; }

    // Serialises the language merge: it runs at most once per description.
    std::once_flag languageMergeOnce;

private:
    friend void mergeLanguageDrawing (QWDrawingJSON& drawing);

    const File languageFile;
    // Read and replaced only with std::atomic_load and std::atomic_store.
    // Not std::atomic<std::shared_ptr>: the standard library this builds
    // with releases that type's internal lock with relaxed ordering after a
    // load, which is a race by the memory model (ThreadSanitizer reports it
    // when a merge publishes while a painter reads).
    std::shared_ptr<const nlohmann::json> document;
};

// Merges the installed language file into the description, once: the file
// is read whole, gunzipped and parsed, and its objects are merged key by key
// into a copy of the document (other values replace), which is then
// published. A missing or unreadable file, or one whose JSON is not an
// object, leaves the document as it is; either way the merge counts as done
// and the file is never read again (a damaged file would otherwise be read
// on every paint). Safe on any thread; never throws but std::bad_alloc.
void mergeLanguageDrawing (QWDrawingJSON& drawing);

// A holder of the shared description for the layout layers, itself shared
// process-wide and kept weakly like the description.
struct QWDrawingData
{
    static std::shared_ptr<QWDrawingData> getShared();

    std::shared_ptr<QWDrawingJSON> drawing;
};

// Parses draw items for a style ("default" or "dark") and the set of
// parameters whose controls are hidden.
//
// The value may be an array (its elements in order), an object (its values
// in key order), null (nothing) or a single item. Each item picks
// item[styleName] when it has that key, else item["default"]; an item with
// "hideIfParametersVisible" is kept only while every listed parameter is
// hidden. A path that the points and verbs do not describe (counts that do
// not match, a conic, which has no weight here) is empty.
//
// Malformed items throw, and the partly built list is discarded: an element
// that is not an object throws the JSON library's type error ("cannot use
// operator[] with a string argument with ..."), a non-number where a number
// belongs throws its "type must be number, but is ..." error, and a point
// with fewer than two numbers, a "shake" with fewer than two or a "blur"
// with none throws std::out_of_range. Painters on the render thread catch
// these and draw nothing for that list.
QWDrawingItemList parseDrawingItems (const nlohmann::json& value, std::string_view styleName,
                                     const std::set<std::int32_t>& hiddenParameters);

} // namespace juce
