// The heads-up bar: the products' empty bars draw only their background
// (probed in pixels), and on a synthetic layout: button placement, the
// value a click asks for (with the remembered value), tooltips with
// Latin-1 labels, and the localised faces.

#include "gui/chrome/QWKHUDControl.h"
#include "params/ParameterConversions.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0066/params/MRV0066Layout.h"
#include "products/0066/params/MRV0066Parameters.h"
#include "products/0067/params/MRV0067Layout.h"
#include "products/0067/params/MRV0067Parameters.h"
#include "tests/gui/chrome/ChromeTestSupport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace juce;
using namespace chrome_test;

namespace
{
const ParameterTable& table() { return MRV0066::parameterTable(); }

// The compressor plug-in's rows, by the product's names; GR Meter Range,
// which its DSP does not read, by its short code.
constexpr unsigned threshold = MRV0066Param::kThreshold, softClipMode = MRV0066Param::kSoftClipMode;
constexpr unsigned grRange = (unsigned) findShortCode (MRV0066::parameterShortInfos, "grmr");

// Entry 0 remembers Threshold's value, with 0 dB as its special state;
// entry 1 steps through the soft-clip modes.
QWKHUDLayout syntheticLayout()
{
    QWKHUDLayout l;
    l.bounds = { 100, 50, 200, 30 };
    l.entries.push_back (
        { true, (std::int32_t) threshold, { 104, 54, 40, 22 }, { { -20.0f, "" }, { 0.0f, "Unity" } } });
    l.entries.push_back ({ false,
                           (std::int32_t) softClipMode,
                           { 150.5f, 54.9f, 60, 22 },
                           { { 0.0f, "Chino" },
                             { 1.0f, "R\xF8"
                                     "dovre" },
                             { 2.0f, "Detroit" },
                             { 3.0f, "Melbourn" } } });
    return l;
}

struct Requests : QWKSignals::Trackable
{
    void onValue (unsigned index, float normalised) { values.push_back ({ index, normalised }); }
    std::vector<std::pair<unsigned, float>> values;
};

// A one-item drawing: a filled 10 x 10 square.
nlohmann::json square()
{
    return nlohmann::json::array ({ { { "default", { { "fill", { "f", 4278190080u } } } },
                                      { "sk_pts", { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } } },
                                      { "sk_verbs", { 0, 1, 1, 1, 5 } },
                                      { "bounds", { 0, 0, 10, 10 } } } });
}
} // namespace

TEST (HUDControl, EmptyBarsOfBothProductsDrawOnlyTheirBackground)
{
    for (const auto* layout : { &MRV0066::productLayout(), &MRV0067::productLayout() })
    {
        QWKHUDControl hud (layout->hudControlTable, table());
        EXPECT_EQ (hud.getNumButtons(), 0u);
        EXPECT_EQ (hud.getNumChildComponents(), 0);
        EXPECT_NO_THROW (hud.buildDrawings (0));
        EXPECT_FALSE (hud.update (true));
    }

    QWKHUDControl hud (MRV0066::productLayout().hudControlTable, table());
    const auto image = paintComponent (hud, 60, 20);
    // Inside: black at alpha 0x0D, and nothing else.
    EXPECT_EQ (image->pixel (30, 10), 0x0D000000u);
    EXPECT_EQ (image->pixel (10, 5), 0x0D000000u);
    // The edge: a 1 px stroke at alpha 0x2B over the fill, blurred. An
    // unblurred stroke would cover its pixel fully (about 0x0D + 0x2B); the
    // blur spreads it, so the edge pixel is lighter than that but darker
    // than the fill, and the blur reaches the next pixel in.
    const unsigned edge = alphaOf (image->pixel (0, 10));
    EXPECT_GT (edge, 0x0Du);
    EXPECT_LT (edge, 0x0Du + 0x2Bu - 4u);
    EXPECT_GT (alphaOf (image->pixel (1, 10)), 0x0Du);
    EXPECT_EQ (image->pixel (59, 10) >> 24, edge); // symmetric
    // The corner is clipped round.
    EXPECT_LT (alphaOf (image->pixel (0, 0)), edge);
}

TEST (HUDControl, ButtonsArePlacedRelativeToTheBar)
{
    QWKHUDControl hud (syntheticLayout(), table());
    ASSERT_EQ (hud.getNumButtons(), 2u);
    EXPECT_EQ (hud.getButton (0).getBounds(), Rectangle<int> (4, 4, 40, 22));
    // Coordinates are truncated before the bar's origin is taken off.
    EXPECT_EQ (hud.getButton (1).getBounds(), Rectangle<int> (50, 4, 60, 22));
    EXPECT_EQ (hud.getButton (1).getNumStates(), 4u);
    EXPECT_EQ (hud.getButton (1).getId(), 1);
    auto& b = hud.getButton (0);
    EXPECT_EQ (b.editRecord().style, QWKTextButton::roundedRectangle);
    EXPECT_TRUE (b.editRecord().shadow);
    EXPECT_EQ (b.scaffold->getColour (2), 0u);
    EXPECT_EQ (b.scaffold->getColour (3), 0u);
    EXPECT_EQ (b.getParentComponent(), &hud);
    // The remembered value starts at state 0's value.
    EXPECT_FLOAT_EQ (hud.getRememberedValue (0), -20.0f);
    EXPECT_FLOAT_EQ (hud.getRememberedValue (1), 0.0f);
}

TEST (HUDControl, AClickRequestsTheNextStatesValueAndLeavingTheSpecialValueRestoresTheLastOne)
{
    QWKHUDControl hud (syntheticLayout(), table());
    Requests requests;
    hud.valueRequested.connect (&requests, &Requests::onValue);
    const auto plainOf = [] (const std::pair<unsigned, float>& r) {
        return normalisedToPlain (table(), r.first, r.second);
    };

    // The editor shows -12 dB: state 0, and -12 is remembered.
    hud.showParameterValue (threshold, plainToNormalised (table(), threshold, -12.0f));
    EXPECT_EQ (hud.getButton (0).getCurrentState(), 0u);
    EXPECT_NEAR (hud.getRememberedValue (0), -12.0f, 1e-3f);

    // Click: state 1 asks for the special value, 0 dB.
    hud.getButton (0).mouseDown (clickOn (hud.getButton (0)));
    ASSERT_EQ (requests.values.size(), 1u);
    EXPECT_EQ (requests.values[0].first, threshold);
    EXPECT_NEAR (plainOf (requests.values[0]), 0.0f, 1e-3f);

    // The editor shows 0 dB (state 1); the next click gives back -12, not
    // state 0's own -20.
    hud.showParameterValue (threshold, requests.values[0].second);
    EXPECT_EQ (hud.getButton (0).getCurrentState(), 1u);
    hud.getButton (0).mouseDown (clickOn (hud.getButton (0)));
    ASSERT_EQ (requests.values.size(), 2u);
    EXPECT_NEAR (plainOf (requests.values[1]), -12.0f, 1e-3f);

    // An entry that does not remember: state i is the value i.
    hud.showParameterValue (softClipMode, plainToNormalised (table(), softClipMode, 2.0f));
    EXPECT_EQ (hud.getButton (1).getCurrentState(), 2u);
    hud.getButton (1).mouseDown (clickOn (hud.getButton (1)));
    EXPECT_NEAR (plainOf (requests.values.back()), 3.0f, 1e-4f);

    // A parameter no entry is bound to, and an unknown button id, do nothing.
    hud.showParameterValue (grRange, 0.5f);
    hud.buttonClicked (0, 7);
    EXPECT_EQ (requests.values.size(), 3u);
}

TEST (HUDControl, TooltipsNameTheParameterAndTheState)
{
    QWKHUDControl hud (syntheticLayout(), table());
    const String mode = String (table().descriptor (softClipMode).name);
    const String dash = String::fromUTF8 ("\xE2\x80\x94");
    hud.updateItemTooltip (1, 1);
    // The Latin-1 label arrives as UTF-8 text.
    EXPECT_EQ (hud.getButton (1).hoverTooltip, mode + " " + dash + " R" + String::fromUTF8 ("\xC3\xB8") + "dovre");
    // An empty label: the name alone.
    hud.updateItemTooltip (0, 0);
    EXPECT_EQ (hud.getButton (0).hoverTooltip, String (table().descriptor (threshold).name));
    // A shown tooltip is replaced in place.
    auto& b = hud.getButton (0);
    b.tooltipText = b.hoverTooltip;
    b.showTooltip();
    hud.updateItemTooltip (1, 0);
    EXPECT_TRUE (b.getTooltip().endsWith (dash + " Unity"));

    // A parameter past the table.
    auto broken = syntheticLayout();
    broken.entries[0].parameterIndex = (std::int32_t) table().size();
    QWKHUDControl bad (broken, table());
    try
    {
        bad.updateItemTooltip (0, 0);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ (e.what(), "array::at");
    }
}

TEST (HUDControl, FacesComeFromTheDrawingDescriptionPerLanguage)
{
    nlohmann::json doc;
    doc["hud-controls"]["0"]["0"]["en"] = square();
    doc["hud-controls"]["0"]["1"]["en"] = square();
    doc["hud-controls"]["0"]["0"]["fr"] = square();
    doc["hud-controls"]["1"]["2"]["en"] = square();
    auto drawing = std::make_shared<QWDrawingJSON> (doc, File ("/nonexistent/ostrel-test/language.gz"));
    QWKHUDControl hud (syntheticLayout(), table(), drawing);

    const auto faceOf = [&hud] (std::size_t entry, unsigned state) {
        auto& b = hud.getButton (entry);
        b.setState (state, false);
        const auto data = b.getPainter()->loadContent();
        return data != nullptr && data->drawing != nullptr ? data->drawing->items.size() : std::size_t (0);
    };
    hud.buildDrawings (0);
    EXPECT_EQ (faceOf (0, 0), std::size_t (1));
    EXPECT_EQ (faceOf (0, 1), std::size_t (1));
    EXPECT_EQ (faceOf (1, 0), std::size_t (0));
    EXPECT_EQ (faceOf (1, 2), std::size_t (1));

    // French: only what French has; no fall-back to English.
    hud.buildDrawings (4);
    EXPECT_EQ (faceOf (0, 0), std::size_t (1));
    EXPECT_EQ (faceOf (0, 1), std::size_t (0));
    EXPECT_EQ (faceOf (1, 2), std::size_t (0));
    // A number past the languages has no tag: nothing.
    hud.buildDrawings (40);
    EXPECT_EQ (faceOf (0, 0), std::size_t (0));
}
