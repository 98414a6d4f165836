#pragma once

// The component the editor places over its layout to host the product's
// sketch view.
//
// It owns the product sketch (a QWKSketchAbstract made by the product's
// factory) and re-creates it on the render thread whenever the published
// audio configuration or meter hub changes; hands it what the message
// thread set (advanced pane, language, dark mode, focused control,
// metering, transport, parameter values, sketches disabled by parameter
// values); runs the sketch host's frame around the editor's own drawing;
// turns mouse input on the sketches into parameter changes inside host
// gestures; and shows the keyboard-focus ring of the focused sketch.
//
// Threads. The message thread stores values and raises pending flags
// (atomic exchange); the render thread takes them at the next frame. The
// recursive sketch mutex serialises everything that touches the product
// sketch: the render thread holds it for each of its frame calls
// (renderFrame, composite, finishFrame, configuration changes), the message
// thread for each mouse, key, focus and file-drop call. The message thread
// only ever waits for one frame step, the render thread for one input
// event; the sketches' fields (drag state, hover, gestures) then need no
// atomics of their own.

#include "gui/framework/QWKFocusRing.h"
#include "gui/sketch/QWKSketchAbstract.h"
#include "gui/sketch/QWKSketchHostParameters.h"
#include "gui/sketch/QWSketchAudioParams.h"
#include "core/utils/MRVDataMover.h"
#include "dsp/meters/MeterMessaging.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QWKRenderTarget;

namespace juce
{
class QWKOpenGLContext;
} // namespace juce

class QWKSketchPublic : public juce::Component, public juce::QWKFocusRing
{
public:
    using DisabledReasons = std::map<int, std::map<int, bool>>;
    // Builds the product sketch for a configuration; the hub may be null
    // (no meter data). It subscribes its widgets to the hub itself.
    using ProductSketchFactory = std::function<std::unique_ptr<QWKSketchAbstract> (
        const QWKSketchAbstract::Config&, const QWSketchAudioParams&, MeterMessaging*)>;

    // Message thread. gpuAcceleration: the sketches draw on the GPU.
    QWKSketchPublic (const SketchProduct& product, ProductSketchFactory factory, QWKSketchHostParameters& parameters,
                     bool gpuAcceleration);
    // Resets the meter hub's subscribers (their callbacks point into the
    // sketch) before the sketch goes. The GL context is detached by then.
    ~QWKSketchPublic() override;

    // ------------------------------------------------- render thread
    // A published configuration (or the fallback one): re-creates the
    // product sketch when the hub or any field changed, removes it for an
    // unusable configuration. A sketch whose construction throws leaves the
    // component without one.
    void updateAudioConfiguration (std::weak_ptr<MeterMessaging> hub, const QWSketchAudioParams& configuration);
    // Before the editor composites: pending values, parameters, textures.
    void renderFrame (juce::QWKOpenGLContext& context);
    // The main-area sketches into the editor's target.
    void compositeMain (juce::QWKOpenGLContext& context, QWKRenderTarget* target);
    // After the editor painted its component image: the pane sketches over
    // it, the glide step, the focus ring.
    void finishFrame (juce::QWKOpenGLContext& context);
    // Every pending value into a new product sketch.
    void applyAllState();
    void setHostTransport (double position, double tempo);
    // The GL context closes: every GL object goes and the hub is detached.
    // The sketch stays; the next configuration handed in (even the same
    // one) subscribes it again.
    void releaseGraphicsAndDetach();
    // The layer images were rebuilt: every sketch repaints, and the scale
    // is read again.
    void requestFullRedraw();
    // The sliding pane's offset in layout units (every frame).
    void setPaneOffset (float offset);
    // The queued meter elements to the product sketch's widgets; exceptions
    // from the callbacks are dropped.
    void deliverMeterData();
    bool hasProductSketch() const { return productSketch != nullptr; }
    // At the end of a frame: whether the product sketch's views would change
    // in the next one (see QWKSketchAbstract::wantsFrame).
    bool wantsFrame();
    // At the end of a frame that wants no next one: whether a view waits for
    // the next full frame (see QWKSketchAbstract::waitsForFullFrame).
    bool waitsForFullFrame();
    // The processor's reset.
    void resetAllSketches();

    // ------------------------------------------------- message thread
    // The parameter's newest normalised value and an earlier one the editor
    // saw since it last stored; raises the new-values flag when the pair
    // changed.
    void storeParameterPair (unsigned index, float newest, float earlier);
    void setAdvancedPaneOpen (bool open);
    void setLanguage (int id);
    // 0 light, 1 dark (the automatic setting resolved by the editor).
    void setDarkState (int dark);
    void setMeteringEnabled (bool enabled);
    void setFocusedControl (int id);
    // reason: the index of the parameter whose value disables the sketch.
    void setSketchDisabledReason (int sketchId, int reason, bool disabled);
    void setMidiLearnActive (bool active) { midiLearnActive.store (active); }
    // Whether a value set here waits for the next frame to take it.
    bool hasPendingInput() const;
    // The editor's controls, handed to every new product sketch.
    void setSketchComponents (std::vector<std::shared_ptr<juce::QWKComponent>> components);
    // A mouse event on the sketches: false (the event goes to the parent)
    // when no sketch took it. Parameter changes are applied to the host
    // parameters. std::out_of_range "array::at" for an action or mark past
    // the parameter table (nothing is applied then).
    bool handleSketchMouseEvent (SketchMouseEventKind kind, const juce::MouseEvent& event);
    // The focused sketch's ring in component coordinates (all zero without
    // one).
    SketchFocusRingData focusedSketchBounds();
    // The product sketch's file drop, under the sketch mutex.
    bool isInterestedInFileDrag (const juce::StringArray& files);
    void filesDropped (const juce::StringArray& files, int x, int y);

    // juce::Component: unhandled events go on to the parent. A sketch that
    // throws while handling an event loses that event, nothing more.
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

    // ------------------------------------------------- state
    const SketchProduct& product;
    const bool gpuAcceleration;
    std::atomic<bool> midiLearnActive { false };
    std::atomic<bool> hasKeyboardFocus { false };
    // Render thread.
    bool rescalePending = false;
    QWSketchAudioParams audioConfiguration;
    double transportPosition = 0.0, transportTempo = 120.0;
    bool transportPending = true;
    std::unique_ptr<QWKSketchAbstract> productSketch;
    mutable std::recursive_mutex sketchMutex;
    std::shared_ptr<MeterMessaging> meterHub;
    std::unique_ptr<std::atomic<std::uint64_t>[]> parameterPairs;
    std::atomic<bool> newValues { false };
    std::vector<std::shared_ptr<juce::QWKComponent>> sketchComponents;
    std::atomic<bool> advancedPaneOpen { false }, panePending { false };
    std::atomic<int> language { 12 };
    std::atomic<bool> languagePending { false };
    std::atomic<int> darkState { 0 };
    std::atomic<bool> darkPending { false };
    std::atomic<bool> metering { true }, meteringPending { false };
    std::atomic<int> focusedControl { -1 };
    std::atomic<bool> focusPending { false };
    DisabledReasons disabledReasons;
    MRVDataMover<DisabledReasons> disabledReasonsMover;
    std::atomic<bool> disabledPending { false };
    std::vector<ParameterAction> actions;
    std::vector<GestureMark> marks;
    // Gestures a replaced sketch left open: handed to the next sketch, or
    // closed by the next release when there is none.
    std::vector<int> carriedGestures;

private:
    // Clears the hub's subscribers and activity and pauses its producers.
    static void detachHub (MeterMessaging* hub);
    void dropProductSketch();
    void closeCarriedGestures();
    void applyDarkMode();
    void applyFocusedControl();
    // Applies the marks and actions of one event and clears them.
    void applyParameterChanges();
    void forwardToParent (SketchMouseEventKind kind, const juce::MouseEvent& e);
    void handle (SketchMouseEventKind kind, const juce::MouseEvent& e);

    // Keys reach the product sketch's key handler through this one listener,
    // under the sketch mutex, so replacing the sketch on the render thread
    // never touches JUCE's listener list.
    struct KeyForwarder : public juce::KeyListener
    {
        explicit KeyForwarder (QWKSketchPublic& ownerIn) : owner (ownerIn) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component* originating) override;
        bool keyStateChanged (bool isKeyDown, juce::Component* originating) override;
        QWKSketchPublic& owner;
    };

    ProductSketchFactory factory;
    QWKSketchHostParameters& hostParameters;
    KeyForwarder keyForwarder { *this };
};
