// The background layout layer: which sections it draws, the hand-over of
// language, scheme and hidden controls, the once-only language merge, and a
// damaged description that must not escape the paint.

#include "gui/framework/QWKLayoutComponent.h"

#include "platform/gfx/Surface.h"
#include "prefs/QWKLanguage.h"

#include <gtest/gtest.h>

namespace test_QWKLayoutComponent
{

using namespace juce;
using Json = nlohmann::json;

namespace
{

// Items that fill a 10 x 10 square at (x, 0) in one colour per style.
Json square (float x, std::uint32_t light, std::uint32_t dark, Json extra = Json::object())
{
    Json item = { { "default", { { "fill", { "f", light } } } },
                  { "dark", { { "fill", { "f", dark } } } },
                  { "sk_pts", { { x, 0 }, { x + 10, 0 }, { x + 10, 10 }, { x, 10 } } },
                  { "sk_verbs", { 0, 1, 1, 1, 5 } } };
    item.update (extra);
    return item;
}

constexpr std::uint32_t red = 0xFFFF0000, darkRed = 0xFF800000, blue = 0xFF0000FF, green = 0xFF00FF00,
                        white = 0xFFFFFFFF, grey = 0xFF808080;

Json document()
{
    return {
        { "bg",
          { square (0, red, darkRed), square (20, green, green, { { "hideIfParametersVisible", { 46, 47 } } }) } },
        { "bg-adv", { square (0, blue, blue) } },
        { "clump-labels", { { "en", { square (40, white, grey) } } } },
        { "clump-labels-adv", { { "en", { square (40, grey, grey) } } } },
        { "flags", { { "arm", { square (60, white, white) } } } },
    };
}

struct Layer
{
    explicit Layer (Json doc, bool advanced = false, File languageFile = {})
    {
        data = std::make_shared<QWDrawingData>();
        data->drawing = std::make_shared<QWDrawingJSON> (std::move (doc), languageFile);
        layer = std::make_unique<QWKLayoutComponent> (0, 0, advanced, data);
    }

    // Paints into a fresh 80 x 10 surface and returns the pixel at x.
    std::uint32_t paintAndProbe (int x)
    {
        surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (80, 10));
        layer->paintSkia (surface->canvas());
        return surface->pixel (x, 5);
    }

    std::shared_ptr<QWDrawingData> data;
    std::unique_ptr<QWKLayoutComponent> layer;
    std::shared_ptr<gfx::Surface> surface;
};

MemoryBlock gzipped (const std::string& text)
{
    MemoryOutputStream out;
    {
        GZIPCompressorOutputStream z (out, 9, 15 + 16);
        z.write (text.data(), text.size());
    }
    return out.getMemoryBlock();
}

} // namespace

TEST (QWKLayoutComponent, ConstructionTakesNoClicksAndParsesArmItems)
{
    Layer l (document());
    bool self = true, children = true;
    l.layer->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_EQ (l.layer->getArmItems().items.size(), 1u);
    EXPECT_EQ (l.paintAndProbe (65), 0u); // parsed, not drawn

    Json noFlags = document();
    noFlags.erase ("flags");
    Layer bare (noFlags);
    EXPECT_TRUE (bare.layer->getArmItems().items.empty());
    EXPECT_EQ (*bare.data->drawing->getDocument(), noFlags); // left as it was
}

// The layer lies under the controls: a click on it reaches what lies below
// (the editor), also after the component it lies in was disabled and
// enabled again (an enablement change must not make it take clicks).
TEST (QWKLayoutComponent, ClicksPassThroughWhateverTheEnablement)
{
    Layer l (document());
    Component window;
    window.setBounds (0, 0, 80, 10);
    window.setVisible (true);
    l.layer->setBounds (window.getLocalBounds());
    window.addAndMakeVisible (*l.layer);
    const Point<int> onTheLayer (5, 5);
    for (const bool enabled : { true, false, true })
    {
        SCOPED_TRACE (enabled ? "enabled" : "disabled");
        window.setEnabled (enabled);
        bool self = true, children = true;
        l.layer->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
        EXPECT_FALSE (children);
        EXPECT_EQ (window.getComponentAt (onTheLayer), &window);
    }
    window.removeAllChildren();
}

TEST (QWKLayoutComponent, NormalAndAdvancedSections)
{
    Layer normal (document(), false), advanced (document(), true);
    EXPECT_EQ (normal.paintAndProbe (5), red);
    EXPECT_EQ (normal.surface->pixel (45, 5), white); // group label over the background
    EXPECT_EQ (advanced.paintAndProbe (5), blue);
    EXPECT_EQ (advanced.surface->pixel (45, 5), grey);
}

TEST (QWKLayoutComponent, SchemeAndHiddenControlsReachThePaint)
{
    Layer l (document());
    EXPECT_EQ (l.paintAndProbe (25), 0u); // 46 and 47 visible: the item hides

    l.layer->setHiddenParameters ({ 46 });
    EXPECT_EQ (l.paintAndProbe (25), 0u);
    l.layer->setHiddenParameters ({ 46, 47 });
    EXPECT_EQ (l.paintAndProbe (25), green);

    l.layer->setColourScheme (1);
    EXPECT_EQ (l.paintAndProbe (5), darkRed);
    EXPECT_EQ (l.surface->pixel (45, 5), grey);
    EXPECT_EQ (l.surface->pixel (25, 5), green); // the hidden set stayed

    // The handle publishes when it goes.
    {
        auto pending = l.layer->writeData();
        pending->colourScheme = 0;
        pending->hiddenParameters.clear();
    }
    EXPECT_EQ (l.paintAndProbe (5), red);
    EXPECT_EQ (l.surface->pixel (25, 5), 0u);
}

TEST (QWKLayoutComponent, OtherLanguageMergesTheLanguageFileOnce)
{
    TemporaryFile temp (".gz");
    const auto write = [&] (const Json& j) {
        const auto gz = gzipped (j.dump());
        ASSERT_TRUE (temp.getFile().replaceWithData (gz.getData(), gz.getSize()));
    };
    write ({ { "clump-labels", { { "fr", { square (40, blue, blue) } } } } });

    Layer l (document(), false, temp.getFile());
    EXPECT_EQ (l.paintAndProbe (45), white);
    const auto english = l.data->drawing->getDocument();

    l.layer->setLanguage (QWKLanguage::french);
    EXPECT_EQ (l.paintAndProbe (45), blue);
    const auto merged = l.data->drawing->getDocument();
    EXPECT_NE (merged, english);

    // Back and forth: the file (now changed) is not read again.
    write ({ { "clump-labels", { { "fr", { square (40, green, green) } } } } });
    l.layer->setLanguage (QWKLanguage::english);
    EXPECT_EQ (l.paintAndProbe (45), white);
    l.layer->setLanguage (QWKLanguage::french);
    EXPECT_EQ (l.paintAndProbe (45), blue);
    EXPECT_EQ (l.data->drawing->getDocument(), merged);

    // A language the file does not have: its labels are empty.
    l.layer->setLanguage (QWKLanguage::korean);
    EXPECT_EQ (l.paintAndProbe (45), 0u);
}

TEST (QWKLayoutComponent, DamagedListDrawsNothingAndPaintGoesOn)
{
    Json doc = document();
    doc["bg"].push_back (7); // not an item
    doc["clump-labels"]["en"].push_back ({ { "default", { { "fill", { "f", "white" } } } } });
    Layer l (doc);
    EXPECT_NO_THROW (l.paintAndProbe (5));
    EXPECT_EQ (l.surface->pixel (5, 5), 0u);  // the background list is empty
    EXPECT_EQ (l.surface->pixel (45, 5), 0u); // and so is the label list

    Json arm = document();
    arm["flags"]["arm"] = 3;
    Layer damagedArm (arm);
    EXPECT_TRUE (damagedArm.layer->getArmItems().items.empty());
    EXPECT_EQ (damagedArm.paintAndProbe (5), red);
}

} // namespace test_QWKLayoutComponent
