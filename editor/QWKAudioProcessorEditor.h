#pragma once

// The plug-in window.
//
// The processor's createEditor makes one; the host destroys it when it
// closes the window. Construction builds the whole widget tree in a fixed
// order (the preferences, the shared look-and-feel, the sketch host, the
// containers, the background layers, the tooltip window, the focus ring,
// one control per host parameter, the chrome), pulls the current parameter
// values, locks and MIDI map into the widgets, opens or closes the advanced
// pane, attaches the OpenGL context, runs one tick and starts the timer.
//
// Polling, not listening: the editor registers no parameter listener. Its
// 16 ms message-thread timer pulls each parameter's interface change flag,
// pushes every changed value into the widgets (updateControlValue), slides
// the advanced pages, polls every widget and publishes the render tree to
// the OpenGL render thread. Nothing of the editor runs on the audio thread.
//
// Every entry from the message loop into the editor (the tick, the
// framework's callbacks, the slots the widgets call) runs behind one guard:
// an exception thrown inside ends that call, never reaches the host, and the
// editor keeps running.
//
// Threads: everything here runs on the message thread except the frame
// renderer's hooks, which run on the OpenGL render thread and touch only the
// sketch host's pending values, the processor's render queue and the
// background layers' published records.

#include "core/utils/MRVChecked.h"
#include "core/utils/QWKSignals.h"
#include "editor/QWKEditorProduct.h"
#include "editor/QWKEditorRules.h"
#include "editor/QWKPopupMenuHandler.h"
#include "editor/QWKTooltipWindow.h"
#include "editor/QWKWrapperWindowWatch.h"
#include "gui/chrome/QWKHUDControl.h"
#include "gui/chrome/QWKModalViewer.h"
#include "gui/chrome/QWKToolbars.h"
#include "gui/controls/QWKControl.h"
#include "gui/controls/QWKInputMap.h"
#include "gui/framework/QWKComponent.h"
#include "gui/framework/QWKFocusRing.h"
#include "gui/framework/QWKFrameRenderer.h"
#include "gui/framework/QWKLayoutComponent.h"
#include "gui/framework/QWKLookAndFeel.h"
#include "gui/framework/QWKWindowSizeHints.h"
#include "gui/sketch/QWKSketchFrameLink.h"
#include "gui/sketch/QWKSketchHostParameters.h"
#include "gui/sketch/QWKSketchPublic.h"
#include "plugin/QWKAudioProcessor.h"
#include "plugin/QWKEditorNews.h"
#include "plugin/QWKMidiMap.h"
#include "prefs/QWKUserPrefs.h"
#include "presets/QWKPresetController.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace juce
{
class QWKPresetView;

class QWKAudioProcessorEditor : public AudioProcessorEditor,
                                public QWKPopupMenuHandler,
                                public QWKSignals::Trackable,
                                public FileDragAndDropTarget,
                                public Timer,
                                public QWKFrameRenderer,
                                public ComponentBoundsConstrainer,
                                public FocusChangeListener,
                                public DarkModeSettingListener,
                                public QWKEditorNews
{
public:
    // The timer's period.
    static constexpr int tickIntervalMs = 16;

    // Builds and wires everything, runs one tick and starts the timer.
    // Message thread.
    QWKAudioProcessorEditor (QWKAudioProcessor& processor, const QWKEditorProduct& product);
    // Stops the timer and detaches the OpenGL context before anything the
    // render thread reaches goes.
    ~QWKAudioProcessorEditor() override;

    QWKAudioProcessorEditor (const QWKAudioProcessorEditor&) = delete;
    QWKAudioProcessorEditor& operator= (const QWKAudioProcessorEditor&) = delete;

    // ---- Construction and wiring -------------------------------------------

    // The language the editor shows (QWKLanguage::Language).
    std::int32_t getEffectiveLanguage() const;
    // Slot of the processor's MIDI-map signal: the editor's copy follows the
    // plug-in state.
    void refreshMidiMap();
    // Opens or closes the advanced pane. Not initial: nothing when the pane
    // is already in that state.
    void setAdvancedPaneOpen (bool open, bool initial);
    bool isAdvancedPaneOpen() const noexcept { return advancedPaneOpen; }

    // ---- Refresh ---------------------------------------------------------------

    // One tick: the processor's queued calls, the audio configuration, the
    // changed parameters, the page slide, the widgets and the render tree.
    void timerCallback() override;
    // Pushes one parameter's value into every widget that depends on it.
    // index below the number of parameters (else std::out_of_range).
    void updateControlValue (unsigned index, float value, float secondValue);
    // Slot of a value the head-up control asks for: the host parameter is
    // set and the host told, without a change gesture.
    void setParameterFromControl (int index, float value);

    // ---- Menus, menu commands and task buttons -----------------------------------
    // (QWKEditorMenus.cpp, QWKEditorCommands.cpp, QWKEditorTaskButtons.cpp)

    // What a closing menu hands back besides the chosen id: the component
    // it was opened from, the parameter of its parameter section and the
    // sketch whose parameters that section stands for. The weak reference
    // drops the result of a menu that outlives its editor.
    struct MenuContext
    {
        Component::SafePointer<QWKComponent> target;
        MRVChecked<int> parameter;
        MRVChecked<int> sketchGroup;
        Component::SafePointer<QWKAudioProcessorEditor> editor;
    };

    // The commands a menu item id carries (with an argument, Cantor-paired:
    // menuItemId). Number 10 is carried by no item.
    enum class MenuCommand : int
    {
        CopyStateURL = 1,
        PasteStateURL = 2,
        ResetAllToDefaults = 3,
        ResetMeters = 4,
        ReloadLastPreset = 5,
        SavePreset = 6,
        UpdatePreset = 7,
        ResetToDefault = 8,
        ShowInManual = 9,
        ToggleAlwaysOpenAdvPane = 11,
        SetKeyboardFocusMode = 12,
        ToggleMetering = 13,
        ToggleScrolling = 14,
        ToggleTooltips = 15,
        SetGranularity = 16,
        ToggleHoverMarkers = 17,
        WindowSize80 = 18,
        WindowSize100 = 19,
        WindowSize120 = 20,
        WindowSize140 = 21,
        WindowSize200 = 22,
        SetLanguage = 23,
        ToggleLock = 24,
        SetDarkMode = 25,
        DiagnosticsItem = 26,
        OpenManual = 27,
        SetGPUAcceleration = 28,
        ToggleMidiLearn = 29,
    };
    static constexpr int menuItemId (MenuCommand c, int argument) noexcept
    {
        const int s = (int) c + argument;
        return s * (s + 1) / 2 + argument;
    }
    // The command number and argument of an id above 0, decoded in single
    // precision as the menus' ids always have been.
    static std::pair<int, int> decodeMenuItemId (int id) noexcept;

    // The right-click menu at a point of component (no component: no
    // parameter section): a section for the parameter under the point, the
    // plug-in settings, the presets and, without a parameter section, the
    // general submenus. The menu itself always shows at the point taken as
    // root-container coordinates, so the mouse handler passes the root.
    // clicked, when given, is the component the click landed on: it is the
    // one told when the menu closes (a button ends its hover then).
    // buildParameterMenu only builds it (tests read it); showParameterMenu
    // builds and shows it.
    void showParameterMenu (Point<int> point, Component* component, Component* clicked = nullptr);
    PopupMenu buildParameterMenu (Point<int> point, Component* component, MenuContext& menuContext);
    PopupMenu buildLanguageMenu();
    PopupMenu buildPreferencesMenu();
    PopupMenu buildMidiLearnMenu();
    PopupMenu getDiagnosticsMenu();
    // Shows a built menu at a point of the root container; the result goes
    // to handleMenuResult with context.
    void showMenuAsync (Point<int> point, const PopupMenu& menu, MenuContext menuContext = {}, int minimumWidth = 0);
    // Every menu's completion: the bookkeeping of a closing menu, then the
    // command of the id.
    static void handleMenuResult (int id, QWKAudioProcessorEditor* editor, const MenuContext& menuContext);

    // The commands' editor operations.
    void setLanguage (int language);
    void setDarkMode (int mode);
    void setControlGranularity (int value);
    void setKeyboardFocusMode (int mode);
    void toggleParameterLock (unsigned index);
    void resetAllToDefaults();
    static void triggerResetMeters (QWKAudioProcessor& processor, int resetMetersParameter);
    void midiClearMap (const std::vector<QWKMidiKey>& keys);
    static String channelLayoutName (int channelSetIndex);
    // Whether the system offers a dark-mode setting the editor can follow.
    static bool systemSupportsDarkMode();
    // Whether the Preferences menu offers Off, On and Auto (else one switch
    // between Off and On); starts as systemSupportsDarkMode().
    bool systemDarkModeOffered = systemSupportsDarkMode();
    // The manual and the product pages.
    std::string manualAddress() const;
    std::string prereleaseAddress() const;
    // The state URL of the current parameter values.
    std::string currentStateURL() const;

    // A plain click on a toolbar button (groups 1 to 3), an Alt-click and a
    // Command-click; a click on a button of the task column (group 0).
    void handleTaskButton (QWTaskButtonId id, int state);
    void handleTaskButtonReset (QWTaskButtonId id);
    void handleTaskButtonExtreme (QWTaskButtonId id);
    void handleTaskButtonPressed (QWTaskButtonId id, int state);
    // A control's A/B request: 0 acts as the "A" button, 1 as the A/B
    // button.
    void handleABAction (int action);
    // The scale a size button moves to from percent (80 … 200 steps).
    static int nextScaleStep (int percent, bool larger);

    // The modal requests of the menus and the preset-name button, until the
    // modal-state stack takes them.
    void requestPresetBrowser();
    void requestPresetForm (bool update);
    void reloadLastRecordedPresetFromMenu();
    void pasteStateText (const String& text);
    void toggleMidiLearnFromMenu();
    // How many modal requests reached the stand-ins above (tests).
    std::int64_t modalRequests() const noexcept { return modalRequestCount; }

    // Emitted one tick after a page slide ended.
    QWKSignals::Signal<void()> pageTransitionFinished;

    void paint (Graphics& g) override;

    // ---- What the tests and the screenshot tool look at ------------------------

    QWKAudioProcessor& getProcessor() const noexcept { return processor; }
    const QWKEditorProduct& getProduct() const noexcept { return product; }
    const std::vector<std::shared_ptr<QWKControl>>& getControls() const noexcept { return controls; }
    QWKMetaComponent& getRootContainer() noexcept { return root; }
    QWKMetaComponent& getMainArea() noexcept { return mainArea; }
    QWKMetaComponent& getTaskColumn() noexcept { return taskColumn; }
    QWKMetaComponent& getAdvancedPane() noexcept { return advancedPane; }
    const std::vector<std::shared_ptr<QWKMetaComponent>>& getAdvancedPages() const noexcept { return pages; }
    QWKSketchPublic& getSketchHost() noexcept { return sketchHost; }
    QWKLayoutComponent& getLayoutLayer (bool advanced) noexcept { return advanced ? advancedLayer : normalLayer; }
    QWKFocusRingParent& getFocusRingOverlay() noexcept { return *focusRing; }
    QWKHUDControl& getHUD() noexcept { return *hud; }
    QWKTaskButtons& getTaskButtons() noexcept { return *taskButtons; }
    QWKMainToolbar& getMainToolbar() noexcept { return *mainToolbar; }
    QWKBannerToolbar& getBannerToolbar (int group) noexcept { return group == 3 ? *sizeToolbar : *bannerToolbar; }
    QWKModalViewer& getModalViewer() noexcept { return *modalViewer; }
    const QWKPageTransition& getPageTransition() const noexcept { return pageTransition; }
    const QWKUserPrefs& getPreferences() const noexcept { return prefs; }
    const MidiMap& getMidiMap() const noexcept { return midiMap; }
    bool isMidiLearnActive() const noexcept { return midiLearnActive; }
    const std::set<std::int32_t>& getHiddenParameters() const noexcept { return hiddenParameters; }
    QWKTrackedValue& getHostTempo() noexcept { return hostTempo; }
    // How often updateControlValue ran, and how often it asked the Advanced
    // Controls button for its attention flash.
    std::int64_t controlValueUpdates() const noexcept { return valueUpdateCount; }
    std::int64_t attentionFlashes() const noexcept { return attentionFlashCount; }
    // The effective colour scheme (QWKColourScheme::dark or light).
    std::int32_t getEffectiveDarkMode() const;

    // Render thread, after every frame the render thread drew (tools that
    // read the picture back, tests that wait for frames). Set before the
    // first frame; the counter counts the frames drawn.
    std::function<void()> afterFrame;
    std::atomic<std::int64_t> framesDrawn { 0 };

    // Runs fn behind the editor's guard: an exception thrown inside ends fn
    // and goes no further. Returns whether fn completed.
    template <typename Fn>
    static bool guarded (Fn&& fn) noexcept
    {
        try
        {
            fn();
            return true;
        }
        catch (...)
        {
            return false;
        }
    }

    // ---- Modal states and the state URL (QWKEditorModalStack.cpp) ---------------
    //
    // At most one modal view shows at a time: the preset browser over the
    // main panel, or a preset form in the modal viewer over the whole
    // editor. A view may open another above it; closing returns to the one
    // beneath, rebuilt from its settings. The views never open or close
    // themselves: their signals reach the slots below.

    enum class QWKModalState : std::int32_t
    {
        none = 0,
        presetBrowser = 1,
        presetForm = 2
    };
    using ModalSettings = QWKModalViewer::ModalSettings;
    struct ModalStackEntry
    {
        QWKModalState state = QWKModalState::none;
        ModalSettings settings;
    };

    // Makes the state current, pushing the current one when pushCurrent.
    // Nothing happens when the state and its settings are the current ones,
    // or when the settings name no form. Throws when the form cannot be
    // built (a settings key it needs is absent, its preset is gone); nothing
    // has changed then.
    void setModalState (QWKModalState state, bool pushCurrent, const ModalSettings& settings);
    void setModalState (QWKModalState state, const ModalSettings& settings);
    // Back to the entry on top of the stack (state none when it is empty).
    // An entry that can no longer be shown is passed over.
    void popModalState();
    void popModalStates (unsigned int count);
    // Slots of the views' signals, behind the editor's guard: a form
    // request (the browser's, a form's), a form's close request.
    void requestPresetFormModal (ModalSettings settings);
    void presetFormCloseRequested (unsigned int count);
    void closeModalViewer();
    void showInModalViewer (std::shared_ptr<QWKComponent> content, ModalSettings settings);
    QWKModalState getModalState() const noexcept { return (QWKModalState) mModalState.load(); }
    const ModalSettings& getModalSettings() const noexcept { return mModalSettings; }
    const std::deque<ModalStackEntry>& getModalStack() const noexcept { return mModalStack; }
    // Loads the last recorded preset again as one undo step. A recorded
    // uuid that no listed preset has (a host restored a state whose preset
    // was deleted since) loads nothing; returns whether a preset was loaded.
    static bool reloadLastRecordedPreset (QWKPresetController& controller);
    // The preset browser the browser state shows and hides (null: none).
    std::shared_ptr<Component> presetBrowserView;

    // Every parameter's stored plain value snapped to its precision.
    static std::vector<float> currentPlainValues (QWKAudioProcessor& processor);
    // The state URL of the processor's current values.
    static std::string getStateURL (QWKAudioProcessor& processor);
    // Sets every parameter from a state URL (defaults for those it does not
    // name) as one undo step; undoing it selects the preset recorded
    // before again. Any text is accepted.
    void pasteStateURL (const String& text);

private:
    std::atomic<std::int32_t> mModalState { 0 };
    ModalSettings mModalSettings;
    std::deque<ModalStackEntry> mModalStack;

public:
protected:
    // ---- Frame hooks (render thread) --------------------------------------------
    void renderOpenGL() override;
    void frameStarting() override;
    // The audio side's news, from the processor's queues: the tempo on the
    // timer, the rest on the render thread.
    void hostTempoArrived (double tempo) override;
    void hostTransportArrived (double position, double tempo) override;
    void hostStartedPlaying() override;
    void hostReset() override;
    void frameFinished (std::int64_t startNs, std::int64_t endNs) override;
    // The sketch views rest while a modal view covers them.
    bool sketchViewsShown() override { return modalViewer == nullptr || ! modalViewer->showing.load(); }
    float slidingAreaLeft() override { return product.layout.advancedPaneBounds.x; }
    Component* backgroundLayer (bool advanced) override { return advanced ? &advancedLayer : &normalLayer; }
    void sketchReleaseGraphics() override { sketchLink.releaseGraphics(); }
    void sketchFullRedraw() override { sketchLink.fullRedraw(); }
    void sketchSlideOffset (float offset) override { sketchLink.slideOffset (offset); }
    void sketchRenderFrame() override { sketchLink.renderFrame (context); }
    void sketchComposite() override { sketchLink.composite (context, msaaTarget); }
    void sketchFinishFrame() override { sketchLink.finishFrame (context); }
    bool sketchWantsFrame() override { return sketchLink.wantsFrame(); }
    bool sketchWaitsForFullFrame() override { return sketchLink.waitsForFullFrame(); }
    bool frameInputsPending() override;

private:
    // The processor's parameters as the sketch host changes them.
    class SketchParameters : public QWKSketchHostParameters
    {
    public:
        explicit SketchParameters (QWKAudioProcessor& p) : processor (p) {}
        bool exists (unsigned index) const override;
        void beginGestureFrom (unsigned index, int source) override;
        void endGestureFrom (unsigned index, int source) override;
        void setValueNotifyingHost (unsigned index, float normalised) override;

    private:
        QWKAudioProcessor& processor;
    };

    // The audio configuration fields the editor compares.
    struct AudioConfiguration
    {
        std::int32_t blockSize = 0, hostBlockSize = 0;
        double sampleRate = 0.0, hostSampleRate = 0.0;
        std::int32_t numInputs = 0, numOutputs = 0, latencySamples = 0, inputLayout = -1, outputLayout = -1;
        bool operator== (const AudioConfiguration&) const = default;
    };

    void construct();
    void createChrome();
    void connectToolbar (QWKToolbar& toolbar);
    void toolbarClicked (unsigned state, unsigned id);
    void toolbarAltClicked (unsigned id);
    void toolbarCommandClicked (unsigned id);
    void columnClicked (unsigned state, unsigned id);
    void hudValueRequested (unsigned index, float value);
    void controlABRequested (QWKControl::ABAction action);
    void loadNeighbourPreset (int direction);
    void createControls();
    std::shared_ptr<QWKControl> makeControl (unsigned index);
    QWKMetaComponent* containerFor (const ParameterDescriptor& row);
    void pushControlOptions();
    void applyLockStates();
    void tick();
    void applyAudioConfiguration();
    void applyAvailability();
    void pollContainer (QWKMetaComponent& container);
    void startAdvancedControlsAttention();
    bool isParameterHidden (unsigned index) const;
    void applyPageVisibility (float slideOffset);

    // ---- Members, in the order construction needs them ---------------------------
    MidiMap midiMap;
    bool systemDarkMode;
    QWKAudioProcessor& processor;
    const QWKEditorProduct& product;
    const ParameterTable& table;
    const std::size_t parameterCount;
    QWKUserPrefs prefs;
    const std::int32_t gpuMode;
    const std::shared_ptr<QWKLookAndFeel> lookAndFeel;
    QWKTrackedValue hostTempo;
    const std::shared_ptr<QWKAudioProcessor::CPUUsage> processingLoad, renderLoad;
    SketchParameters sketchParameters { processor };
    QWKSketchPublic sketchHost;
    QWKSketchFrameLink sketchLink { sketchHost };
    std::vector<std::shared_ptr<QWKMetaComponent>> pages;
    QWKMetaComponent advancedPane, root, mainArea, taskColumn;
    QWKLayoutComponent normalLayer, advancedLayer;
    QWKTooltipWindow tooltipWindow;
    std::shared_ptr<QWKHUDControl> hud;
    std::shared_ptr<QWKPresetView> presetView;
    std::shared_ptr<QWKTaskButtons> taskButtons;
    std::shared_ptr<QWKMainToolbar> mainToolbar;
    std::shared_ptr<QWKBannerToolbar> bannerToolbar, sizeToolbar;
    std::unique_ptr<QWKModalViewer> modalViewer;
    std::vector<std::shared_ptr<QWKControl>> controls;
    // Per control: the availability last applied (-1 none yet).
    std::vector<std::int8_t> appliedAvailability;
    std::set<std::int32_t> hiddenParameters;
    const std::shared_ptr<QWKPresetController> presetController;
    bool advancedPaneOpen = false;
    // Whether the window is shown (not minimised), asked of the window
    // system every minimisedCheckTicks ticks: on X11 each question is a
    // round trip to the server, which every tick was a tenth of an idle
    // editor's CPU time. A restored window is polled again within 8 ticks.
    static constexpr int minimisedCheckTicks = 8;
    int ticksToMinimisedCheck = 0;
    bool windowShowing = false;
    QWKPageTransition pageTransition;
    std::atomic<bool> layoutDirty { false };
    std::atomic<float> zoom { 1.0f };
    float hostScaleFactor = 1.0f;
    int storedWidth = 0, storedHeight = 0;
    // Times the Standalone window may still be asked to take the stored
    // size (resizeWrapperLater).
    static constexpr int maximumWrapperResizes = 3;
    int wrapperResizesLeft = maximumWrapperResizes;
    static constexpr int wrapperFitTicks = 30;
    int ticksToWrapperFit = wrapperFitTicks;
    // The limits last told to the window manager, for which window and at
    // which of its bounds.
    WindowSizeLimits windowLimits;
    const ComponentPeer* windowLimitsPeer = nullptr;
    Rectangle<int> windowLimitsPeerBounds;
    // The Standalone window the editor lies in, followed as it moves, resizes
    // and shows: its size limits are told again each time.
    std::unique_ptr<QWKWrapperWindowWatch> wrapperWindowWatch;
    AudioConfiguration audioConfiguration;
    bool audioConfigurationValid = false;
    std::shared_ptr<QWKFocusRingParent> focusRing;
    bool midiLearnActive = false;
    std::int64_t valueUpdateCount = 0, attentionFlashCount = 0, modalRequestCount = 0;
    // Render thread: the last configuration handed to the sketch views.
    QWSketchAudioParams lastSketchConfiguration;
    bool sketchConfigurationSent = false;

    // ==== Window size, component duties, MIDI-learn overlay ==========================
    // (defined in QWKEditorWindow.cpp, QWKEditorFocus.cpp, QWKMidiLearnOverlay.cpp)
public:
    class QWKKeyboardFocusTraverser;
    class MidiLearnOverlay;
    class DSPNotice;

    // Sizes the window for a zoom (relative to the host's scale): width =
    // floor(host scale x zoom x base width), at least the minimum width
    // (453 under the AAX wrapper, else 100); height in proportion to the
    // base. The zoom kept is the one the width really gives.
    void updateWindowSize (float zoomRequest);
    // Stores a UIScale percent and shows it wherever it is shown: the
    // look-and-feel and both banner toolbars' size buttons.
    void storeUIScale (int percent);
    // The host's display scale: a new one resizes at the stored UIScale.
    // JUCE's own scale transform is not applied (the root is scaled).
    void setScaleFactor (float scale) override;
    // The stored size always wins over a size set from outside; the root
    // is drawn at host scale x zoom.
    void resized() override;
    // A host resizing through the constrainer: the asked width becomes a
    // UIScale (at least 80 %, whole percent), the height follows the width.
    void applyBoundsToComponent (Component& component, Rectangle<int> bounds) override;
    // Whether a size asked for through the constrainer is a resize the user
    // made (a new UIScale), not a wrapper laying its window out again.
    bool isResizeByUser (Rectangle<int> requested) const;
    // The wrapper laid the editor out at a size other than its own: the
    // Standalone window is asked, after the current events, to fit it.
    void resizeWrapperLater();
    // Tick: asks the Standalone window again to fit the editor when it does
    // not, every wrapperFitTicks ticks.
    void fitWrapper();
    // The Standalone window is fixed at the editor's size: its window manager
    // is told so (min = max size) whenever that size, the window or its place
    // changed since it was last told (JUCE's own moves and resizes drop it).
    void keepWindowSizeLimits();
    // Tells the window manager the limits again whatever was told last: JUCE
    // has just moved or resized the window (and so dropped them), or is
    // about to show it.
    void tellWindowSizeLimits();
    // In the Standalone window: the window is followed, and its size limits
    // are in place before it is first shown.
    void parentHierarchyChanged() override;
    void resizeStart() override;
    void resizeEnd() override;
    // The window-size command: the percentage (halves away from zero) is
    // stored, the window resized and both banner toolbars told.
    void setUIScale (float percent);
    float getZoom() const noexcept { return zoom.load(); }
    float getHostScaleFactor() const noexcept { return hostScaleFactor; }
    // The smallest window width the wrapper allows.
    int minimumWindowWidth() const;

    // -1 while Option alone is held (the host then leaves the click to the
    // control), else the parameter of a control.
    int getControlParameterIndex (Component& component) override;
    // Nothing is hit while one of the editor's popup menus shows.
    bool hitTest (int x, int y) override;
    // Clicks on the background and those the controls pass up: the
    // parameter menu, a link copy, or the keyboard focus to the editor.
    void mouseDown (const MouseEvent& event) override;
    // Escape closes the preset browser wherever the keyboard is in the
    // window (the browser's own list, while it has the focus, sees it first).
    bool keyPressed (const KeyPress& key) override;
    std::unique_ptr<ComponentTraverser> createKeyboardFocusTraverser() override;
    // The parameter indices in control order: position k holds the
    // parameter whose row has order position k (keyboard traversal, child
    // order in the containers, hit tests on controls).
    std::vector<std::int32_t> controlOrder() const;
    void globalFocusChanged (Component* focusedComponent) override;
    void darkModeSettingChanged() override;
    bool isInterestedInFileDrag (const StringArray& files) override;
    void filesDropped (const StringArray& files, int x, int y) override;

    // A popup click at a point of the root (base layout coordinates): the
    // parameter menu opens there.
    QWKSignals::Signal<void (Point<int>)> parameterMenuRequested;
    // What the modifiers mean (tests pass another platform's).
    QWKInputMap inputMap;

    // Toggles MIDI learn: the processor's flag, the toolbar button's
    // animation, the controls' focus rule and the glowing frame above all.
    void showMidiLearnOverlay();
    MidiLearnOverlay* getMidiLearnOverlay() const noexcept { return midiLearnOverlay.get(); }
    // The notice over the window while the processor runs without its DSP
    // (QWKAudioProcessor::dspState); null while the DSP runs.
    DSPNotice* getDSPNotice() const noexcept { return dspNotice.get(); }
    QWKTooltipWindow& getTooltipWindow() noexcept { return tooltipWindow; }
    bool isResizing() const noexcept { return resizing.load(); }

private:
    float baseWidth() const;
    void setWindowSizeForPane();
    // Option: the control does not take the focus on a click.
    bool controlIgnoresFocusClick (unsigned index) const;
    void copyToLinkedControls (const QWKControl& clicked, QWKInputMap::Modifiers meanings);
    // Shows the learning state the editor holds: the button, the controls,
    // the sketch host and the frame.
    void applyMidiLearnState();

    std::shared_ptr<MidiLearnOverlay> midiLearnOverlay;
    // Every tick (QWKDSPNotice.cpp): the notice follows the processor's DSP
    // state, shown, changed or taken away.
    void applyDSPState();
    std::shared_ptr<DSPNotice> dspNotice;
};

} // namespace juce
