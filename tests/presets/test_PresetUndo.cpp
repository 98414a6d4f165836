// A preset load through the real parameter manager: exactly one undo step,
// whose undo restores every value and re-selects the previous preset with
// its modified flag, and whose redo brings the loaded preset back.

#include "tests/params/ParameterModelRig.h"
#include "tests/presets/PresetTestSupport.h"

#include "params/ParameterConversions.h"
#include "presets/QWKProcessorPresetHost.h"

namespace
{

// Plays the part of the processor's own state. The recorded uuid is written by the store's signal
// and read back through the preset host, and each name signal is kept as text, such as "A 0" for
// name A with the flag false.
struct PluginState : QWKSignals::Trackable
{
    void setLastPresetRecorded (const juce::String& uuid) { recorded = uuid; }
    void name (const juce::String& n, bool loaded) { names.push_back (n.toStdString() + (loaded ? " 1" : " 0")); }
    juce::String recorded;
    std::vector<std::string> names;
};

class PresetUndo : public PresetFolders
{
protected:
    void SetUp() override
    {
        // Must run first: userFile() reads the sandbox that the base class creates here.
        PresetFolders::SetUp();
        // Both presets store parameters 1 and 3 with different values, so going from one to the
        // other moves both.
        writeFile (userFile(), R"({"OST1": {"sections": [{"section": "S", "presets": [
            {"name": "A", "uuid": "a", "values": {"1": 4, "3": -12}},
            {"name": "B", "uuid": "b", "values": {"1": 8, "3": -24}}]}]}})");
    }

    float plain (params_test::HeadlessProcessor& processor, int index)
    {
        // Reads the real parameter, not the store, so the checks see what a load, undo or redo did
        // to the processor.
        return normalisedToPlain (table(), (unsigned) index, processor.parameter (index).getValue());
    }
};

TEST_F (PresetUndo, ALoadIsOneUndoStepThatReselectsThePreviousPreset)
{
    params_test::HeadlessProcessor processor (table());
    PluginState state;
    // The lambda refers to state, which therefore has to be declared before the host and outlive
    // it.
    QWKProcessorPresetHost presetHost (processor, [&] { return state.recorded; }, {});

    // Wired as the processor wires it.
    auto store = std::make_shared<QWKPresetController> (presetHost, product());
    // The begin and end signals bracket the load for the manager, which is how several parameter
    // changes end up in a single undo step.
    store->mPresetLoadBegins.connect (&processor.parameterManager, &QWKParameterManager::beginStateChange);
    store->mPresetLoadEnds.connect (&processor.parameterManager, &QWKParameterManager::endStateChange);
    store->mPresetUuidChanged.connect (&state, &PluginState::setLastPresetRecorded);
    store->mPresetNameChanged.connect (&state, &PluginState::name);
    processor.parameterManager.setPresetController (store);
    store->initSources();

    // A is current and modified: the parameters are at the table's defaults.
    ASSERT_EQ (store->mCurrentIndex, 0u);
    ASSERT_TRUE (store->mModified);
    ASSERT_FALSE (processor.undoManager.canUndo());
    // Undo has to return to these values, not to the 4 and -12 that A stores: A was selected by
    // the reading, but its values were never applied.
    const float ratioBefore = plain (processor, 1);
    const float thresholdBefore = plain (processor, 3);

    ASSERT_TRUE (store->loadPresetByUuid ("b"));
    EXPECT_FLOAT_EQ (plain (processor, 1), 8.0f);
    EXPECT_FLOAT_EQ (plain (processor, 3), -24.0f);
    EXPECT_TRUE (processor.undoManager.canUndo());
    EXPECT_EQ (state.recorded, "b");

    // Drops the names logged so far, so that the last entry checked below comes from the undo.
    state.names.clear();
    ASSERT_TRUE (processor.undoManager.undo());
    // Two parameters were changed; had each made its own step, one undo would leave another to do.
    EXPECT_FALSE (processor.undoManager.canUndo()) << "the load was one step";
    EXPECT_FLOAT_EQ (plain (processor, 1), ratioBefore);
    EXPECT_FLOAT_EQ (plain (processor, 3), thresholdBefore);
    EXPECT_EQ (store->mCurrentIndex, 0u);
    EXPECT_TRUE (store->mModified);
    EXPECT_EQ (state.recorded, "a");
    ASSERT_FALSE (state.names.empty());
    // The flag is 0 because A comes back as modified, the state it was in before the load.
    EXPECT_EQ (state.names.back(), "A 0");

    ASSERT_TRUE (processor.undoManager.redo());
    EXPECT_FLOAT_EQ (plain (processor, 1), 8.0f);
    // Redo restores the selection too: B is at index 1 and unmodified, as right after the load.
    EXPECT_EQ (store->mCurrentIndex, 1u);
    EXPECT_FALSE (store->mModified);
    EXPECT_EQ (state.recorded, "b");
}

} // namespace
