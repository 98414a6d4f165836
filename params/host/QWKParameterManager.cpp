/*
 * Records parameter edits as pairs of before and after value lists, and swaps between two stored
 * states. A gesture's begin appends old values to the open action, its end records the new ones,
 * and the action goes to the undo manager once both lists are equally long. While a gesture with
 * linked partners is open, announced values also pass through a link step, which may set further
 * parameters and so re-enter the listener. Whole-state changes use the same open action but fill
 * both lists by full captures, so they replace any gesture record in progress.
 */
#include "params/host/QWKParameterManager.h"

#include "params/ParameterConversions.h"
#include "params/host/QWKAudioParameter.h"

#include <algorithm>
#include <stdexcept>

namespace
{

// Edits join the newest step while it is younger than this.
constexpr std::int64_t kGroupingMilliseconds = 500;

// JUCE's array operator returns null for an index out of range, so callers test the result instead
// of checking the index first.
juce::AudioProcessorParameter* parameterAt (juce::AudioProcessor& processor, int index)
{
    return processor.getParameters()[index];
}

// Sets a value in a snapshot's list: the first entry of that index, else a
// new entry.
void record (StateSnapshot& snapshot, int index, float value)
{
    auto& values = snapshot.mValues;
    const auto found =
        std::find_if (values.begin(), values.end(), [index] (const auto& e) { return e.first == index; });
    if (found != values.end())
        found->second = value;
    else
        values.emplace_back (index, value);
}

// Lets a gesture's end recognise that its begin was never recorded in the open action, for
// instance because it came during a recall.
bool lists (const StateSnapshot& snapshot, int index)
{
    return std::any_of (snapshot.mValues.begin(), snapshot.mValues.end(),
                        [index] (const auto& e) { return e.first == index; });
}

} // namespace

// ---- StateSnapshot ------------------------------------------------------------

StateSnapshot::StateSnapshot (juce::AudioProcessor& processor, std::size_t parameterCount,
                              std::weak_ptr<QWKPresetSelection> presetController)
    : mProcessor (&processor), mParameterCount (parameterCount), mPresetController (std::move (presetController))
{}

void StateSnapshot::captureAll (const juce::String& presetUuid)
{
    mValues.reserve (mValues.size() + mParameterCount);
    for (std::size_t i = 0; i < mParameterCount; ++i)
        if (auto* parameter = parameterAt (*mProcessor, (int) i))
            mValues.emplace_back ((std::int32_t) i, parameter->getValue());
    mPresetUuid = presetUuid;
    const auto controller = mPresetController.lock();
    mPresetModified = controller == nullptr || controller->isPresetModified();
}

void StateSnapshot::apply()
{
    // The values go first and the preset state last, so the recorded modified flag overrides
    // whatever the value changes did to it.
    for (const auto& [index, value] : mValues)
        if (auto* parameter = parameterAt (*mProcessor, index)) parameter->setValueNotifyingHost (value);

    const auto controller = mPresetController.lock();
    if (controller == nullptr) return;
    // Actions made from gestures carry no uuid, so undoing an edit leaves the preset selection
    // alone and puts back only the flag.
    if (mPresetUuid.isNotEmpty())
        controller->selectPresetByUuid (mPresetUuid, mPresetModified);
    else
        controller->restorePresetModified (mPresetModified);
}

// ---- Manager ------------------------------------------------------------------

QWKParameterManager::QWKParameterManager (juce::AudioProcessor& processor, QWKUndoManager& undoManager,
                                          const ParameterTable& table)
    : mProcessor (processor), mUndoManager (undoManager), mTable (table),
      mLinkedGestures (std::make_unique<std::atomic<bool>[]> (table.size()))
{
    // The flags are set before registering, because callbacks that read them can arrive from then
    // on.
    clearLinkedGestures();
    mProcessor.addListener (this);
}

// The processor is held by reference and is used here, so it must outlive this object.
QWKParameterManager::~QWKParameterManager() { mProcessor.removeListener (this); }

// The value list starts empty. The controller is copied as it is now, so a later
// setPresetController does not reach snapshots already made.
StateSnapshot QWKParameterManager::makeSnapshot() const
{
    return StateSnapshot (mProcessor, mTable.size(), mPresetController);
}

bool QWKParameterManager::presetModifiedNow() const
{
    const auto controller = mPresetController.lock();
    return controller == nullptr || controller->isPresetModified();
}

float QWKParameterManager::normalisedValueOf (int index) const
{
    auto* parameter = parameterAt (mProcessor, index);
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

// Both paths return a value on the parameter's grid, which is what lets the link step compare
// values with == and !=. A missing parameter counts as normalised 0.
float QWKParameterManager::snappedPlainOf (int index) const
{
    auto* parameter = parameterAt (mProcessor, index);
    if (auto* own = dynamic_cast<juce::QWKAudioParameter*> (parameter))
        return snapToPrecision (mTable, (unsigned) index, own->getPlainValue());
    return normalisedToSnappedPlain (mTable, (unsigned) index, parameter != nullptr ? parameter->getValue() : 0.0f);
}

void QWKParameterManager::setNormalisedNotifyingHost (int index, float normalised)
{
    if (auto* parameter = parameterAt (mProcessor, index)) parameter->setValueNotifyingHost (normalised);
}

bool QWKParameterManager::isLinkedGestureOpen (int index) const noexcept
{
    return isParameterIndex (index) && mLinkedGestures[(std::size_t) index].load();
}

void QWKParameterManager::clearLinkedGestures() noexcept
{
    for (std::size_t i = 0; i < mTable.size(); ++i)
        mLinkedGestures[i].store (false);
}

const StateSnapshot* QWKParameterManager::getSnapshot (const std::string& name) const
{
    const auto found = mSnapshots.find (name);
    return found != mSnapshots.end() ? found->second.get() : nullptr;
}

// An index of -1 means no link, and a ceiling hides a floor, which hides the group. Each index is
// checked just before its visit, so in a group the partners ahead of a bad index have already been
// visited when the exception leaves.
template <typename Visit>
void QWKParameterManager::forEachLinked (int index, Visit&& visit) const
{
    const ParameterDescriptor& row = mTable.descriptor ((std::size_t) index);
    const auto checked = [this] (std::int32_t k) {
        if (! isParameterIndex (k)) throw std::out_of_range ("array::at");
        return (int) k;
    };
    if (row.linkCeilingIndex != -1)
        visit (checked (row.linkCeilingIndex));
    else if (row.linkFloorIndex != -1)
        visit (checked (row.linkFloorIndex));
    else
        for (const auto k : row.linkedParameters)
            visit (checked (k));
}

std::vector<MRVChecked<int>> QWKParameterManager::linkedParametersOf (int index) const
{
    std::vector<MRVChecked<int>> linked;
    forEachLinked (index, [&linked] (int k) { linked.emplace_back (k); });
    return linked;
}

// ---- Listener -------------------------------------------------------------------

void QWKParameterManager::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    if (! isParameterIndex (index)) return;
    parameterChanged.emit (index, value);
    if (mLinkedGestures[(std::size_t) index].load())
        runLinkStep (index, normalisedToSnappedPlain (mTable, (unsigned) index, value));
}

// Works in two stages for each partner k of the moved parameter g. If k breaks g's link, k is
// moved and g is left alone; only when k already complies is g tested against k's own link.
void QWKParameterManager::runLinkStep (int g, float gp)
{
    const ParameterDescriptor& gRow = mTable.descriptor ((std::size_t) g);
    forEachLinked (g, [&] (int k) {
        const float kp = snappedPlainOf (k);

        float target = 0.0f;
        // With a ceiling factor of 0.5 and gp = 10 the limit is 5: kp = 8 gives 5, while kp = 4
        // stays. With a floor factor of 2 the limit is 20, so kp = 8 gives 20. In a group, gp = 1
        // sends the partner to 0 and other values leave it as it is.
        if (! gRow.linkedParameters.empty())
            target = gp == 1.0f ? 0.0f : kp;
        else if (gRow.linkCeilingIndex != -1)
            target = std::min (kp, gRow.linkFactor * gp);
        else
            target = std::max (kp, gRow.linkFactor * gp);

        // The product with the factor may fall between grid steps. Snapping it first means k is
        // set only when its stored value would really change.
        const float t = snapToPrecision (mTable, (unsigned) k, target);
        if (t != kp)
        {
            setNormalisedNotifyingHost (k, plainToNormalised (mTable, (unsigned) k, t));
            return;
        }

        // k already keeps g's link; g itself is bound by k's own link.
        const ParameterDescriptor& kRow = mTable.descriptor ((std::size_t) k);
        // A partner without a link of its own leaves g unbound. If k has a ceiling factor of 0.5
        // and kp = 4, then gp = 10 is bound to 2. k's link is applied to g without comparing
        // indices, so this relies on the table linking the two mutually.
        float bound = gp;
        if (! kRow.linkedParameters.empty())
            bound = kp == 1.0f ? 0.0f : gp;
        else if (kRow.linkCeilingIndex != -1)
            bound = std::min (gp, kRow.linkFactor * kp);
        else if (kRow.linkFloorIndex != -1)
            bound = std::max (gp, kRow.linkFactor * kp);
        const float s = snapToPrecision (mTable, (unsigned) g, bound);
        // This calls the listener again for g before returning. Its flag is still set, so the step
        // runs once more with the corrected value.
        if (s != gp) setNormalisedNotifyingHost (g, plainToNormalised (mTable, (unsigned) g, s));
    });
}

void QWKParameterManager::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    // A switch between comparison states stays out of the history, also
    // with what it sets off.
    if (! isParameterIndex (index) || mRecalling) return;

    if (mCurrentAction == nullptr)
    {
        mCurrentAction = std::make_unique<ChangeAction> (makeSnapshot(), makeSnapshot());
        // Read before the edit moves anything, so that undo can return the flag to its state
        // before the gesture.
        mCurrentAction->mBefore.mPresetModified = presetModifiedNow();
    }
    auto& before = mCurrentAction->mBefore.mValues;
    before.emplace_back (index, normalisedValueOf (index));
    // The flag is set inside the visit, so it stays false for a parameter without partners and its
    // changes skip the link step.
    forEachLinked (index, [&] (int k) {
        before.emplace_back (k, normalisedValueOf (k));
        mLinkedGestures[(std::size_t) index].store (true);
    });
}

void QWKParameterManager::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (! isParameterIndex (index) || mCurrentAction == nullptr) return;
    auto& action = *mCurrentAction;
    if (! lists (action.mBefore, index)) return;

    // With unlinked parameters 3 and 7 held together, the before list has two entries. The end of
    // 3 makes the after list one long, so the action stays open; the end of 7 makes it two and
    // completes it.
    record (action.mAfter, index, normalisedValueOf (index));
    if (mLinkedGestures[(std::size_t) index].load())
    {
        // Partners are recorded even when they did not move, because begin listed them too and the
        // lengths must match.
        forEachLinked (index, [&] (int k) { record (action.mAfter, k, normalisedValueOf (k)); });
        mLinkedGestures[(std::size_t) index].store (false);
    }

    // Other gestures of this action are still running.
    if (action.mAfter.mValues.size() != action.mBefore.mValues.size()) return;

    if (action.mBefore.mValues == action.mAfter.mValues && action.mBefore.mPresetUuid == action.mAfter.mPresetUuid)
    {
        // The edit ended where it began.
        mCurrentAction.reset();
        return;
    }

    // Read only now, since the edit itself may have changed the flag.
    action.mAfter.mPresetModified = presetModifiedNow();

    // If the newest step dates from 1000 ms, an edit ending at 1499 asks for no new transaction,
    // and one ending at 1500 does.
    if (action.mBefore.mPresetUuid.isEmpty()
        && mUndoManager.now() - mUndoManager.newestDoneStepTime() >= kGroupingMilliseconds)
        mUndoManager.setNewTransaction();

    mUndoManager.perform (std::move (mCurrentAction));
}

// ---- Whole-state changes ------------------------------------------------------

void QWKParameterManager::beginStateChange (juce::String presetUuid)
{
    // Comes first so that the action recorded at the end cannot join the step of an earlier edit.
    mUndoManager.setNewTransaction();
    // An unfinished gesture's record is dropped; its end finds nothing.
    clearLinkedGestures();
    mCurrentAction = std::make_unique<ChangeAction> (makeSnapshot(), makeSnapshot());
    mCurrentAction->mBefore.captureAll (presetUuid);
}

void QWKParameterManager::endStateChange (juce::String presetUuid)
{
    if (mCurrentAction == nullptr) return;
    // Unlike a gesture's end, this does not compare the two halves, so a state change that altered
    // nothing is recorded as well.
    mCurrentAction->mAfter.captureAll (presetUuid);
    mUndoManager.perform (std::move (mCurrentAction));
}

// ---- A/B ------------------------------------------------------------------------

void QWKParameterManager::storeSnapshot (juce::String name, juce::String presetUuid)
{
    auto snapshot = std::make_shared<StateSnapshot> (makeSnapshot());
    snapshot->captureAll (presetUuid);
    mSnapshots[name.toStdString()] = std::move (snapshot);
}

int QWKParameterManager::toggleAB (juce::String presetUuid, bool copy)
{
    const int old = mABSlot;
    // The slot flips in copy mode too. Both names then hold the same state, and the next plain
    // switch stores the edits made since under the slot being left.
    mABSlot = old == 0 ? 1 : 0;

    if (copy)
    {
        storeSnapshot ("A", presetUuid);
        storeSnapshot ("B", presetUuid);
        return mABSlot;
    }

    storeSnapshot (old == 0 ? "A" : "B", presetUuid);
    // The first switch finds nothing stored in the other slot yet.
    if (const auto other = mSnapshots.find (old == 0 ? "B" : "A"); other != mSnapshots.end())
    {
        // This copy of the shared pointer keeps the state alive while it is applied, even if a
        // listener replaces the map entry meanwhile.
        const auto recalled = other->second;
        mRecalling = true;
        try
        {
            recalled->apply();
        }
        catch (...)
        {
            // Left set, the flag would make every later gesture begin return early, and no further
            // edits would reach the history.
            mRecalling = false;
            throw;
        }
        mRecalling = false;
    }
    return mABSlot;
}
