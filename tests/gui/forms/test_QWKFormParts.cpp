// What forms are built of: the text block's runs and hand-over, the
// button row's geometry, the labelled field's poll and label drawing, and
// the link's click (through the platform's browser function, recorded) and
// drawing.

#include "gui/controls/QWKTextButton.h"
#include "gui/controls/QWKTextEditor.h"
#include "gui/forms/QWKClickableLink.h"
#include "gui/forms/QWKComponentWithLabel.h"
#include "gui/forms/QWKTextBlock.h"
#include "gui/forms/QWKTextButtonRow.h"
#include "platform/gfx/Surface.h"
#include "platform/system/WebBrowser.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace juce;

namespace
{
// Paints a component into an image without a window or a render thread, by calling its painter
// directly. The surface starts at alpha 0, so what is visible in the result was drawn by the
// painter. Several tests rely on the painter picking up pending state here.
std::shared_ptr<const gfx::Image> render (QWKSkiaComponent& c, int w, int h)
{
    c.setSize (w, h);
    // The scaffold keeps bounds of its own, set here to the same size as the component.
    c.scaffold->bounds.width = w;
    c.scaffold->bounds.height = h;
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (w, h));
    surface->canvas()->clear (0);
    c.scaffold->loadPainter()->paint (surface->canvas());
    return surface->makeImageSnapshot();
}

// The alpha is the top byte: 0x88FFFFFF gives 0x88.
std::uint32_t alphaOf (std::uint32_t argb) { return argb >> 24; }

// The columns (x) that hold a clearly drawn pixel.
std::set<int> inkedColumns (const gfx::Image& image, std::uint32_t minAlpha = 0x40)
{
    // The set is ordered, so its first element is the leftmost inked column and its last the
    // rightmost. It is empty when nothing was drawn, which callers must check before reading
    // either end.
    std::set<int> xs;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (alphaOf (image.pixel (x, y)) >= minAlpha) xs.insert (x);
    return xs;
}

// A left press at (5, 5) with a fixed time, so the result does not depend on when the test runs.
MouseEvent click (Component& c)
{
    const Time t (1000);
    return MouseEvent (Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f },
                       ModifierKeys (ModifierKeys::leftButtonModifier), MouseInputSource::defaultPressure, 0.0f, 0.0f,
                       0.0f, 0.0f, &c, &c, t, { 5.0f, 5.0f }, t, 1, false);
}
} // namespace

TEST (TextBlock, RunsOfSeveralStylesMakeOneParagraphHandedOverByMove)
{
    QWKTextBlock block;
    block.setSize (300, 60);
    block.appendText ("Save ");
    const auto first = block.paragraph;
    // The style is read when text is appended, so the earlier run keeps its colour and just the
    // next one turns red.
    block.textStyle.colour = 0xFFFF0000u;
    block.appendText ("preset");
    EXPECT_EQ (block.paragraph, first) << "one paragraph for both runs";

    block.publishParagraph();
    // From here on the painter holds the paragraph. The block must not append to it any more,
    // since it may be being drawn.
    EXPECT_EQ (block.paragraph, nullptr) << "the block lets go of what it handed over";
    const auto shown = block.getPainter()->loadParagraph();
    ASSERT_EQ (shown, first);
    std::set<std::uint32_t> colours;
    shown->paragraph->visit ([&] (const gfx::para::Paragraph::GlyphRunInfo& run) { colours.insert (run.colour); });
    // White is the colour of the run appended before the style changed.
    EXPECT_EQ (colours, (std::set<std::uint32_t> { 0xFFFFFFFFu, 0xFFFF0000u }));

    // Appending now starts a new paragraph; the painter keeps the old one.
    block.appendText ("more");
    EXPECT_NE (block.paragraph, first);
    EXPECT_EQ (block.getPainter()->loadParagraph(), first);

    // Draws the published paragraph. "more" is still waiting in the block.
    const auto image = render (block, 300, 60);
    const auto xs = inkedColumns (*image);
    ASSERT_FALSE (xs.empty());
    EXPECT_LT (*xs.begin(), 4) << "drawn from the block's left edge";

    QWKTextBlock empty;
    // Publishing without any text is allowed and leaves the painter with nothing to draw.
    empty.publishParagraph();
    EXPECT_EQ (empty.getPainter()->loadParagraph(), nullptr);
    EXPECT_TRUE (inkedColumns (*render (empty, 50, 20)).empty());
}

TEST (TextButtonRow, TwoButtonsSitSideBySideInA166By40Row)
{
    QWKTextButtonRow row;
    row.addButton (std::make_shared<QWKTextButton> (0, 2));
    row.addButton (std::make_shared<QWKTextButton> (1, 2));
    // Two widths of 80 and a gap of 6 make 166, and 8 + 24 + 8 make the height of 40.
    EXPECT_EQ (row.preferredBounds(), Rectangle<int> (0, 0, 166, 40));
    EXPECT_EQ (row.buttons[0]->getBounds(), Rectangle<int> (0, 8, 80, 24));
    EXPECT_EQ (row.buttons[1]->getBounds(), Rectangle<int> (86, 8, 80, 24));
    ASSERT_EQ (row.components.size(), 2u);
    // Both start as the opposite of what is expected, so the call has to write each of them.
    bool self = true, children = false;
    row.getInterceptsMouseClicks (self, children);
    // Clicks between the buttons pass through the row, while the buttons still receive theirs.
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
}

TEST (ComponentWithLabel, ForwardsThePollAndDrawsTheLabelAndOptionalTag)
{
    QWKTextEditorWithLabel field;
    EXPECT_EQ (field.textEditor, field.component);
    EXPECT_EQ (field.textEditor->getParentComponent(), &field);
    EXPECT_TRUE (field.update (true)) << "the editor's forced poll";
    EXPECT_FALSE (field.update (false)) << "nothing pending, not focused";

    // A field may be built without a component. Its poll then reports no change, even when forced.
    QWKComponentWithLabel<QWKTextButton> none (nullptr);
    EXPECT_FALSE (none.update (true));

    // "Optional" alone: right aligned and dimmed in the label's rectangle.
    field.setLabel ("", true);
    // The lower threshold is needed because the dimmed text's softened edges can fall below the
    // default of 0x40.
    auto xs = inkedColumns (*render (field, 120, 34), 0x20);
    ASSERT_FALSE (xs.empty());
    EXPECT_GT (*xs.begin(), 40);
    // The tag ends at the edge of the label's rectangle, well short of the field's width of 120.
    EXPECT_LE (*xs.rbegin(), 96);
    std::uint32_t strongest = 0;
    const auto optionalOnly = render (field, 120, 34);
    for (int y = 0; y < 34; ++y)
        for (int x = 0; x < 120; ++x)
            strongest = std::max (strongest, alphaOf (optionalOnly->pixel (x, y)));
    EXPECT_LE (strongest, 0x88u + 2) << "dimmed: 0x88 alpha at most";

    // The label itself starts at the left.
    field.setLabel ("Name", false);
    xs = inkedColumns (*render (field, 120, 34));
    ASSERT_FALSE (xs.empty());
    EXPECT_LT (*xs.begin(), 6);
    // Nothing is left on the right, so the optional tag has gone with its flag.
    EXPECT_LT (*xs.rbegin(), 60);
}

TEST (ClickableLink, ClickOpensTheAddressThroughTheBrowserFunction)
{
    std::vector<std::string> opened;
    // Takes the place of the browser while it is in scope and reports success, so the test opens
    // no real page.
    systemweb::ScopedBrowserOverride recorder ([&] (const std::string& a) {
        opened.push_back (a);
        return true;
    });

    QWKClickableLink link;
    link.mouseDown (click (link));
    EXPECT_TRUE (opened.empty()) << "no address: nothing happens";

    link.setLink ("?", "https://example.com/help/presets");
    link.mouseDown (click (link));
    EXPECT_EQ (opened, std::vector<std::string> { "https://example.com/help/presets" });

    link.setLink ("?", "file:///usr/bin/xterm");
    link.mouseDown (click (link));
    // The count is still 1 from the web address before, so the file address was dropped without
    // reaching the browser function.
    EXPECT_EQ (opened.size(), 1u) << "only web addresses leave the plug-in";

    link.mouseEnter (click (link));
    EXPECT_EQ (link.getMouseCursor(), MouseCursor (MouseCursor::PointingHandCursor));
}

TEST (ClickableLink, TextIsShapedOnTheRenderThreadCentredAndUnderlined)
{
    QWKClickableLink link;
    EXPECT_TRUE (inkedColumns (*render (link, 40, 40)).empty()) << "no text yet";
    link.setLink ("?", "https://example.com");
    // Setting the link just raises this flag. The text is shaped at the next paint, which then
    // clears it.
    EXPECT_TRUE (link.getPainter()->textChanged.load());
    const auto image = render (link, 40, 40);
    EXPECT_FALSE (link.getPainter()->textChanged.load());
    ASSERT_NE (link.getPainter()->run.blob, nullptr);

    // The glyph is centred across the link.
    const auto xs = inkedColumns (*image, 0x80);
    ASSERT_FALSE (xs.empty());
    // The tolerance allows for soft glyph edges and for whole pixel columns.
    EXPECT_NEAR ((*xs.begin() + *xs.rbegin()) / 2.0, 20.0, 2.5);

    // The underline: a dim (0x55) row under the glyph, as wide as the run.
    const auto& b = link.getPainter()->run.bounds;
    // Finds the origin that centres the run's bounds on 20. With left 1 and right 9 it is 15, and
    // the glyph spans 16 to 24.
    const float x = 20.0f - b.left - (b.right - b.left) / 2.0f;
    // The same for the height, then 2 higher to make room for the line. With top -10 and bottom 0
    // the origin is 23, and the underline lies 3 below the glyph, in row 26.
    const float y = 20.0f - b.top - (b.bottom - b.top) / 2.0f - 2.0f;
    const int lineY = (int) std::floor (y + b.bottom + 3.0f);
    const int midX = (int) (x + (b.left + b.right) / 2.0f);
    // The casts to int keep the difference signed, as the alpha may fall on either side of 0x55.
    EXPECT_NEAR ((int) alphaOf (image->pixel (midX, lineY)), 0x55, 0x10);
}
