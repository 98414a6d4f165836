#pragma once

// Popup-menu items of our own.
//
// Header: a section title, measured and drawn in the look-and-feel's header
// style; choosing it does nothing (item id -1).
//
// CustomComponent: an item that embeds a component of our own: the item asks the
// menu for a fixed size, repaints itself at an interval while it is shown,
// and, when a dismiss delay is set, closes every open menu that long after
// a click on it (so the item can show what the click did before the menu
// goes away).
//
// Time reaches the item through QWKPopupMenu::Clock, JUCE's timers by
// default; tests hand it a clock they advance by hand, so no test waits.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace juce::QWKPopupMenu
{

class Clock
{
public:
    virtual ~Clock() = default;

    // Calls f once, after the delay, on the message thread.
    virtual void callAfterDelay (int milliseconds, std::function<void()> f) = 0;
    // Calls tick at the interval until the returned handle is destroyed.
    [[nodiscard]] virtual std::shared_ptr<void> callEvery (int milliseconds, std::function<void()> tick) = 0;
};

// JUCE's message-thread timers.
std::shared_ptr<Clock> juceClock();

// What the item uses of the world: its clock and how it closes the menus.
struct Timing
{
    std::shared_ptr<Clock> clock = juceClock();
    std::function<void()> dismissAllMenus = [] { PopupMenu::dismissAllActiveMenus(); };
};

class Header : public PopupMenu::CustomComponent
{
public:
    // Its text is its component name.
    explicit Header (const String& text);

    // The look-and-feel's header size; with a look-and-feel that is not ours
    // both values stay as they are.
    void getIdealSize (int& width, int& height) override;
    void paint (Graphics& g) override;
};

// Adds a header item with the text (item id -1, no sub-menu).
void addHeader (PopupMenu& menu, const String& text);

class CustomComponent : public PopupMenu::CustomComponent
{
public:
    // The content becomes the item's visible child and is deleted with it.
    // A click (a selection) does not choose the item as the menu's result.
    CustomComponent (std::unique_ptr<Component> content, int idealWidth, int idealHeight, int dismissDelayMs,
                     Timing timing = {});
    ~CustomComponent() override;

    std::unique_ptr<Component> content;
    const int idealWidth, idealHeight;
    const int dismissDelayMs;

    // Repaints the item every interval while it lives (one interval at a
    // time: a new call replaces the last).
    void startTimer (int intervalMs);
    void stopTimer();
    void timerCallback();

    void getIdealSize (int& width, int& height) override;
    void resized() override;
    // The highlight behind the content.
    void paint (Graphics& g) override;
    // Schedules closing every open menu after dismissDelayMs (when not 0).
    void mouseDown (const MouseEvent& e) override;

private:
    Timing timing;
    std::shared_ptr<void> ticker;
};

} // namespace juce::QWKPopupMenu
