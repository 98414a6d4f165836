/*
 * Supplies menu items that paint through a gfx canvas, and the JUCE timers that drive them. A
 * Header leaves its size and look to QWKLookAndFeel, while a CustomComponent paints only a
 * highlight and lets its child component draw the rest. Both kinds of delay go through
 * timing.clock: the repeating tick lasts as long as the ticker handle, but a scheduled dismissal
 * is not cancelled when the item goes.
 */
#include "gui/framework/QWKPopupMenu.h"

#include "gui/framework/QWKLookAndFeel.h"

#include <algorithm>

namespace juce::QWKPopupMenu
{

namespace
{

class LambdaTimer final : public Timer
{
public:
    explicit LambdaTimer (std::function<void()> f) : tick (std::move (f)) {}
    // Stops before tick is destroyed, so that no callback can reach a dead function.
    ~LambdaTimer() override { stopTimer(); }
    void timerCallback() override { tick(); }

private:
    std::function<void()> tick;
};

class JuceClock final : public Clock
{
public:
    void callAfterDelay (int milliseconds, std::function<void()> f) override
    {
        Timer::callAfterDelay (milliseconds, std::move (f));
    }

    std::shared_ptr<void> callEvery (int milliseconds, std::function<void()> tick) override
    {
        auto timer = std::make_shared<LambdaTimer> (std::move (tick));
        timer->startTimer (milliseconds);
        // The handle hides the type, but shared_ptr remembers how to delete a LambdaTimer, so
        // releasing the last copy stops the ticking.
        return timer;
    }
};

} // namespace

std::shared_ptr<Clock> juceClock()
{
    static const auto clock = std::make_shared<JuceClock>();
    return clock;
}

Header::Header (const String& text) : PopupMenu::CustomComponent (false) { setName (text); }

void Header::getIdealSize (int& width, int& height)
{
    if (auto* lf = dynamic_cast<QWKLookAndFeel*> (&getLookAndFeel()))
        lf->getIdealPopupMenuItemSize (getName(), false, -1, width, height, PopupMenu::Options(), true);
}

void Header::paint (Graphics& g)
{
    auto* lf = dynamic_cast<QWKLookAndFeel*> (&getLookAndFeel());
    if (lf == nullptr) return;
    const auto area = getLocalBounds();
    // The menu's own item when the header is shown in a menu.
    PopupMenu::Item standIn (getName());
    standIn.itemID = -1;
    const PopupMenu::Item& menuItem = getItem() != nullptr ? *getItem() : standIn;
    // menuItem is captured by reference and may be the local standIn, so the lambda must not be
    // kept beyond this call.
    drawSkiaIntoGraphics (
        g,
        [lf, area, &menuItem] (gfx::Canvas* canvas) {
            lf->paintPopupMenuItem (canvas, area, false, menuItem, PopupMenu::Options(), true);
        },
        area.toFloat());
}

void addHeader (PopupMenu& menu, const String& text)
{
    PopupMenu::Item item (text);
    // JUCE reserves id 0 for "nothing chosen" and expects a non-zero id on an ordinary item.
    item.itemID = -1;
    // customComponent is a reference-counted pointer, so it takes over the new object and nothing
    // here deletes it.
    item.customComponent = new Header (text);
    menu.addItem (std::move (item));
}

CustomComponent::CustomComponent (std::unique_ptr<Component> contentComponent, int width, int height, int delayMs,
                                  Timing itemTiming)
    : PopupMenu::CustomComponent (false), content (std::move (contentComponent)), idealWidth (width),
      idealHeight (height), dismissDelayMs (delayMs), timing (std::move (itemTiming))
{
    // Null content is allowed: the item then keeps its ideal size and shows only the highlight.
    if (content != nullptr) addAndMakeVisible (*content);
}

CustomComponent::~CustomComponent()
{
    // The ticker's callback points at this item: stop it before the members go.
    ticker.reset();
}

void CustomComponent::startTimer (int intervalMs)
{
    // Released first, because a plain assignment would start the new timer while the old one still
    // ran.
    ticker.reset();
    ticker = timing.clock->callEvery (intervalMs, [this] { timerCallback(); });
}

void CustomComponent::stopTimer() { ticker.reset(); }

void CustomComponent::timerCallback()
{
    repaint();
    if (content != nullptr) content->repaint();
}

void CustomComponent::getIdealSize (int& width, int& height)
{
    width = idealWidth;
    height = idealHeight;
}

void CustomComponent::resized()
{
    // The content keeps the size it was measured at, from the top-left corner.
    if (content != nullptr) content->setTopLeftPosition (0, 0);
}

void CustomComponent::paint (Graphics& g)
{
    if (! isItemHighlighted()) return;
    const auto colour = static_cast<gfx::Color> (findColour (PopupMenu::highlightedBackgroundColourId).getARGB());
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    drawSkiaIntoGraphics (
        g,
        [colour, w, h] (gfx::Canvas* canvas) {
            gfx::Paint fill (colour);
            // Insets the fill by one pixel on each side: an item of 100 by 24 is filled from 1 to
            // 99 and from 1 to 23. The max keeps a tiny item from giving an inverted rectangle: a
            // width of 1 gives left and right both 1.
            canvas->drawRect (
                gfx::Rect::fromLTRB (1.0f, 1.0f, std::max (w - 2.0f, 0.0f) + 1.0f, std::max (h - 2.0f, 0.0f) + 1.0f),
                fill);
        },
        getLocalBounds().toFloat());
}

void CustomComponent::mouseDown (const MouseEvent&)
{
    if (dismissDelayMs == 0) return;
    // The callback captures nothing of this item: the menu (and the item
    // with it) may be gone when it runs.
    timing.clock->callAfterDelay (dismissDelayMs, timing.dismissAllMenus);
}

} // namespace juce::QWKPopupMenu
