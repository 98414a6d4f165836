// The editor's window size and scaling, and the calls JUCE and the host
// make on any editor component: teardown, hit tests, clicks on the
// background, the parameter under a click, focus changes, the system's
// dark mode and file drops.

#include "editor/QWKAudioProcessorEditor.h"
#include "editor/QWKMidiLearnOverlay.h"

#include <algorithm>
#include <cmath>

namespace juce
{

namespace
{

// The AAX wrapper draws a header of its own above the editor, which needs
// at least this width.
constexpr int aaxMinimumWidth = 453;
constexpr int minimumWidth = 100;
// The smallest zoom a host resize can ask for, just below 80 % so that
// rounding to whole percent gives exactly 80.
constexpr float smallestHostZoom = 0.79999995f;

} // namespace

// ---- Teardown ------------------------------------------------------------------------

QWKAudioProcessorEditor::~QWKAudioProcessorEditor()
{
    stopTimer();
    wrapperWindowWatch.reset();
    // The render thread calls back into the members below: it stops first.
    detachContext();
    processor.editorQueue.consumerLeft();
    processor.renderQueue.consumerLeft();
    // Another window of the processor may have registered since.
    QWKEditorNews* self = this;
    processor.editorNews.compare_exchange_strong (self, nullptr);
    Desktop::getInstance().removeFocusChangeListener (this);
    Desktop::getInstance().removeDarkModeSettingListener (this);
    // A menu still open would call back into an editor that is gone.
    PopupMenu::dismissAllActiveMenus();
    setConstrainer (nullptr);
    // The widgets go in reverse order of declaration; none of them may be
    // a child of another that went first.
    root.removeAllChildren();
    removeAllChildren();
    midiLearnOverlay.reset();
    dspNotice.reset();
}

// ---- Window size ---------------------------------------------------------------------

float QWKAudioProcessorEditor::baseWidth() const
{
    return advancedPaneOpen ? product.openWidth() : product.closedWidth();
}

int QWKAudioProcessorEditor::minimumWindowWidth() const
{
    return processor.wrapperType == AudioProcessor::wrapperType_AAX ? aaxMinimumWidth : minimumWidth;
}

void QWKAudioProcessorEditor::updateWindowSize (float zoomRequest)
{
    const float base = baseWidth();
    const float raw = std::max (0.0f, hostScaleFactor * zoomRequest);
    const int width = std::max ((int) std::floor (raw * base), minimumWindowWidth());
    // The zoom the width really gives, so that a raised minimum shows.
    zoom.store ((float) width / base / hostScaleFactor);
    interfaceScale.store (zoom.load());
    hostScale.store (hostScaleFactor);
    storedWidth = width;
    storedHeight = (int) std::floor ((float) width / base * product.baseHeight());
    wrapperResizesLeft = maximumWrapperResizes;
    setBounds (getX(), getY(), storedWidth, storedHeight);
    keepWindowSizeLimits();
}

void QWKAudioProcessorEditor::setWindowSizeForPane()
{
    // The pane switch keeps the zoom: only the base width changes.
    const float base = baseWidth();
    const int width = std::max ((int) std::floor (hostScaleFactor * zoom.load() * base), minimumWindowWidth());
    storedWidth = width;
    storedHeight = (int) std::floor ((float) width / base * product.baseHeight());
    wrapperResizesLeft = maximumWrapperResizes;
    setBounds (getX(), getY(), storedWidth, storedHeight);
    keepWindowSizeLimits();
}

void QWKAudioProcessorEditor::setScaleFactor (float scale)
{
    guarded ([&] {
        if (scale == hostScaleFactor) return;
        hostScaleFactor = scale;
        updateWindowSize ((float) prefs.uiScale.get() / 100.0f);
    });
}

void QWKAudioProcessorEditor::resized()
{
    guarded ([this] {
        if (storedWidth > 0 && (getWidth() != storedWidth || getHeight() != storedHeight))
            setSize (storedWidth, storedHeight);
        const float s = hostScaleFactor * zoom.load();
        root.setTransform (AffineTransform::scale (s, s));
        if (midiLearnOverlay != nullptr) midiLearnOverlay->setBounds (0, 0, root.getWidth(), root.getHeight());
    });
}

bool QWKAudioProcessorEditor::isResizeByUser (Rectangle<int> requested) const
{
    // a tie to JUCE's internals: docs/developers.md
    // JUCE's Standalone window cannot be resized by the user (the editor is
    // not resizable, and the window manager is told the window's one size):
    // it calls the constrainer only to lay itself out again, with whatever
    // size it last saw of its content. That size can be one from before a
    // pane switch when the window manager's answer to the switch arrives
    // late, or one the manager bent; neither is a new UIScale.
    if (processor.wrapperType == AudioProcessor::wrapperType_Standalone) return false;
    // An empty size is no one's choice: JUCE's LV2 wrapper passed one on
    // after the host's display had gone, and a host may shrink a hidden
    // pane to nothing. Taken as a resize it stored 80 % as the user's
    // window size for every later editor.
    if (requested.isEmpty()) return false;
    // Any wrapper that lays its window out again passes a size the editor
    // set itself: the one it has, or the other pane state's at this zoom.
    if (requested.getWidth() == storedWidth && requested.getHeight() == storedHeight) return false;
    const float other = advancedPaneOpen ? product.closedWidth() : product.openWidth();
    const int width = std::max ((int) std::floor (hostScaleFactor * zoom.load() * other), minimumWindowWidth());
    const int height = (int) std::floor ((float) width / other * product.baseHeight());
    return ! (requested.getWidth() == width && requested.getHeight() == height);
}

void QWKAudioProcessorEditor::applyBoundsToComponent (Component&, Rectangle<int> bounds)
{
    guarded ([&] {
        if (isResizeByUser (bounds))
        {
            float z = (float) bounds.getWidth() / baseWidth() / hostScaleFactor;
            z = std::round (std::max (z, smallestHostZoom) * 100.0f) / 100.0f;
            // The size buttons follow too: after a host resize from 200 %
            // the larger button must not stay disabled.
            storeUIScale ((int) std::lround (z * 100.0f));
            // The height the host asked for is ignored: it follows the width.
            updateWindowSize (z);
        }
        // a tie to JUCE's internals: docs/developers.md
        // Where the editor sits is the wrapper's to say: JUCE's Standalone
        // window puts it below its muted-input bar. Kept at the top, the
        // editor would lie under the bar (which takes the clicks there) and
        // leave a band of the bar's height empty below it.
        setBounds (bounds.getX(), bounds.getY(), storedWidth, storedHeight);
        if (bounds.getWidth() != storedWidth || bounds.getHeight() != storedHeight) resizeWrapperLater();
        keepWindowSizeLimits();
    });
}

void QWKAudioProcessorEditor::resizeWrapperLater()
{
    // a tie to JUCE's internals: docs/developers.md
    // JUCE's Standalone window on X11 asks a window manager for its new size
    // together with size hints that still hold the old one; the manager
    // keeps the window at the old size and the window lays its content out
    // at it, one pane switch behind the editor. Asked again once that answer
    // is in, the window takes the editor's size. A few times per size of
    // the editor's own, so a wrapper that insists cannot make it loop.
    if (processor.wrapperType != AudioProcessor::wrapperType_Standalone || wrapperResizesLeft <= 0) return;
    --wrapperResizesLeft;
    MessageManager::callAsync ([safe = Component::SafePointer<QWKAudioProcessorEditor> (this)] {
        if (safe == nullptr) return;
        safe->guarded ([&] {
            if (auto* wrapper = safe->getParentComponent())
                if (wrapper->getWidth() != safe->getRight() || wrapper->getHeight() != safe->getBottom())
                    wrapper->setSize (safe->getRight(), safe->getBottom());
            safe->keepWindowSizeLimits();
        });
    });
}

void QWKAudioProcessorEditor::fitWrapper()
{
    if (processor.wrapperType != AudioProcessor::wrapperType_Standalone) return;
    auto* wrapper = getParentComponent();
    if (wrapper == nullptr || (wrapper->getWidth() == getRight() && wrapper->getHeight() == getBottom()))
    {
        ticksToWrapperFit = wrapperFitTicks;
        return;
    }
    // A window manager that ignored the window's requests while it held the
    // window (a resize drag of its own) leaves the window at its last size,
    // with the editor in a corner: asked again now and then, the window
    // fits the editor once the manager lets it.
    if (--ticksToWrapperFit > 0) return;
    ticksToWrapperFit = wrapperFitTicks;
    wrapper->setSize (getRight(), getBottom());
    keepWindowSizeLimits();
}

void QWKAudioProcessorEditor::parentHierarchyChanged()
{
    guarded ([this] {
        if (processor.wrapperType != AudioProcessor::wrapperType_Standalone) return;
        if (wrapperWindowWatch == nullptr)
            wrapperWindowWatch = std::make_unique<QWKWrapperWindowWatch> ([this] { tellWindowSizeLimits(); });
        auto* top = getTopLevelComponent();
        wrapperWindowWatch->follow (top != this ? top : nullptr);
        tellWindowSizeLimits();
    });
}

void QWKAudioProcessorEditor::tellWindowSizeLimits()
{
    guarded ([this] {
        windowLimitsPeer = nullptr;
        keepWindowSizeLimits();
    });
}

void QWKAudioProcessorEditor::keepWindowSizeLimits()
{
    if (processor.wrapperType != AudioProcessor::wrapperType_Standalone) return;
    auto* window = dynamic_cast<ResizableWindow*> (getTopLevelComponent());
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    if (peer == nullptr || storedWidth <= 0 || storedHeight <= 0) return;

    // What the window adds around the editor: its title bar and border, and
    // what the wrapper shows above the editor (the muted-input bar).
    const auto topLeft = window->getLocalPoint (this, Point<int>());
    const auto border = window->getContentComponentBorder();
    WindowSizeLimits limits;
    limits.baseWidth = std::max (0, topLeft.x) + border.getRight();
    limits.baseHeight = std::max (0, topLeft.y) + border.getBottom();
    // One size: the editor's. A window manager that fits the window to new
    // hints at once, at whatever size it has then (one from before a pane
    // switch, say), so brings it to the editor's.
    limits.minWidth = limits.maxWidth = storedWidth + limits.baseWidth;
    limits.minHeight = limits.maxHeight = storedHeight + limits.baseHeight;
    // The editor's proportions, a hair either side: a window manager
    // compares them in floating point, and must not bend the one size.
    constexpr int fine = 1024;
    limits.minAspectX = storedWidth * fine - 1;
    limits.minAspectY = storedHeight * fine;
    limits.maxAspectX = storedWidth * fine + 1;
    limits.maxAspectY = storedHeight * fine;

    if (peer == windowLimitsPeer && peer->getBounds() == windowLimitsPeerBounds && limits == windowLimits) return;
    if (! setWindowSizeLimits (peer, limits)) return;
    windowLimitsPeer = peer;
    windowLimitsPeerBounds = peer->getBounds();
    windowLimits = limits;
}

void QWKAudioProcessorEditor::resizeStart() { resizing.store (true); }

void QWKAudioProcessorEditor::resizeEnd() { resizing.store (false); }

void QWKAudioProcessorEditor::setUIScale (float percent)
{
    const int p = (int) std::lround (percent);
    storeUIScale (p);
    updateWindowSize ((float) p / 100.0f);
}

void QWKAudioProcessorEditor::storeUIScale (int percent)
{
    prefs.uiScale.set (percent);
    lookAndFeel->uiScalePercent.store (percent);
    bannerToolbar->setScaleIndicator (percent);
    sizeToolbar->setScaleIndicator (percent);
}

// ---- Clicks and the host's questions ---------------------------------------------------

int QWKAudioProcessorEditor::getControlParameterIndex (Component& component)
{
    if (inputMap.meaningOf (ModifierKeys::currentModifiers.withoutMouseButtons()).isOnly (QWKInputMap::option))
        return -1;
    if (auto* control = dynamic_cast<QWKControl*> (&component)) return (int) control->getParameterIndex();
    return -1;
}

bool QWKAudioProcessorEditor::hitTest (int x, int y)
{
    if (isMenuShowing()) return false;
    return Component::hitTest (x, y);
}

bool QWKAudioProcessorEditor::controlIgnoresFocusClick (unsigned index) const
{
    const bool doubleClick = prefs.doubleClickKeyEntry.get() == QWKUserPrefs::DoubleClickKeyEntry::doubleClick;
    return doubleClick || (midiLearnActive && (std::int32_t) index == product.hqModeParameter);
}

namespace
{

struct LinkKeys
{
    std::int32_t first, second, third;
    bool any() const { return first != 0 || second != 0 || third != 0; }
};

LinkKeys linkKeysOf (const ParameterDescriptor& row)
{
    return { row.passThroughA, row.passThroughB, row.passThroughC };
}

bool takesPartInLinks (const ParameterDescriptor& row) { return row.momentary != 1 && linkKeysOf (row).any(); }

} // namespace

void QWKAudioProcessorEditor::mouseDown (const MouseEvent& event)
{
    guarded ([&] {
        const auto e = event.getEventRelativeTo (&root);
        const auto meanings = inputMap.meaningOf (e.mods);
        constexpr int actionKeys = QWKInputMap::shift | QWKInputMap::option | QWKInputMap::command;
        if (inputMap.isPopupClick (e.mods) && (meanings.bits & actionKeys) == 0)
        {
            // The point is in the root's coordinates, so the root goes with
            // it: the menu finds the control under it from there. The
            // clicked component is only told when the menu closes.
            parameterMenuRequested.emit (e.position.toInt());
            showParameterMenu (e.position.toInt(), &root, event.originalComponent);
            return;
        }
        if ((meanings.bits & (QWKInputMap::shift | QWKInputMap::command)) != 0)
        {
            auto* control = dynamic_cast<QWKControl*> (event.originalComponent);
            if (control != nullptr && takesPartInLinks (control->getDescriptor()))
            {
                copyToLinkedControls (*control, meanings);
                return;
            }
        }
        if (getWantsKeyboardFocus() && isEnabled())
            grabKeyboardFocus();
        else if (auto* focused = Component::getCurrentlyFocusedComponent())
            focused->giveAwayKeyboardFocus();
    });
}

void QWKAudioProcessorEditor::copyToLinkedControls (const QWKControl& clicked, QWKInputMap::Modifiers meanings)
{
    const auto& source = clicked.getDescriptor();
    const auto keys = linkKeysOf (source);
    const bool shift = meanings.has (QWKInputMap::shift);
    const bool command = meanings.has (QWKInputMap::command);
    const float v = clicked.getParameter().getUIValue();
    for (auto& control : controls)
    {
        if (control == nullptr || control.get() == &clicked) continue;
        const auto& row = control->getDescriptor();
        if (! takesPartInLinks (row) || control->getParameterIndex() >= parameterCount) continue;
        const auto other = linkKeysOf (row);
        if (other.first != keys.first) continue;
        if (command && ! shift && other.third != keys.third) continue;
        if (shift && ! command && other.second != keys.second) continue;
        // One gesture per parameter, from the mouse, as a drag would make.
        auto& parameter = control->getParameter();
        parameter.beginGestureFrom (0);
        parameter.setValueNotifyingHost (v);
        parameter.endGestureFrom (0);
    }
}

// ---- Focus and the system's dark mode ---------------------------------------------------

void QWKAudioProcessorEditor::globalFocusChanged (Component* focusedComponent)
{
    guarded ([&] {
        std::int32_t id = -1;
        if (auto* ring = dynamic_cast<QWKFocusRing*> (focusedComponent))
            if (const auto data = ring->focusRingData()) id = data->parameterIndex;
        sketchHost.setFocusedControl (id);
        processor.midiLearnTarget.store (id);
    });
}

void QWKAudioProcessorEditor::darkModeSettingChanged()
{
    guarded ([this] {
        systemDarkMode = Desktop::getInstance().isDarkModeActive();
        // Only "Auto" follows the system; a fixed choice stays as it is.
        if (prefs.darkMode.get() == QWKUserPrefs::DarkMode::automatic) setDarkMode ((int) prefs.darkMode.get());
    });
}

// ---- Files dragged onto the window ------------------------------------------------------

bool QWKAudioProcessorEditor::isInterestedInFileDrag (const StringArray& files)
{
    // The product's view takes one file at a time: several are refused
    // before it is asked.
    if (files.size() != 1) return false;
    bool interested = false;
    guarded ([&] { interested = sketchHost.isInterestedInFileDrag (files); });
    return interested;
}

void QWKAudioProcessorEditor::filesDropped (const StringArray& files, int x, int y)
{
    if (files.isEmpty()) return;
    guarded ([&] { sketchHost.filesDropped (files, x, y); });
}

} // namespace juce
