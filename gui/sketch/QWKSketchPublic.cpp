/*
 * Keeps the product sketch, feeds it settings, parameters and input, and drives its frames.
 * Message-thread calls leave a value and a pending flag; renderFrame picks these up, updates the
 * parameters and renders the textures, which compositeMain and finishFrame then draw. Mouse events
 * run the other way: the product sketch turns them into actions and gesture marks, which
 * applyParameterChanges sends to the host parameters. The sketch mutex guards the product sketch
 * between the threads, and updateAudioConfiguration replaces or drops it when the hub or the
 * configuration changes.
 */
#include "gui/sketch/QWKSketchPublic.h"

#include "gui/framework/QWKOpenGLContext.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <set>
#include <stdexcept>
#include <utility>

namespace
{

// The newest value takes the low half, the earlier one the high half: newest 1.0 (0x3F800000) and
// earlier 0.5 (0x3F000000) give 0x3F0000003F800000. The cast to 64 bits must precede the shift, as
// shifting a 32-bit value by 32 is undefined.
std::uint64_t packedPair (float newest, float earlier)
{
    return (static_cast<std::uint64_t> (std::bit_cast<std::uint32_t> (earlier)) << 32)
           | std::bit_cast<std::uint32_t> (newest);
}

constexpr int fullRangeMin = std::numeric_limits<int>::min();
constexpr int fullRangeMax = std::numeric_limits<int>::max();

} // namespace

QWKSketchPublic::QWKSketchPublic (const SketchProduct& productIn, ProductSketchFactory factoryIn,
                                  QWKSketchHostParameters& parameters, bool gpuAccelerationIn)
    : product (productIn), gpuAcceleration (gpuAccelerationIn),
      parameterPairs (std::make_unique<std::atomic<std::uint64_t>[]> (productIn.parameterCount)),
      factory (std::move (factoryIn)), hostParameters (parameters)
{
    for (unsigned i = 0; i < product.parameterCount; ++i)
        parameterPairs[i].store (0);
    actions.reserve (product.parameterCount);
    marks.reserve (2u * product.parameterCount);
    editFocusRing ([] (Data& d) { d.strokeWidth = 2.5f; });

    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    addKeyListener (&keyForwarder);
}

QWKSketchPublic::~QWKSketchPublic()
{
    removeKeyListener (&keyForwarder);
    const std::lock_guard lock (sketchMutex);
    // The hub's callbacks hold pointers into the sketch's widgets: they go
    // before the sketch does, and the hub (which may outlive us) stays quiet.
    detachHub (meterHub.get());
    meterHub.reset();
    productSketch.reset();
}

void QWKSketchPublic::detachHub (MeterMessaging* hub)
{
    if (hub != nullptr) hub->unsubscribeAll();
}

// ------------------------------------------------------------ render thread

void QWKSketchPublic::dropProductSketch()
{
    if (productSketch == nullptr) return;
    // Gestures it opened on host parameters stay open until a release, in
    // whichever sketch (or none) is there by then.
    for (const int index : productSketch->openGestures)
        if (std::find (carriedGestures.begin(), carriedGestures.end(), index) == carriedGestures.end())
            carriedGestures.push_back (index);
    productSketch->releaseGraphics();
    productSketch.reset();
}

void QWKSketchPublic::updateAudioConfiguration (std::weak_ptr<MeterMessaging> hubIn,
                                                const QWSketchAudioParams& configuration)
{
    // An expired hub gives null, and the sketch is then built without one. The strong reference
    // kept in meterHub holds the hub alive while the sketch is subscribed to it.
    auto hub = hubIn.lock();
    if (hub == meterHub && configuration == audioConfiguration) return;

    const std::lock_guard lock (sketchMutex);
    // The old hub's callbacks point into the old sketch, so they go before dropProductSketch. The
    // incoming hub is cleared too, so that the new sketch does not subscribe on top of earlier
    // callbacks.
    detachHub (meterHub.get());
    detachHub (hub.get());
    meterHub = std::move (hub);

    if (! configuration.isUsable())
    {
        // Remembered, so that the configuration before it coming back makes
        // a sketch again.
        dropProductSketch();
        audioConfiguration = configuration;
        return;
    }

    dropProductSketch();
    // Stored before the factory runs: if that throws, the comparison at the top already matches
    // this configuration and stops a retry.
    audioConfiguration = configuration;
    try
    {
        productSketch =
            factory ({ product.canvasWidth, product.canvasHeight, gpuAcceleration }, configuration, meterHub.get());
    }
    catch (...)
    {
        // The editor runs on without sketches; the same configuration is
        // not tried again (a new one is). What the half-built sketch
        // subscribed goes with it.
        productSketch.reset();
        detachHub (meterHub.get());
        return;
    }
    if (productSketch == nullptr) return;
    // The new sketch inherits the gestures its predecessor left open, so its next mouse-up makes
    // their end marks. The clear is needed because a moved-from vector has no specified content.
    productSketch->openGestures = std::move (carriedGestures);
    carriedGestures.clear();
    if (meterHub != nullptr) meterHub->resume();
    productSketch->addSketchComponents (sketchComponents);
    rescalePending = true;
    // The previous sketch may have used up the pending flags, so all settings are applied anew,
    // not just the changed ones.
    applyAllState();
}

// Needs a product sketch and the mutex, which both callers ensure. Only state 1 counts as dark;
// sketches in the sidebar get false in either case.
void QWKSketchPublic::applyDarkMode()
{
    const bool dark = darkState.load() == 1;
    for (auto& sketch : productSketch->sketches)
        sketch->setDarkMode (dark && ! sketch->inSidebar);
    productSketch->darkModeChanged();
}

void QWKSketchPublic::applyFocusedControl()
{
    const int id = focusedControl.load();
    if (productSketch->focusedControlId == id) return;
    productSketch->focusedControlId = id;
    for (auto& sketch : productSketch->sketches)
        sketch->setFocusedControl (id);
}

void QWKSketchPublic::applyAllState()
{
    // Taken a second time when updateAudioConfiguration or resetAllSketches calls this with the
    // mutex held, so the mutex must be a recursive one.
    const std::lock_guard lock (sketchMutex);
    if (productSketch == nullptr) return;
    auto& host = *productSketch;
    host.advancedPaneOpen.store (advancedPaneOpen.load());
    host.advancedPaneChanged();
    applyFocusedControl();
    host.setMeteringEnabled (metering.load());
    host.hostTransport (transportPosition, transportTempo);
    applyDarkMode();
    const auto id = static_cast<unsigned> (language.load());
    for (auto& sketch : host.sketches)
        sketch->setLanguage (id);
    // A new sketch is dimmed at once where parameters disable it.
    host.applyDisabledSketches (disabledReasonsMover.read());
}

void QWKSketchPublic::renderFrame (juce::QWKOpenGLContext& context)
{
    const std::lock_guard lock (sketchMutex);
    if (productSketch == nullptr) return;
    auto& host = *productSketch;
    try
    {
        // Each flag is cleared before its value is read, the reverse of the order in the setters.
        // A change arriving in between is either read now or raises the flag again for the next
        // frame; clearing afterwards could lose it.
        if (panePending.exchange (false))
        {
            host.advancedPaneOpen.store (advancedPaneOpen.load());
            host.advancedPaneChanged();
        }
        if (languagePending.exchange (false))
        {
            const auto id = static_cast<unsigned> (language.load());
            for (auto& sketch : host.sketches)
                sketch->setLanguage (id);
        }
        if (darkPending.exchange (false)) applyDarkMode();
        if (focusPending.exchange (false)) applyFocusedControl();
        if (meteringPending.exchange (false)) host.setMeteringEnabled (metering.load());
        if (transportPending)
        {
            transportPending = false;
            host.hostTransport (transportPosition, transportTempo);
        }
        if (disabledPending.exchange (false)) host.applyDisabledSketches (disabledReasonsMover.read());
        // Runs in each frame, new values or not, since the displayed values glide on after the
        // last change. It comes before rendering so that the textures show this frame's
        // parameters.
        host.updateParameters (newValues.exchange (false), parameterPairs.get());
        host.renderToTextures (&context, rescalePending);
        // Cleared only after renderToTextures has returned: if it throws, the next frame asks for
        // the rescale again.
        rescalePending = false;
    }
    catch (...)
    {
        // A failing product sketch must not end the editor's render thread.
    }
}

void QWKSketchPublic::compositeMain (juce::QWKOpenGLContext& context, QWKRenderTarget* target)
{
    const std::lock_guard lock (sketchMutex);
    // A null target is refused, because composite takes null as the pane pass onto framebuffer 0,
    // which belongs to finishFrame.
    if (productSketch == nullptr || target == nullptr) return;
    try
    {
        productSketch->composite (&context, target, fullRangeMin, fullRangeMax);
    }
    catch (...)
    {}
}

void QWKSketchPublic::finishFrame (juce::QWKOpenGLContext& context)
{
    const std::lock_guard lock (sketchMutex);
    if (productSketch == nullptr) return;
    try
    {
        // Without a target this pass draws the pane sketches. The glide then moves one step, and
        // fullFrameDue falls last, so a throw before it keeps the full frame due.
        productSketch->composite (&context, nullptr, fullRangeMin, fullRangeMax);
        productSketch->glideStep();
        productSketch->fullFrameDue = false;
    }
    catch (...)
    {}

    if (! hasKeyboardFocus.load()) return;
    const auto r = focusedSketchBounds();
    editFocusRing ([&r] (Data& d) {
        d.x = r.x;
        d.y =
            r.y - ((d.kind == QWKFocusRing::straightLine || d.kind == QWKFocusRing::linesAboveAndBelow) ? 1.0f : 0.0f);
        d.width = r.width;
        d.height = r.height;
        d.radius = r.cornerRadius;
        // Unpacks 0xAARRGGBB into red, green, blue and alpha from 0 to 1: 0xFF336699 becomes 0.2,
        // 0.4, 0.6 and 1.0.
        d.colour = { static_cast<float> ((r.colour >> 16) & 0xFFu) / 255.0f,
                     static_cast<float> ((r.colour >> 8) & 0xFFu) / 255.0f,
                     static_cast<float> (r.colour & 0xFFu) / 255.0f,
                     static_cast<float> ((r.colour >> 24) & 0xFFu) / 255.0f };
        d.enabled = true;
    });
}

bool QWKSketchPublic::wantsFrame()
{
    const std::lock_guard lock (sketchMutex);
    return productSketch != nullptr && productSketch->wantsFrame();
}

bool QWKSketchPublic::waitsForFullFrame()
{
    const std::lock_guard lock (sketchMutex);
    return productSketch != nullptr && productSketch->waitsForFullFrame();
}

// Reads atomics only, without the mutex, and leaves the flags set for renderFrame. A host
// transport change is not counted; it waits for whichever frame comes next.
bool QWKSketchPublic::hasPendingInput() const
{
    return newValues.load() || panePending.load() || languagePending.load() || darkPending.load()
           || meteringPending.load() || focusPending.load() || disabledPending.load();
}

// Uses plain fields without a lock, so it belongs on the render thread, which also reads them.
// Equal values return early, so a stopped transport causes no hostTransport calls.
void QWKSketchPublic::setHostTransport (double position, double tempo)
{
    if (position == transportPosition && tempo == transportTempo) return;
    transportPosition = position;
    transportTempo = tempo;
    transportPending = true;
}

void QWKSketchPublic::releaseGraphicsAndDetach()
{
    const std::lock_guard lock (sketchMutex);
    if (productSketch != nullptr) productSketch->releaseGraphics();
    detachHub (meterHub.get());
    // Forgotten, so that handing in the same hub and configuration again
    // subscribes the sketch anew (a window hidden and shown again gets a new
    // context with the same processor).
    meterHub.reset();
    audioConfiguration = {};
    // The next frame makes the GPU objects again.
    rescalePending = true;
}

void QWKSketchPublic::requestFullRedraw()
{
    const std::lock_guard lock (sketchMutex);
    rescalePending = true;
    if (productSketch != nullptr) productSketch->requestFullRedraw();
}

void QWKSketchPublic::setPaneOffset (float offset)
{
    const std::lock_guard lock (sketchMutex);
    if (productSketch != nullptr) productSketch->paneOffset.store (offset);
}

void QWKSketchPublic::deliverMeterData()
{
    if (meterHub == nullptr) return;
    const std::lock_guard lock (sketchMutex);
    // The exchange takes each meter reset once. Forgetting must come before the delivery, so that
    // a reading equal to the last one shown still reaches the emptied views.
    if (productSketch != nullptr && std::exchange (productSketch->readingsDropped, false))
        meterHub->forgetShownValues();
    try
    {
        meterHub->deliverToSubscribers();
    }
    catch (...)
    {}
}

void QWKSketchPublic::resetAllSketches()
{
    const std::lock_guard lock (sketchMutex);
    if (productSketch == nullptr) return;
    productSketch->resetAllSketches();
    applyAllState();
}

// ----------------------------------------------------------- message thread

void QWKSketchPublic::storeParameterPair (unsigned index, float newest, float earlier)
{
    if (index >= product.parameterCount) return;
    const auto next = packedPair (newest, earlier);
    // Compares bit patterns, so a repeated pair raises nothing, while a new earlier value counts
    // even if the newest is unchanged. The pair is in place before the flag goes up, as
    // renderFrame clears the flag before the pairs are read.
    if (parameterPairs[index].exchange (next) != next) newValues.store (true);
}

// Like the four setters after it, stores the value first and raises the flag second; the other way
// round, a frame in between could clear the flag and still read the old value.
void QWKSketchPublic::setAdvancedPaneOpen (bool open)
{
    advancedPaneOpen.store (open);
    panePending.exchange (true);
}

void QWKSketchPublic::setLanguage (int id)
{
    language.store (id);
    languagePending.exchange (true);
}

void QWKSketchPublic::setDarkState (int dark)
{
    darkState.store (dark);
    darkPending.exchange (true);
}

void QWKSketchPublic::setMeteringEnabled (bool enabled)
{
    metering.store (enabled);
    meteringPending.exchange (true);
}

void QWKSketchPublic::setFocusedControl (int id)
{
    focusedControl.store (id);
    focusPending.exchange (true);
}

void QWKSketchPublic::setSketchDisabledReason (int sketchId, int reason, bool disabled)
{
    // The render thread gets a copy of the whole table, not just the change. A reason set to false
    // stays in it: with reasons 1 and 2 set, clearing 1 leaves 1 false and 2 true, and the sketch
    // stays dimmed.
    auto& byReason = disabledReasons[sketchId];
    if (const auto it = byReason.find (reason); it != byReason.end() && it->second == disabled) return;
    byReason[reason] = disabled;
    *disabledReasonsMover.write() = disabledReasons;
    disabledPending.exchange (true);
}

void QWKSketchPublic::setSketchComponents (std::vector<std::shared_ptr<juce::QWKComponent>> components)
{
    // Only kept here: the components reach a product sketch when updateAudioConfiguration makes
    // the next one.
    const std::lock_guard lock (sketchMutex);
    sketchComponents = std::move (components);
}

// Sends one event to the host parameters: first the begins, then the values, then the ends, so
// that a change lies inside its gesture. Needs the mutex, a product sketch, and indices already
// range-checked by handleSketchMouseEvent.
void QWKSketchPublic::applyParameterChanges()
{
    const auto source = 0;
    const auto gesture = [this] (const GestureMark& mark, bool begin) {
        const auto index = static_cast<unsigned> (mark.parameterIndex);
        if (! hostParameters.exists (index)) return;
        if (begin)
            hostParameters.beginGestureFrom (index, source);
        else
            hostParameters.endGestureFrom (index, source);
    };

    if (midiLearnActive.load())
    {
        // Nothing changes during MIDI learn: gestures this event would open
        // stay closed (and off the open list); gestures opened before are
        // still closed, so the host never keeps one open.
        productSketch->discardBeginMarks (marks);
        // An event that both begins and ends parameter 5 sends nothing, because the host never got
        // that begin; an end for parameter 7, opened by an earlier event, still goes out.
        std::set<int> discarded;
        for (const auto& mark : marks)
            if (mark.begin) discarded.insert (mark.parameterIndex);
        for (const auto& mark : marks)
            if (! mark.begin && discarded.count (mark.parameterIndex) == 0) gesture (mark, false);
        return;
    }

    for (const auto& mark : marks)
        if (mark.begin) gesture (mark, true);
    for (const auto& action : actions)
    {
        const auto index = static_cast<unsigned> (action.parameterIndex);
        // The value goes through its plain form, so the host gets it snapped to the parameter's
        // precision rather than as the sketch reported it.
        float plain = product.snapToPrecision (index, product.normalisedToPlain (index, action.normalisedValue));
        if (plain == 0.0f) plain = 0.0f; // -0 stored as +0
        if (hostParameters.exists (index))
            hostParameters.setValueNotifyingHost (index, product.plainToNormalised (index, plain));
    }
    for (const auto& mark : marks)
        if (! mark.begin) gesture (mark, false);
}

bool QWKSketchPublic::handleSketchMouseEvent (SketchMouseEventKind kind, const juce::MouseEvent& event)
{
    const std::lock_guard lock (sketchMutex);
    if (productSketch == nullptr)
    {
        // With no sketch to make end marks, the release itself ends the gestures a dropped sketch
        // left open. The event still counts as unhandled and goes to the parent.
        if (kind == SketchMouseEventKind::up) closeCarriedGestures();
        return false;
    }

    // Whatever happens, this event's actions and marks end with it.
    struct Clear
    {
        QWKSketchPublic& owner;
        ~Clear()
        {
            owner.actions.clear();
            owner.marks.clear();
        }
    } clear { *this };

    bool handled = false;
    try
    {
        handled = productSketch->dispatchMouseEvent (kind, event, actions, marks);
    }
    catch (...)
    {
        // The host was not told of these begins, so they come off the open list; otherwise the
        // next release would end gestures it never began.
        productSketch->discardBeginMarks (marks);
        throw;
    }

    // The whole event is checked before any of it is applied, so one bad index cannot leave half
    // of it in the host.
    bool valid = true;
    for (const auto& action : actions)
        valid = valid && action.parameterIndex >= 0
                && static_cast<unsigned> (action.parameterIndex) < product.parameterCount;
    for (const auto& mark : marks)
        valid =
            valid && mark.parameterIndex >= 0 && static_cast<unsigned> (mark.parameterIndex) < product.parameterCount;
    if (! valid)
    {
        // Nothing of this event is applied, except closing gestures that
        // earlier events opened.
        productSketch->discardBeginMarks (marks);
        std::set<int> discarded;
        for (const auto& mark : marks)
            if (mark.begin) discarded.insert (mark.parameterIndex);
        // The sign is tested before the cast, since -1 as a 32-bit unsigned would be 4294967295.
        // Ends whose begin was discarded are skipped, as during MIDI learn.
        for (const auto& mark : marks)
            if (! mark.begin && discarded.count (mark.parameterIndex) == 0 && mark.parameterIndex >= 0
                && static_cast<unsigned> (mark.parameterIndex) < product.parameterCount
                && hostParameters.exists (static_cast<unsigned> (mark.parameterIndex)))
                hostParameters.endGestureFrom (static_cast<unsigned> (mark.parameterIndex), 0);
        throw std::out_of_range ("array::at");
    }

    applyParameterChanges();
    return handled;
}

void QWKSketchPublic::closeCarriedGestures()
{
    for (const int index : carriedGestures)
        if (hostParameters.exists (static_cast<unsigned> (index)))
            hostParameters.endGestureFrom (static_cast<unsigned> (index), 0);
    carriedGestures.clear();
}

SketchFocusRingData QWKSketchPublic::focusedSketchBounds()
{
    const std::lock_guard lock (sketchMutex);
    if (productSketch == nullptr) return { 0, 0, 0, 0, 0, 0, 0 };
    const int focused = productSketch->focusedSketch.load();
    if (focused < 0 || static_cast<std::size_t> (focused) >= productSketch->sketches.size())
        return { 0, 0, 0, 0, 0, 0, 0 };
    auto& sketch = *productSketch->sketches[static_cast<std::size_t> (focused)];
    auto ring = sketch.focusRingData();
    const auto& spec = product.spec (sketch.sketchId);
    const float offset = productSketch->paneOffset.load();
    // The ring is relative to its sketch, so the layout position is added, and for pane sketches
    // the slide offset: ring x 4 in a sketch at 100 with offset -20 gives 84, or 104 outside the
    // pane.
    ring.x += (offset != 0.0f && spec.kind == SketchElementSpec::paneKind ? offset : 0.0f) + spec.bounds.x;
    ring.y += spec.bounds.y;
    return ring;
}

bool QWKSketchPublic::isInterestedInFileDrag (const juce::StringArray& files)
{
    const std::lock_guard lock (sketchMutex);
    return productSketch != nullptr && files.size() == 1 && productSketch->isInterestedInFileDrag (files);
}

void QWKSketchPublic::filesDropped (const juce::StringArray& files, int x, int y)
{
    const std::lock_guard lock (sketchMutex);
    if (productSketch != nullptr && files.size() == 1) productSketch->filesDropped (files, x, y);
}

void QWKSketchPublic::forwardToParent (SketchMouseEventKind kind, const juce::MouseEvent& e)
{
    auto* parent = getParentComponent();
    if (parent == nullptr) return;
    const auto relative = e.getEventRelativeTo (parent);
    switch (kind)
    {
        case SketchMouseEventKind::enter: parent->mouseEnter (relative); break;
        case SketchMouseEventKind::exit: parent->mouseExit (relative); break;
        case SketchMouseEventKind::down: parent->mouseDown (relative); break;
        case SketchMouseEventKind::up: parent->mouseUp (relative); break;
        case SketchMouseEventKind::move: parent->mouseMove (relative); break;
        case SketchMouseEventKind::drag: parent->mouseDrag (relative); break;
    }
}

void QWKSketchPublic::handle (SketchMouseEventKind kind, const juce::MouseEvent& e)
{
    // Starts as true, so that an event lost to an exception is not also given to the parent.
    bool handled = true;
    try
    {
        handled = handleSketchMouseEvent (kind, e);
    }
    catch (...)
    {
        // The event is lost; the editor keeps running.
    }
    if (! handled) forwardToParent (kind, e);
}

void QWKSketchPublic::mouseMove (const juce::MouseEvent& e) { handle (SketchMouseEventKind::move, e); }
void QWKSketchPublic::mouseEnter (const juce::MouseEvent& e) { handle (SketchMouseEventKind::enter, e); }
void QWKSketchPublic::mouseExit (const juce::MouseEvent& e) { handle (SketchMouseEventKind::exit, e); }
void QWKSketchPublic::mouseDown (const juce::MouseEvent& e) { handle (SketchMouseEventKind::down, e); }
void QWKSketchPublic::mouseDrag (const juce::MouseEvent& e) { handle (SketchMouseEventKind::drag, e); }
void QWKSketchPublic::mouseUp (const juce::MouseEvent& e) { handle (SketchMouseEventKind::up, e); }

void QWKSketchPublic::focusGained (FocusChangeType) { hasKeyboardFocus.store (true); }

void QWKSketchPublic::focusLost (FocusChangeType)
{
    // Stored before the mutex is taken: a finishFrame already holding it may still enable the
    // ring, which is then disabled below, and a later one sees false and leaves it alone.
    hasKeyboardFocus.store (false);
    const std::lock_guard lock (sketchMutex);
    editFocusRing ([] (Data& d) { d.enabled = false; });
    if (productSketch != nullptr) productSketch->focusedSketch.store (-1);
}

bool QWKSketchPublic::KeyForwarder::keyPressed (const juce::KeyPress& key, juce::Component* originating)
{
    const std::lock_guard lock (owner.sketchMutex);
    // False without a sketch, so that JUCE goes on offering the key elsewhere.
    return owner.productSketch != nullptr && owner.productSketch->keyPressed (key, originating);
}

bool QWKSketchPublic::KeyForwarder::keyStateChanged (bool isKeyDown, juce::Component* originating)
{
    const std::lock_guard lock (owner.sketchMutex);
    return owner.productSketch != nullptr && owner.productSketch->keyStateChanged (isKeyDown, originating);
}
