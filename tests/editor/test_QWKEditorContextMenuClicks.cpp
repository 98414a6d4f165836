// The right-click menu as a user opens it: the editor of a prepared
// processor on screen, a right button pressed and released through the
// window's peer, and the menu read from the window JUCE shows. The menu's
// parameter section must name what was clicked, and its "Reset to Factory
// Default Value", chosen in that window, must return that parameter, and no
// other, to the default of its table row.
//
// What is clicked, on every page of the advanced pane (the main area and the
// sidebar on the first only):
// - every control on screen, at its centre;
// - a handle a sketch draws for a parameter, at the handle's centre;
// - a sketch whose parameters show no handle of their own, away from every
//   handle: its section stands for all of its parameters, and the reset
//   returns each of them.

#include "tests/editor/EditorProducts.h"
#include "tests/editor/EditorRig.h"
#include "tests/editor/UserInput.h"

#include "gui/controls/QWKSketchControl.h"
#include "params/ParameterConversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace juce;
using editor_test::EditorRig;
using editor_test::ProductCase;
using editor_test::ShownMenu;
using editor_test::UserInput;

namespace
{

bool onAdvancedPane (const ParameterDescriptor& row) { return row.section >= 2; }

// A sketch's handle for its parameter, when it shows one to click.
std::optional<Point<float>> handleCentre (QWKSketchControl& control)
{
    const auto painter = control.getSketchPainter();
    const auto r = painter->hitRect.load();
    if (painter->hidden.load() || r.width <= 0.0f || r.height <= 0.0f) return std::nullopt;
    return Point<float> { r.x + r.width / 2.0f, r.y + r.height / 2.0f };
}

// A disabled control that an enabled one on screen covers at its centre:
// clicks go through it to the other.
bool standsInForAnother (QWKAudioProcessorEditor& e, QWKControl& control)
{
    if (control.isEnabled()) return false;
    const auto centre = control.getLocalBounds().toFloat().getCentre();
    for (const auto& other : e.getControls())
    {
        if (other.get() == &control || ! other->isShowing() || ! other->isEnabled()) continue;
        if (other->getLocalBounds().toFloat().contains (other->getLocalPoint (&control, centre))) return true;
    }
    return false;
}

// What one click is expected to do.
struct Target
{
    String header;
    String resetItem;
    std::vector<unsigned> parameters;
};

class ContextMenuClicks : public ::testing::TestWithParam<const ProductCase*>
{
protected:
    // Right-clicks at `at` (a point of `c`), checks the section against the
    // target and resets through the menu. False when the menu never closed.
    bool rightClickAndReset (Component& c, Point<float> at, const Target& target)
    {
        auto& p = rig->p();
        const auto& table = p.product().table;
        const auto values = [&] {
            std::vector<float> v;
            for (unsigned i = 0; i < table.size(); ++i)
                v.push_back (p.parameter ((int) i).getValue());
            return v;
        };
        const auto initial = values();
        // Away from the factory default, so that the reset shows.
        for (const auto q : target.parameters)
        {
            const float d = plainToNormalised (table, q, table.descriptor (q).defaultValue);
            p.parameter ((int) q).setValueNotifyingHost (d < 0.5f ? 1.0f : 0.0f);
        }
        const auto before = values();

        user->rightClick (user->inWindow (c, at));
        const ShownMenu menu;
        bool reset = false;
        EXPECT_TRUE (menu.isShown()) << "no menu opened";
        if (menu.isShown() && ! menu.entries.empty())
        {
            EXPECT_TRUE (menu.entries[0].header);
            EXPECT_EQ (menu.entries[0].text, target.header) << "the menu names something else";
            const auto* item = menu.find (target.resetItem);
            EXPECT_NE (item, nullptr) << "no item " << target.resetItem;
            // A control greyed out by another parameter offers no reset.
            reset = item != nullptr && item->canChoose && menu.choose (target.resetItem);
        }
        if (! reset) PopupMenu::dismissAllActiveMenus();
        const bool closed = editor_test::pumpUntil ([&] { return ! rig->e().isMenuShowing(); });
        EXPECT_TRUE (closed) << "the menu never closed";

        if (reset)
        {
            ++resets;
            for (unsigned i = 0; i < table.size(); ++i)
            {
                const bool member = std::find (target.parameters.begin(), target.parameters.end(), i)
                                    != target.parameters.end();
                const float expected =
                    member ? plainToNormalised (table, i, table.descriptor (i).defaultValue) : before[i];
                EXPECT_EQ (p.parameter ((int) i).getValue(), expected)
                    << (member ? "not back at its default: " : "moved by the reset: ") << i << " "
                    << table.descriptor (i).name;
            }
        }
        // Back as it was, so that the next click finds the page as the user
        // left it.
        for (unsigned i = 0; i < table.size(); ++i)
            p.parameter ((int) i).setValueNotifyingHost (initial[i]);
        return closed;
    }

    std::unique_ptr<EditorRig> rig;
    std::optional<UserInput> user;
    int resets = 0;
};

} // namespace

INSTANTIATE_TEST_SUITE_P (Editor, ContextMenuClicks,
                          ::testing::Values (&editor_test::compressorCase(), &editor_test::softClipperCase()),
                          editor_test::productCaseName<ProductCase>);

TEST_P (ContextMenuClicks, ARightClickOnEveryControlNamesItAndResetsOnlyIt)
{
    const auto& c = *GetParam();
    const auto& editorProduct = c.editorProduct();
    const auto& sketches = editorProduct.layout.sketchElementSpecs;
    std::set<unsigned> reached, everShown;

    for (int page = 0; page < editorProduct.advancedPageCount; ++page)
    {
        SCOPED_TRACE ("page " + std::to_string (page));
        rig = std::make_unique<EditorRig> (c.product(), editorProduct, [&] (QWKAudioProcessor& p, QWKUserPrefs&) {
            p.pluginState.setAdvancedPaneOpen (true);
            const auto adv = (unsigned) editorProduct.advancedPageParameter;
            p.parameter ((int) adv).setValueNotifyingHost (plainToNormalised (p.product().table, adv, (float) page));
            // Prepared as a host prepares it: the controls its bus layout
            // rules out are hidden.
            p.setRateAndBufferSizeDetails (48000.0, 512);
            p.prepareToPlay (48000.0, 512);
        });
        auto& e = rig->e();
        // The test ticks the editor itself; its timer would tick whenever
        // the message loop runs for the menus.
        e.stopTimer();
        editor_test::FrameWatch frames (e);
        editor_test::OnScreen shown (e);
        // The sketches place their handles once they have drawn.
        ASSERT_TRUE (frames.waitForFrames (3));
        user.emplace (e);

        std::set<std::int32_t> groupsClicked;
        for (const int index : c.controlOrder)
        {
            auto& control = *e.getControls()[(std::size_t) index];
            const auto& row = control.getDescriptor();
            if ((page > 0 && ! onAdvancedPane (row)) || ! control.isShowing()) continue;
            everShown.insert ((unsigned) index);
            SCOPED_TRACE (std::to_string (index) + " " + row.name);

            auto* sketchControl = dynamic_cast<QWKSketchControl*> (&control);
            if (sketchControl == nullptr && standsInForAnother (e, control))
            {
                // Unavailable in this channel layout, under the control
                // that takes its place: a click there is that control's.
                everShown.erase ((unsigned) index);
                continue;
            }
            if (sketchControl == nullptr)
            {
                ASSERT_TRUE (rightClickAndReset (control, control.getLocalBounds().toFloat().getCentre(),
                                                 { row.name, "Reset to Factory Default Value", { (unsigned) index } }));
                reached.insert ((unsigned) index);
                continue;
            }
            if (const auto handle = handleCentre (*sketchControl))
            {
                ASSERT_TRUE (rightClickAndReset (control, *handle,
                                                 { row.name, "Reset to Factory Default Value", { (unsigned) index } }));
                reached.insert ((unsigned) index);
                continue;
            }
            // No handle of its own: the sketch's section stands for it.
            if (! groupsClicked.insert (row.sketchId).second) continue;
            const auto& sketch = sketches.at (row.sketchId);
            // The first point of a coarse grid over the sketch that no
            // handle on screen covers.
            std::optional<Point<float>> away;
            for (int gy = 1; gy < 8 && ! away; ++gy)
                for (int gx = 1; gx < 8 && ! away; ++gx)
                {
                    const Point<float> at { (float) control.getWidth() * (float) gx / 8.0f,
                                            (float) control.getHeight() * (float) gy / 8.0f };
                    bool onHandle = false;
                    for (const auto member : sketch.parameterList)
                    {
                        auto& other = dynamic_cast<QWKSketchControl&> (*e.getControls()[(std::size_t) member]);
                        const auto p = other.getLocalPoint (&control, at);
                        onHandle = onHandle || (other.isShowing() && other.hitTest ((int) p.x, (int) p.y));
                    }
                    if (! onHandle) away = at;
                }
            ASSERT_TRUE (away.has_value());
            Target group { sketch.name,
                           sketch.parameterList.size() > 1 ? "Reset to Factory Default Values"
                                                           : "Reset to Factory Default Value",
                           {} };
            for (const auto member : sketch.parameterList)
                group.parameters.push_back ((unsigned) member);
            ASSERT_TRUE (rightClickAndReset (control, *away, group));
            reached.insert (group.parameters.begin(), group.parameters.end());
        }
        user.reset();
    }

    // Every control that showed on some page was reached; most could be
    // reset (a control greyed out by another parameter offers no reset).
    for (const auto index : everShown)
        EXPECT_TRUE (reached.count (index)) << "control " << index << " was not reached";
    EXPECT_GT (everShown.size(), c.controlOrder.size() * 3 / 4);
    EXPECT_GT (resets, (int) everShown.size() / 2);
}
