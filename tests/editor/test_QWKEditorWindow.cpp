// The editor's window size and scaling, and what it answers to JUCE and the
// host: hit tests, clicks on the background and passed up by controls (link
// copies), the parameter under a click, keyboard traversal, focus changes,
// the tooltip window's border and file drops. Both products, under a
// virtual X server.

#include "tests/editor/EditorProducts.h"
#include "tests/editor/EditorRig.h"

#include "editor/QWKEditorFocus.h"
#include "editor/QWKTooltipWindow.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0066/editor/MRV0066Editor.h"
#include "products/0066/params/MRV0066Parameters.h"
#include "products/0066/plugin/MRV0066Product.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace juce;
using editor_test::EditorRig;

namespace
{

// The base window widths with the pane open and closed.
struct WindowCase : editor_test::ProductCase
{
    long double openWidth, closedWidth;
};

const WindowCase& compressor()
{
    static const WindowCase c { editor_test::compressorCase(), 946.0L, 562.0L };
    return c;
}

const WindowCase& softClipper()
{
    static const WindowCase c { editor_test::softClipperCase(), 870.0L, 486.0L };
    return c;
}

class BothProducts : public ::testing::TestWithParam<const WindowCase*>
{};

// The window for a zoom, by the rule: floor(host scale x zoom x base), at
// least the minimum, the height in proportion to the 436-unit base.
struct ExpectedSize
{
    int width, height;
};

ExpectedSize expectedSize (long double hostScale, long double zoomRequest, long double base, int minimum)
{
    const long double raw = std::max (0.0L, hostScale * zoomRequest);
    const int width = std::max ((int) std::floor (raw * base), minimum);
    return { width, (int) std::floor ((long double) width / base * 436.0L) };
}

bool onAdvancedPane (const QWKControl& c) { return c.getDescriptor().section == 2 || c.getDescriptor().section == 3; }

} // namespace

INSTANTIATE_TEST_SUITE_P (EditorWindow, BothProducts, ::testing::Values (&compressor(), &softClipper()),
                          editor_test::productCaseName<WindowCase>);

// ---- Window size ---------------------------------------------------------------------

TEST_P (BothProducts, WindowSizeFollowsHostScaleUIScaleAndThePane)
{
    const auto& c = *GetParam();
    EditorRig rig (c.product(), c.editorProduct());
    auto& e = rig.e();
    struct Row
    {
        float hostScale, percent;
        bool open;
    };
    const Row rows[] { { 1.0f, 100.0f, true },   { 1.0f, 100.0f, false }, { 1.0f, 80.0f, false },
                       { 1.0f, 200.0f, true },   { 2.0f, 100.0f, false }, { 1.5f, 120.0f, true },
                       { 1.25f, 140.0f, false }, { 1.0f, 5.0f, false },   { 0.5f, 10.0f, true } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.hostScale << " x " << row.percent << "% open " << row.open);
        e.setAdvancedPaneOpen (row.open, false);
        e.setScaleFactor (row.hostScale);
        e.setUIScale (row.percent);
        const long double base = row.open ? c.openWidth : c.closedWidth;
        const auto want = expectedSize (row.hostScale, row.percent / 100.0L, base, 100);
        EXPECT_EQ (e.getWidth(), want.width);
        EXPECT_EQ (e.getHeight(), want.height);
        // The zoom kept is the one the width gives (the minimum shows in it).
        EXPECT_NEAR (e.getZoom(), (long double) want.width / base / row.hostScale, 1e-6);
        // The root is drawn at host scale x zoom: its base size fills the
        // window.
        const auto t = e.getRootContainer().getTransform();
        EXPECT_FLOAT_EQ (t.mat00, row.hostScale * e.getZoom());
        EXPECT_FLOAT_EQ (t.mat11, row.hostScale * e.getZoom());
    }
}

TEST (EditorWindowSize, TheWorkedSizesOfTheCompressor)
{
    const auto& c = compressor();
    {
        EditorRig rig (c.product(), c.editorProduct(),
                       [] (QWKAudioProcessor&, QWKUserPrefs& prefs) { prefs.uiScale.set (80); });
        EXPECT_EQ (rig.e().getWidth(), 449);
        EXPECT_EQ (rig.e().getHeight(), 348);
    }
    {
        EditorRig rig (c.product(), c.editorProduct());
        auto& e = rig.e();
        e.setAdvancedPaneOpen (true, false);
        e.setUIScale (200.0f);
        auto& larger = e.getBannerToolbar (3).button (QWTaskButtonId::largerWindow);
        ASSERT_EQ (larger.getCurrentState(), 0u);
        // A host resizing to 1200 pixels: z = 1.2684... is taken to 1.27.
        e.applyBoundsToComponent (e, { 0, 0, 1200, 700 });
        EXPECT_EQ (e.getPreferences().uiScale.get(), 127);
        EXPECT_EQ (larger.getCurrentState(), 1u);                                      // 127 % can grow again
        EXPECT_EQ (QWKUserPrefs (c.product().table.productNumber).uiScale.get(), 127); // stored at once
        EXPECT_EQ (e.getWidth(), 1201);
        EXPECT_EQ (e.getHeight(), 553);
    }
}

TEST_P (BothProducts, AHostResizeBecomesAWholePercentOfAtLeastEighty)
{
    const auto& c = *GetParam();
    EditorRig rig (c.product(), c.editorProduct());
    auto& e = rig.e();
    struct Row
    {
        float hostScale;
        int requestedWidth, requestedHeight;
        bool open;
    };
    // An empty size (JUCE's LV2 wrapper passed a 0 x 0 on after the host's
    // display had gone) is no one's choice: the scale and size stay.
    const Row rows[] { { 1.0f, 1200, 3, true }, { 1.0f, 100, 3, false }, { 2.0f, 900, 3, false },
                       { 1.0f, 0, 0, false },   { 1.5f, 2000, 3, true }, { 1.0f, 10, 3, true },
                       { 1.0f, 0, 0, true },    { 1.0f, 700, 3, false }, { 1.0f, 0, 436, false },
                       { 1.0f, 900, 0, false } };
    int percent = 100;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.hostScale << " " << row.requestedWidth << " x " << row.requestedHeight
                                         << " open " << row.open);
        e.setAdvancedPaneOpen (row.open, false);
        e.setScaleFactor (row.hostScale);
        const long double base = row.open ? c.openWidth : c.closedWidth;
        // Through the constrainer's own entry point, as a wrapper calls it;
        // the requested height is ignored unless the size is empty.
        e.setBoundsForComponent (&e, { 0, 0, row.requestedWidth, row.requestedHeight }, false, false, true, true);
        if (row.requestedWidth > 0 && row.requestedHeight > 0)
            percent = (int) std::lround (std::max ((long double) row.requestedWidth / base / row.hostScale, 0.8L) * 100.0L);
        EXPECT_GE (e.getPreferences().uiScale.get(), 80);
        EXPECT_EQ (e.getPreferences().uiScale.get(), percent);
        const auto want = expectedSize (row.hostScale, percent / 100.0L, base, 100);
        EXPECT_EQ (e.getWidth(), want.width);
        EXPECT_EQ (e.getHeight(), want.height);
    }
    e.resizeStart();
    EXPECT_TRUE (e.isResizing());
    e.resizeEnd();
    EXPECT_FALSE (e.isResizing());
}

TEST_P (BothProducts, TheStoredSizeWinsOverASizeSetFromOutside)
{
    const auto& c = *GetParam();
    EditorRig rig (c.product(), c.editorProduct());
    auto& e = rig.e();
    e.setUIScale (120.0f);
    const int w = e.getWidth(), h = e.getHeight();
    e.setSize (w + 37, h - 20);
    EXPECT_EQ (e.getWidth(), w);
    EXPECT_EQ (e.getHeight(), h);
    // The same host scale again changes nothing, a new one resizes.
    e.setScaleFactor (1.0f);
    EXPECT_EQ (e.getWidth(), w);
    e.setScaleFactor (2.0f);
    EXPECT_EQ (e.getWidth(), expectedSize (2.0L, 1.2L, c.closedWidth, 100).width);
}

TEST (EditorWindowSize, UIScaleIsStoredAsTheNearestWholePercentHalvesAwayFromZero)
{
    const auto& c = compressor();
    EditorRig rig (c.product(), c.editorProduct());
    auto& e = rig.e();
    const std::pair<float, int> rows[] {
        { 127.5f, 128 }, { 127.49f, 127 }, { 80.5f, 81 }, { 199.5f, 200 }, { 100.0f, 100 }
    };
    for (const auto& [percent, stored] : rows)
    {
        e.setUIScale (percent);
        EXPECT_EQ (e.getPreferences().uiScale.get(), stored) << percent;
        EXPECT_EQ (e.getWidth(), expectedSize (1.0L, stored / 100.0L, c.closedWidth, 100).width) << percent;
    }
}

TEST (EditorWindowSize, UnderTheAAXWrapperTheWindowIsAtLeast453Wide)
{
    const auto& c = compressor();
    AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_AAX);
    EditorRig rig (c.product(), c.editorProduct());
    AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_Undefined);
    auto& e = rig.e();
    ASSERT_EQ (rig.p().wrapperType, AudioProcessor::wrapperType_AAX);
    e.setUIScale (80.0f); // 449 would be below the minimum
    EXPECT_EQ (e.getWidth(), 453);
    EXPECT_EQ (e.getHeight(), (int) std::floor (453.0L / 562.0L * 436.0L));
    EXPECT_NEAR (e.getZoom(), 453.0L / 562.0L, 1e-6);
    e.setAdvancedPaneOpen (true, false);
    EXPECT_EQ (e.getWidth(), expectedSize (1.0L, 453.0L / 562.0L, 946.0L, 453).width);
}

// ---- Control order and keyboard traversal ------------------------------------------

TEST_P (BothProducts, ControlOrderIsTheProductsPermutationOfItsParameters)
{
    const auto& c = *GetParam();
    EditorRig rig (c.product(), c.editorProduct());
    const auto order = rig.e().controlOrder();
    EXPECT_EQ (std::vector<int> (order.begin(), order.end()), c.controlOrder);
    auto sorted = c.controlOrder;
    std::sort (sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < sorted.size(); ++i)
        EXPECT_EQ (sorted[i], (int) i);
    EXPECT_EQ (sorted.size(), rig.e().getControls().size());
}

TEST_P (BothProducts, TabWalksTheControlOrderWrapsAndSkipsTheClosedPane)
{
    const auto& c = *GetParam();
    EditorRig rig (c.product(), c.editorProduct());
    auto& e = rig.e();
    const editor_test::OnScreen onScreen (e);
    const auto& controls = e.getControls();

    for (const bool open : { true, false })
    {
        SCOPED_TRACE (open ? "pane open" : "pane closed");
        e.setAdvancedPaneOpen (open, false);
        // The order the walk must take: the product's, less what the
        // closed pane holds (and the blank controls, which show nowhere).
        std::vector<Component*> expected;
        for (int i : c.controlOrder)
        {
            auto& control = *controls[(std::size_t) i];
            if ((! open && onAdvancedPane (control)) || ! control.isShowing() || ! control.getWantsKeyboardFocus())
                continue;
            expected.push_back (&control);
        }
        ASSERT_GT (expected.size(), 2u);
        auto traverser = e.createKeyboardFocusTraverser();
        // From anything that is not a control: the first or the last place.
        EXPECT_EQ (traverser->getNextComponent (&e.getMainArea()),
                   controls[(std::size_t) c.controlOrder.front()].get());
        EXPECT_EQ (traverser->getPreviousComponent (&e),
                   expected.back() == controls[(std::size_t) c.controlOrder.back()].get() ? expected.back() : nullptr);
        for (std::size_t k = 0; k < expected.size(); ++k)
        {
            auto* next = expected[(k + 1) % expected.size()];
            auto* previous = expected[(k + expected.size() - 1) % expected.size()];
            EXPECT_EQ (traverser->getNextComponent (expected[k]), next) << k;
            EXPECT_EQ (traverser->getPreviousComponent (expected[k]), previous) << k;
        }
        EXPECT_EQ (traverser->getDefaultComponent (&e), e.getWantsKeyboardFocus() ? &e : nullptr);
    }
    // The closed pane's last control leads back to the start: the control
    // order of both products ends on the pane.
    EXPECT_TRUE (onAdvancedPane (*controls[(std::size_t) c.controlOrder.back()]));
}

TEST (EditorTraversal, ATraversalKeepsThePaneStateItBeganWithAndEndsAfterOneCycle)
{
    const auto& c = compressor();
    EditorRig rig (c.product(), c.editorProduct());
    auto& e = rig.e();
    const editor_test::OnScreen onScreen (e);
    const auto& controls = e.getControls();
    using namespace MRV0066Param;
    // Made while the pane was closed: the pane's controls stay out of its
    // walk after the pane opens; a new traversal walks through them.
    e.setAdvancedPaneOpen (false, false);
    auto began = e.createKeyboardFocusTraverser();
    e.setAdvancedPaneOpen (true, false);
    EXPECT_EQ (began->getNextComponent (controls[kCenterLinkTrim].get()), controls[kGrMeterRange].get());
    // Backwards from the first place: the last showing control off the pane
    // (the later pages are out of sight).
    Component* lastOffPane = nullptr;
    for (int i : c.controlOrder)
        if (! onAdvancedPane (*controls[(std::size_t) i]) && controls[(std::size_t) i]->isShowing())
            lastOffPane = controls[(std::size_t) i].get();
    ASSERT_NE (lastOffPane, nullptr);
    EXPECT_EQ (began->getPreviousComponent (controls[kGrMeterRange].get()), lastOffPane);

    auto now = e.createKeyboardFocusTraverser();
    EXPECT_EQ (now->getNextComponent (controls[kCenterLinkTrim].get()), controls[kHQMode].get());
    EXPECT_EQ (now->getPreviousComponent (controls[kGrMeterRange].get()), controls[kAdvPage].get());

    // A control that hides or stops taking focus is passed over.
    controls[kRatio]->setVisible (false);
    EXPECT_EQ (now->getNextComponent (controls[kGrMeterRange].get()), controls[kCompListen].get());
    controls[kRatio]->setVisible (true);
    controls[kCompListen]->setEnabled (false);
    EXPECT_EQ (now->getNextComponent (controls[kRatio].get()), controls[kThreshold].get());
    controls[kCompListen]->setEnabled (true);

    // No control takes focus: the search gives up after one cycle.
    for (auto& control : controls)
        control->setWantsKeyboardFocus (false);
    EXPECT_EQ (now->getNextComponent (controls[kGrMeterRange].get()), nullptr);
    EXPECT_EQ (now->getPreviousComponent (controls[kGrMeterRange].get()), nullptr);
    EXPECT_EQ (now->getNextComponent (&e), nullptr);
}

// ---- The host's question, hit tests, focus, files ------------------------------------

TEST (EditorDuties, OptionAloneHidesTheParameterUnderTheClickFromTheHost)
{
    const auto& c = compressor();
    EditorRig rig (c.product(), c.editorProduct());
    auto& e = rig.e();
    const auto saved = ModifierKeys::currentModifiers;
    const QWKInputMap map;
    struct Row
    {
        int meanings;
        int buttons;
        int expected;
    };
    constexpr int attack = MRV0066Param::kAttackTime;
    const Row rows[] { { 0, 0, attack },
                       { QWKInputMap::option, 0, -1 },
                       { QWKInputMap::option, ModifierKeys::leftButtonModifier, -1 },
                       { QWKInputMap::option | QWKInputMap::shift, 0, attack },
                       { QWKInputMap::command, 0, attack } };
    for (const auto& row : rows)
    {
        ModifierKeys::currentModifiers = map.keysFor (QWKInputMap::Modifiers (row.meanings), row.buttons);
        EXPECT_EQ (e.getControlParameterIndex (*e.getControls()[attack]), row.expected) << row.meanings;
        EXPECT_EQ (e.getControlParameterIndex (e.getMainArea()), -1) << row.meanings;
    }
    ModifierKeys::currentModifiers = saved;
}

TEST (EditorDuties, NothingIsHitWhileAMenuOfTheEditorShows)
{
    const auto& c = compressor();
    EditorRig rig (c.product(), c.editorProduct());
    auto& e = rig.e();
    EXPECT_TRUE (e.hitTest (20, 20));
    e.setMenuShowing (true);
    EXPECT_FALSE (e.hitTest (20, 20));
    e.setMenuShowing (false);
    EXPECT_TRUE (e.hitTest (20, 20));
}

TEST (EditorDuties, TheFocusedControlBecomesTheSketchHostsFocusAndTheMidiLearnTarget)
{
    const auto& c = compressor();
    EditorRig rig (c.product(), c.editorProduct());
    auto& e = rig.e();
    constexpr int style = MRV0066Param::kReleaseStyle;
    e.globalFocusChanged (e.getControls()[style].get());
    EXPECT_EQ (e.getSketchHost().focusedControl.load(), style);
    EXPECT_EQ (rig.p().midiLearnTarget.load(), style);
    e.globalFocusChanged (&e.getMainArea());
    EXPECT_EQ (e.getSketchHost().focusedControl.load(), -1);
    EXPECT_EQ (rig.p().midiLearnTarget.load(), -1);
    e.globalFocusChanged (e.getControls()[MRV0066Param::kSidechainFreqLow].get());
    e.globalFocusChanged (nullptr);
    EXPECT_EQ (rig.p().midiLearnTarget.load(), -1);
}

TEST (EditorDuties, MoreThanOneDroppedFileIsRefused)
{
    const auto& c = compressor();
    EditorRig rig (c.product(), c.editorProduct());
    auto& e = rig.e();
    const auto file = (rig.folders.root / "dropped.wav").string();
    EXPECT_FALSE (e.isInterestedInFileDrag (StringArray { String (file), String (file + "2") }));
    EXPECT_FALSE (e.isInterestedInFileDrag (StringArray()));
    // Neither product's view takes files, one at a time included.
    EXPECT_FALSE (e.isInterestedInFileDrag (StringArray { String (file) }));
    e.filesDropped (StringArray(), 10, 10);
    e.filesDropped (StringArray { String (file) }, 10, 10);
}

TEST (EditorTooltipWindow, ItsTwelvePixelBorderNeverTakesAClick)
{
    QWKTooltipWindow tip;
    // The rule inside the border is JUCE's: with clicks taken, every inner
    // point is hit.
    tip.setInterceptsMouseClicks (true, true);
    tip.setSize (100, 40);
    struct Row
    {
        int x, y;
        bool hit;
    };
    const Row rows[] { { 5, 20, false },  { 11, 20, false }, { 12, 20, true },  { 87, 20, true },
                       { 88, 20, false }, { 95, 20, false }, { 50, 11, false }, { 50, 12, true },
                       { 50, 27, true },  { 50, 28, false }, { 50, 35, false }, { 0, 0, false } };
    for (const auto& row : rows)
        EXPECT_EQ (tip.hitTest (row.x, row.y), row.hit) << row.x << "," << row.y;
    // Narrower than two borders: nothing is hit.
    tip.setSize (20, 20);
    for (int x = 0; x < 20; ++x)
        EXPECT_FALSE (tip.hitTest (x, 12)) << x;
}

// ---- Clicks the controls pass up ---------------------------------------------------------

namespace
{

// The compressor's table with link keys on a few continuous controls, and
// on the momentary Apply and Reset Meters triggers, which must never take
// part. Keys (first, second, third) of the clicked Threshold: (1, 1, 1).
const QWKProduct& linkedProduct()
{
    static const editor_test::ChangedProduct linked (MRV0066::product(), [] (auto& rows) {
        using namespace MRV0066Param;
        const auto keys = [&rows] (unsigned i, int a, int b, int k) {
            rows[i].passThroughA = a;
            rows[i].passThroughB = b;
            rows[i].passThroughC = k;
        };
        keys (kThreshold, 1, 1, 1);
        keys (kMakeupGain, 1, 1, 2);  // shares the second key
        keys (kAttackTime, 1, 2, 1);  // shares the third key
        keys (kReleaseTime, 1, 2, 2); // shares only the first
        keys (kMasterMix, 2, 1, 1);   // another first key
        keys (kApply, 1, 1, 1);
        keys (kResetMeters, 1, 1, 1);
    });
    return linked.product();
}

// What the host hears of each parameter: "begin", "value", "end".
class HostLog : public AudioProcessorParameter::Listener
{
public:
    explicit HostLog (QWKAudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }
    ~HostLog() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }
    void parameterValueChanged (int index, float value) override
    {
        events[index].push_back ("value");
        values[index] = value;
    }
    void parameterGestureChanged (int index, bool starting) override
    {
        events[index].push_back (starting ? "begin" : "end");
    }

    QWKAudioProcessor& processor;
    std::map<int, std::vector<std::string>> events;
    std::map<int, float> values;
};

MouseEvent clickOn (Component& target, ModifierKeys mods)
{
    return MouseEvent (Desktop::getInstance().getMainMouseSource(), { 3.0f, 4.0f }, mods,
                       MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, Time(),
                       { 3.0f, 4.0f }, Time(), 1, false);
}

struct MenuRequests : QWKSignals::Trackable
{
    void requested (Point<int> p) { points.push_back (p); }
    std::vector<Point<int>> points;
};

} // namespace

TEST (EditorLinkCopy, TheModifiersDecideWhichLinkedControlsTakeTheClickedValue)
{
    struct Row
    {
        const char* name;
        int meanings;
        std::vector<int> receivers;
    };
    constexpr int makeup = MRV0066Param::kMakeupGain, attack = MRV0066Param::kAttackTime,
                  release = MRV0066Param::kReleaseTime;
    const Row rows[] { { "Command+Shift", QWKInputMap::command | QWKInputMap::shift, { makeup, attack, release } },
                       { "Command", QWKInputMap::command, { attack } },
                       { "Shift", QWKInputMap::shift, { makeup } },
                       { "Command+Shift+Option",
                         QWKInputMap::command | QWKInputMap::shift | QWKInputMap::option,
                         { makeup, attack, release } } };
    for (const auto platform : { QWKInputMap::Platform::macOS, QWKInputMap::Platform::linuxX11 })
        for (const auto& row : rows)
        {
            SCOPED_TRACE (testing::Message()
                          << row.name << (platform == QWKInputMap::Platform::macOS ? " mac" : " linux"));
            EditorRig rig (linkedProduct(), MRV0066::editorProduct());
            auto& e = rig.e();
            e.inputMap = QWKInputMap (platform);
            auto& source = rig.p().parameter (MRV0066Param::kThreshold);
            source.setValueNotifyingHost (0.625f);
            const float v = source.getValue();
            HostLog log (rig.p());
            auto& control = *e.getControls()[MRV0066Param::kThreshold];
            e.mouseDown (clickOn (
                control, e.inputMap.keysFor (QWKInputMap::Modifiers (row.meanings), ModifierKeys::leftButtonModifier)));
            for (int i = 0; i < (int) e.getControls().size(); ++i)
            {
                const bool receives = std::find (row.receivers.begin(), row.receivers.end(), i) != row.receivers.end();
                if (receives)
                {
                    // One gesture each, the value inside it.
                    EXPECT_EQ (log.events[i], (std::vector<std::string> { "begin", "value", "end" })) << i;
                    EXPECT_EQ (log.values[i], v) << i;
                }
                else
                    EXPECT_TRUE (log.events[i].empty()) << i; // the clicked one, the momentary ones, the rest
            }
        }
}

TEST (EditorLinkCopy, APopupClickOpensTheMenuUnlessAnActionKeyIsHeld)
{
    EditorRig rig (linkedProduct(), MRV0066::editorProduct());
    auto& e = rig.e();
    e.inputMap = QWKInputMap (QWKInputMap::Platform::macOS);
    MenuRequests requests;
    e.parameterMenuRequested.connect (&requests, &MenuRequests::requested);
    auto& menus = requests.points;
    auto& control = *e.getControls()[MRV0066Param::kThreshold];
    const auto right = ModifierKeys::rightButtonModifier, left = ModifierKeys::leftButtonModifier;

    // The right button, and Control with the left one (macOS): the menu,
    // at the click in the root's coordinates.
    e.mouseDown (clickOn (control, e.inputMap.keysFor (QWKInputMap::Modifiers(), right)));
    e.mouseDown (clickOn (control, e.inputMap.keysFor (QWKInputMap::Modifiers (QWKInputMap::control), left)));
    ASSERT_EQ (menus.size(), 2u);
    EXPECT_EQ (menus[0], e.getRootContainer().getLocalPoint (&control, Point<int> (3, 4)));

    // With Shift held it is a link copy instead.
    HostLog log (rig.p());
    e.mouseDown (clickOn (
        control, e.inputMap.keysFor (QWKInputMap::Modifiers (QWKInputMap::control | QWKInputMap::shift), left)));
    e.mouseDown (clickOn (control, e.inputMap.keysFor (QWKInputMap::Modifiers (QWKInputMap::shift), right)));
    EXPECT_EQ (menus.size(), 2u);
    EXPECT_EQ (log.events[MRV0066Param::kMakeupGain].size(), 6u); // two copies, one gesture each
    EXPECT_TRUE (log.events[MRV0066Param::kReleaseTime].empty());
}

TEST (EditorLinkCopy, AControlWithoutLinkKeysOrAMomentaryOneCopiesNothing)
{
    EditorRig rig (linkedProduct(), MRV0066::editorProduct());
    auto& e = rig.e();
    HostLog log (rig.p());
    const auto all = e.inputMap.keysFor (QWKInputMap::Modifiers (QWKInputMap::command | QWKInputMap::shift),
                                         ModifierKeys::leftButtonModifier);
    e.mouseDown (clickOn (*e.getControls()[MRV0066Param::kReleaseStyle], all)); // no keys
    e.mouseDown (clickOn (*e.getControls()[MRV0066Param::kApply], all));        // momentary, keys as Threshold
    e.mouseDown (clickOn (*e.getControls()[MRV0066Param::kResetMeters], all));  // the same
    for (const auto& [index, events] : log.events)
        EXPECT_TRUE (events.empty()) << index;
}
