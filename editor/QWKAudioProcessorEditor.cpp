/*
 * Builds the plug-in window and keeps it in step with the processor. Construction assembles the
 * controls, toolbars, preset browser and live views, after which a timer runs tick(): it drains
 * queued calls, fans changed parameter values out to the widgets, moves the page slide and hands a
 * frame to the renderer. User actions go the other way, through signal slots into the processor's
 * parameters, and come back to the display by the tick. The frame hooks at the end run on the
 * render thread and drain a queue of their own.
 */
#include "editor/QWKAudioProcessorEditor.h"
#include "editor/QWKEditorPlacement.h"

#include "gui/controls/QWKIndexedControl.h"
#include "gui/controls/QWKNumberControl.h"
#include "gui/controls/QWKSketchControl.h"
#include "gui/controls/QWKSlider.h"
#include "gui/controls/QWKToggle.h"
#include "gui/framework/QWKQueuedWindowEvents.h"
#include "gui/framework/QWDrawingJSON.h"
#include "gui/framework/QWKColourScheme.h"
#include "gui/framework/QWKDisplayCheck.h"
#include "gui/presets/QWKPresetView.h"
#include "params/ParameterConversions.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace juce
{

namespace
{

using namespace editorPlacement;

// Each number is cut towards zero by itself, so an edge can move: x 10.6 with width 20.6 becomes
// 10 and 20, a right edge of 30 where the exact one is 31.2.
Rectangle<int> toRectangle (const DescriptorRect& r) { return { (int) r.x, (int) r.y, (int) r.width, (int) r.height }; }

// A product without live views yet hands no factory: the sketch host then
// shows nothing where they would be.
QWKSketchPublic::ProductSketchFactory factoryOrNone (const QWKSketchPublic::ProductSketchFactory& factory)
{
    if (factory) return factory;
    // A callable that yields null stands in for the empty factory, so there is still something to
    // call.
    return [] (const QWKSketchAbstract::Config&, const QWSketchAudioParams&, MeterMessaging*) {
        return std::unique_ptr<QWKSketchAbstract>();
    };
}

// The sketch views' copy of the processor's audio configuration.
QWSketchAudioParams sketchConfiguration (const QWKAudioProcessor::AudioParamsForUI& p)
{
    QWSketchAudioParams c;
    // The names cross here: the processor's blockSize and sampleRate go to maximumBlockSize and
    // internalSampleRate, while blockSize and sampleRate on this side take the host's values.
    // Copying field to field by name would swap the two rates.
    c.maximumBlockSize = p.blockSize;
    c.blockSize = p.hostBlockSize;
    c.sampleRate = p.hostSampleRate;
    c.internalSampleRate = p.sampleRate;
    c.inputChannels = p.numInputs;
    c.outputChannels = p.numOutputs;
    c.inputLayout = p.inputLayout;
    c.outputLayout = p.outputLayout;
    return c;
}

} // namespace

// ---- Sketch host parameters ----------------------------------------------------

bool QWKAudioProcessorEditor::SketchParameters::exists (unsigned index) const
{
    // The range check for the calls below, which pass their index straight on to the processor; an
    // index has to be valid before it gets there.
    return index < processor.getHostParameters().size();
}

void QWKAudioProcessorEditor::SketchParameters::beginGestureFrom (unsigned index, int source)
{
    processor.parameter ((int) index).beginGestureFrom (source);
}

void QWKAudioProcessorEditor::SketchParameters::endGestureFrom (unsigned index, int source)
{
    processor.parameter ((int) index).endGestureFrom (source);
}

void QWKAudioProcessorEditor::SketchParameters::setValueNotifyingHost (unsigned index, float normalised)
{
    processor.parameter ((int) index).setValueNotifyingHost (normalised);
}

// ---- Construction --------------------------------------------------------------

QWKAudioProcessorEditor::QWKAudioProcessorEditor (QWKAudioProcessor& processorIn, const QWKEditorProduct& productIn)
    : AudioProcessorEditor (processorIn), QWKFrameRenderer (*this, productIn.pageWidth()),
      systemDarkMode (Desktop::getInstance().isDarkModeActive()), processor (processorIn), product (productIn),
      table (processorIn.product().table), parameterCount (table.size()), prefs (table.productNumber),
      gpuMode ((std::int32_t) prefs.gpuAcceleration.get()), lookAndFeel (QWKLookAndFeelWrapper::getShared()),
      processingLoad (processorIn.processingLoad), renderLoad (processorIn.renderLoad),
      sketchHost (productIn.sketchProduct, factoryOrNone (productIn.sketchFactory), sketchParameters, gpuMode == 1),
      normalLayer (getEffectiveLanguage(), getEffectiveDarkMode(), false),
      advancedLayer (getEffectiveLanguage(), getEffectiveDarkMode(), true),
      presetController (processorIn.presetController)
{
    construct();
}

// The order of the steps matters. The controls must exist before the pane state, the parameter
// values and the locks are pushed into them, the queues are emptied before the editor is announced
// to the processor, and the timer starts last.
void QWKAudioProcessorEditor::construct()
{
    // Before any window of ours goes on the display (the host puts the
    // editor there once it is built).
    keepDisplayErrorsFromTheHost();
    createMissingWindowAtoms();

    // The parsed drawing description is large: the processor keeps it for
    // as long as the instance lives, so reopening the window does not parse
    // it again.
    if (processor.editorSharedData == nullptr) processor.editorSharedData = QWDrawingJSON::getShared();

    tooltipWindow.setOpaque (false);
    tooltipWindow.keepInside (this);
    focusRing = std::make_shared<QWKFocusRingParent>();
    focusRing->setInterceptsMouseClicks (false, false);
    focusRingOverlay = focusRing.get();

    lookAndFeel->setColourScheme (getEffectiveDarkMode());
    lookAndFeel->uiScalePercent.store (prefs.uiScale.get());

    Desktop::getInstance().addFocusChangeListener (this);
    Desktop::getInstance().addDarkModeSettingListener (this);
    setConstrainer (this);
    setResizable (false, false);

    // The first zoom, with the pane closed; the pane's state sizes the
    // window below.
    updateWindowSize ((float) prefs.uiScale.get() / 100.0f);

    processor.midiMapChanged.connect (this, &QWKAudioProcessorEditor::refreshMidiMap);

    // A processor that is learning MIDI while no editor was open goes on
    // learning: the new window shows it instead of starting unaware of it.
    midiLearnActive = processor.midiLearnActive.load();
    sketchHost.setMidiLearnActive (midiLearnActive);

    createControls();

    sketchHost.setLanguage (getEffectiveLanguage());
    sketchHost.setDarkState (getEffectiveDarkMode());
    sketchHost.setMeteringEnabled (prefs.metering.get() == QWKUserPrefs::Metering::enabled);
    sketchHost.setFocusedControl (-1);

    const bool open = prefs.alwaysOpenAdvPane.get() == QWKUserPrefs::AlwaysOpenAdvPane::enabled
                      || processor.pluginState.isAdvancedPaneOpen();
    // Passing true for initial forces the layout through even when the wanted state equals the
    // flag's present value; a closed pane would otherwise return at once and leave the window
    // unsized for it.
    setAdvancedPaneOpen (open, true);

    // A processor still learning from an earlier window: this one shows it
    // the same way, frame included, so the next toggle ends it.
    if (midiLearnActive) applyMidiLearnState();

    auto& undo = processor.undoManager;
    // Connected first and then set by hand: the signal reports later changes, so the buttons need
    // the present state given to them once.
    undo.undoStateChanged.connect (mainToolbar.get(), &QWKMainToolbar::setUndoRedoState);
    mainToolbar->setUndoRedoState (undo.canUndo(), undo.canRedo());

    for (unsigned i = 0; i < parameterCount; ++i)
    {
        // Nothing has been shown yet, so the same value serves as current and as previous.
        const float v = processor.parameter ((int) i).getUIValue();
        updateControlValue (i, v, v);
        if ((std::int32_t) i == product.advancedPageParameter)
            pageTransition.startTowards ((std::int32_t) normalisedToSnappedPlain (table, i, v));
    }

    const bool wantsFocus = prefs.doubleClickKeyEntry.get() != QWKUserPrefs::DoubleClickKeyEntry::doubleClick;
    setWantsKeyboardFocus (wantsFocus);
    setMouseClickGrabsKeyboardFocus (wantsFocus);

    // Needs the finished controls, because it reads back from them which locks they accepted.
    applyLockStates();
    midiMap = processor.pluginState.getMidiMap();

    pageTransition.configure (60.0f, 500.0f, 0.001f);
    // The flag holds through the parameter pass of the first tick, which runs further down, and
    // tick() then clears it, so it does not affect page changes in later ticks.
    pageTransition.snapOnNextChange = true;
    // An offset of 0 puts the first page in view until the first tick works out the real position.
    applyPageVisibility (0.0f);

    hostTempo = QWKTrackedValue {};

    // What the audio thread queued for an earlier window is stale.
    processor.editorQueue.discardAll();
    processor.renderQueue.discardAll();
    processor.editorNewsDiscarded();
    // Stored after the controls are built and the old queue entries are gone, so whoever reads the
    // pointer finds an editor that can take calls.
    processor.editorNews.store (this);

    attachContext();

    // One tick by hand brings the audio configuration, availability and page position up to date
    // without waiting for the timer's first interval.
    timerCallback();
    startTimer (tickIntervalMs);
}

std::int32_t QWKAudioProcessorEditor::getEffectiveLanguage() const
{
    return effectiveLanguageFor ((std::int32_t) prefs.language.get(), processor.hostLanguage,
                                 product.layout.availableLanguages);
}

std::int32_t QWKAudioProcessorEditor::getEffectiveDarkMode() const
{
    const auto mode = prefs.darkMode.get();
    // The automatic mode follows systemDarkMode, the editor's stored copy of the desktop's
    // setting; of the other modes, only "on" gives dark.
    const bool dark = mode == QWKUserPrefs::DarkMode::automatic ? systemDarkMode : mode == QWKUserPrefs::DarkMode::on;
    return dark ? QWKColourScheme::dark : QWKColourScheme::light;
}

void QWKAudioProcessorEditor::refreshMidiMap()
{
    guarded ([this] { midiMap = processor.pluginState.getMidiMap(); });
}

// Picks the control class from the row's widget kind; several kinds share one class and tell
// themselves apart by their descriptor. Blank rows get a control object too, so each parameter
// index has an entry in controls and the loops over it can dereference without a test.
std::shared_ptr<QWKControl> QWKAudioProcessorEditor::makeControl (unsigned index)
{
    auto& parameter = processor.parameter ((int) index);
    const auto& row = table.descriptor (index);
    switch (row.widgetKind)
    {
        case WidgetKind::slider: return std::make_shared<QWKSlider> (parameter, index, 0, row.handleSize);
        case WidgetKind::indexedButton:
        case WidgetKind::indexedStepper:
        case WidgetKind::indexedArrows:
        case WidgetKind::indexedMenu: return std::make_shared<QWKIndexedControl> (parameter, index);
        case WidgetKind::number: return std::make_shared<QWKNumberControl> (parameter, index);
        case WidgetKind::toggleGroup:
        case WidgetKind::toggle: return std::make_shared<QWKToggle> (parameter, index, row.choiceRects);
        case WidgetKind::blank:
            return std::make_shared<QWKBlankControl> (parameter, index, QWKControl::Options::draggedWithTap (row));
        case WidgetKind::sketch: return std::make_shared<QWKSketchControl> (parameter, index, &sketchHost);
        default:
            // Neither product's table has another kind; a table that did
            // would leave a hole in the controls, so it is refused outright.
            throw std::logic_error ("parameter " + std::to_string (index) + " has no control kind");
    }
}

// Gives the component a row's control is placed in. The result is null for an unlisted section or
// for a page number outside the created pages; createControls() then leaves the control unplaced,
// though it stays in controls and still receives values. The pages must therefore exist before
// this is called.
QWKMetaComponent* QWKAudioProcessorEditor::containerFor (const ParameterDescriptor& row)
{
    switch (row.section)
    {
        case Placement::mainArea: return &mainArea;
        case Placement::taskColumn: return &taskColumn;
        case Placement::advancedPaneItself:
        case Placement::advancedPaneStrip: return &advancedPane;
        case Placement::advancedPage:
            if (row.advancedPage >= 0 && (std::size_t) row.advancedPage < pages.size())
                return pages[(std::size_t) row.advancedPage].get();
            return nullptr;
        default: return nullptr;
    }
}

void QWKAudioProcessorEditor::createControls()
{
    const auto& layout = product.layout;
    mainArea.setBounds (toRectangle (layout.mainPanelBounds));
    advancedPane.setBounds (toRectangle (layout.advancedPaneBounds));
    taskColumn.setBounds (toRectangle (layout.sidebarBounds));

    for (std::int32_t i = 0; i < product.advancedPageCount; ++i)
    {
        // Pages lie side by side in the pane, one stride apart: with a stride of 400, page 2
        // starts at x = 800, and sliding by −800 brings it to the pane's left edge.
        auto page = std::make_shared<QWKMetaComponent>();
        page->setBounds ((int) (product.pageStride() * (float) i), 0, (int) product.pageWidth(),
                         (int) product.pageHeight());
        pages.push_back (page);
        // The list holds the ownership and serves the tick's polling; JUCE's child list stores a
        // bare pointer and keeps nothing alive. A page needs both entries.
        advancedPane.components.push_back (page);
        advancedPane.addAndMakeVisible (*page);
    }

    const int open = (int) product.openWidth(), height = (int) product.baseHeight();
    normalLayer.setBounds (0, 0, open, height);
    // The advanced layer is wide enough for the pages that lie beyond the window: an open width of
    // 1000, a stride of 400 and three pages give 1800.
    advancedLayer.setBounds (0, 0, open + (int) product.pageStride() * (product.advancedPageCount - 1), height);

    controls.assign (parameterCount, nullptr);
    // −1 equals neither 0 nor 1, so the first applyAvailability() refreshes every control.
    appliedAvailability.assign (parameterCount, -1);
    // The map sorts the controls by focus order, and they are added to their containers in that
    // sequence. The order number is the key, so it must be unique among the placed rows: a second
    // row with the same number would replace the first, which would then get no container.
    std::map<std::int32_t, std::shared_ptr<QWKControl>> byOrder;
    for (unsigned i = 0; i < parameterCount; ++i)
    {
        const auto& row = table.descriptor (i);
        auto control = makeControl (i);
        // Blank controls get neither bounds here nor an entry in byOrder, so they are not added to
        // a container. They exist to carry their parameter's state.
        if (row.widgetKind != WidgetKind::blank) control->setBounds (toRectangle (row.bounds));
        if (row.widgetKind != WidgetKind::sketch)
        {
            control->menuOpenChanged.connect (this, &QWKAudioProcessorEditor::setMenuShowing);
            control->abRequested.connect (this, &QWKAudioProcessorEditor::controlABRequested);
        }
        controls[i] = control;
        if (row.widgetKind != WidgetKind::blank) byOrder[row.focusOrder] = control;
    }

    std::vector<std::shared_ptr<QWKComponent>> sketchControls;
    for (auto& [order, control] : byOrder)
    {
        const auto& row = control->getDescriptor();
        // Collected before the container test, so the sketch host also receives a sketch control
        // that has no container.
        if (row.widgetKind == WidgetKind::sketch) sketchControls.push_back (control);
        QWKMetaComponent* container = containerFor (row);
        if (container == nullptr) continue;
        // Rows give editor coordinates; a page's are those of its place
        // inside the pane.
        auto origin = container->getPosition();
        // A page sits inside the pane, so both positions count: with the pane at x = 600 and the
        // page at 400 in it, a control given at 1050 lands at 50 on its page.
        if (container->getParentComponent() == &advancedPane) origin += advancedPane.getPosition();
        control->setBounds (control->getBounds() - origin);
        container->components.push_back (control);
        control->setVisible (true);
        container->addChildComponent (*control);
    }
    sketchHost.setSketchComponents (sketchControls);

    pushControlOptions();

    // JUCE draws later children in front, so the order of the calls from here sets the stacking:
    // live views at the bottom, then the three containers, the chrome, the focus ring and finally
    // the modal viewer over everything.
    sketchHost.setBounds (0, 0, open, height);
    sketchHost.setVisible (true);
    root.addChildComponent (sketchHost);
    for (auto* container : { &advancedPane, &mainArea, &taskColumn })
    {
        // The pane stays hidden here; setAdvancedPaneOpen() decides whether it shows.
        if (container != &advancedPane) container->setVisible (true);
        root.addChildComponent (*container);
    }

    createChrome();

    root.components.push_back (focusRing);
    focusRing->setVisible (true);
    root.addChildComponent (*focusRing);
    // The main panel's and the sidebar's live views: no other widget's ring
    // runs over them. The pane's views slide with it and have no widget
    // beside them outside it.
    std::vector<Rectangle<float>> views;
    for (const auto& [id, spec] : product.layout.sketchElementSpecs)
        if (! spec.inAdvancedPane && spec.kind != SketchElementSpec::paneKind)
            views.push_back (Rectangle<float> (spec.bounds.x, spec.bounds.y, spec.bounds.width, spec.bounds.height));
    focusRing->setKeptClear (std::move (views));

    // The viewer is not in root.components, which is why tick() updates it with a call of its own.
    modalViewer = std::make_unique<QWKModalViewer>();
    modalViewer->setBounds (0, 0, open, height);
    modalViewer->setVisible (false);
    root.addChildComponent (*modalViewer);
    modalViewer->closeSignal.connect (this, &QWKAudioProcessorEditor::popModalState);

    root.setVisible (true);
    addChildComponent (root);
}

// Gives a toolbar's buttons the three click signals. The handlers receive the button's id, so one
// set of slots serves every toolbar passed in; the task column is wired separately, with a plain
// click only.
void QWKAudioProcessorEditor::connectToolbar (QWKToolbar& toolbar)
{
    const bool tooltips = prefs.tooltips.get() == QWKUserPrefs::Tooltips::enabled;
    for (auto& [id, button] : toolbar.buttons)
    {
        button->tooltipsEnabled = tooltips;
        button->clicked.connect (this, &QWKAudioProcessorEditor::toolbarClicked);
        button->altClicked.connect (this, &QWKAudioProcessorEditor::toolbarAltClicked);
        button->commandClicked.connect (this, &QWKAudioProcessorEditor::toolbarCommandClicked);
    }
}

// Creates what surrounds the controls: the value display, the toolbars, the preset browser and the
// task column. It runs inside createControls() and before setAdvancedPaneOpen(), which already
// uses the size toolbar and the task buttons.
void QWKAudioProcessorEditor::createChrome()
{
    const auto& layout = product.layout;
    const bool tooltips = prefs.tooltips.get() == QWKUserPrefs::Tooltips::enabled;
    // A component goes into two lists: root.components keeps it alive and has tick() update it,
    // the child list puts it on screen. The preset browser below repeats these steps without the
    // call that makes it visible.
    const auto addToRoot = [this] (const std::shared_ptr<QWKComponent>& component) {
        root.components.push_back (component);
        component->setVisible (true);
        root.addChildComponent (*component);
    };

    hud = std::make_shared<QWKHUDControl> (layout.hudControlTable, table);
    hud->setBounds (toRectangle (layout.hudControlTable.bounds));
    hud->buildDrawings ((unsigned) getEffectiveLanguage());
    for (std::size_t i = 0; i < hud->getNumButtons(); ++i)
        hud->getButton (i).tooltipsEnabled = tooltips;
    hud->valueRequested.connect (this, &QWKAudioProcessorEditor::hudValueRequested);
    addToRoot (hud);

    // Both toolbars read the same button table and take the group named by their second argument.
    bannerToolbar = std::make_shared<QWKBannerToolbar> (layout.taskButtonTable, (int) TaskButtonGroup::bannerToolbar);
    bannerToolbar->setBounds (toRectangle (layout.bannerToolbarBounds));
    sizeToolbar = std::make_shared<QWKBannerToolbar> (layout.taskButtonTable, (int) TaskButtonGroup::sizeToolbar);
    sizeToolbar->setBounds (toRectangle (layout.sizeToolbarBounds));
    for (auto* toolbar : { bannerToolbar.get(), sizeToolbar.get() })
    {
        connectToolbar (*toolbar);
        toolbar->setScaleIndicator (prefs.uiScale.get());
    }
    addToRoot (bannerToolbar);
    addToRoot (sizeToolbar);

    // The preset browser lies over the main panel, hidden until the editor
    // enters its browser state (showing it reads the preset files again, so
    // it is not shown here). It never opens or closes itself: its requests
    // reach the modal-state slots.
    presetView = std::make_shared<QWKPresetView> (presetController);
    presetView->setBounds (toRectangle (layout.mainPanelBounds));
    presetView->setWantsKeyboardFocus (false);
    presetView->mModalRequested.connect (this, &QWKAudioProcessorEditor::requestPresetFormModal);
    presetView->mCloseRequested.connect (this, &QWKAudioProcessorEditor::popModalState);
    presetView->mMenuShowing.connect (this, &QWKAudioProcessorEditor::setMenuShowing);
    root.components.push_back (presetView);
    root.addChildComponent (*presetView);
    presetBrowserView = presetView;

    // The current preset: the one last recorded, when the store still has
    // it; nothing is applied, only the modified flag is worked out.
    const String uuid = presetController->getLastPresetRecorded();
    const auto index = presetController->indexOfUuid (uuid);
    const String name = index ? presetController->getPresetName (uuid) : String ("None");

    mainToolbar = std::make_shared<QWKMainToolbar> (layout.taskButtonTable, processor.parameterManager.getABSlot());
    mainToolbar->setBounds (toRectangle (layout.mainToolbarBounds));
    connectToolbar (*mainToolbar);
    // Name and flag are set by hand before the signals are connected, so the toolbar has something
    // to show even when no later change is reported.
    mainToolbar->presetModifiedChanged (presetController->isPresetModified());
    mainToolbar->presetNameChanged (name, false);
    presetController->mPresetNameChanged.connect (mainToolbar.get(), &QWKMainToolbar::presetNameChanged);
    presetController->mModifiedChanged.connect (mainToolbar.get(), &QWKMainToolbar::presetModifiedChanged);
    addToRoot (mainToolbar);

    if (index)
    {
        // Runs after the toolbar is connected, so a change of the modified flag found here can
        // reach it. The index is dereferenced only inside this test, as the store may no longer
        // have the recorded preset.
        presetController->loadPreset (*index, false, false);
        presetController->updateModified();
    }

    taskButtons = std::make_shared<QWKTaskButtons> (layout.taskButtonTable);
    taskButtons->setBounds (toRectangle (layout.sidebarBounds));
    for (auto& [id, button] : taskButtons->buttons)
    {
        button->tooltipsEnabled = tooltips;
        button->clicked.connect (this, &QWKAudioProcessorEditor::columnClicked);
    }
    addToRoot (taskButtons);
}

// Copies the user preferences, the language, the colour mode and the MIDI learn state into every
// control. The controls hold copies, so a changed preference reaches them only when this runs
// again.
void QWKAudioProcessorEditor::pushControlOptions()
{
    const bool doubleClick = prefs.doubleClickKeyEntry.get() == QWKUserPrefs::DoubleClickKeyEntry::doubleClick;
    const bool scrolling = prefs.scrolling.get() == QWKUserPrefs::Scrolling::enabled;
    const bool tooltips = prefs.tooltips.get() == QWKUserPrefs::Tooltips::enabled;
    const bool coarse = prefs.granularity.get() == QWKUserPrefs::Granularity::coarse;
    const bool hoverMarkers = prefs.hoverMarkers.get() == QWKUserPrefs::HoverMarkers::enabled;
    const auto language = getEffectiveLanguage();
    const auto dark = getEffectiveDarkMode();
    for (unsigned i = 0; i < parameterCount; ++i)
    {
        auto& control = *controls[i];
        const auto kind = control.getDescriptor().widgetKind;
        control.doubleClickKeyEntry = doubleClick ? 1 : 0;
        control.setMouseClickGrabsKeyboardFocus (! controlIgnoresFocusClick (i));
        // Wheel scrolling needs both the preference and a suitable kind: a toggle stays without it
        // even when the preference is on.
        control.scrollingEnabled =
            scrolling && (kind == WidgetKind::slider || kind == WidgetKind::number || kind == WidgetKind::indexedMenu);
        control.tooltipsEnabled = tooltips;
        control.granularity = coarse ? 1 : 0;
        control.midiLearnActive = midiLearnActive;
        control.setDisplayOptions (language, dark, hoverMarkers);
    }
}

void QWKAudioProcessorEditor::applyLockStates()
{
    auto& state = processor.pluginState;
    const std::vector<bool> stored = state.getParameterLockStates();
    std::vector<bool> shown (parameterCount, false);
    bool differs = false;
    for (unsigned i = 0; i < parameterCount; ++i)
    {
        auto& control = *controls[i];
        // A stored list shorter than the parameter count is allowed for: indexes beyond its end
        // count as unlocked.
        const bool wanted = i < stored.size() && stored[i];
        control.setLockIndicator (wanted);
        // Read back instead of assumed, because a control may refuse the lock. With a stored lock
        // on such a control, wanted is true and shown is false, and the list is written back with
        // that entry cleared.
        shown[i] = control.getPainter()->getPending().locked;
        differs = differs || shown[i] != wanted;
    }
    // A lock the controls refuse (the master switch, a momentary parameter)
    // is not kept in the state either.
    if (differs) state.setParameterLockStates (shown);
}

// ---- Advanced pane and window size ----------------------------------------------

void QWKAudioProcessorEditor::setAdvancedPaneOpen (bool open, bool initial)
{
    // Repeated requests for the same state end here, except during construction, when the sizes
    // and the button still have to be set once.
    if (! initial && open == advancedPaneOpen) return;
    sketchHost.setAdvancedPaneOpen (open);
    const int height = (int) product.baseHeight();
    if (open)
    {
        // The tick does not poll the pane's widgets while it is hidden, so their drawings may be
        // behind; marking them dirty before the pane appears has them drawn anew.
        for (auto& control : controls)
            if (onAdvancedPane (control->getDescriptor())) control->scaffold->markDirty();
        advancedPane.markAllDirty();
        advancedPane.setVisible (true);
        if (initial) taskButtons->button (QWTaskButtonId::advancedControls).setState (1, false);
        sizeToolbar->setTopLeftPosition ((int) product.layout.sizeToolbarBounds.x,
                                         (int) product.layout.sizeToolbarBounds.y);
        root.setBounds (0, 0, (int) product.openWidth(), height);
        advancedPaneOpen = true;
        // The size call takes no argument, so the root's bounds and advancedPaneOpen are set
        // before it in both branches. Moving it up would size the window from the earlier state.
        setWindowSizeForPane();
        processor.pluginState.setAdvancedPaneOpen (true);
    }
    else
    {
        if (initial) taskButtons->button (QWTaskButtonId::advancedControls).setState (0, false);
        root.setBounds (0, 0, (int) product.closedWidth(), height);
        advancedPaneOpen = false;
        setWindowSizeForPane();
        // The size buttons keep their place at the right end of the window.
        const auto& pane = product.layout.advancedPaneBounds;
        // The layout gives the toolbar's place for the open window, so the widths that disappear
        // are taken off: x = 1500 with a pane of 500 and a sidebar of 100 becomes 900.
        sizeToolbar->setTopLeftPosition (
            (int) (product.layout.sizeToolbarBounds.x - pane.width - product.layout.sidebarBounds.width),
            (int) product.layout.sizeToolbarBounds.y);
        advancedPane.setVisible (false);
        processor.pluginState.setAdvancedPaneOpen (false);
        if (auto* focused = Component::getCurrentlyFocusedComponent();
            focused != nullptr && advancedPane.isParentOf (focused))
        {
            // Focus still inside the hidden pane would send key presses to a control nobody can
            // see. The editor takes the focus when it may hold it, otherwise the control just
            // gives it up.
            if (getWantsKeyboardFocus() && isEnabled())
                grabKeyboardFocus();
            else
                focused->giveAwayKeyboardFocus();
        }
    }
}

void QWKAudioProcessorEditor::paint (Graphics& g)
{
    // Only seen while the OpenGL context is not drawing (before its first
    // frame, or after it failed and the notice covers the window).
    g.fillAll (Colours::black);
}

// ---- The tick ------------------------------------------------------------------

void QWKAudioProcessorEditor::timerCallback()
{
    guarded ([this] { tick(); });
}

// One pass of the message-thread side, in a fixed order. Queued calls and the audio configuration
// come first, then parameter values and what follows from them, then the widgets, and the frame
// goes to the renderer last, so that it carries the results of the same tick.
void QWKAudioProcessorEditor::tick()
{
    // 0: window events Xlib read during a round trip and still holds; the
    // Standalone window's size, told to its window manager again when
    // JUCE's moves and resizes dropped it, and the window fitted to it.
    wakeForQueuedWindowEvents (getPeer());
    keepWindowSizeLimits();
    fitWrapper();

    // 1, 2: the calls the audio thread queued for the editor.
    processor.editorQueue.consumerArrived();
    processor.editorQueue.drain (this);

    // 3: the audio configuration, and whether the DSP runs at all.
    applyAudioConfiguration();
    applyDSPState();

    // 4: the parameters that changed since the last tick.
    bool linksChanged = false;
    const auto& uis = processor.getParameterUIs();
    for (unsigned i = 0; i < parameterCount; ++i)
    {
        float value = 0.0f, previous = 0.0f;
        if (! uis[i]->consumeChange (value, previous)) continue;
        // Only parameters that report a change get this far; the fan-out below is too wide to run
        // for every parameter on every tick.
        updateControlValue (i, value, previous);
        const auto& row = table.descriptor (i);
        if (! row.linkedParameters.empty() || ! row.switchLinks.empty() || ! row.sourceTargets.empty()
            || ! row.dspLinkTargets.empty())
            linksChanged = true;
        if ((std::int32_t) i == product.advancedPageParameter)
            pageTransition.startTowards ((std::int32_t) normalisedToSnappedPlain (table, i, value));
    }

    // 5: the host tempo, to the controls that take tempo-relative entry.
    if (hostTempo.changed)
        for (auto& control : controls)
            if (control->hasFractionEntry()) control->hostTempo = hostTempo.value;

    // 6: a parameter that drives others may have changed their
    // availability.
    if (linksChanged) applyAvailability();

    // 7, 8.
    if (pageTransition.takeFinished()) pageTransitionFinished.emit();
    pageTransition.snapOnNextChange = false;

    // 9: the page slide.
    const float position = pageTransition.advancePosition();
    // The position counts in pages: 1.5 with a stride of 400 gives −600, halfway between the
    // second and the third page.
    const float slideOffset = -product.pageStride() * position;
    applyPageVisibility (slideOffset);

    // 10: the widgets; none while the window is minimised (the widgets' own
    // polls ask only whether they are visible in it).
    // Not visible in a window: nothing to ask. Visible: asked at once when
    // the last answer was no (a window just shown is polled on its first
    // tick), else every minimisedCheckTicks ticks.
    if (! isShownInWindow (*this))
        windowShowing = false;
    else if (! windowShowing || --ticksToMinimisedCheck <= 0)
    {
        windowShowing = isShowing();
        ticksToMinimisedCheck = minimisedCheckTicks;
    }
    if (windowShowing)
        for (auto* container : { &mainArea, &taskColumn, &advancedPane })
            pollContainer (*container);

    // 11, 12: the focus ring.
    focusRing->followKeyboardFocus (*this);
    if (focusRing->changed)
    {
        focusRing->changed = false;
        const auto data = focusRing->data.load();
        // −1 tells the live views that no control has the focus.
        sketchHost.setFocusedControl (data != nullptr ? data->parameterIndex : -1);
    }

    // 13: the chrome.
    if (windowShowing && isShownInWindow (root))
        for (auto& child : root.components)
            child->update (false);
    if (windowShowing) modalViewer->update (false);

    // 14, 15: the render tree to the render thread.
    if (layoutDirty.exchange (false)) layersNeedRebuild.store (true);
    handOverFrame (*this, slideOffset, focusRing->data.load());

    // 16, 17.
    hostTempo.endTick();
    pageTransition.endTick();
}

void QWKAudioProcessorEditor::pollContainer (QWKMetaComponent& container)
{
    // A hidden container costs one test per tick; its children are left alone until it shows
    // again.
    if (! isShownInWindow (container)) return;
    for (auto& child : container.components)
        child->update (false);
}

void QWKAudioProcessorEditor::applyPageVisibility (float slideOffset)
{
    for (auto& page : pages)
    {
        // The page's own bounds stay fixed and the slide is a transform, so getX() remains the
        // resting place. With a stride of 400, a width of 380 and an offset of −200, page 0 spans
        // −200 to 180 and page 1 starts at 200, so both show; page 2 starts at 600 and is hidden.
        // A page that only touches the edge counts as outside.
        const float x = (float) page->getX(), w = (float) page->getWidth();
        page->setTransform (AffineTransform::translation (slideOffset, 0.0f));
        page->setVisible (x + w + slideOffset > 0.0f && x + slideOffset < w);
    }
}

void QWKAudioProcessorEditor::applyAudioConfiguration()
{
    const auto& published = processor.paramsForEditor.read();
    // The fields are copied into a plain record so that one comparison decides whether anything
    // changed, the latency and the channel layouts included.
    const AudioConfiguration now { published.blockSize,      published.hostBlockSize, published.sampleRate,
                                   published.hostSampleRate, published.numInputs,     published.numOutputs,
                                   published.latencySamples, published.inputLayout,   published.outputLayout };
    // The valid flag lets the first call through whatever the record holds, so availability and
    // hidden controls are set at least once.
    if (audioConfigurationValid && now == audioConfiguration) return;
    audioConfiguration = now;
    audioConfigurationValid = true;

    applyAvailability();
    std::set<std::int32_t> hidden;
    for (unsigned i = 0; i < parameterCount; ++i)
    {
        const bool h = isParameterHidden (i);
        // Every control is told its state on each new configuration, while the two layers hear of
        // it only when the set as a whole differs. A changed block size alone therefore marks no
        // layout as dirty.
        controls[i]->setHiddenByLayout (h);
        if (h) hidden.insert ((std::int32_t) i);
    }
    if (hidden != hiddenParameters)
    {
        hiddenParameters = hidden;
        normalLayer.setHiddenParameters (hiddenParameters);
        advancedLayer.setHiddenParameters (hiddenParameters);
        layoutDirty.store (true);
    }
}

bool QWKAudioProcessorEditor::isParameterHidden (unsigned index) const
{
    return processor.parameter ((int) index).isHiddenForLayout();
}

void QWKAudioProcessorEditor::applyAvailability()
{
    for (unsigned i = 0; i < parameterCount; ++i)
    {
        auto& parameter = processor.parameter ((int) i);
        // Both conditions must hold: the parameter is available and its link leaves it enabled.
        // The result is cached as 0 or 1, and a control is refreshed only when it flips.
        const std::int8_t available = parameter.isAvailable() && parameter.isLinkEnabled() ? 1 : 0;
        if (appliedAvailability[i] == available) continue;
        appliedAvailability[i] = available;
        controls[i]->refreshEnabledState();
    }
}

// ---- The value fan-out -----------------------------------------------------------

void QWKAudioProcessorEditor::updateControlValue (unsigned index, float value, float secondValue)
{
    // Carries one parameter value to everything that depends on it: the control, the live views,
    // the value display, the visibility and activity of other controls, and the preset's modified
    // flag. An index beyond the controls throws here, before any of these has been touched.
    if (index >= controls.size()) throw std::out_of_range ("array::at");
    ++valueUpdateCount;
    auto& control = *controls[index];
    const auto& row = control.getDescriptor();

    const bool shownChanged = control.setDisplayedValue (index, value);
    // From tick() the second value is the parameter's previous one; during construction both are
    // the same.
    sketchHost.storeParameterPair (index, value, secondValue);

    hud->showParameterValue (index, value);

    // The tables below are keyed by the plain value, so it is snapped first. An unsnapped value a
    // hair off 2 would find no entry for 2.
    const float x = normalisedToSnappedPlain (table, index, value);
    const auto p = (long) std::trunc (x);

    // The value is used as an index into both tables, so it must be non-negative and lie within
    // each of them; otherwise the visibility stays as it is.
    if (! row.shownByChoice.empty() && ! row.hiddenByChoice.empty() && p >= 0
        && (std::size_t) p < row.hiddenByChoice.size() && (std::size_t) p < row.shownByChoice.size())
    {
        // Hidden first and shown second: a control named in both lists for this choice ends up
        // visible.
        for (const auto t : row.hiddenByChoice[(std::size_t) p])
            controls.at ((std::size_t) t)->setVisible (false);
        for (const auto t : row.shownByChoice[(std::size_t) p])
            controls.at ((std::size_t) t)->setVisible (true);
    }

    if (! row.disabledByValue.empty())
    {
        const auto entry = row.disabledByValue.find (x);
        for (const auto t : row.disableTargets)
        {
            // Every target is visited, not only those in the entry, so the ones no longer listed
            // are released. With targets 7 and 8 and an entry 2 → {7}, the value 2 disables 7 and
            // releases 8, and the value 1, having no entry, releases both.
            const bool disabled = entry != row.disabledByValue.end()
                                  && std::find (entry->second.begin(), entry->second.end(), t) != entry->second.end();
            auto& target = *controls.at ((std::size_t) t);
            // The parameter's own index goes along as the source, so the target can keep the
            // reasons of several parameters apart.
            target.setInactiveBy (index, disabled);
            target.updateInactiveState();
        }
    }

    // A control of dependency mode 1 is active while any control it depends
    // on is: every pair is looked at again, since the inactive states above
    // may have changed any of them.
    for (unsigned j = 0; j < parameterCount; ++j)
        for (const auto t : table.descriptor (j).disableTargets)
        {
            auto& target = *controls.at ((std::size_t) t);
            if (target.getDescriptor().disableMode != 1) continue;
            // Each target holds one flag per control it depends on. exchange() stores the new
            // state and returns the old one, so the target is worked out again only when this flag
            // really changed.
            const bool active = ! controls[j]->isInactive();
            if (target.dependencies[j].exchange (active) != active) target.updateInactiveState();
        }

    if (! row.sketchesDisabledByValue.empty())
    {
        // The same scheme as for the controls, applied to live views: each listed view is either
        // disabled or released, with this parameter as the reason.
        const auto entry = row.sketchesDisabledByValue.find (x);
        for (const auto id : row.sketchDisableTargets)
        {
            const bool disabled = entry != row.sketchesDisabledByValue.end()
                                  && std::find (entry->second.begin(), entry->second.end(), id) != entry->second.end();
            sketchHost.setSketchDisabledReason (id, (int) index, disabled);
        }
    }

    presetController->updateModified (index, value);

    // Three conditions limit the blink: the pane is closed, the displayed value really changed,
    // and the control belongs to the pane.
    if (! advancedPaneOpen && shownChanged && onAdvancedPane (row)) startAdvancedControlsAttention();
}

void QWKAudioProcessorEditor::startAdvancedControlsAttention()
{
    // The button's blink (its content dims and comes back): a change the
    // closed pane hides still shows where it happened. A blink already
    // running starts over, so a burst of changes keeps it going.
    ++attentionFlashCount;
    taskButtons->button (QWTaskButtonId::advancedControls).blink();
}

void QWKAudioProcessorEditor::setParameterFromControl (int index, float value)
{
    // Only the parameter is set here. The display follows when tick() picks the change up, by the
    // same path as a change made by the host.
    guarded ([&] { processor.parameter (index).setValueNotifyingHost (value); });
}

// ---- Task buttons ------------------------------------------------------------------

void QWKAudioProcessorEditor::toolbarClicked (unsigned state, unsigned id)
{
    // The signal delivers the state before the id, while the handler takes the id first.
    guarded ([&] { handleTaskButton ((QWTaskButtonId) id, (int) state); });
}

void QWKAudioProcessorEditor::toolbarAltClicked (unsigned id)
{
    guarded ([&] { handleTaskButtonReset ((QWTaskButtonId) id); });
}

void QWKAudioProcessorEditor::toolbarCommandClicked (unsigned id)
{
    guarded ([&] { handleTaskButtonExtreme ((QWTaskButtonId) id); });
}

void QWKAudioProcessorEditor::columnClicked (unsigned state, unsigned id)
{
    // The column has a handler of its own, separate from the one behind the toolbars' plain
    // clicks.
    guarded ([&] { handleTaskButtonPressed ((QWTaskButtonId) id, (int) state); });
}

void QWKAudioProcessorEditor::hudValueRequested (unsigned index, float value)
{
    // Takes the same path as a control's own change, its guard included.
    setParameterFromControl ((int) index, value);
}

void QWKAudioProcessorEditor::controlABRequested (QWKControl::ABAction action)
{
    guarded ([&] { handleABAction ((int) action); });
}

// ---- Frame hooks (render thread) --------------------------------------------------

void QWKAudioProcessorEditor::renderOpenGL()
{
    QWKFrameRenderer::renderOpenGL();
    // Counted once the base class has drawn, so the number covers completed calls. The optional
    // hook runs after that, on the thread that draws.
    framesDrawn.fetch_add (1);
    if (afterFrame) afterFrame();
}

void QWKAudioProcessorEditor::frameStarting()
{
    // Opens the load measurement that frameFinished() closes, so the queue and the configuration
    // work below count as part of the frame.
    renderLoad->begin (QWKCPUUsage::Clock::now());
    processor.renderQueue.consumerArrived();
    processor.renderQueue.drain (this);
    const auto& published = processor.paramsForRenderer.read();
    const auto configuration = sketchConfiguration (published);
    // The flag makes the first frame go through; later frames do so only when the configuration
    // differs from the last one seen.
    if (! sketchConfigurationSent || ! (configuration == lastSketchConfiguration))
    {
        // An unusable configuration is not published, yet it is remembered below, so it is not
        // looked at again until something in it changes.
        if (configuration.isUsable()) sketchLink.publishAudioConfiguration (published.meters, configuration);
        lastSketchConfiguration = configuration;
        sketchConfigurationSent = true;
    }
    // Comes after the publishing, so a new configuration is already on the link when the frame
    // begins.
    sketchLink.frameStarting();
}

// Only records the tempo; tick() hands it to the controls that take tempo-relative entry.
void QWKAudioProcessorEditor::hostTempoArrived (double tempo) { hostTempo.report (tempo); }

void QWKAudioProcessorEditor::hostTransportArrived (double position, double tempo)
{
    sketchHost.setHostTransport (position, tempo);
}

void QWKAudioProcessorEditor::hostStartedPlaying() { sketchHost.requestFullRedraw(); }

void QWKAudioProcessorEditor::hostReset() { sketchHost.resetAllSketches(); }

bool QWKAudioProcessorEditor::frameInputsPending()
{
    // Any one of these is reason enough to draw, and the meters are asked only when all three say
    // no.
    if (processor.renderQueue.size() > 0 || processor.paramsForRenderer.hasFresh() || sketchHost.hasPendingInput())
        return true;
    // The hub is held weakly and may be gone, in which case nothing is pending. The locked pointer
    // keeps it alive until the question is answered.
    const auto hub = processor.paramsForEditor.read().meters.lock();
    return hub != nullptr && hub->hasUndelivered();
}

void QWKAudioProcessorEditor::frameFinished (std::int64_t, std::int64_t)
{
    // The frame time passed is a fixed 1/60 s, about 16.7 ms, whatever the display's real rate;
    // the two arguments of the hook are not used.
    renderLoad->end (QWKCPUUsage::Clock::now(), 1.0 / 60.0);
}

} // namespace juce
