#pragma once

// Whether one of the editor's popup menus is showing. Widgets that open a
// menu (controls, the preset browser) announce it through a signal bound to
// setMenuShowing; the editor reads the flag so that it does not open a
// second menu over the first, and hands it to whatever asks (diagnostics).
//
// Message thread only.

namespace juce
{

class QWKPopupMenuHandler
{
public:
    virtual ~QWKPopupMenuHandler() = default;

    void setMenuShowing (bool showing) noexcept { menuShowing = showing; }
    bool isMenuShowing() const noexcept { return menuShowing; }

private:
    bool menuShowing = false;
};

} // namespace juce
