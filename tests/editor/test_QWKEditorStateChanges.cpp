// What the host hears when the plug-in changes its saved state itself,
// through the editor's own paths (its commands, task buttons and the
// gestures its controls make) and the processor's blocks, with the
// wrappers' side replaced by recorders: the LV2 block announcer (a
// state:StateChanged notification with the next block) and the VST3 host
// side (setDirty). A host that keeps a session marks it modified only when
// told, so every change of the saved state the host did not make tells it:
// towards an LV2 host every one, towards a VST3 host those that are no
// parameter's (it hears the values as edits). The host's own restore, an
// editor opening and a momentary pulse tell nothing.
//
// The built binaries in the hosts' own terms: tests/plugin/hosting/
// test_HostsHearStateChanges.cpp.

#include "tests/editor/EditorProducts.h"
#include "tests/editor/EditorRig.h"
#include "tests/gui/support/MessageLoop.h"

#include "plugin/QWKWrapperHooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test_QWKEditorStateChanges
{

using namespace juce;
using editor_test::EditorRig;
using editor_test::ProductCase;

// The LV2 wrapper's side: counts the notifications asked for.
struct BlockSide final : QWKBlockAnnouncer
{
    void valueChanged (int, float) noexcept override {}
    void stateChanged() noexcept override { ++told; }
    std::atomic<int>& told;
    explicit BlockSide (std::atomic<int>& t) : told (t) {}
};

// The VST3 wrapper's side: counts setDirty.
struct HostSide final : QWKHostAnnouncer
{
    void latencyChanged() override {}
    void willTellLatency (int) noexcept override {}
    void valueChanged (const AudioProcessorParameter&, float) override {}
    void stateChanged() override { ++told; }
    std::atomic<int>& told;
    explicit HostSide (std::atomic<int>& t) : told (t) {}
};

enum class Format
{
    lv2,
    vst3
};

// Three factory presets: the product's default and two others, which store
// the product's main control at its default, its minimum and its maximum.
void installPresets (const QWKProduct& product, unsigned control)
{
    const auto& row = product.table.descriptor (control);
    const char* const uuids[] { product.presets.defaultUuid, "second", "third" };
    const char* const names[] { product.presets.defaultName, "Second", "Third" };
    const float values[] { row.defaultValue, row.minValue, row.maxValue };
    std::string presets;
    for (int k = 0; k < 3; ++k)
        presets += std::string (k > 0 ? "," : "") + R"({"name": ")" + names[k] + R"(", "uuid": ")" + uuids[k]
                   + R"(", "values": {")" + std::to_string (control) + R"(": )" + std::to_string (values[k]) + "}}";
    const auto file = pluginfolders::bundleFolder() / "Contents" / "Resources" / "QWPresets.json";
    std::filesystem::create_directories (file.parent_path());
    std::ofstream (file) << R"({")" << product.presets.pluginCode
                         << R"(": {"sections": [{"section": "Factory", "presets": [)" << presets << "]}]}}";
}

struct Case
{
    const ProductCase& product;
    Format format;
};

void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.product.name << (c.format == Format::lv2 ? " LV2" : " VST3");
}

class StateChanges : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        const auto& c = GetParam().product;
        const unsigned control = c.mainControl;
        rig = std::make_unique<EditorRig> (
            c.product(), c.editorProduct(),
            [this] (QWKAudioProcessor& p, QWKUserPrefs&) {
                if (GetParam().format == Format::lv2)
                    p.setBlockAnnouncer (std::make_unique<BlockSide> (told));
                else
                    p.setHostAnnouncer (std::make_unique<HostSide> (told));
            },
            [&c, control] (const editor_test::Folders&) { installPresets (c.product(), control); });
    }

    QWKAudioProcessorEditor& e() { return rig->e(); }
    QWKAudioProcessor& p() { return rig->p(); }
    bool lv2() const { return GetParam().format == Format::lv2; }

    // The host was told, or not, by what `act` did (and by what it left for
    // the message loop, which runs until the host is told or, for a change
    // that must tell nothing, until its queue is empty).
    void expectTold (const char* what, bool expected, const std::function<void()>& act)
    {
        SCOPED_TRACE (what);
        const int before = told.load();
        act();
        gui_test::pumpMessagesUntil ([&] { return told.load() > before; }, expected ? 400 : 1, 5);
        if (expected)
            EXPECT_GT (told.load(), before) << what << ": the host was not told";
        else
            EXPECT_EQ (told.load(), before) << what << ": the host was told";
    }

    // A drag of the control, as the editor's controls make it.
    void drag (unsigned index, float normalised)
    {
        auto& parameter = p().parameter ((int) index);
        parameter.beginGestureFrom (QWKAudioParameter::editorGesture);
        parameter.setValueNotifyingHost (normalised);
        parameter.endGestureFrom (QWKAudioParameter::editorGesture);
    }

    // One block with a MIDI controller message (channel 1).
    void blockWithController (int number, int value)
    {
        AudioBuffer<float> buffer (4, 64);
        buffer.clear();
        MidiBuffer midi;
        midi.addEvent (MidiMessage::controllerEvent (1, number, value), 0);
        p().processBlock (buffer, midi);
    }

    std::atomic<int> told { 0 };
    std::unique_ptr<EditorRig> rig;
};

TEST_P (StateChanges, EveryChangeThePlugInMakesTellsTheHostAndNoRestoreDoes)
{
    const auto& c = GetParam().product;
    const unsigned control = c.mainControl;
    const auto& row = p().product().table.descriptor (control);
    const float low = plainToNormalised (p().product().table, control, row.minValue);
    const auto saved = [this] {
        MemoryBlock block;
        p().getStateInformation (block);
        return block;
    }();

    // Opening an editor changes no state.
    expectTold ("a second editor opened", false, [&] { rig->openEditor(); });

    // Values only: what a VST3 host hears as edits.
    expectTold ("a control dragged", lv2(), [&] { drag (control, low); });
    expectTold ("Reset Meters (a momentary pulse)", false,
                [&] { QWKAudioProcessorEditor::triggerResetMeters (p(), c.editorProduct().resetMetersParameter); });

    // The state record.
    expectTold ("a lock", true, [&] { e().toggleParameterLock (control); });
    expectTold ("the advanced pane opened", true,
                [&] { e().handleTaskButtonPressed (QWTaskButtonId::advancedControls, 1); });
    expectTold ("the next preset", true, [&] { e().handleTaskButton (QWTaskButtonId::nextPreset, 0); });
    expectTold ("undo", true, [&] { e().handleTaskButton (QWTaskButtonId::undo, 0); });
    expectTold ("redo", true, [&] { e().handleTaskButton (QWTaskButtonId::redo, 0); });
    // A/B: the first switch stores "A" and recalls nothing; the preset
    // loaded in "B" goes with the switch back.
    e().handleTaskButton (QWTaskButtonId::compareRight, 0);
    e().handleTaskButton (QWTaskButtonId::nextPreset, 0);
    expectTold ("A/B recalled", true, [&] { e().handleTaskButton (QWTaskButtonId::compareRight, 0); });
    expectTold ("Reset All to Defaults", true, [&] { e().resetAllToDefaults(); });

    // MIDI learn: the block learns, the message thread records the map.
    expectTold ("the host prepares the plug-in", false, [&] { p().prepareToPlay (48000.0, 64); });
    p().midiLearnActive = true;
    p().midiLearnTarget = (std::int32_t) control;
    expectTold ("a MIDI mapping learnt", true, [&] { blockWithController (21, 0); });
    p().midiLearnActive = false;
    ASSERT_EQ (p().pluginState.getMidiMap().size(), 1u);
    // Mapped: a controller moves the value (a value only).
    expectTold ("a MIDI-mapped value", lv2(), [&] { blockWithController (21, 127); });
    expectTold ("the MIDI mapping cleared", true, [&] {
        std::vector<QWKMidiKey> keys;
        for (const auto& [key, index] : p().pluginState.getMidiMap())
            keys.push_back (key);
        e().midiClearMap (keys);
    });

    // The host's restore: of the state saved first (every value, the
    // record), with the editor open, and whatever the restore leaves for the
    // message loop.
    expectTold ("the host's restore", false, [&] { p().setStateInformation (saved.getData(), (int) saved.getSize()); });
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const auto* product : { &editor_test::compressorCase(), &editor_test::softClipperCase() })
        for (const auto format : { Format::lv2, Format::vst3 })
            all.push_back ({ *product, format });
    return all;
}

INSTANTIATE_TEST_SUITE_P (Editor, StateChanges, ::testing::ValuesIn (cases()),
                          [] (const ::testing::TestParamInfo<Case>& i) {
                              return std::string ("P") + i.param.product.name
                                     + (i.param.format == Format::lv2 ? "_LV2" : "_VST3");
                          });

} // namespace test_QWKEditorStateChanges
