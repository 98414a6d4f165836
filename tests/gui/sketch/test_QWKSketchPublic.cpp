// The sketch component without a GL context: product sketches made for
// configurations and hubs, the editor's sketch-less frames, parameter
// changes with their gestures (MIDI learn, bad indices, unhandled events),
// pending state, focus and the meter hub at destruction.

#include "tests/gui/sketch/SketchTestSupport.h"

#include "gui/framework/QWKOpenGLContext.h"
#include "gui/sketch/QWKSketchFrameLink.h"
#include "gui/sketch/QWKSketchPublic.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sketch_test;
using K = SketchMouseEventKind;

namespace
{

// Makes TestHosts over the given sketch ids and remembers what it was asked.
struct Factory
{
    // The returned function holds a pointer to this factory, so the factory must stay where it is
    // and outlive the component that uses the function.
    QWKSketchPublic::ProductSketchFactory make()
    {
        return [this] (const QWKSketchAbstract::Config& config, const QWSketchAudioParams& params,
                       MeterMessaging* hub) -> std::unique_ptr<QWKSketchAbstract> {
            // Counted before anything can fail, so an attempt that throws is counted too.
            ++constructions;
            lastConfig = config;
            lastParams = params;
            lastHub = hub;
            auto host = std::make_unique<TestHost> (ids);
            // Runs before the throw below, so a test can leave a subscription on the hub and then
            // let the construction fail.
            if (setUp) setUp (*host, hub);
            if (throwNext) throw std::runtime_error ("sketch construction failed");
            // A plain pointer to a host that the caller owns. It is set only on success and not
            // cleared when the component drops the host, so use it only while hasProductSketch()
            // is true.
            last = host.get();
            return host;
        };
    }
    // The order gives the indices used below: sketch (0) is mainPlain, sketch (1) the sidebar and
    // sketch (2) the one in the pane.
    std::vector<int> ids { mainPlain, sidebarSketch, paneSketch };
    int constructions = 0;
    QWKSketchAbstract::Config lastConfig;
    QWSketchAudioParams lastParams;
    MeterMessaging* lastHub = nullptr;
    TestHost* last = nullptr;
    bool throwNext = false;
    std::function<void (TestHost&, MeterMessaging*)> setUp;
};

// A configuration that yields a sketch. Tests copy it and change one field, either to force a
// rebuild or to make it unusable.
const QWSketchAudioParams stereo48k { 512, 512, 48000.0, 48000.0, 2, 2, 0, 1, 1 };

// Counts the presses that the component passes up because no sketch took them.
struct Parent : public juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    int downs = 0;
};

// The member order matters: the component is built from the factory and the parameters, so it is
// declared last and destroyed first, while both still exist.
struct Fixture
{
    Fixture() { parent.addChildComponent (view); }
    ~Fixture() { parent.removeChildComponent (&view); }
    // A product sketch whose mainPlain sketch runs the script.
    ScriptedSketch& scripted()
    {
        // Configures without a hub, which builds the sketch at once. The returned reference
        // belongs to that sketch, so fetch it again after another configuration.
        view.updateAudioConfiguration ({}, stereo48k);
        return factory.last->sketch (0);
    }
    // Goes past the JUCE callback straight to the handler, so the test gets its answer and any
    // exception. Tests of what reaches the parent call mouseDown instead.
    bool event (K kind, juce::Point<float> at) { return view.handleSketchMouseEvent (kind, mouseAt (view, at)); }

    Factory factory;
    RecordingParameters parameters;
    Parent parent;
    QWKSketchPublic view { testProduct(), factory.make(), parameters, false };
};

} // namespace

TEST (SketchComponent, ProductSketchIsRebuiltOnlyWhenHubOrConfigurationChanges)
{
    Fixture f;
    auto hub = std::make_shared<MeterMessaging> (4);
    auto otherHub = std::make_shared<MeterMessaging> (4);
    auto changedRate = stereo48k;
    changedRate.internalSampleRate = 96000.0;
    struct Step
    {
        std::shared_ptr<MeterMessaging> hub;
        QWSketchAudioParams configuration;
        int constructions;
        bool sketch;
    };
    // Repeating the first step builds nothing; a new hub or a new rate does. The three
    // configurations with a zero drop the sketch without calling the factory, so going back to
    // changedRate builds a fourth time, although it was in use before.
    const Step steps[] = {
        { hub, stereo48k, 1, true },
        { hub, stereo48k, 1, true },
        { otherHub, stereo48k, 2, true },
        { otherHub, changedRate, 3, true },
        { otherHub, { 0, 512, 48000, 48000, 2, 2, 0, 1, 1 }, 3, false },
        { otherHub, { 512, 512, 0, 0, 2, 2, 0, 1, 1 }, 3, false },
        { otherHub, { 512, 512, 48000, 48000, 0, 2, 0, 1, 1 }, 3, false },
        { otherHub, changedRate, 4, true },
    };
    for (const auto& step : steps)
    {
        f.view.updateAudioConfiguration (step.hub, step.configuration);
        EXPECT_EQ (f.factory.constructions, step.constructions);
        EXPECT_EQ (f.view.hasProductSketch(), step.sketch);
    }
    EXPECT_EQ (f.factory.lastConfig.canvasWidth, 180);
    EXPECT_EQ (f.factory.lastConfig.canvasHeight, 80);
    EXPECT_FALSE (f.factory.lastConfig.gpu);
    EXPECT_EQ (f.factory.lastHub, otherHub.get());
    EXPECT_FALSE (hub->isSubscribed());
    EXPECT_TRUE (hub->isPaused()) << "a hub left behind is quiet";
    EXPECT_FALSE (otherHub->isPaused()) << "the current hub runs";
    // Still set because no frame has been drawn since the sketches were built.
    EXPECT_TRUE (f.view.rescalePending);
}

TEST (SketchComponent, ThrowingSketchConstructionLeavesTheEditorWithoutSketches)
{
    Fixture f;
    auto hub = std::make_shared<MeterMessaging> (4);
    // Subscribes before the throw, so the hub is left with a callback from a sketch that never
    // came to be. The component has to remove it.
    f.factory.setUp = [] (TestHost&, MeterMessaging* h) {
        h->subscribe<SharedMeterTypes::DataPoint<float>> (1, [] (const MeterData&) {});
    };
    f.factory.throwNext = true;
    EXPECT_NO_THROW (f.view.updateAudioConfiguration (hub, stereo48k));
    EXPECT_FALSE (f.view.hasProductSketch());
    EXPECT_FALSE (hub->isSubscribed());
    // Mouse events fall through to the parent.
    f.view.mouseDown (mouseAt (f.view, { 65, 25 }));
    EXPECT_EQ (f.parent.downs, 1);
    // The same configuration is not tried again every frame; a new one is.
    f.view.updateAudioConfiguration (hub, stereo48k);
    // The failed configuration is remembered like a successful one. Without that, a sketch that
    // cannot be built would be tried again with each update.
    EXPECT_EQ (f.factory.constructions, 1);
    f.factory.throwNext = false;
    auto other = stereo48k;
    // One changed field makes it a new configuration, and that ends the wait after the failure.
    other.blockSize = 256;
    f.view.updateAudioConfiguration (hub, other);
    EXPECT_TRUE (f.view.hasProductSketch());
    EXPECT_TRUE (hub->isSubscribed());
}

TEST (SketchComponent, FallbackConfigurationArrivesOnTheSeventhSketchlessFrame)
{
    Fixture f;
    QWKSketchFrameLink link (f.view);
    // Six frames without a configuration must leave the component empty, which gives the real one
    // time to arrive before the fallback is used.
    for (int frame = 1; frame <= 6; ++frame)
    {
        link.frameStarting();
        EXPECT_FALSE (f.view.hasProductSketch()) << frame;
    }
    link.frameStarting();
    ASSERT_TRUE (f.view.hasProductSketch());
    EXPECT_EQ (f.factory.lastParams, (QWSketchAudioParams { 256, 256, 48000.0, 48000.0, 2, 2, 0, 1, 1 }));
    EXPECT_EQ (f.factory.lastHub, nullptr);
    // The counter keeps its 7 through the frame that builds the fallback. It returns to 0 in the
    // next one, which starts with a sketch.
    EXPECT_EQ (link.framesWithoutSketch, 7);
    link.frameStarting();
    EXPECT_EQ (link.framesWithoutSketch, 0);

    // A published configuration replaces it at the next frame, with its hub.
    auto hub = std::make_shared<MeterMessaging> (2);
    link.publishAudioConfiguration (hub, stereo48k);
    // Publishing only hands the configuration over; the sketch is built when the next frame
    // starts.
    link.frameStarting();
    EXPECT_EQ (f.factory.constructions, 2);
    EXPECT_EQ (f.factory.lastHub, hub.get());
    link.frameStarting();
    // A frame with no new publication keeps the sketch, so the count stays at 2.
    EXPECT_EQ (f.factory.constructions, 2);

    // After the GL objects went (a new context), the same configuration
    // subscribes the sketch again.
    link.releaseGraphics();
    EXPECT_FALSE (hub->isSubscribed());
    // No new configuration has been published: the link applies the one it already has, and the
    // sketch is built a third time.
    link.frameStarting();
    EXPECT_EQ (f.factory.constructions, 3);
}

TEST (SketchComponent, ActionsAreConvertedSnappedAndSentInsideSourceZeroGestures)
{
    struct Case
    {
        int index;
        float normalised;
        float sent;
    };
    // Parameter 1: plain -10 .. 10 in steps of 0.1; the others: plain =
    // normalised in steps of 0.01.
    const Case cases[] = {
        { 0, 0.5049f, 0.5f },       { 0, -0.001f, 0.0f }, // -0 after snapping, sent as +0
        { 0, 1.2f, 1.0f },                                // held in the range
        { bipolar, 0.5001f, 0.5f }, { bipolar, 0.4999f, 0.5f }, { bipolar, 0.7777f, (5.6f + 10.0f) / 20.0f },
    };
    for (const auto& c : cases)
    {
        // A new fixture for each case starts with an empty call list and no open gesture.
        Fixture f;
        auto& s = f.scripted();
        s.onMouse = [&c] (K kind, std::vector<ParameterAction>& actions) {
            // Only the press asks for a value. The release adds no action, so its single effect is
            // to end the gesture.
            if (kind == K::down) actions.push_back ({ c.index, c.normalised });
            return true;
        };
        // The log is shared by the cases, so it is emptied after the fixture is set up and just
        // before the event under test.
        conversionLog().clear();
        EXPECT_TRUE (f.event (K::down, { 65, 25 }));
        EXPECT_TRUE (f.event (K::up, { 65, 25 }));
        const auto index = static_cast<unsigned> (c.index);
        // Stops the test here if the count is wrong, because the lines below index the three
        // calls.
        ASSERT_EQ (f.parameters.calls.size(), 3u) << c.index << " " << c.normalised;
        EXPECT_EQ (f.parameters.calls[0], (ParameterCall { "begin", index, 0.0f, 0 }));
        EXPECT_EQ (f.parameters.calls[1].what, "set");
        // For 0.7777 the plain value is -10 + 20 x 0.7777 = 5.554, which snaps to 5.6 and goes
        // back to 15.6 / 20 = 0.78. Both 0.5001 and 0.4999 lie within 0.002 of plain 0 and end at
        // 0.5.
        EXPECT_FLOAT_EQ (f.parameters.calls[1].value, c.sent) << c.index << " " << c.normalised;
        // A float comparison treats -0 and +0 as equal, so the sign needs a check of its own.
        EXPECT_FALSE (std::signbit (f.parameters.calls[1].value)) << c.index << " " << c.normalised;
        EXPECT_EQ (f.parameters.calls[2], (ParameterCall { "end", index, 0.0f, 0 }));
        const auto n = std::to_string (c.index);
        // One conversion each way with the snap between them, since steps are defined on plain
        // values and parameters are set with normalised ones.
        EXPECT_EQ (conversionLog(), (std::vector<std::string> { "n2p " + n, "snap " + n, "p2n " + n }));
        // Both lists must be empty after an event, or its actions and marks would be applied again
        // with the next one.
        EXPECT_TRUE (f.view.actions.empty());
        EXPECT_TRUE (f.view.marks.empty());
    }
}

TEST (SketchComponent, MidiLearnChangesNothingAndLeavesNoGestureOpen)
{
    Fixture f;
    auto& s = f.scripted();
    s.onMouse = [] (K kind, std::vector<ParameterAction>& actions) {
        if (kind == K::down || kind == K::drag) actions.push_back ({ 4, 0.25f });
        return true;
    };

    // A drag during MIDI learn: no value, no gesture, but the sketch still
    // sees the events (its hover and feedback work).
    f.view.setMidiLearnActive (true);
    EXPECT_TRUE (f.event (K::down, { 65, 25 }));
    EXPECT_TRUE (f.event (K::drag, { 65, 25 }));
    EXPECT_TRUE (f.event (K::up, { 65, 25 }));
    EXPECT_TRUE (f.parameters.calls.empty());
    EXPECT_TRUE (f.factory.last->openGestures.empty());
    // At least three, because an enter from the hover may come on top of the press, drag and
    // release.
    EXPECT_GE (s.events.size(), 3u);

    // A gesture opened before MIDI learn began is still closed by the
    // release during it.
    f.view.setMidiLearnActive (false);
    f.event (K::down, { 65, 25 });
    f.view.setMidiLearnActive (true);
    // The sketch asks for 0.25 again, but MIDI learn is now on, so no second set appears in the
    // expected calls.
    f.event (K::drag, { 65, 25 });
    f.event (K::up, { 65, 25 });
    const std::vector<ParameterCall> expected { { "begin", 4, 0.0f, 0 },
                                                { "set", 4, 0.25f, -1 },
                                                { "end", 4, 0.0f, 0 } };
    EXPECT_EQ (f.parameters.calls, expected);
    // Begins minus ends for parameter 4: a count above 0 would leave the host with a gesture that
    // is never closed.
    EXPECT_EQ (f.parameters.openCount[4], 0);
    EXPECT_TRUE (f.factory.last->openGestures.empty());
}

TEST (SketchComponent, IndexPastTheTableThrowsFromTheHandlerAndTheComponentCarriesOn)
{
    Fixture f;
    auto& s = f.scripted();
    // Valid indices run from 0 to parameterCount - 1, so this is the first one past the table. The
    // script captures it by reference, and the test can correct it later.
    int bad = static_cast<int> (parameterCount);
    s.onMouse = [&bad] (K kind, std::vector<ParameterAction>& actions) {
        if (kind == K::down) actions.push_back ({ bad, 0.5f });
        return true;
    };
    try
    {
        f.event (K::down, { 65, 25 });
        FAIL() << "an action past the table was accepted";
    }
    catch (const std::out_of_range& e)
    {
        // The text is the standard library's own, which ties the exception to the bounds check of
        // std::array and not to some other range error.
        EXPECT_STREQ (e.what(), "array::at");
    }
    // The index is checked before a gesture begins, so the failure leaves neither a call nor an
    // open gesture behind.
    EXPECT_TRUE (f.parameters.calls.empty());
    EXPECT_TRUE (f.view.actions.empty());
    EXPECT_TRUE (f.factory.last->openGestures.empty());

    // Through JUCE's callback the event is lost and nothing escapes.
    EXPECT_NO_THROW (f.view.mouseDown (mouseAt (f.view, { 65, 25 })));
    // An event that failed is not the same as one nobody took, so the parent does not get it
    // either.
    EXPECT_EQ (f.parent.downs, 0);

    bad = 2;
    EXPECT_TRUE (f.event (K::down, { 65, 25 }));
    EXPECT_TRUE (f.event (K::up, { 65, 25 }));
    // Begin, set and end: the earlier failures left nothing that disturbs a valid action.
    EXPECT_EQ (f.parameters.calls.size(), 3u);
    EXPECT_EQ (f.parameters.openCount[2], 0);
}

TEST (SketchComponent, UnhandledEventsGoToTheParentAndLeaveNothingBehind)
{
    Fixture f;
    auto& s = f.scripted();
    s.onMouse = [] (K kind, std::vector<ParameterAction>& actions) {
        if (kind == K::down) actions.push_back ({ 5, 0.75f });
        return false;
    };
    // The script asks for a value and still answers false, so two things must happen: the value is
    // applied and the press goes to the parent.
    f.view.mouseDown (mouseAt (f.view, { 65, 25 }));
    EXPECT_EQ (f.parent.downs, 1);
    EXPECT_TRUE (f.view.actions.empty());
    EXPECT_TRUE (f.view.marks.empty());
    // What the sketch asked for was applied at once, inside a gesture that
    // the release closes: nothing is carried into a later event.
    s.onMouse = [] (K, std::vector<ParameterAction>&) { return true; };
    // This script adds no action, so the end in the calls below comes from the gesture opened by
    // the press.
    f.event (K::up, { 65, 25 });
    const std::vector<ParameterCall> expected { { "begin", 5, 0.0f, 0 },
                                                { "set", 5, 0.75f, -1 },
                                                { "end", 5, 0.0f, 0 } };
    EXPECT_EQ (f.parameters.calls, expected);

    // Outside every sketch: the parent gets it.
    f.view.mouseDown (mouseAt (f.view, { 5, 5 }));
    EXPECT_EQ (f.parent.downs, 2);
}

TEST (SketchComponent, PendingStateReachesTheSketchesAtTheNextFrame)
{
    Fixture f;
    juce::QWKOpenGLContext context; // not attached: the frame draws nothing
    f.view.updateAudioConfiguration ({}, stereo48k);
    auto& host = *f.factory.last;
    auto& main = host.sketch (0);
    auto& sidebar = host.sketch (1);
    EXPECT_EQ (main.language, 12u);

    f.view.setDarkState (1);
    f.view.setLanguage (4);
    f.view.setAdvancedPaneOpen (true);
    f.view.setMeteringEnabled (false);
    f.view.setFocusedControl (30);
    f.view.setSketchDisabledReason (mainPlain, 3, true);
    f.view.setSketchDisabledReason (mainPlain, 5, false);
    // The setters only store the state. The sketches keep their old state until renderFrame
    // applies it.
    EXPECT_FALSE (main.darkMode);
    f.view.renderFrame (context);
    EXPECT_TRUE (main.darkMode);
    EXPECT_FALSE (sidebar.darkMode) << "the sidebar strip stays light";
    EXPECT_EQ (main.language, 4u);
    EXPECT_TRUE (host.advancedPaneOpen.load());
    EXPECT_FALSE (main.metering);
    EXPECT_EQ (main.focusedControl, 30);
    // Reason 3 is set and reason 5 is not: one reason is enough to dim the sketch.
    EXPECT_TRUE (main.dimmed);
    EXPECT_FALSE (sidebar.dimmed);

    f.view.setSketchDisabledReason (mainPlain, 3, false);
    f.view.renderFrame (context);
    // Clearing the last reason set lights the sketch again.
    EXPECT_FALSE (main.dimmed);

    // A new product sketch gets everything at once, disabled sketches too.
    f.view.setSketchDisabledReason (mainPlain, 5, true);
    auto other = stereo48k;
    other.blockSize = 64;
    // No frame is drawn after this call, so the checks below show that the state is applied while
    // the sketch is being set up. The references taken above belong to the replaced sketch, so the
    // new one is fetched separately.
    f.view.updateAudioConfiguration ({}, other);
    auto& fresh = f.factory.last->sketch (0);
    EXPECT_TRUE (fresh.darkMode);
    EXPECT_EQ (fresh.language, 4u);
    EXPECT_FALSE (fresh.metering);
    EXPECT_TRUE (fresh.dimmed);
}

TEST (SketchComponent, ParameterPairsRaiseTheNewValuesFlagOnlyWhenTheyChange)
{
    Fixture f;
    f.view.storeParameterPair (2, 0.0f, 0.0f);
    EXPECT_FALSE (f.view.newValues.load()) << "the word already held that pair";
    f.view.storeParameterPair (2, 0.5f, 0.25f);
    // Reading with exchange also lowers the flag, so the last check sees the effect of the third
    // store alone.
    EXPECT_TRUE (f.view.newValues.exchange (false));
    EXPECT_EQ (f.view.parameterPairs[2].load(), pairWord (0.5f, 0.25f));
    f.view.storeParameterPair (2, 0.5f, 0.25f);
    EXPECT_FALSE (f.view.newValues.load());
}

TEST (SketchComponent, FocusRingFollowsTheFocusedSketchAndGoesWithTheFocus)
{
    Fixture f;
    auto& s = f.scripted();
    s.ring = { 7, 0x80FF8000u, 2.0f, 3.0f, 10.0f, 8.0f, 1.5f };
    s.onMouse = [] (K, std::vector<ParameterAction>&) { return true; };
    // A width of 0 means that there is no ring, as no sketch has taken a press yet.
    EXPECT_EQ (f.view.focusedSketchBounds().width, 0.0f);
    f.event (K::down, { 65, 25 });
    const auto r = f.view.focusedSketchBounds();
    EXPECT_EQ (r.x, 62.0f); // mainPlain at (60, 20)
    EXPECT_EQ (r.y, 23.0f);
    EXPECT_EQ (r.width, 10.0f);
    // The colour is 0xAARRGGBB: alpha 0x80, red 0xFF, green 0x80, blue 0.
    EXPECT_EQ (r.colour, 0x80FF8000u);

    // The ring needs both the component's focus and a finished frame, so the two calls come before
    // the data is read.
    f.view.focusGained (juce::Component::focusChangedByMouseClick);
    juce::QWKOpenGLContext context;
    f.view.finishFrame (context);
    auto ring = f.view.focusRingData();
    EXPECT_TRUE (ring->enabled);
    EXPECT_EQ (ring->x, 62.0f);
    EXPECT_EQ (ring->strokeWidth, 2.5f);
    // Red stays at 1 although alpha is about a half, so the channels are not multiplied by alpha.
    EXPECT_FLOAT_EQ (ring->colour.r, 1.0f);
    EXPECT_FLOAT_EQ (ring->colour.g, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ (ring->colour.a, 128.0f / 255.0f);

    // Losing the focus switches the ring off without waiting for a frame and also forgets the
    // focused sketch.
    f.view.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_FALSE (f.view.focusRingData()->enabled);
    EXPECT_EQ (f.factory.last->focusedSketch.load(), -1);
    // The next frame must not bring the ring back from the old state.
    f.view.finishFrame (context);
    EXPECT_FALSE (f.view.focusRingData()->enabled);
}

TEST (SketchComponent, DestructionSilencesTheMeterHubBeforeTheSketchGoes)
{
    auto hub = std::make_shared<MeterMessaging> (2);
    // Declared outside the inner scope, because the callback's count is read again after the
    // fixture has gone.
    int delivered = 0;
    {
        Fixture f;
        // A widget's callback holding a raw pointer into the sketch.
        f.factory.setUp = [&delivered] (TestHost& host, MeterMessaging* h) {
            auto* sketch = &host.sketch (0);
            h->subscribe<SharedMeterTypes::DataPoint<float>> (1, [sketch, &delivered] (const MeterData&) {
                ++sketch->meterResets;
                ++delivered;
            });
        };
        f.view.updateAudioConfiguration (hub, stereo48k);
        hub->push (1, 0, 0.5f);
        // Pushing alone does not call the subscriber. The delivery does, and this shows that the
        // subscription works before it is taken away.
        f.view.deliverMeterData();
        EXPECT_EQ (delivered, 1);
    }
    EXPECT_FALSE (hub->isSubscribed());
    EXPECT_TRUE (hub->isPaused());
    hub->push (1, 0, 0.5f);
    // If the callback were still subscribed, this delivery would write through its pointer into a
    // destroyed sketch. The count staying at 1 shows that it did not run.
    hub->deliverToSubscribers();
    EXPECT_EQ (delivered, 1);
}

TEST (SketchComponent, GestureOfAReplacedSketchIsClosedByTheNextRelease)
{
    // Both ways of losing the sketch are covered: replaced by a new one, or dropped because the
    // configuration has no output channels.
    for (const bool replacedByNone : { false, true })
    {
        Fixture f;
        const auto script = [] (K kind, std::vector<ParameterAction>& actions) {
            if (kind == K::down) actions.push_back ({ 6, 0.5f });
            return true;
        };
        f.scripted().onMouse = script;
        f.event (K::down, { 65, 25 });
        EXPECT_EQ (f.parameters.openCount[6], 1);

        // The configuration changes in the middle of the drag.
        auto next = stereo48k;
        next.blockSize = 128;
        if (replacedByNone) next.outputChannels = 0;
        f.view.updateAudioConfiguration ({}, next);
        EXPECT_EQ (f.view.hasProductSketch(), ! replacedByNone);
        // Skipped when there is no new sketch, because factory.last would then still point to the
        // one that was dropped.
        if (! replacedByNone) f.factory.last->sketch (0).onMouse = script;

        // The sketch that opened the gesture is gone, and its successor, if there is one, never
        // opened any. The release must close it all the same, or the host would see an endless
        // change.
        f.event (K::up, { 65, 25 });
        EXPECT_EQ (f.parameters.openCount[6], 0) << replacedByNone;
        EXPECT_EQ (f.parameters.calls.back(), (ParameterCall { "end", 6, 0.0f, 0 })) << replacedByNone;
        const auto begins = std::count_if (f.parameters.calls.begin(), f.parameters.calls.end(),
                                           [] (const ParameterCall& c) { return c.what == "begin"; });
        // One begin in total: replacing the sketch does not open the gesture a second time.
        EXPECT_EQ (begins, 1) << replacedByNone;
    }
}

// Views that dropped their readings (metering switched back on, a meter
// reset) get the next reading at once, though it moved less than its step
// from what they showed before, instead of waiting for it to move a step.
TEST (SketchComponent, ViewsThatDroppedTheirReadingsAskForTheNextOne)
{
    auto hub = std::make_shared<MeterMessaging> (2);
    Fixture f;
    juce::QWKOpenGLContext context; // not attached: the frame draws nothing
    // The subscription asks for a step of 0.05, so normally a reading has to move that far from
    // the one shown to count as undelivered.
    f.factory.setUp = [] (TestHost&, MeterMessaging* h) {
        h->subscribe<SharedMeterTypes::DataPoint<float>> (
            1, [] (const MeterData&) {}, { .steps = { 0.05f } });
    };
    f.view.updateAudioConfiguration (hub, stereo48k);
    f.view.deliverMeterData(); // the new sketch's views start without readings
    hub->push (1, 0, 3.0f);
    EXPECT_TRUE (hub->hasUndelivered());
    f.view.deliverMeterData();
    // A move of 0.001 against the step of 0.05, so there is nothing to deliver.
    hub->push (1, 0, 3.001f);
    EXPECT_FALSE (hub->hasUndelivered()) << "within the step of what is shown";
    f.view.deliverMeterData();

    f.view.setMeteringEnabled (false);
    // Each switch needs its own frame, because the setting reaches the sketches only when a frame
    // is rendered. Without this one, off and on would cancel out unseen.
    f.view.renderFrame (context);
    f.view.setMeteringEnabled (true);
    f.view.renderFrame (context);
    // Comes before the push, as after the construction above, so that the dropped readings are
    // known when the next one arrives.
    f.view.deliverMeterData();
    hub->push (1, 0, 3.002f);
    // 3.002 is only 0.002 from the 3.0 delivered before, so it is the dropped reading, not the
    // distance, that lets it through.
    EXPECT_TRUE (hub->hasUndelivered());
    f.view.deliverMeterData();
    // The reading just delivered is the new reference, so the step applies again and 3.003 is held
    // back.
    hub->push (1, 0, 3.003f);
    EXPECT_FALSE (hub->hasUndelivered()) << "only the first reading after the reset";
}
