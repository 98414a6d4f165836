// The drawing description: the item parser per style and hidden set, its
// three failure kinds, section lookups, the gzip loader, the shared caches
// and the once-only language merge (including a damaged language file).

#include "gui/framework/QWDrawingJSON.h"

#include "platform/gfx/Surface.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

using namespace juce;
using Json = nlohmann::json;

namespace
{

const Json square = Json::parse (R"([[0,0],[10,0],[10,10],[0,10]])");
// The verbs 0 and 1 take one point each and the closing 5 takes none, so four points serve five
// verbs. If the two arrays disagree in count, the parser gives an empty path.
const Json squareVerbs = Json::parse (R"([0,1,1,1,5])");

// An array of one item with a 10 x 10 square path (an object would be read
// as a container of items).
Json withSquare (Json item)
{
    // The item came in by value, so these two assignments change a copy, and they overwrite any
    // path keys the caller's text held.
    item["sk_pts"] = square;
    item["sk_verbs"] = squareVerbs;
    return Json::array ({ item });
}

// Parses the text as it stands, without adding a path. Cases that test their own points and verbs,
// or need no path at all, come through here, since withSquare would overwrite what they set.
Json single (const char* itemText) { return Json::array ({ Json::parse (itemText) }); }

// One parser case: an item (or value), a style and hidden set, and what the
// single resulting item must look like (or what must be thrown).
struct ParseCase
{
    const char* name;
    Json value;
    const char* style;
    // Indices of the parameters taken as hidden; an item's hideIfParametersVisible list is weighed
    // against this set.
    std::set<std::int32_t> hidden;
    // Left null in the failure cases. A case with neither errorText nor outOfRange must supply it,
    // because calling an empty std::function throws.
    std::function<void (const QWDrawingItemList&)> check;
    // Tested before outOfRange, so if a case set both, this one would decide.
    const char* errorText = nullptr; // a JSON-library error containing this text
    bool outOfRange = false;         // std::out_of_range
};

std::vector<ParseCase> parseCases()
{
    // Turns a check on one item into a check on the whole list. The ASSERT returns from the inner
    // lambda when the size is wrong, so items[0] is not read from an empty list. The check is
    // captured by value because the returned function outlives this call.
    const auto one = [] (std::function<void (const QWDrawingItem&)> f) {
        return [f] (const QWDrawingItemList& list) {
            ASSERT_EQ (list.items.size(), 1u);
            f (list.items[0]);
        };
    };
    const auto count = [] (std::size_t n) {
        return [n] (const QWDrawingItemList& list) { EXPECT_EQ (list.items.size(), n); };
    };

    // Cases that expect a result leave off the last two members, which then take their defaults of
    // nullptr and false.
    return {
        { "solid fill",
          withSquare (Json::parse (R"({"default":{"fill":["f",4294901760]}})")),
          "default",
          {},
          one ([] (const QWDrawingItem& i) {
              // 4294901760 is 0xFFFF0000: colours are stored as decimal ARGB numbers, here opaque
              // red.
              EXPECT_EQ (i.fillColour, 0xFFFF0000u);
              EXPECT_EQ (i.fillShader, nullptr);
              EXPECT_FALSE (i.hasStroke);
              EXPECT_FALSE (i.hasShadow);
              // The closing verb is counted as well, so the square has five verbs from four
              // points.
              EXPECT_EQ (i.path.countVerbs(), 5);
          }) },
        { "colour above 32 bits keeps its low bits",
          withSquare (Json::parse (R"({"default":{"fill":["f",8573222656]}})")),
          "default",
          {},
          one ([] (const QWDrawingItem& i) {
              EXPECT_EQ (i.fillColour, 0xFF00FF00u); /* of 0x1FF00FF00 */
          }) },
        { "gradient fill",
          withSquare (Json::parse (R"({"default":{"fill":["g",[[4278190335,[0,0]],[4294967295,[0,10]]]]}})")),
          "default",
          {},
          one ([] (const QWDrawingItem& i) {
              // A gradient goes into fillShader and leaves fillColour at 0, so the two kinds of
              // fill do not both appear on one item.
              EXPECT_EQ (i.fillColour, 0u);
              ASSERT_NE (i.fillShader, nullptr);
              EXPECT_EQ (i.fillShader->kind(), gfx::Shader::Kind::linear);
              EXPECT_EQ (i.fillShader->tileMode(), gfx::TileMode::clamp);
              ASSERT_EQ (i.fillShader->stops().size(), 2u);
              // Each stop is a colour followed by a point: 4278190335 is 0xFF0000FF at [0,0]. With
              // two stops the positions are 0 and 1, and the last stop's point, [0,10], becomes
              // the gradient's end.
              EXPECT_EQ (i.fillShader->stops()[0].color, gfx::Color (0xFF0000FFu));
              EXPECT_EQ (i.fillShader->stops()[1].position, 1.0f);
              EXPECT_EQ (i.fillShader->end().y, 10.0f);
          }) },
        { "unknown fill kind: no fill",
          withSquare (Json::parse (R"({"default":{"fill":["x",4294901760]}})")),
          "default",
          {},
          one ([] (const QWDrawingItem& i) {
              // An unrecognised kind letter is no error: the item is still listed, just without a
              // fill.
              EXPECT_EQ (i.fillColour, 0u);
              EXPECT_EQ (i.fillShader, nullptr);
          }) },
        { "no fill, stroke only",
          withSquare (Json::parse (R"({"default":{"stroke":[4278255360,1.5]}})")),
          "default",
          {},
          one ([] (const QWDrawingItem& i) {
              EXPECT_EQ (i.fillColour, 0u);
              EXPECT_TRUE (i.hasStroke);
              // The stroke array holds the colour first and then the width; 4278255360 is
              // 0xFF00FF00.
              EXPECT_EQ (i.strokeColour, 0xFF00FF00u);
              EXPECT_EQ (i.strokeWidth, 1.5f);
          }) },
        // Shadow: the radius loses its fraction, the opacity becomes an
        // alpha by round-half-even (2.5 -> 2), the colour keeps only its
        // RGB, the area is truncated and the colour fill is cleared.
        { "shadow",
          withSquare (Json::parse (R"({"default":{"fill":["f",4294901760],
                   "shadow":[6.9,0.00980392156862745,[1.7,2.2,30.9,40.5],2868903935]}})")),
          "default",
          {},
          one ([] (const QWDrawingItem& i) {
              EXPECT_TRUE (i.hasShadow);
              // 6.9 becomes 6, where rounding would have given 7.
              EXPECT_EQ (i.shadowRadius, 6);
              // The opacity times 255 is 2.5, which goes to the even 2; rounding halves up would
              // give 3. The colour 2868903935 is 0xAAFFFFFF, whose own alpha 0xAA is thrown away,
              // so the result is 0x02FFFFFF.
              EXPECT_EQ (i.shadowColour, 0x02000000u | (2868903935u & 0xFFFFFFu));
              // The four numbers are x, y, width and height, each truncated on its own: 30.9 gives
              // a width of 30 whatever the fraction of x.
              EXPECT_EQ (i.shadowArea, (Rectangle<int> { 1, 2, 30, 40 }));
              EXPECT_EQ (i.fillColour, 0u);
          }) },
        { "shadow opacity 0.5 rounds to the even 128",
          withSquare (Json::parse (R"({"default":{"shadow":[4,0.5,[0,0,10,10],0]}})")),
          "default",
          {},
          one ([] (const QWDrawingItem& i) { EXPECT_EQ (i.shadowColour >> 24, 128u); }) },
        { "shadow opacity at or below 0",
          withSquare (Json::parse (R"({"default":{"shadow":[4,-0.2,[0,0,10,10],4294967295]}})")),
          "default",
          {},
          one ([] (const QWDrawingItem& i) { EXPECT_EQ (i.shadowColour, 0x00FFFFFFu); }) },
        { "shadow opacity at or above 1",
          withSquare (Json::parse (R"({"default":{"shadow":[4,3,[0,0,10,10],0]}})")),
          "default",
          {},
          one ([] (const QWDrawingItem& i) { EXPECT_EQ (i.shadowColour, 0xFF000000u); }) },
        { "shadow keeps a gradient",
          withSquare (Json::parse (
              R"({"default":{"fill":["g",[[4278190335,[0,0]],[4294967295,[0,10]]]],"shadow":[4,1,[0,0,10,10],0]}})")),
          "default",
          {},
          one ([] (const QWDrawingItem& i) {
              // The shadow clears the colour fill but leaves the shader in place; fillColour is 0
              // here because a gradient does not set it.
              EXPECT_NE (i.fillShader, nullptr);
              EXPECT_EQ (i.fillColour, 0u);
          }) },
        { "shake",
          withSquare (Json::parse (R"({"default":{},"shake":[4,1.5]})")),
          "default",
          {},
          one ([] (const QWDrawingItem& i) {
              ASSERT_NE (i.pathEffect, nullptr);
              EXPECT_EQ (i.path.countVerbs(), 5); // the effect applies when drawn
          }) },
        { "blur of sigma b/3",
          withSquare (Json::parse (R"({"default":{},"blur":[7.5]})")),
          "default",
          {},
          one ([] (const QWDrawingItem& i) {
              ASSERT_NE (i.maskFilter, nullptr);
              // The item gives 7.5, and 7.5 / 3 is 2.5.
              EXPECT_FLOAT_EQ (i.maskFilter->sigma(), 2.5f);
              EXPECT_TRUE (i.maskFilter->respectsTransform());
          }) },
        { "bounds", single (R"({"default":{},"bounds":[1,2,3,4.5]})"), "default", {}, one ([] (const QWDrawingItem& i) {
              // Bounds are floats and keep their fraction, unlike the shadow area, which is cut to
              // whole numbers.
              EXPECT_EQ (i.bounds, (Rectangle<float> { 1, 2, 3, 4.5f }));
          }) },
        { "dark style picked",
          withSquare (Json::parse (R"({"default":{"fill":["f",4294967295]},"dark":{"fill":["f",4278190080]}})")),
          "dark",
          {},
          one ([] (const QWDrawingItem& i) { EXPECT_EQ (i.fillColour, 0xFF000000u); }) },
        { "dark falls back to default",
          withSquare (Json::parse (R"({"default":{"fill":["f",4294967295]}})")),
          "dark",
          {},
          one ([] (const QWDrawingItem& i) { EXPECT_EQ (i.fillColour, 0xFFFFFFFFu); }) },
        { "default style when asked for it",
          withSquare (Json::parse (R"({"default":{"fill":["f",4294967295]},"dark":{"fill":["f",4278190080]}})")),
          "default",
          {},
          one ([] (const QWDrawingItem& i) { EXPECT_EQ (i.fillColour, 0xFFFFFFFFu); }) },
        { "hide rule: both listed hidden, drawn",
          single (R"({"default":{},"hideIfParametersVisible":[46,47]})"),
          "default",
          { 46, 47, 3 },
          count (1) },
        { "hide rule: one listed visible, dropped",
          single (R"({"default":{},"hideIfParametersVisible":[46,47]})"),
          "default",
          { 46 },
          count (0) },
        { "hide rule: empty list kept",
          single (R"({"default":{},"hideIfParametersVisible":[]})"),
          "default",
          {},
          count (1) },
        { "hide rule: indices that are no parameter never count as hidden",
          Json::parse (
              R"([{"default":{},"hideIfParametersVisible":[-1]},{"default":{},"hideIfParametersVisible":[1e30]},
                           {"default":{},"hideIfParametersVisible":[2.5]}])"),
          "default",
          { -1, 2 },
          count (0) },
        { "conic verb: empty path",
          single (R"({"default":{},"sk_pts":[[0,0],[5,0],[5,5]],"sk_verbs":[0,3]})"),
          "default",
          {},
          one ([] (const QWDrawingItem& i) { EXPECT_TRUE (i.path.isEmpty()); }) },
        { "counts that do not match: empty path",
          single (R"({"default":{},"sk_pts":[[0,0],[5,0]],"sk_verbs":[0,1,1]})"),
          "default",
          {},
          one ([] (const QWDrawingItem& i) { EXPECT_TRUE (i.path.isEmpty()); }) },
        { "verb outside a byte: empty path",
          single (R"({"default":{},"sk_pts":[[0,0],[5,0]],"sk_verbs":[0,257]})"),
          "default",
          {},
          one ([] (const QWDrawingItem& i) { EXPECT_TRUE (i.path.isEmpty()); }) },
        { "object gives its values in key order",
          Json::parse (R"({"b":{"default":{"fill":["f",2]}},"a":{"default":{"fill":["f",1]}}})"),
          "default",
          {},
          [] (const QWDrawingItemList& l) {
              // The text names "b" first, but nlohmann::json keeps object keys sorted, so the item
              // under "a", with fill 1, comes out ahead of it. Drawing order in such sections
              // therefore follows the key names.
              ASSERT_EQ (l.items.size(), 2u);
              EXPECT_EQ (l.items[0].fillColour, 1u);
              EXPECT_EQ (l.items[1].fillColour, 2u);
          } },
        { "a value that is no container is one element",
          Json (7),
          "default",
          {},
          nullptr,
          "cannot use operator[] with a string argument with number" },
        { "null gives nothing", Json(), "default", {}, count (0) },
        // Failures: the partly built list is dropped with the exception.
        { "element not an object",
          Json::parse (R"([{"default":{}},1])"),
          "default",
          {},
          nullptr,
          "cannot use operator[] with a string argument with number" },
        { "null element of an array",
          Json::parse (R"([null])"),
          "default",
          {},
          nullptr,
          "cannot use operator[] with a string argument with null" },
        { "colour that is no number",
          withSquare (Json::parse (R"({"default":{"fill":["f","red"]}})")),
          "default",
          {},
          nullptr,
          "type must be number, but is string" },
        { "point coordinate that is no number",
          single (R"({"default":{},"sk_pts":[[0,"1"]],"sk_verbs":[0]})"),
          "default",
          {},
          nullptr,
          "type must be number, but is string" },
        { "point with one number",
          single (R"({"default":{},"sk_pts":[[0]],"sk_verbs":[0]})"),
          "default",
          {},
          nullptr,
          nullptr,
          true },
        { "shake with one number", single (R"({"default":{},"shake":[4]})"), "default", {}, nullptr, nullptr, true },
        { "blur with none", single (R"({"default":{},"blur":[]})"), "default", {}, nullptr, nullptr, true },
    };
}

} // namespace

TEST (parseDrawingItems, Cases)
{
    // The vector returned here lives until the loop ends, so the reference to each case stays
    // valid.
    for (const auto& c : parseCases())
    {
        // Adds the case name to every failure reported below, including those raised inside the
        // shared check lambdas, whose line numbers alone may not identify the case.
        SCOPED_TRACE (c.name);
        if (c.errorText != nullptr)
        {
            try
            {
                (void) parseDrawingItems (c.value, c.style, c.hidden);
                // Reached when the parser returns normally. An exception of another type passes
                // the catch below and fails the test through GoogleTest.
                ADD_FAILURE() << "no exception";
            }
            catch (const Json::exception& e)
            {
                // Looks for a part of the message, since the library puts its own prefix with the
                // error number in front of the text.
                EXPECT_NE (std::string (e.what()).find (c.errorText), std::string::npos) << e.what();
            }
        }
        else if (c.outOfRange)
            EXPECT_THROW ((void) parseDrawingItems (c.value, c.style, c.hidden), std::out_of_range);
        else
            c.check (parseDrawingItems (c.value, c.style, c.hidden));
    }
}

TEST (parseDrawingItems, ShadowOnlyInsideItsArea)
{
    // A shadowed item draws no colour fill, and its shadow only inside the
    // shadow rectangle (here the right half).
    auto items = parseDrawingItems (single (R"({"default":{"fill":["f",4294901760],"shadow":[8,1,[20,0,20,40],0]},
        "sk_pts":[[10,10],[30,10],[30,30],[10,30]],"sk_verbs":[0,1,1,1,5]})"),
                                    "default", {});
    // The path covers x 10 to 30 and the shadow rectangle x 20 to 40, so the two overlap for x 20
    // to 30. The shadow colour 0 with opacity 1 gives opaque black.
    auto s = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (40, 40));
    items.draw (s->canvas());
    // This pixel lies inside the path, so it would be red if the colour fill were still drawn, and
    // dark if the shadow were not clipped.
    EXPECT_EQ (s->pixel (15, 20), 0u);                // left of the area: nothing
    // The limit is below 0xFF because the blur may lower the alpha near the path's edge at x 30,
    // five pixels away.
    EXPECT_GT (s->pixel (25, 20) >> 24, 0xE0u);       // inside the path: the (blurred) shadow
    EXPECT_EQ (s->pixel (25, 20) & 0xFFFFFFu, 0u);    // black, no red
    // Two pixels beyond the path's right edge but still inside the shadow rectangle.
    EXPECT_GT (s->pixel (32, 20) >> 24, 0u);          // the blur spreads past the edge
    EXPECT_EQ ((s->pixel (25, 20) >> 16) & 0xFF, 0u); // no red anywhere
}

TEST (drawingEntry, Lookups)
{
    const Json doc = Json::parse (R"({"bg":[1],"flags":{"arm":[]},"md5":"x"})");
    EXPECT_EQ (drawingEntry (doc, "bg"), Json::parse ("[1]"));
    // A missing key reads as null, and a lookup in null gives null again, so callers can chain
    // lookups through absent sections without testing each step.
    EXPECT_TRUE (drawingEntry (doc, "missing").is_null());
    EXPECT_TRUE (drawingEntry (drawingEntry (doc, "missing"), "deeper").is_null());
    EXPECT_TRUE (drawingEntry (Json(), "bg").is_null());
    // The leniency covers null but not a value of the wrong type: "md5" holds a string, and
    // looking up a key inside it throws.
    try
    {
        (void) drawingEntry (drawingEntry (doc, "md5"), "x");
        ADD_FAILURE();
    }
    catch (const Json::type_error& e)
    {
        EXPECT_NE (std::string (e.what()).find ("cannot use operator[] with a string argument with string"),
                   std::string::npos);
    }
    // The document is left as it was (no key was added).
    EXPECT_EQ (doc.size(), 3u);
}

namespace
{

// Compresses the text in memory, so the tests can make good and damaged input without data files.
MemoryBlock gzipped (const std::string& text)
{
    MemoryOutputStream out;
    {
        // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of
        // its own format. The inner scope matters: the compressor's destructor writes out the
        // remaining data, so reading the stream before the brace would give a cut-off result.
        GZIPCompressorOutputStream z (out, 9, 15 + 16); // gzip framing
        z.write (text.data(), text.size());
    }
    // Returns a copy of the bytes, which outlives the local stream.
    return out.getMemoryBlock();
}

} // namespace

// Each kind of bad input must come back as a null document and not as an exception, whether the
// fault is in the compression or in the JSON.
TEST (parseGzippedJSON, ParsesOrGivesNull)
{
    const auto good = gzipped (R"({"bg":[{"default":{}}]})");
    EXPECT_EQ (parseGzippedJSON (good.getData(), good.getSize()), Json::parse (R"({"bg":[{"default":{}}]})"));

    // Unpacks correctly, but the JSON text inside stops in the middle of an array.
    const auto notJson = gzipped ("{\"bg\": [");
    EXPECT_TRUE (parseGzippedJSON (notJson.getData(), notJson.getSize()).is_null());

    // Half of a valid stream: the gzip header is intact, so the damage shows up only during
    // unpacking.
    auto truncated = good;
    truncated.setSize (good.getSize() / 2);
    EXPECT_TRUE (parseGzippedJSON (truncated.getData(), truncated.getSize()).is_null());

    const std::string plain = R"({"bg":[]})"; // not gzip at all
    EXPECT_TRUE (parseGzippedJSON (plain.data(), plain.size()).is_null());
    EXPECT_TRUE (parseGzippedJSON (nullptr, 0).is_null());
}

TEST (QWDrawingJSON, DamagedResourceGivesNullDocument)
{
    const std::string junk = "not gzip";
    QWDrawingJSON d (junk.data(), junk.size(), File());
    // The pointer is set even though the document it points to is null, which is what lets the
    // line below dereference it directly.
    ASSERT_NE (d.getDocument(), nullptr);
    EXPECT_TRUE (d.getDocument()->is_null());
    // Every section reads as empty.
    EXPECT_TRUE (parseDrawingItems (drawingEntry (*d.getDocument(), "bg"), "default", {}).items.empty());
}

// The cache hands out one instance while somebody holds it and holds none itself. The expiry
// checks need every other holder in the process to be gone, so a reference kept by another test
// would break them.
TEST (QWDrawingJSON, SharedWhileHeldAndDataHoldsIt)
{
    auto a = QWDrawingJSON::getShared();
    auto b = QWDrawingJSON::getShared();
    EXPECT_EQ (a, b);
    auto data = QWDrawingData::getShared();
    EXPECT_EQ (data, QWDrawingData::getShared());
    EXPECT_EQ (data->drawing, a);

    // A weak pointer watches the instance without keeping it alive.
    std::weak_ptr<QWDrawingJSON> weak = a;
    a.reset();
    b.reset();
    EXPECT_FALSE (weak.expired()); // the data holder keeps it
    data.reset();
    EXPECT_TRUE (weak.expired()); // nobody does: the cache lets it go
    // With the old instance gone, the next request builds a new one.
    EXPECT_NE (QWDrawingJSON::getShared(), nullptr);
}

// Gives each test its own temporary language file and a way to make a description that reads it.
// Whether the merge was tried is remembered per description, so a test that needs a fresh attempt
// must call drawing() again.
class LanguageMerge : public ::testing::Test
{
protected:
    // Must stay declared before file, which is initialised from it; members are built in
    // declaration order.
    TemporaryFile temp { ".gz" };
    const File file = temp.getFile();

    void install (const std::string& json)
    {
        // The data pointer belongs to a temporary that lives until the whole expression ends, so
        // it is valid during the write. The second call supplies the length and relies on the same
        // text compressing to the same size. A failed ASSERT leaves this helper but does not stop
        // the calling test.
        ASSERT_TRUE (file.replaceWithData (gzipped (json).getData(), gzipped (json).getSize()));
    }

    // The built-in document has an object section with one language and an empty array section,
    // one for each way of merging. The constructor takes the file's path without merging its
    // contents; that waits for mergeLanguageDrawing.
    std::shared_ptr<QWDrawingJSON> drawing()
    {
        return std::make_shared<QWDrawingJSON> (
            Json::parse (R"({"clump-labels":{"en":[{"default":{"fill":["f",1]}}]},"bg":[]})"), file);
    }
};

TEST_F (LanguageMerge, MergesObjectsKeyByKeyOnce)
{
    install (R"({"clump-labels":{"fr":[{"default":{"fill":["f",2]}}]},"bg":[{"default":{}}]})");
    auto d = drawing();
    // Holding this pointer keeps the old document alive after the merge publishes another, as a
    // reader in the middle of painting would.
    const auto before = d->getDocument();
    mergeLanguageDrawing (*d);
    const auto after = d->getDocument();
    // Compares pointers: the merge builds a new document and swaps it in, leaving the one already
    // handed out unchanged.
    EXPECT_NE (before, after);
    EXPECT_TRUE (before->at ("clump-labels").contains ("en")); // the old snapshot is untouched
    EXPECT_FALSE (before->at ("clump-labels").contains ("fr"));
    EXPECT_TRUE (after->at ("clump-labels").contains ("en")); // merged key by key
    EXPECT_TRUE (after->at ("clump-labels").contains ("fr"));
    // "bg" is an array, so the file's one-element array takes the place of the empty one.
    EXPECT_EQ (after->at ("bg").size(), 1u); // other values replace

    // Once per description: a changed file is not read again.
    install (R"({"clump-labels":{"ko":[]}})");
    mergeLanguageDrawing (*d);
    // The same pointer means that nothing was published, which is stricter than finding equal
    // contents.
    EXPECT_EQ (d->getDocument(), after);
}

TEST_F (LanguageMerge, MissingFileCountsAsDone)
{
    // JUCE's deleteFile also returns true if the file does not exist, so this holds whether or not
    // the temporary file was created.
    ASSERT_TRUE (file.deleteFile());
    auto d = drawing();
    const auto before = d->getDocument();
    mergeLanguageDrawing (*d);
    // The attempt counts as made even though nothing was read, and the document is not replaced by
    // a copy.
    EXPECT_EQ (d->getDocument(), before);
    install (R"({"clump-labels":{"fr":[]}})"); // installed later: no later attempt
    mergeLanguageDrawing (*d);
    EXPECT_EQ (d->getDocument(), before);
}

TEST_F (LanguageMerge, FileThatIsNoObjectIsTriedOnce)
{
    // The library refuses to merge anything but an object...
    Json probe = Json::object();
    // Pins down the library behaviour the rest of the test rests on: if update() began to accept
    // arrays, this part would fail first and show why.
    try
    {
        probe.update (Json::array());
        ADD_FAILURE();
    }
    catch (const Json::type_error& e)
    {
        EXPECT_NE (std::string (e.what()).find ("cannot use update() with array"), std::string::npos);
    }

    // ... so such a file leaves the document as it is, throws nothing out of
    // the paint that asked, and is not read again on the next one.
    install (R"([1,2,3])");
    // The file holds valid gzip and valid JSON, so it passes loading and the trouble arises at the
    // merge itself.
    auto d = drawing();
    const auto before = d->getDocument();
    EXPECT_NO_THROW (mergeLanguageDrawing (*d));
    EXPECT_EQ (d->getDocument(), before);
    install (R"({"clump-labels":{"fr":[]}})");
    mergeLanguageDrawing (*d);
    // The file is now good, yet the document stays the same, because the failed attempt used up
    // this description's one try.
    EXPECT_EQ (d->getDocument(), before);
}
