#pragma once

// Turns what happens to a processor's parameters into undo history, and
// keeps the two comparison states of the A/B buttons.
//
//   - Change gestures (a control dragged, typed entry, a group reset, a
//     value the DSP sets through a link) become ChangeActions holding the
//     values before and after; an edit that ends where it began leaves
//     nothing. Gestures that overlap form one action, recorded when the last
//     of them ends.
//   - Edits share one undo step for half a second after that step was
//     created (the step's creation, not its latest edit, is the reference);
//     after an undo or redo the next edit always opens a new step.
//   - Whole-state changes (a preset load with undo, a pasted state) become
//     one action over every parameter and the preset selection, always a
//     step of its own.
//   - While a gesture of a parameter with declared links is open, its
//     partners are kept within the link's bounds.
//   - "A" and "B" are stored states; switching stores the current state in
//     the slot being left and recalls the other one, outside the history.
//
// Values are normalised (0 … 1), as the parameters report them.
//
// Threads: gestures, whole-state changes and A/B run on the message thread.
// audioProcessorParameterChanged runs on whichever thread announced the
// change (JUCE calls listeners synchronously): it only emits
// parameterChanged and, for a parameter whose linked gesture is open, runs
// the link step; which gestures are open is kept in atomic flags, so it is
// read safely from any thread. Nothing connects to parameterChanged in
// either product; a connection must be made before the processor runs.

#include "core/utils/MRVChecked.h"
#include "core/utils/QWKSignals.h"
#include "params/ParameterTable.h"
#include "params/QWKUndoManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What undo and A/B need of the preset controller: its preset-modified flag
// and its selection. The preset controller implements it; the parameter
// manager holds it weakly, so a controller that is gone is simply absent.
class QWKPresetSelection
{
public:
    virtual ~QWKPresetSelection() = default;

    virtual bool isPresetModified() const = 0;
    // Sets the preset-modified flag and announces it (modifiedChanged) only
    // when that changes it.
    virtual void restorePresetModified (bool modified) = 0;
    // Makes the preset with that uuid current, with the given modified flag,
    // without changing any parameter and without recording anything; does
    // nothing when no preset has that uuid.
    virtual void selectPresetByUuid (const juce::String& uuid, bool modified) = 0;
};

// One captured state: both halves of a ChangeAction, and the A/B states.
class StateSnapshot
{
public:
    StateSnapshot (juce::AudioProcessor& processor, std::size_t parameterCount,
                   std::weak_ptr<QWKPresetSelection> presetController);

    // Every parameter in index order, the uuid, and the controller's
    // preset-modified flag (true without a controller).
    void captureAll (const juce::String& presetUuid);

    // Sets every listed value with host notification (no gesture, so
    // nothing is recorded), then reselects the recorded preset, or only
    // restores the modified flag when no uuid was recorded.
    void apply();

    juce::AudioProcessor* mProcessor;
    std::size_t mParameterCount;
    // (parameter index, normalised value), in capture order; an index may
    // appear more than once.
    std::vector<std::pair<std::int32_t, float>> mValues;
    juce::String mPresetUuid;
    bool mPresetModified = false;
    std::weak_ptr<QWKPresetSelection> mPresetController;
};

class ChangeAction : public QWKUndoableAction
{
public:
    ChangeAction (StateSnapshot before, StateSnapshot after) : mBefore (std::move (before)), mAfter (std::move (after))
    {}

    bool perform() override
    {
        mAfter.apply();
        return true;
    }

    bool undo() override
    {
        mBefore.apply();
        return true;
    }

    StateSnapshot mBefore;
    StateSnapshot mAfter;
};

class QWKParameterManager : public juce::AudioProcessorListener, public QWKSignals::Trackable
{
public:
    // The processor's parameters 0 … table.size() - 1 are the table's rows in
    // index order (they may be added after this is built). Registers as the
    // processor's listener.
    QWKParameterManager (juce::AudioProcessor& processor, QWKUndoManager& undoManager, const ParameterTable& table);

    // Unregisters; an open action is dropped unrecorded.
    ~QWKParameterManager() override;

    QWKParameterManager (const QWKParameterManager&) = delete;
    QWKParameterManager& operator= (const QWKParameterManager&) = delete;

    // (parameter index, new normalised value) of every announced change.
    QWKSignals::Signal<void (int, float)> parameterChanged;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    // A whole-state change: begin captures every parameter (and always
    // starts a step of its own, dropping an unfinished gesture's record),
    // end captures them again and records the action. end without an open
    // action does nothing.
    void beginStateChange (juce::String presetUuid);
    void endStateChange (juce::String presetUuid);

    // Switches between the comparison states; returns the active slot (0
    // "A", 1 "B"). copy: stores the current state as both "A" and "B"
    // instead of recalling one. Never touches the undo history.
    int toggleAB (juce::String presetUuid, bool copy);

    // Captures the current state under a name, replacing an earlier one.
    void storeSnapshot (juce::String name, juce::String presetUuid);

    // The parameters one parameter's descriptor links to: its ceiling
    // partner, else its floor partner, else its exclusive group. An index
    // past the table throws std::out_of_range "array::at".
    std::vector<MRVChecked<int>> linkedParametersOf (int index) const;

    void setPresetController (std::weak_ptr<QWKPresetSelection> controller)
    {
        mPresetController = std::move (controller);
    }

    int getABSlot() const noexcept { return mABSlot; }
    // The state stored under a name, or null.
    const StateSnapshot* getSnapshot (const std::string& name) const;
    bool hasOpenAction() const noexcept { return mCurrentAction != nullptr; }
    bool isLinkedGestureOpen (int index) const noexcept;

private:
    bool isParameterIndex (int index) const noexcept { return index >= 0 && (std::size_t) index < mTable.size(); }
    StateSnapshot makeSnapshot() const;
    bool presetModifiedNow() const;
    float normalisedValueOf (int index) const;
    float snappedPlainOf (int index) const;
    void setNormalisedNotifyingHost (int index, float normalised);
    void runLinkStep (int gestureIndex, float gesturePlain);
    // Calls visit (k) for each parameter linked to index, in
    // linkedParametersOf's order, without allocating (the link step may run
    // on the audio thread).
    template <typename Visit>
    void forEachLinked (int index, Visit&& visit) const;
    void clearLinkedGestures() noexcept;

    juce::AudioProcessor& mProcessor;
    QWKUndoManager& mUndoManager;
    const ParameterTable& mTable;
    std::unique_ptr<ChangeAction> mCurrentAction;
    std::map<std::string, std::shared_ptr<StateSnapshot>> mSnapshots;
    // Per parameter: its open gesture recorded linked parameters.
    std::unique_ptr<std::atomic<bool>[]> mLinkedGestures;
    std::weak_ptr<QWKPresetSelection> mPresetController;
    int mABSlot = 0;
    // A comparison state is being recalled: gestures it sets off (a DSP
    // link reacting to a recalled value) are not recorded.
    bool mRecalling = false;
};
