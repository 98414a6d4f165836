// Section headers in popup menus: the item they make, their size and
// drawing through our look-and-feel, and nothing with another one.

#include "gui/framework/QWKLookAndFeel.h"
#include "gui/framework/QWKPopupMenu.h"

#include <gtest/gtest.h>

using namespace juce;

namespace
{
// Counts pixels with alpha above 0x40 (64 of 255), so faint antialiased edges are left out.
int opaquePixels (const Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 0x40 ? 1 : 0;
    return n;
}
} // namespace

TEST (PopupMenuHeader, AddsAnItemThatChoosesNothing)
{
    PopupMenu menu;
    QWKPopupMenu::addHeader (menu, "Soft Clip");
    menu.addItem (5, "Reset");
    PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    const auto& item = it.getItem();
    EXPECT_EQ (item.itemID, -1);
    EXPECT_EQ (item.text, "Soft Clip");
    EXPECT_EQ (item.subMenu, nullptr);
    // The menu item owns the component, so this pointer is valid only while the menu keeps the
    // item.
    auto* header = dynamic_cast<QWKPopupMenu::Header*> (item.customComponent.get());
    ASSERT_NE (header, nullptr);
    EXPECT_EQ (header->getName(), "Soft Clip");
    // Not triggered by a click: choosing it gives no result.
    EXPECT_FALSE (header->isTriggeredAutomatically());
}

TEST (PopupMenuHeader, MeasuresAndDrawsWithOurLookAndFeelOnly)
{
    auto ours = QWKLookAndFeelWrapper::getShared();
    QWKPopupMenu::Header header ("Detector");

    header.setLookAndFeel (ours.get());
    // A size of -7 is no real result, so it shows whether getIdealSize wrote to its arguments.
    int width = -7, height = -7;
    header.getIdealSize (width, height);
    int expectedWidth = 0, expectedHeight = 0;
    ours->getIdealPopupMenuItemSize ("Detector", false, -1, expectedWidth, expectedHeight, PopupMenu::Options(), true);
    EXPECT_EQ (width, expectedWidth);
    EXPECT_EQ (height, expectedHeight);
    EXPECT_GT (width, 0);

    // The minimum of 120 x 20 gives the images below a usable area whatever size was measured.
    header.setBounds (0, 0, std::max (width, 120), std::max (height, 20));
    Image drawn (Image::ARGB, header.getWidth(), header.getHeight(), true);
    {
        // The block destroys the Graphics before the pixels are read, so its drawing is finished
        // by then.
        Graphics g (drawn);
        header.paint (g);
    }
    EXPECT_GT (opaquePixels (drawn), 0); // the title's glyphs

    LookAndFeel_V4 other;
    header.setLookAndFeel (&other);
    // Back to the marker values: with a foreign look-and-feel both must come through untouched.
    width = height = -7;
    header.getIdealSize (width, height);
    EXPECT_EQ (width, -7);
    EXPECT_EQ (height, -7);
    Image blank (Image::ARGB, header.getWidth(), header.getHeight(), true);
    {
        Graphics g (blank);
        header.paint (g);
    }
    EXPECT_EQ (opaquePixels (blank), 0);
    // Being declared later, other is destroyed before header. JUCE asserts in debug builds when a
    // LookAndFeel is deleted while a component still uses it, so it is detached first.
    header.setLookAndFeel (nullptr);
}
