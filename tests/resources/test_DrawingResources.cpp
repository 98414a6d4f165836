// One product's embedded resources and its drawing description, built once
// per product (OSTREL_PRODUCT and the constants below come from the build):
// lookup by name and by the name's hash, the document against its source,
// labels for every parameter, items that parse in both styles, geometry
// inside the editor, and the installed language file merged once.

#include "gui/framework/QWDrawingJSON.h"
#include "gui/framework/QWKEmbeddedResources.h"
#include "platform/paths/SupportFolder.h"

#include <BinaryData.h> // the generated header: the list size

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace juce;
using Json = nlohmann::json;

namespace
{

const std::string product = OSTREL_PRODUCT;
const std::string sourceDir = OSTREL_SOURCE_DIR;

// The editor's base layout of each product (independent of the generator):
// canvas width, advanced pane x, advanced pages, parameters.
struct Editor
{
    int width, pane, pages, parameters;
};
const Editor editor = product == "0066" ? Editor { 946, 562, 3, 57 } : Editor { 870, 486, 2, 40 };
constexpr int height = 436;

std::string readFile (const std::string& path)
{
    std::ifstream f (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (f), std::istreambuf_iterator<char>() };
}

// h = 31 h + c over the name's bytes as signed chars, in wrapping 32 bits.
std::uint32_t nameHash (const std::string& name)
{
    std::uint32_t h = 0;
    for (const char c : name)
        h = 31u * h + static_cast<std::uint32_t> (static_cast<std::int32_t> (static_cast<signed char> (c)));
    return h;
}

struct Resource
{
    const char* name;
    const char* file;
    std::string path;
};

std::vector<Resource> resources()
{
    return { { "QWDrawing_json_gz", "QWDrawing.json.gz", OSTREL_DRAWING_GZ },
             { "MrvNumbersCompressed_ttf", "MrvNumbersCompressed.ttf",
               sourceDir + "/resources/fonts/MrvNumbersCompressed.ttf" },
             { "PluginSymbols_otf", "PluginSymbols.otf",
               sourceDir + "/resources/fonts/" + product + "/PluginSymbols.otf" },
             { "CustomEmbedFont_ttf", "CustomEmbedFont.ttf", sourceDir + "/resources/fonts/CustomEmbedFont.ttf" } };
}

Json embeddedDocument()
{
    int size = 0;
    const char* data = BinaryData::getNamedResource ("QWDrawing_json_gz", size);
    return parseGzippedJSON (data, static_cast<std::size_t> (size));
}

Json layout() { return Json::parse (readFile (sourceDir + "/resources/drawing/" + product + "/layout.json")); }

struct Box
{
    float x0, y0, x1, y1;
    bool inside (const Box& o, float slack = 0.01f) const
    {
        return x0 >= o.x0 - slack && y0 >= o.y0 - slack && x1 <= o.x1 + slack && y1 <= o.y1 + slack;
    }
};

Box box (float x, float y, float w, float h) { return { x, y, x + w, y + h }; }

// Everything an item can mark: its path (a stroke reaching half its width
// further) and its shadow rectangle.
std::vector<Box> extents (const QWDrawingItem& item)
{
    std::vector<Box> out;
    if (! item.path.isEmpty())
    {
        const auto b = item.path.bounds();
        const float s = item.hasStroke ? item.strokeWidth / 2 : 0.0f;
        out.push_back ({ b.left - s, b.top - s, b.right + s, b.bottom + s });
    }
    if (item.hasShadow)
        out.push_back (box (float (item.shadowArea.getX()), float (item.shadowArea.getY()),
                            float (item.shadowArea.getWidth()), float (item.shadowArea.getHeight())));
    return out;
}

// Every hidden rule satisfied, so nothing is dropped.
std::set<std::int32_t> everyParameter()
{
    std::set<std::int32_t> all;
    for (int i = 0; i < editor.parameters; ++i)
        all.insert (i);
    return all;
}

void forEachList (const Json& doc, const std::function<void (const std::string&, const Json&)>& f)
{
    f ("bg", doc.at ("bg"));
    f ("bg-adv", doc.at ("bg-adv"));
    f ("flags/arm", doc.at ("flags").at ("arm"));
    for (const char* k : { "clump-labels", "clump-labels-adv" })
        for (const auto& [tag, list] : doc.at (k).items())
            f (std::string (k) + "/" + tag, list);
    for (const auto& [p, byTag] : doc.at ("param-labels").items())
        for (const auto& [tag, list] : byTag.items())
            f ("param-labels/" + p + "/" + tag, list);
    for (const auto& [p, list] : doc.at ("param-bgs").items())
        f ("param-bgs/" + p, list);
    for (const auto& [p, byValue] : doc.at ("param-string-translations").items())
        for (const auto& [v, byTag] : byValue.items())
            for (const auto& [tag, list] : byTag.items())
                f ("param-string-translations/" + p + "/" + v + "/" + tag, list);
}

// How often each parameter is named by a title of the layers (a slider whose
// handle travels over its whole rectangle has its title drawn outside it,
// by the layer): the items of both layers' labels in one language that
// carry the parameter's index.
std::map<int, int> layerTitles (const Json& doc, const std::string& tag)
{
    std::map<int, int> count;
    for (const char* k : { "clump-labels", "clump-labels-adv" })
        for (const auto& item : drawingEntry (drawingEntry (doc, k), tag))
            if (item.contains ("parameter")) ++count[item.at ("parameter").get<int>()];
    return count;
}

// Each parameter is named exactly once: by its control's own label items, or
// by one title item of the layers (with an empty label list of its own).
void expectNamedOnce (const Json& doc, const std::string& tag, int parameters)
{
    const auto titles = layerTitles (doc, tag);
    for (int i = 0; i < parameters; ++i)
    {
        SCOPED_TRACE (tag + " parameter " + std::to_string (i));
        const Json& own = drawingEntry (drawingEntry (drawingEntry (doc, "param-labels"), std::to_string (i)), tag);
        const int byLayer = titles.count (i) ? titles.at (i) : 0;
        for (const char* style : { "default", "dark" })
        {
            const auto list = parseDrawingItems (own, style, {});
            if (byLayer == 0)
            {
                ASSERT_FALSE (list.items.empty());
                EXPECT_FALSE (list.items[0].path.isEmpty());
                EXPECT_TRUE (list.items[0].fillColour != 0 || list.items[0].hasStroke);
            }
            else
            {
                EXPECT_EQ (byLayer, 1);
                EXPECT_TRUE (list.items.empty());
            }
        }
    }
    for (const auto& [index, n] : titles)
        EXPECT_TRUE (index >= 0 && index < parameters) << index;
}

} // namespace

TEST (BinaryData, ResourcesByNameInOrder)
{
    const auto list = resources();
    ASSERT_EQ (static_cast<std::size_t> (BinaryData::namedResourceListSize), list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        SCOPED_TRACE (list[i].name);
        EXPECT_STREQ (BinaryData::namedResourceList[i], list[i].name);
        EXPECT_STREQ (BinaryData::originalFilenames[i], list[i].file);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (list[i].name), list[i].file);

        const std::string bytes = readFile (list[i].path);
        ASSERT_FALSE (bytes.empty());
        int size = -1;
        const char* data = BinaryData::getNamedResource (list[i].name, size);
        ASSERT_NE (data, nullptr);
        ASSERT_EQ (size, static_cast<int> (bytes.size()));
        EXPECT_EQ (std::memcmp (data, bytes.data(), bytes.size()), 0);
    }
}

TEST (BinaryData, UnknownNamesGiveNothing)
{
    for (const char* name : { "", "QWDrawing", "QWDrawing.json.gz", "qwdrawing_json_gz", "PluginSymbols_otf " })
    {
        SCOPED_TRACE (name);
        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (name), nullptr);
    }
    int size = 123;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (BinaryData, LookupIsByTheNamesHash)
{
    // Another name with the same hash finds the same resource: the lookup
    // switches on h = 31 h + c. Raising one byte by k and lowering the next
    // by 31 k keeps the hash; with k = 4 the last byte becomes negative as a
    // signed char, which only the signed-byte hash leaves unchanged.
    for (const auto& r : resources())
    {
        SCOPED_TRACE (r.name);
        std::string twin = r.name;
        const std::size_t i = twin.size() - 2;
        twin[i] = static_cast<char> (twin[i] + 4);
        twin[i + 1] = static_cast<char> (static_cast<signed char> (twin[i + 1]) - 124);
        ASSERT_EQ (nameHash (twin), nameHash (r.name));
        ASSERT_NE (twin, r.name);

        int sizeByName = 0, sizeByTwin = 0;
        const char* byName = BinaryData::getNamedResource (r.name, sizeByName);
        EXPECT_EQ (BinaryData::getNamedResource (twin.c_str(), sizeByTwin), byName);
        EXPECT_EQ (sizeByTwin, sizeByName);
        // The file-name lookup compares names exactly.
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (twin.c_str()), nullptr);
    }
}

TEST (DrawingDocument, EmbeddedIsTheCommittedSource)
{
    const Json doc = embeddedDocument();
    ASSERT_TRUE (doc.is_object());
    EXPECT_EQ (doc, Json::parse (readFile (sourceDir + "/resources/drawing/" + product + "/QWDrawing.json")));
    const auto md5 = doc.at ("md5").get<std::string>();
    EXPECT_EQ (md5.size(), 32u);
    EXPECT_EQ (md5.find_first_not_of ("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE (doc.at ("hud-controls").empty());
    EXPECT_TRUE (doc.at ("flags").at ("arm").empty());
}

TEST (DrawingDocument, EveryParameterHasAnEnglishLabel)
{
    const Json doc = embeddedDocument();
    EXPECT_EQ (doc.at ("param-labels").size(), static_cast<std::size_t> (editor.parameters));
    expectNamedOnce (doc, "en", editor.parameters);
}

TEST (DrawingDocument, EveryItemParsesInBothStyles)
{
    const Json doc = embeddedDocument();
    int lists = 0;
    forEachList (doc, [&] (const std::string& where, const Json& list) {
        SCOPED_TRACE (where);
        ++lists;
        for (const char* style : { "default", "dark" })
        {
            QWDrawingItemList parsed;
            ASSERT_NO_THROW (parsed = parseDrawingItems (list, style, everyParameter()));
            EXPECT_EQ (parsed.items.size(), list.size());
            for (const auto& item : parsed.items)
                EXPECT_FALSE (item.path.isEmpty()); // no path was rejected
        }
    });
    EXPECT_GT (lists, editor.parameters);
}

TEST (DrawingDocument, LayersStayInsideTheEditor)
{
    const Json doc = embeddedDocument();
    const Box canvas = box (0, 0, float (editor.width), float (height));
    const float layerWidth = float (editor.width + 388 * (editor.pages - 1));
    const Box layer = box (0, 0, layerWidth, float (height));

    // The normal layer and its labels: the editor's canvas.
    for (const char* section : { "bg", "clump-labels" })
    {
        const Json& list = std::string (section) == "bg" ? doc.at ("bg") : doc.at (section).at ("en");
        for (const auto& item : parseDrawingItems (list, "default", everyParameter()).items)
            for (const auto& e : extents (item))
                EXPECT_TRUE (e.inside (canvas)) << section << " " << e.x0 << "," << e.y0 << " " << e.x1 << "," << e.y1;
    }

    // The advanced layer: its backdrop spans the layer; everything else lies
    // on one page, so it is inside the canvas when its page slides in.
    for (const char* section : { "bg-adv", "clump-labels-adv" })
    {
        const Json& list = std::string (section) == "bg-adv" ? doc.at ("bg-adv") : doc.at (section).at ("en");
        for (const auto& item : parseDrawingItems (list, "default", everyParameter()).items)
            for (const auto& e : extents (item))
            {
                EXPECT_TRUE (e.inside (layer));
                if (e.x0 <= 0.0f && e.x1 >= layerWidth) continue; // the backdrop
                bool onOnePage = false;
                for (int p = 0; p < editor.pages; ++p)
                {
                    const float x = float (editor.pane + 388 * p);
                    onOnePage = onOnePage || e.inside (box (x, 0, 384, float (height)));
                }
                EXPECT_TRUE (onOnePage) << section << " " << e.x0 << "," << e.y0 << " " << e.x1 << "," << e.y1;
            }
    }
}

TEST (DrawingDocument, ControlDrawingsStayInsideTheirControls)
{
    const Json doc = embeddedDocument();
    const Json lay = layout();
    ASSERT_EQ (lay.at ("controls").size(), static_cast<std::size_t> (editor.parameters));
    for (const auto& c : lay.at ("controls"))
    {
        const int index = c.at ("index").get<int>();
        SCOPED_TRACE (index);
        const auto b = c.at ("bounds");
        const float x = b[0].get<float>(), y = b[1].get<float>(), w = b[2].get<float>(), h = b[3].get<float>();
        const Box own = box (0, 0, w, h);

        // The control itself: in the canvas, or on one advanced page.
        const bool onPage = x >= float (editor.pane) && y < 384.0f;
        const float slide = onPage ? 388.0f * std::floor ((x - float (editor.pane)) / 388.0f) : 0.0f;
        EXPECT_TRUE (box (x - slide, y, w, h).inside (box (0, 0, float (editor.width), float (height))));

        const std::string key = std::to_string (index);
        for (const Json* list : { &drawingEntry (drawingEntry (doc, "param-labels"), key).at ("en"),
                                  &drawingEntry (drawingEntry (doc, "param-bgs"), key) })
            for (const auto& item : parseDrawingItems (*list, "default", {}).items)
                for (const auto& e : extents (item))
                    EXPECT_TRUE (e.inside (own)) << e.x0 << "," << e.y0 << " " << e.x1 << "," << e.y1;

        // Choice drawings are placed by their rectangles' size, which must
        // fit the value area.
        const auto v = c.at ("valueRect");
        const Json& choices = drawingEntry (drawingEntry (doc, "param-string-translations"), key);
        for (const auto& [value, byTag] : choices.items())
            for (const auto& item : parseDrawingItems (byTag.at ("en"), "default", {}).items)
            {
                EXPECT_LE (item.bounds.getWidth(), v[2].get<float>() + 0.01f) << value;
                EXPECT_LE (item.bounds.getHeight(), v[3].get<float>() + 0.01f) << value;
            }
        EXPECT_EQ (choices.size(), c.at ("choices").get<std::size_t>() > 0 && c.at ("kind") != 12
                                       ? c.at ("choices").get<std::size_t>()
                                       : 0u);
    }
}

// The interface is English only and no language file comes with the
// plug-ins: where one would be installed, nothing is, and the document stays
// as embedded. The file is looked for once per document.
TEST (DrawingDocument, LanguageFileIsLookedForOnce)
{
    const auto root = File::createTempFile ("support");
    supportfolder::setSupportFolderOverride (root.getFullPathName().toStdString());
    const File installed = languageFilePath();
    EXPECT_EQ (installed, root.getChildFile ("Morvane/v3.12.2/" + String (product) + "_i18n.gz"));

    int size = 0;
    const char* data = BinaryData::getNamedResource ("QWDrawing_json_gz", size);
    QWDrawingJSON drawing (data, static_cast<std::size_t> (size), languageFilePath());
    const auto before = drawing.getDocument();
    mergeLanguageDrawing (drawing);
    const auto merged = drawing.getDocument();
    EXPECT_EQ (merged, before); // nothing installed: unchanged

    // Once: whatever is installed later is not read.
    ASSERT_TRUE (installed.create().wasOk() && installed.replaceWithText ("{}"));
    mergeLanguageDrawing (drawing);
    EXPECT_EQ (drawing.getDocument(), merged);

    supportfolder::setSupportFolderOverride (std::nullopt);
    root.deleteRecursively();
}
