// The editor's construction, its tick and the value fan-out, on both
// products' tables (under a virtual X server; the editor is not shown).

#include "tests/editor/EditorProducts.h"
#include "tests/editor/EditorRig.h"

#include "core/utils/QWKAppPreference.h"
#include "editor/QWKDSPNotice.h"
#include "gui/controls/QWKSketchControl.h"
#include "params/ParameterConversions.h"
#include "platform/gfx/Surface.h"
#include "platform/preferences/PreferenceStore.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0066/editor/MRV0066Editor.h"
#include "products/0066/params/MRV0066Parameters.h"
#include "products/0066/plugin/MRV0066Product.h"
#include "products/0067/dsp/MRV0067ParameterIndex.h"
#include "products/0067/editor/MRV0067Editor.h"
#include "products/0067/plugin/MRV0067Product.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

using namespace juce;
using editor_test::EditorRig;

namespace
{

// The placement code of every parameter, as the layout gives it: 0 main
// area, 1 task column, 2 and 3 the advanced pane, 4 a page.
struct PlacementCase : editor_test::ProductCase
{
    std::vector<int> placements;
};

// Rows first to last (inclusive) and their placement code.
struct Placed
{
    unsigned first, last;
    int code;
};

std::vector<int> placements (std::initializer_list<Placed> ranges)
{
    std::vector<int> out;
    for (const auto& r : ranges)
        for (unsigned i = r.first; i <= r.last; ++i)
        {
            if (out.size() <= i) out.resize ((std::size_t) i + 1, -1);
            out[i] = r.code;
        }
    return out;
}

const PlacementCase& compressor()
{
    using namespace MRV0066Param;
    static const PlacementCase c { editor_test::compressorCase(),
                                   placements ({ { kMasterOnOff, kMasterOnOff, 1 },
                                                 { kRatio, kSoftClipOnOff, 0 },
                                                 { kVuMeterMode, kVuMeterRefLevel, 1 },
                                                 { kSoftClipSaturationOnOff, kCenterLinkTrim, 4 },
                                                 { kAdvPage, kAdvPage, 3 },
                                                 { kHQMode, kPostprocessOutputGain, 2 } }) };
    return c;
}

const PlacementCase& softClipper()
{
    using namespace MRV0067Param;
    static const PlacementCase c { editor_test::softClipperCase(),
                                   placements ({ { kMasterOnOff, kVUMeterRefLevel, 1 },
                                                 { kSaturationOnOff, kSoftClipOutput, 0 },
                                                 { kEmphasisFilterOnOff, kCenterLinkTrim, 4 },
                                                 { kAdvPage, kAdvPage, 3 },
                                                 { kHQMode, kPostprocessOutputGain, 2 } }) };
    return c;
}

class BothProducts : public ::testing::TestWithParam<const PlacementCase*>
{};

} // namespace

INSTANTIATE_TEST_SUITE_P (Editor, BothProducts, ::testing::Values (&compressor(), &softClipper()),
                          editor_test::productCaseName<PlacementCase>);

TEST_P (BothProducts, EveryParameterHasOneControlInTheContainerItsPlacementNames)
{
    const auto& c = *GetParam();
    EditorRig rig (c.product(), c.editorProduct());
    auto& e = rig.e();
    const auto& controls = e.getControls();
    ASSERT_EQ (controls.size(), c.placements.size());
    ASSERT_EQ (c.controlOrder.size(), c.placements.size());

    std::map<Component*, std::vector<int>> expectedChildren;
    for (int i : c.controlOrder)
    {
        SCOPED_TRACE (i);
        const auto& control = controls[(std::size_t) i];
        ASSERT_NE (control, nullptr);
        EXPECT_EQ ((int) control->getParameterIndex(), i);
        Component* expected = nullptr;
        switch (c.placements[(std::size_t) i])
        {
            case 0: expected = &e.getMainArea(); break;
            case 1: expected = &e.getTaskColumn(); break;
            case 2:
            case 3: expected = &e.getAdvancedPane(); break;
            case 4:
                expected = e.getAdvancedPages().at ((std::size_t) control->getDescriptor().advancedPage).get();
                break;
        }
        EXPECT_EQ (control->getParentComponent(), expected);
        expectedChildren[expected].push_back (i);

        // The row's rectangle, moved into the container.
        const auto& b = control->getDescriptor().bounds;
        const auto origin = expected->getScreenPosition() - e.getRootContainer().getScreenPosition();
        auto inEditor = control->getBounds();
        if (expected->getParentComponent() == &e.getAdvancedPane())
            inEditor += e.getAdvancedPane().getPosition() + expected->getPosition();
        else
            inEditor += expected->getPosition();
        (void) origin;
        EXPECT_EQ (inEditor, Rectangle<int> ((int) b.x, (int) b.y, (int) b.width, (int) b.height));
    }

    // Each container holds its controls in the product's control order
    // (after the pages, in the pane).
    for (auto& [container, indices] : expectedChildren)
    {
        auto* meta = dynamic_cast<QWKMetaComponent*> (container);
        ASSERT_NE (meta, nullptr);
        std::vector<int> held;
        for (auto& child : meta->components)
            if (auto* control = dynamic_cast<QWKControl*> (child.get()))
                held.push_back ((int) control->getParameterIndex());
        EXPECT_EQ (held, indices);
    }
}

// A host's bus layout hides the link controls it rules out (the compressor's
// Left/Right and Front/Back links on stereo sit where its Mode and Side Gain
// are): each control the processor hides for the layout is hidden, every
// other control of the pages shows as its show and hide lists ask, and no
// two controls shown on one page overlap. Back on a layout that allows it, a
// hidden control shows again.
TEST_P (BothProducts, ControlsTheChannelLayoutRulesOutAreHiddenAndNoneShownOverlap)
{
    const auto& c = *GetParam();
    EditorRig rig (c.product(), c.editorProduct());
    auto& p = rig.p();
    auto& e = rig.e();
    const auto prepare = [&] (const AudioChannelSet& set) {
        auto layout = p.getBusesLayout();
        layout.inputBuses.getReference (0) = set;
        layout.outputBuses.getReference (0) = set;
        if (layout.inputBuses.size() > 1) layout.inputBuses.getReference (1) = set;
        ASSERT_TRUE (p.setBusesLayout (layout));
        p.setRateAndBufferSizeDetails (48000.0, 512);
        p.prepareToPlay (48000.0, 512);
        e.timerCallback();
    };

    std::set<unsigned> everHidden;
    for (const auto& set : { AudioChannelSet::stereo(), AudioChannelSet::create5point1(), AudioChannelSet::mono(),
                             AudioChannelSet::stereo() })
    {
        SCOPED_TRACE (set.getDescription().toStdString());
        prepare (set);
        std::set<std::int32_t> hidden;
        std::vector<QWKControl*> shownOnPages;
        for (const auto& control : e.getControls())
        {
            const auto i = control->getParameterIndex();
            const bool layoutHidden = p.parameter ((int) i).isHiddenForLayout();
            if (layoutHidden)
            {
                hidden.insert ((std::int32_t) i);
                everHidden.insert (i);
                EXPECT_FALSE (control->isVisible()) << i << " " << control->getDescriptor().name;
            }
            // A sketch's handles share the sketch's area by design.
            else if (control->getDescriptor().advancedPage >= 0 && control->isVisible()
                     && dynamic_cast<QWKSketchControl*> (control.get()) == nullptr)
                shownOnPages.push_back (control.get());
        }
        EXPECT_EQ (e.getHiddenParameters(), hidden);
        for (std::size_t a = 0; a < shownOnPages.size(); ++a)
            for (std::size_t b = a + 1; b < shownOnPages.size(); ++b)
            {
                const auto& x = *shownOnPages[a];
                const auto& y = *shownOnPages[b];
                if (x.getParentComponent() != y.getParentComponent()) continue;
                EXPECT_FALSE (x.getBounds().intersects (y.getBounds()))
                    << x.getDescriptor().name << " over " << y.getDescriptor().name;
            }
    }
    // Stereo hides some link controls and 5.1 shows them again.
    EXPECT_FALSE (everHidden.empty());
    prepare (AudioChannelSet::create5point1());
    for (const auto i : everHidden)
    {
        if (! p.parameter ((int) i).isHiddenForLayout())
        {
            EXPECT_TRUE (e.getControls()[i]->isVisible()) << i;
        }
    }
}

TEST_P (BothProducts, RootChildrenGoFromTheSketchHostUpToTheModalViewer)
{
    const auto& c = *GetParam();
    EditorRig rig (c.product(), c.editorProduct());
    auto& e = rig.e();
    auto& root = e.getRootContainer();
    const std::vector<Component*> expected {
        &e.getSketchHost(),  &e.getAdvancedPane(),    &e.getMainArea(),         &e.getTaskColumn(),
        &e.getHUD(),         &e.getBannerToolbar (2), &e.getBannerToolbar (3),  e.presetBrowserView.get(),
        &e.getMainToolbar(), &e.getTaskButtons(),     &e.getFocusRingOverlay(), &e.getModalViewer()
    };
    std::vector<Component*> actual;
    for (int i = 0; i < root.getNumChildComponents(); ++i)
        actual.push_back (root.getChildComponent (i));
    EXPECT_EQ (actual, expected);
    EXPECT_EQ (root.getParentComponent(), &e);
    EXPECT_EQ ((int) e.getAdvancedPages().size(), c.editorProduct().advancedPageCount);
}

// At a host rate the DSP cannot run the processor passes audio through;
// the editor says so, and why, in a notice over the window, and takes it
// away once the host prepares a rate the DSP runs at. The notice is drawn:
// a dark box with light text in it.
TEST_P (BothProducts, ANoticeSaysWhyWhileTheHostRateIsOneTheDSPCannotRun)
{
    const auto& c = *GetParam();
    EditorRig rig (c.product(), c.editorProduct());
    auto& e = rig.e();
    auto& p = rig.p();
    auto& root = e.getRootContainer();
    const int children = root.getNumChildComponents();
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    e.timerCallback();
    EXPECT_EQ (e.getDSPNotice(), nullptr);

    const struct
    {
        double rate;
        const char* shown;
    } rates[] = { { 1234.5678, "1234.5678 Hz" }, { 7999.0, "7999 Hz" }, { 768001.0, "768001 Hz" } };
    for (const auto& r : rates)
    {
        SCOPED_TRACE (r.rate);
        p.setRateAndBufferSizeDetails (r.rate, 512);
        p.prepareToPlay (r.rate, 512);
        e.timerCallback();
        auto* notice = e.getDSPNotice();
        ASSERT_NE (notice, nullptr);
        EXPECT_TRUE (notice->isVisible());
        EXPECT_EQ (notice->getParentComponent(), &root);
        EXPECT_EQ (root.getChildComponent (root.getNumChildComponents() - 1), notice) << "above every layer";
        EXPECT_TRUE (root.getLocalBounds().contains (notice->getBounds()));
        const std::string text = notice->getText();
        EXPECT_EQ (0u, text.find ("Bypassed")) << text;
        EXPECT_NE (std::string::npos, text.find (r.shown)) << text;
        EXPECT_NE (std::string::npos, text.find ("8000 to 768000 Hz")) << text;
    }

    // Drawn as the render thread draws it.
    auto* notice = e.getDSPNotice();
    ASSERT_NE (notice, nullptr);
    const int w = notice->getWidth(), h = notice->getHeight();
    notice->scaffold->bounds.width = w;
    notice->scaffold->bounds.height = h;
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (w, h));
    surface->canvas()->clear (0);
    notice->getPainter()->paint (surface->canvas());
    const auto image = surface->makeImageSnapshot();
    int box = 0, ink = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const std::uint32_t px = image->pixel (x, y);
            box += px == QWKAudioProcessorEditor::DSPNotice::boxColour;
            ink += (px >> 24) == 0xff && (px & 0xff) > 0xc0 && ((px >> 8) & 0xff) > 0xc0;
        }
    EXPECT_GT (box, w * h / 2) << "the box fills the notice";
    EXPECT_GT (ink, 50) << "the text is drawn in it";

    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    e.timerCallback();
    EXPECT_EQ (e.getDSPNotice(), nullptr);
    EXPECT_EQ (root.getNumChildComponents(), children);
}

TEST_P (BothProducts, WindowSizeFollowsThePaneAtTheStoredScale)
{
    const auto& c = *GetParam();
    const auto& ep = c.editorProduct();
    {
        EditorRig rig (c.product(), ep);
        EXPECT_FALSE (rig.e().isAdvancedPaneOpen());
        EXPECT_EQ (rig.e().getWidth(), (int) ep.closedWidth());
        EXPECT_EQ (rig.e().getHeight(), 436);
        EXPECT_FALSE (rig.e().getAdvancedPane().isVisible());
        rig.e().setAdvancedPaneOpen (true, false);
        EXPECT_EQ (rig.e().getWidth(), (int) ep.openWidth());
        EXPECT_TRUE (rig.e().getAdvancedPane().isVisible());
        EXPECT_EQ (rig.p().pluginState.isAdvancedPaneOpen(), true);
    }
    {
        // 80 %: floor(0.8 x base) wide, the height in proportion.
        EditorRig rig (c.product(), ep, [] (QWKAudioProcessor&, QWKUserPrefs& prefs) { prefs.uiScale.set (80); });
        const int width = (int) std::floor (0.8 * ep.closedWidth());
        EXPECT_EQ (rig.e().getWidth(), width);
        EXPECT_EQ (rig.e().getHeight(), (int) std::floor ((double) width / ep.closedWidth() * 436.0));
    }
}

TEST_P (BothProducts, AlwaysOpenAdvancedPaneOverridesTheStoredClosedPane)
{
    const auto& c = *GetParam();
    EditorRig rig (c.product(), c.editorProduct(), [] (QWKAudioProcessor& p, QWKUserPrefs& prefs) {
        p.pluginState.setAdvancedPaneOpen (false);
        prefs.alwaysOpenAdvPane.set (QWKUserPrefs::AlwaysOpenAdvPane::enabled);
    });
    EXPECT_TRUE (rig.e().isAdvancedPaneOpen());
    EXPECT_EQ (rig.e().getWidth(), (int) c.editorProduct().openWidth());

    EditorRig stored (c.product(), c.editorProduct(),
                      [] (QWKAudioProcessor& p, QWKUserPrefs&) { p.pluginState.setAdvancedPaneOpen (true); });
    EXPECT_TRUE (stored.e().isAdvancedPaneOpen());
}

TEST_P (BothProducts, OnlyTheStoredPageIsVisibleAndThePagesStandOnItWithoutSliding)
{
    const auto& c = *GetParam();
    const auto last = c.editorProduct().advancedPageCount - 1;
    const auto adv = (unsigned) c.editorProduct().advancedPageParameter;
    for (int page = 0; page <= last; ++page)
    {
        SCOPED_TRACE (page);
        EditorRig rig (c.product(), c.editorProduct(), [&] (QWKAudioProcessor& p, QWKUserPrefs&) {
            p.parameter ((int) adv).setValueNotifyingHost (plainToNormalised (p.product().table, adv, (float) page));
        });
        EXPECT_EQ (rig.e().getPageTransition().position, (float) page);
        const auto& pages = rig.e().getAdvancedPages();
        for (std::size_t i = 0; i < pages.size(); ++i)
            EXPECT_EQ (pages[i]->isVisible(), (int) i == page) << "page " << i;
    }
}

TEST_P (BothProducts, ATickWithoutChangesPushesNoValueAndAChangedParameterReachesItsControl)
{
    const auto& c = *GetParam();
    EditorRig rig (c.product(), c.editorProduct());
    auto& e = rig.e();
    e.timerCallback(); // takes the changes the processor made before the window opened
    const auto settled = e.controlValueUpdates();
    e.timerCallback();
    e.timerCallback();
    EXPECT_EQ (e.controlValueUpdates(), settled);

    // Every parameter, one at a time: the next tick pushes the parameters
    // whose value the change moved (links may move others too), and the
    // control shows the new value.
    for (unsigned i = 0; i < e.getControls().size(); ++i)
    {
        SCOPED_TRACE (i);
        auto& parameter = rig.p().parameter ((int) i);
        std::vector<float> before;
        for (unsigned j = 0; j < e.getControls().size(); ++j)
            before.push_back (rig.p().parameter ((int) j).getValue());
        parameter.setValueNotifyingHost (parameter.getValue() < 0.5f ? 1.0f : 0.0f);
        int moved = 0;
        for (unsigned j = 0; j < e.getControls().size(); ++j)
            moved += rig.p().parameter ((int) j).getValue() != before[j] ? 1 : 0;
        const auto n = e.controlValueUpdates();
        e.timerCallback();
        EXPECT_GE (e.controlValueUpdates() - n, moved);
        EXPECT_EQ (e.getControls()[i]->getDisplayedValue(), parameter.getUIValue());
        const auto afterChange = e.controlValueUpdates();
        e.timerCallback();
        EXPECT_EQ (e.controlValueUpdates(), afterChange) << "a second tick pushes nothing";
    }
}

TEST_P (BothProducts, ANewEditorShowsThatTheProcessorIsLearningMidi)
{
    const auto& c = *GetParam();
    EditorRig rig (c.product(), c.editorProduct(),
                   [] (QWKAudioProcessor& p, QWKUserPrefs&) { p.midiLearnActive.store (true); });
    EXPECT_TRUE (rig.e().isMidiLearnActive());
    EXPECT_TRUE (rig.e().getSketchHost().midiLearnActive.load());
    const auto hq = (std::size_t) c.editorProduct().hqModeParameter;
    for (std::size_t i = 0; i < rig.e().getControls().size(); ++i)
    {
        EXPECT_TRUE (rig.e().getControls()[i]->midiLearnActive);
        // MIDI learn never maps HQ Mode: a click on it must not make it the
        // learning target by focusing it.
        EXPECT_EQ (rig.e().getControls()[i]->getMouseClickGrabsKeyboardFocus(), i != hq) << i;
    }
}

TEST_P (BothProducts, AnExceptionInATickEndsThatTickOnlyAndTheEditorKeepsRunning)
{
    const auto& c = *GetParam();
    EditorRig rig (c.product(), c.editorProduct());
    auto& e = rig.e();
    ASSERT_TRUE (rig.p().editorQueue.isConsumerSeen());
    ASSERT_TRUE (rig.p().editorQueue.push ([] (QWKAudioProcessorEditor*) { throw std::runtime_error ("queued"); }));
    EXPECT_NO_THROW (e.timerCallback());

    auto& parameter = rig.p().parameter ((int) c.mainControl);
    parameter.setValueNotifyingHost (parameter.getValue() < 0.5f ? 0.75f : 0.25f);
    e.timerCallback();
    EXPECT_EQ (e.getControls()[c.mainControl]->getDisplayedValue(), parameter.getUIValue());
}

// ---- Locks ------------------------------------------------------------------------

TEST (EditorLocks, ANumberEntryEndsTheLocksAndRefusedLocksAreWrittenBack)
{
    const auto& c = compressor();
    // 0 (the master switch) and 54 (Reset Meters, momentary) cannot be
    // locked; "5" is a number, so it and everything after it read unlocked.
    const String stored = R"({"0":true,"1":true,"2":false,"3":true,"4":true,"5":1,"6":true,"54":true})";
    EditorRig rig (c.product(), c.editorProduct(), [&] (QWKAudioProcessor& p, QWKUserPrefs&) {
        std::vector<bool> locks (MRV0066Param::kParameterCount, false);
        p.pluginState.setParameterLockStates (locks);
        auto& record = const_cast<XmlElement&> (p.pluginState.getRecord());
        record.setAttribute (QWKPluginState::lockStatesKey, stored);
    });
    const auto& controls = rig.e().getControls();
    const std::vector<bool> expected = [] {
        std::vector<bool> v (MRV0066Param::kParameterCount, false);
        v[MRV0066Param::kRatio] = v[MRV0066Param::kThreshold] = v[MRV0066Param::kCompListen] = true;
        return v;
    }();
    for (std::size_t i = 0; i < controls.size(); ++i)
        EXPECT_EQ (controls[i]->getPainter()->getPending().locked, (bool) expected[i]) << i;
    // Written back: the refused lock of parameter 0 is gone from the state,
    // and the whole record is rewritten in full.
    EXPECT_EQ (rig.p().pluginState.getParameterLockStates(), expected);
    const auto text = rig.p().pluginState.getRecord().getStringAttribute (QWKPluginState::lockStatesKey);
    EXPECT_NE (text, stored);
    EXPECT_TRUE (text.contains ("\"56\":false"));
}

TEST (EditorLocks, LocksTheControlsAcceptAreLeftAsStored)
{
    const auto& c = compressor();
    String written;
    EditorRig rig (c.product(), c.editorProduct(), [&] (QWKAudioProcessor& p, QWKUserPrefs&) {
        std::vector<bool> locks (MRV0066Param::kParameterCount, false);
        locks[MRV0066Param::kThreshold] = locks[MRV0066Param::kSoftClipLimiterBrickwall] = true;
        p.pluginState.setParameterLockStates (locks);
        // A text the state itself would not write: rewriting it would show.
        auto& record = const_cast<XmlElement&> (p.pluginState.getRecord());
        written = record.getStringAttribute (QWKPluginState::lockStatesKey) + " ";
        record.setAttribute (QWKPluginState::lockStatesKey, written);
    });
    EXPECT_EQ (rig.p().pluginState.getRecord().getStringAttribute (QWKPluginState::lockStatesKey), written);
    EXPECT_TRUE (rig.e().getControls()[MRV0066Param::kThreshold]->getPainter()->getPending().locked);
    EXPECT_TRUE (rig.e().getControls()[MRV0066Param::kSoftClipLimiterBrickwall]->getPainter()->getPending().locked);
}

// ---- The value fan-out ---------------------------------------------------------------

namespace
{

// Compressor rows: Soft Clip On/Off at 0 and Comp Listen at 1 both make the
// soft-clip section's controls (Soft Clip Saturation On/Off to Soft Clip
// Output) inactive.
constexpr unsigned softClipOnOff = MRV0066Param::kSoftClipOnOff, listenSwitch = MRV0066Param::kCompListen,
                   softClipControl = MRV0066Param::kSoftClipMode;

} // namespace

TEST (EditorFanOut, TwoDisablersKeepAControlInactiveUntilBothReleaseIt)
{
    const auto& c = compressor();
    EditorRig rig (c.product(), c.editorProduct());
    auto& e = rig.e();
    auto& control = *e.getControls()[softClipControl];
    rig.setPlain (softClipOnOff, 1.0f);
    rig.setPlain (listenSwitch, 0.0f);
    e.timerCallback();
    ASSERT_FALSE (control.isInactive());

    rig.setPlain (softClipOnOff, 0.0f);
    e.timerCallback();
    EXPECT_TRUE (control.isInactive());
    rig.setPlain (listenSwitch, 1.0f);
    e.timerCallback();
    EXPECT_TRUE (control.isInactive());
    rig.setPlain (softClipOnOff, 1.0f); // one still holds it
    e.timerCallback();
    EXPECT_TRUE (control.isInactive());
    rig.setPlain (listenSwitch, 0.0f); // a value without an entry releases it
    e.timerCallback();
    EXPECT_FALSE (control.isInactive());
}

TEST (EditorFanOut, TheShowAndHideListsOfTheValueDecideVisibility)
{
    const auto& c = compressor();
    EditorRig rig (c.product(), c.editorProduct());
    auto& e = rig.e();
    constexpr unsigned vuMode = MRV0066Param::kVuMeterMode, referenceLevel = MRV0066Param::kVuMeterRefLevel;
    for (const auto& [mode, shown] : { std::pair { 2.0f, true }, { 0.0f, false }, { 2.0f, true }, { 3.0f, false } })
    {
        rig.setPlain (vuMode, mode);
        e.timerCallback();
        EXPECT_EQ (e.getControls()[referenceLevel]->isVisible(), shown) << mode;
    }
}

TEST (EditorFanOut, AnAdvancedPaneValueChangedWhileThePaneIsClosedFlashesTheAdvancedButton)
{
    const auto& c = compressor();
    EditorRig rig (c.product(), c.editorProduct());
    auto& e = rig.e();
    ASSERT_FALSE (e.isAdvancedPaneOpen());
    constexpr unsigned hqMode = MRV0066Param::kHQMode, mainControl = MRV0066Param::kThreshold;
    auto flashes = e.attentionFlashes();

    rig.setPlain (hqMode, 1.0f);
    e.timerCallback();
    EXPECT_EQ (e.attentionFlashes(), ++flashes);

    // The same value again (as the construction pull does) is no change.
    e.updateControlValue (hqMode, e.getControls()[hqMode]->getDisplayedValue(), 0.0f);
    EXPECT_EQ (e.attentionFlashes(), flashes);

    // A control of the main area never flashes it.
    rig.setPlain (mainControl, -20.0f);
    e.timerCallback();
    EXPECT_EQ (e.attentionFlashes(), flashes);

    e.setAdvancedPaneOpen (true, false);
    rig.setPlain (hqMode, 0.0f);
    e.timerCallback();
    EXPECT_EQ (e.attentionFlashes(), flashes);
}

TEST (EditorFanOut, AnIndexPastTheControlsIsRefused)
{
    const auto& c = compressor();
    EditorRig rig (c.product(), c.editorProduct());
    EXPECT_THROW (rig.e().updateControlValue (MRV0066Param::kParameterCount, 0.0f, 0.0f), std::out_of_range);
}

TEST (EditorPages, AnAdvPageChangeSlidesThePagesAndAnnouncesTheEnd)
{
    const auto& c = compressor();
    EditorRig rig (c.product(), c.editorProduct());
    auto& e = rig.e();
    int finished = 0;
    struct Counter : QWKSignals::Trackable
    {
        int* count;
        void hit() { ++*count; }
    } counter;
    counter.count = &finished;
    e.pageTransitionFinished.connect (&counter, &Counter::hit);
    e.timerCallback();
    e.timerCallback();
    finished = 0;

    rig.setPlain (MRV0066Param::kAdvPage, 1.0f);
    const long double k = std::pow (0.001L, 1.0L / 30.0L);
    long double reference = 0.0L;
    for (int tick = 1; tick <= 30; ++tick)
    {
        e.timerCallback();
        reference = 1.0L + k * (reference - 1.0L);
        EXPECT_NEAR (e.getPageTransition().position, (double) reference, 1e-5) << tick;
        // A page is visible exactly while it overlaps the pane.
        const float offset = -388.0f * e.getPageTransition().position;
        for (auto& page : e.getAdvancedPages())
            EXPECT_EQ (page->isVisible(),
                       page->getX() + page->getWidth() + offset > 0.0f && page->getX() + offset < page->getWidth());
    }
    e.timerCallback(); // the snap
    EXPECT_EQ (e.getPageTransition().position, 1.0f);
    EXPECT_FALSE (e.getAdvancedPages()[0]->isVisible());
    EXPECT_TRUE (e.getAdvancedPages()[1]->isVisible());
    EXPECT_EQ (finished, 0);
    e.timerCallback();
    EXPECT_EQ (finished, 1);
    e.timerCallback();
    EXPECT_EQ (finished, 1);
}

// ---- A table with rows the products do not have ---------------------------------------

namespace
{

// The compressor's table with two rows changed: the VU Meter Ref Level
// control placed nowhere (code 5), and the VU Meter Mode with show and hide
// lists for its first two values only.
constexpr unsigned vuMeterMode = MRV0066Param::kVuMeterMode, vuMeterRefLevel = MRV0066Param::kVuMeterRefLevel;

const QWKProduct& alteredProduct()
{
    static const editor_test::ChangedProduct altered (MRV0066::product(), [] (auto& rows) {
        rows[vuMeterRefLevel].section = 5;
        rows[vuMeterMode].shownByChoice = { {}, { vuMeterRefLevel } };
        rows[vuMeterMode].hiddenByChoice = { { vuMeterRefLevel }, {} };
    });
    return altered.product();
}

} // namespace

TEST (EditorAlteredTable, AControlPlacedNowhereExistsButIsNeverShown)
{
    EditorRig rig (alteredProduct(), MRV0066::editorProduct());
    auto& e = rig.e();
    const auto& control = e.getControls()[vuMeterRefLevel];
    ASSERT_NE (control, nullptr);
    EXPECT_EQ (control->getParentComponent(), nullptr);
    EXPECT_FALSE (control->isShowing());
    // Its value still reaches it.
    rig.setPlain (vuMeterRefLevel, 3.0f);
    e.timerCallback();
    EXPECT_EQ (control->getDisplayedValue(), rig.p().parameter ((int) vuMeterRefLevel).getUIValue());
}

TEST (EditorAlteredTable, AValueBeyondTheShowAndHideListsChangesNoVisibility)
{
    EditorRig rig (alteredProduct(), MRV0066::editorProduct());
    auto& e = rig.e();
    auto& control = *e.getControls()[vuMeterRefLevel];
    rig.setPlain (vuMeterMode, 1.0f);
    e.timerCallback();
    ASSERT_TRUE (control.isVisible());
    for (const float beyond : { 2.0f, 3.0f })
    {
        rig.setPlain (vuMeterMode, beyond);
        e.timerCallback();
        EXPECT_TRUE (control.isVisible()) << beyond;
    }
    rig.setPlain (vuMeterMode, 0.0f);
    e.timerCallback();
    EXPECT_FALSE (control.isVisible());
    rig.setPlain (vuMeterMode, 3.0f);
    e.timerCallback();
    EXPECT_FALSE (control.isVisible());
}

// ---- On the desktop, with OpenGL ------------------------------------------------------

TEST (EditorWindow, OpensAndClosesTwentyTimesInOneInstanceAndDrawsEachTime)
{
    const auto& c = compressor();
    EditorRig rig (c.product(), c.editorProduct());
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        rig.editor.reset();
        rig.openEditor();
        auto& e = rig.e();
        editor_test::FrameWatch frames (e);
        // Closed as a host does at the end of the round: the window goes
        // with the editor.
        const editor_test::OnScreen onScreen (e);
        ASSERT_TRUE (frames.waitForFrames (2));
        EXPECT_FALSE (e.hasGLFailed());
        EXPECT_EQ (e.failureNotice(), nullptr);
    }
    rig.editor.reset();
    // Every window let go of the processor's queue.
    EXPECT_FALSE (rig.p().editorQueue.isConsumerSeen());
}

namespace
{

// An editor whose context reports an OpenGL older than the frame needs.
class OldGLEditor : public QWKAudioProcessorEditor
{
public:
    using QWKAudioProcessorEditor::QWKAudioProcessorEditor;

protected:
    const char* glVersionText() override { return "2.1 Mesa 22.3.6"; }
};

} // namespace

TEST (EditorWindow, WithoutUsableOpenGLTheWindowShowsTheNoticeAndTheControlsStillFollow)
{
    const auto& c = compressor();
    editor_test::Folders folders;
    QWKAudioProcessor processor (c.product());
    OldGLEditor e (processor, c.editorProduct());
    editor_test::FrameWatch frames (e);
    const editor_test::OnScreen onScreen (e);
    ASSERT_TRUE (frames.waitForFrames (1));
    e.timerCallback(); // the tick after the failed frame detaches and covers
    EXPECT_TRUE (e.hasGLFailed());
    ASSERT_NE (e.failureNotice(), nullptr);
    EXPECT_TRUE (e.failureNotice()->isVisible());
    EXPECT_FALSE (e.context.isAttached());

    auto& parameter = processor.parameter ((int) MRV0066Param::kThreshold);
    parameter.setValueNotifyingHost (parameter.getValue() < 0.5f ? 0.9f : 0.1f);
    e.timerCallback();
    EXPECT_EQ (e.getControls()[MRV0066Param::kThreshold]->getDisplayedValue(), parameter.getUIValue());
    EXPECT_FALSE (e.context.isAttached());
}

// ---- Damaged preferences --------------------------------------------------

namespace
{

// What this process has read and written through system calls so far
// (/proc/self/io: rchar and wchar, every file, pipe and socket).
struct IoCounts
{
    std::uint64_t read = 0, written = 0;
};

IoCounts ioCounts()
{
    IoCounts counts;
    std::ifstream in ("/proc/self/io");
    std::string name;
    std::uint64_t value = 0;
    while (in >> name >> value)
    {
        if (name == "rchar:") counts.read = value;
        if (name == "wchar:") counts.written = value;
    }
    return counts;
}

// The maker's domain with two valid settings away from their defaults
// (dark mode off, tooltips off) and a third value that makes the file
// hostile. The large parts are written in pieces.
void writeHostilePreferences (const std::filesystem::path& file, std::size_t nesting, std::size_t padding)
{
    std::ofstream out (file, std::ios::binary | std::ios::trunc);
    out << R"({"DarkMode": 0, "Tooltips": 0, "x": )";
    const std::string chunk (1 << 16, 'a');
    if (padding > 0)
    {
        out << '"';
        for (std::size_t done = 0; done < padding; done += chunk.size())
            out.write (chunk.data(), (std::streamsize) std::min (chunk.size(), padding - done));
        out << '"';
    }
    else
    {
        out << std::string (nesting, '[') << std::string (nesting, ']');
    }
    out << "}\n";
}

} // namespace

// A preferences file that is small but deeply nested, or simply huge, is
// no file of ours: the editor opens at once (measured in bytes moved, not
// time), with every setting at its default in memory; the file is moved
// aside as damaged, and what is written back holds only our own values.
// Before the store bounded what it reads, a 20 KB file nested 10,000 deep
// was written back as 400 MB each time an editor opened, and deeper ones
// ended the editor's construction with an exception.
TEST (EditorPreferences, AHostilePreferencesFileIsMovedAsideAndTheEditorOpensOnDefaults)
{
    const struct
    {
        const char* name;
        std::size_t nesting, padding;
    } files[] = {
        { "nested 100 deep", 100, 0 },
        { "nested 10,000 deep", 10'000, 0 },
        { "nested 1,000,000 deep", 1'000'000, 0 },
        { "100 MB", 0, std::size_t (100) << 20 },
    };
    for (const auto& f : files)
    {
        SCOPED_TRACE (f.name);
        EditorRig rig (MRV0066::product(), MRV0066::editorProduct());
        rig.editor.reset();

        const auto file = preferences::domainFile (makePreferencesAppID ("").text());
        writeHostilePreferences (file, f.nesting, f.padding);
        const auto hostileSize = std::filesystem::file_size (file);
        preferences::discardProcessState(); // as in a new host process

        const auto before = ioCounts();
        ASSERT_NO_THROW (rig.openEditor());
        const auto after = ioCounts();

        // Neither the 2 MB nor the 100 MB file was read, nor anything
        // written back grown: the preference files take a few kilobytes each
        // way (about 20 KB read and 6 KB written here).
        EXPECT_LT (after.read - before.read, std::uint64_t (1) << 20);
        EXPECT_LT (after.written - before.written, std::uint64_t (64) << 10);

        const auto& prefs = rig.e().getPreferences();
        EXPECT_EQ (prefs.darkMode.get(), QWKUserPrefs::DarkMode::automatic);
        EXPECT_EQ (prefs.tooltips.get(), QWKUserPrefs::Tooltips::enabled);

        auto aside = file;
        aside += ".corrupt";
        EXPECT_TRUE (std::filesystem::exists (aside) && std::filesystem::file_size (aside) == hostileSize);

        // Written back: the maker's entries, each a number or a text.
        const auto written = nlohmann::json::parse (std::ifstream (file));
        ASSERT_TRUE (written.is_object());
        EXPECT_FALSE (written.contains ("x"));
        for (const auto& [key, value] : written.items())
        {
            SCOPED_TRACE (key);
            EXPECT_TRUE (value.is_number_integer() || value.is_string());
        }
        EXPECT_EQ (written.value ("DarkMode", -1), 2);
        EXPECT_LT (std::filesystem::file_size (file), 1024u);
    }
}
