#include "params/host/QWKAudioParameter.h"

#include "dsp/host/MRVPublicDSP.h"
#include "params/ParameterConversions.h"
#include "params/ParameterRules.h"
#include "params/ParameterText.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace
{

std::uint64_t packPair (float first, float second) noexcept
{
    return std::uint64_t (std::bit_cast<std::uint32_t> (first))
           | (std::uint64_t (std::bit_cast<std::uint32_t> (second)) << 32);
}

float firstOf (std::uint64_t word) noexcept { return std::bit_cast<float> (std::uint32_t (word)); }
float secondOf (std::uint64_t word) noexcept { return std::bit_cast<float> (std::uint32_t (word >> 32)); }

const ParameterDescriptor& rowOf (const ParameterTable& table, int index)
{
    // A negative index becomes a huge one and is rejected like any index
    // past the table.
    return table.descriptor ((std::size_t) index);
}

float initialValue (const ParameterTable& table, int index, float initialPlain)
{
    return std::isfinite (initialPlain) ? initialPlain : plainDefault (table, (unsigned) index);
}

// The link value an initial value starts with: snapped like every value the
// parameter takes later, so that an initial value off the grid (a
// hand-edited default preset) cannot switch a link the host shows as off.
float initialLinkValue (const ParameterTable& table, int index, float initialPlain)
{
    const float plain = initialValue (table, index, initialPlain);
    return plainToNormalised (table, (unsigned) index, snapToPrecision (table, (unsigned) index, plain));
}

} // namespace

// ---- Hand-off -----------------------------------------------------------------

bool QWKMessageThreadHandOff::isMessageThread() const noexcept
{
    // JUCE's own answer locks a mutex the message thread takes too. The
    // message thread's identity is read without it: a thread that has just
    // become the message thread may read as another, and its work is then
    // only deferred to its own next turn.
    const auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    return messages != nullptr && messages->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
}

void QWKDeferredParameterChange::run() const
{
    if (parameter == nullptr) return;
    switch (kind)
    {
        case Kind::setWithGesture: parameter->setValueWithGestureHere (false, normalised); break;
        case Kind::setWithGestureNotifyingHost: parameter->setValueWithGestureHere (true, normalised); break;
        // The value held on delivery: one queued earlier may be stale by
        // now, and a host echoes back whatever it is told.
        case Kind::notifyListeners: parameter->sendValueChangedMessageToListeners (parameter->getValue()); break;
    }
}

namespace juce
{

QWKAudioParameter::QWKAudioParameter (const ParameterTable& table, int index, float initialPlain,
                                      const String& idPrefix)
    : AudioProcessorParameterWithID (ParameterID (idPrefix + String (index), rowOf (table, index).versionHint),
                                     rowOf (table, index).name,
                                     AudioProcessorParameterWithIDAttributes().withLabel ({}).withCategory (
                                         AudioProcessorParameter::genericParameter)),
      QWKMetaParameter (index, rowOf (table, index).followInverted == 1, initialLinkValue (table, index, initialPlain)),
      mTable (table), mParamIndex (index),
      mNumSteps (rowOf (table, index).numValues < 2.0f ? 1 : (std::int32_t) rowOf (table, index).numValues),
      mExcludedBits (rowOf (table, index).excludedValues), mHasExcludedBits (! mExcludedBits.empty()),
      mDefault (initialValue (table, index, initialPlain)),
      mAutomatable (rowOf (table, index).automationKind != AutomationKind::notAutomatable), mValue (mDefault.load()),
      mPreviousForAudio (mDefault.load()), mPreviousForUI (mDefault.load())
{
    const float p = mDefault.load();
    mSnapCache.store (packPair (p, snapToPrecision (table, (unsigned) index, p)));
    mNormCache.store (packPair (p, plainToNormalised (table, (unsigned) index, p)));
    mGivenValue.store (mNormCache.load());
}

// ---- Values ---------------------------------------------------------------------

float QWKAudioParameter::normalisedOf (float plain) const noexcept
{
    const std::uint64_t memo = mNormCache.load();
    if (firstOf (memo) == plain) return secondOf (memo);
    const float normalised = plainToNormalised (mTable, (unsigned) mParamIndex, plain);
    mNormCache.store (packPair (plain, normalised));
    return normalised;
}

float QWKAudioParameter::getValue() const
{
    const float plain = mValue.load();
    const std::uint64_t given = mGivenValue.load();
    // setValue stores the plain value first: a reader in between finds the
    // new plain value with the pair of an older one, which then either
    // names the same plain value (and snaps to it) or is passed over.
    if (firstOf (given) == plain) return secondOf (given);
    return normalisedOf (plain);
}

float QWKAudioParameter::getSnappedPlainValue() const noexcept
{
    const float plain = mValue.load();
    const std::uint64_t memo = mSnapCache.load();
    if (firstOf (memo) == plain) return secondOf (memo);
    // The index was checked at construction, so snapping cannot throw.
    const float snapped = snapToPrecision (mTable, (unsigned) mParamIndex, plain);
    mSnapCache.store (packPair (plain, snapped));
    return snapped;
}

float QWKAudioParameter::storePlain (float plain) noexcept
{
    const float old = mValue.exchange (plain);
    // A value set again keeps the previous values: they describe the latest
    // real change.
    if (plain != old || std::isnan (plain) || std::isnan (old))
    {
        mPreviousForAudio.store (old);
        mPreviousForUI.store (old);
    }
    mChanged.store (true);
    return old;
}

void QWKAudioParameter::setValue (float normalised)
{
    // A host or a damaged state may send NaN or infinity; the value stays.
    if (! std::isfinite (normalised)) return;
    if (! mAvailable.load() || ! mLinkEnabled.load()) return;

    const float plain = snapToPrecision (mTable, (unsigned) mParamIndex,
                                         normalisedToPlain (mTable, (unsigned) mParamIndex, normalised));
    const float old = storePlain (plain);
    // Past either end the plain value is the range's end, whose normalised
    // value is the held one.
    mGivenValue.store (packPair (plain, std::clamp (normalised, 0.0f, 1.0f)));

    // A link switch that another thread turned on since the check above
    // holds this follower now: it follows its source again, or the value
    // stored here would stand while the link holds it.
    if (! mLinkEnabled.load())
        if (const auto* source = firstSourceOfKind (valueSource)) follow (*source);

    if (mLinkTargets.empty()) return;
    // The targets decide on the stored value, not on the one offered: a
    // host's 0.3 for an on/off switch is stored, shown and saved as off, so
    // it must act as off too.
    storeLinkValue ({ normalisedOf (plain), old });
    for (auto& [index, target] : mLinkTargets)
        target->linkedValueChanged (mIndex);
}

void QWKAudioParameter::storeDirectly (float normalised)
{
    if (! std::isfinite (normalised)) return;
    storePlain (snapToPrecision (mTable, (unsigned) mParamIndex,
                                 normalisedToPlain (mTable, (unsigned) mParamIndex, normalised)));
}

float QWKAudioParameter::getDefaultValue() const
{
    const float normalised = plainToNormalised (mTable, (unsigned) mParamIndex, mDefault.load());
    if (std::isnan (normalised)) return 0.0f;
    return std::clamp (normalised, 0.0f, 1.0f);
}

// A choice is discrete to hosts also when they may not automate it (the
// editor's scales and its page): a VST3 host then counts its values and
// lists their names, and JUCE's LV2 description gives it named scale
// points, where it would otherwise show a bare 0 … 1 slider. The normalised
// values, and so what sessions store, stay as they are: value i of n is
// i / (n - 1) either way.
bool QWKAudioParameter::isDiscrete() const
{
    const auto& row = getDescriptor();
    return row.automationKind == AutomationKind::discrete || row.valueKind == ValueKind::choice;
}

String QWKAudioParameter::getText (float normalised, int) const
{
    return ::getText (mTable, (unsigned) mParamIndex, normalised);
}

float QWKAudioParameter::getValueForText (const String& text) const
{
    return ::getValueForText (mTable, (unsigned) mParamIndex, text);
}

bool QWKAudioParameter::isValueAllowed (float plain) const
{
    return ::isValueAllowed (mTable, (unsigned) mParamIndex, plain, mExcludedBits, mExcludedValues);
}

bool QWKAudioParameter::consumeChange (float& newValue, float& previousValue)
{
    if (! mChanged.exchange (false)) return false;
    const float taken = mPreviousForUI.exchange (mValue.load());
    previousValue = normalisedOf (taken);
    newValue = getUIValue();
    return true;
}

// ---- Gestures -------------------------------------------------------------------

std::int32_t QWKAudioParameter::openGestures (std::int32_t source) const
{
    const auto found = mGestureCounts.find (source);
    return found == mGestureCounts.end() ? 0 : found->second;
}

std::int32_t QWKAudioParameter::openGestures() const
{
    return std::accumulate (mGestureCounts.begin(), mGestureCounts.end(), std::int32_t (0),
                            [] (std::int32_t sum, const auto& entry) { return sum + entry.second; });
}

void QWKAudioParameter::beginGestureFrom (std::int32_t source)
{
    const bool wasOpen = openGestures() > 0;
    ++mGestureCounts[source];
    if (! wasOpen && isAutomatable()) beginChangeGesture();
}

void QWKAudioParameter::endGestureFrom (std::int32_t source)
{
    if (openGestures() <= 0) return;
    auto& count = mGestureCounts[source];
    count = std::max (0, count - 1);
    if (openGestures() > 0) return;
    if (isAutomatable()) endChangeGesture();
}

// ---- Links ----------------------------------------------------------------------

bool QWKAudioParameter::handedOff (QWKDeferredParameterChange::Kind kind, float normalised)
{
    auto* handOff = mHandOff.load();
    if (handOff == nullptr || handOff->isMessageThread()) return false;
    handOff->post ({ this, normalised, kind });
    return true;
}

// A link reacts inside the call that set its source. When a host set that
// source, the host's own callback is still running, and the wrappers drop
// what the plug-in announces meanwhile (JUCE's VST3 wrapper takes it for an
// echo of the host's value, its LV2 wrapper ignores every notification
// while it applies one of the host's). A follower moved by its link, a link
// switch turned off, or Apply setting Makeup Gain would then change a value
// the host never hears of, and the host would go on showing, automating and
// saving the old one. So the value a link changed is told through the
// hand-off, after the call: the value the parameter holds then.
void QWKAudioParameter::announceValue()
{
    auto* handOff = mHandOff.load();
    if (handOff == nullptr)
    {
        sendValueChangedMessageToListeners (getValue());
        return;
    }
    handOff->post ({ this, getValue(), QWKDeferredParameterChange::Kind::notifyListeners });
}

void QWKAudioParameter::setValueWithGesture (bool notifyHost, float normalised)
{
    using Kind = QWKDeferredParameterChange::Kind;
    if (handedOff (notifyHost ? Kind::setWithGestureNotifyingHost : Kind::setWithGesture, normalised)) return;
    setValueWithGestureHere (notifyHost, normalised);
    // The gesture and the value stay here, where the undo history and a
    // recall expect them; the host hears the value again once this call has
    // returned (see announceValue).
    if (notifyHost && mHandOff.load() != nullptr) announceValue();
}

void QWKAudioParameter::setValueWithGestureHere (bool notifyHost, float normalised)
{
    if (! mAvailable.load() || ! mLinkEnabled.load())
    {
        setValue (normalised);
        if (notifyHost) sendValueChangedMessageToListeners (normalised);
        return;
    }

    beginGestureFrom (midiGesture);
    endGestureOnExit end (*this, midiGesture);
    setValue (normalised);
    if (notifyHost) sendValueChangedMessageToListeners (normalised);
}

QWKMetaParameter* QWKAudioParameter::firstSourceOfKind (LinkKind kind) const noexcept
{
    for (const auto& [index, candidate] : mLinkSources)
        if (candidate->getLinkKind() == kind) return candidate;
    return nullptr;
}

void QWKAudioParameter::follow (const QWKMetaParameter& source)
{
    // Another thread may move the source meanwhile, and store its own
    // follow before this one: the value is taken again until the source
    // stood still across the store, so the follower never ends on an older
    // value of its source than the latest. (Bounded: the thread that keeps
    // moving the source follows it itself.)
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const float s = source.getLinkValue().value;
        storeDirectly (followerNormalised (getDescriptor(), s));
        if (std::bit_cast<std::uint32_t> (source.getLinkValue().value) == std::bit_cast<std::uint32_t> (s)) return;
    }
}

void QWKAudioParameter::linkedValueChanged (std::int32_t sourceIndex)
{
    const auto found = mLinkSources.find (sourceIndex);
    if (found == mLinkSources.end()) return;
    QWKMetaParameter* source = found->second;

    switch (source->getLinkKind())
    {
        case dspLink:
        {
            // A restore sets values; it presses no buttons.
            if (mLinkSideEffectsHeld.load()) return;
            // Both references are held for the call only; the host frees a
            // DSP it swapped out on its own work thread, after they are gone.
            const auto host = lockDSPHost();
            if (host == nullptr) return;
            const auto dsp = host->shareActiveDSP();
            if (dsp != nullptr) dsp->handleParameterLink (this, source);
            return;
        }

        case linkSwitch:
        {
            QWKMetaParameter* valueSourceParameter = firstSourceOfKind (valueSource);
            if (valueSourceParameter == nullptr) return;

            // The follower is held exactly while its switch is on. Deciding
            // on that state, not on whether the switch's value changed,
            // frees a follower whatever held it once the switch is off.
            // Threads may move the switch at once: each looks again after
            // its own step, so the last step taken matches the switch's
            // last value (a step decided on an older value is undone).
            bool moved = false;
            for (;;)
            {
                const bool on = isLinkSwitchOn (source->getLinkValue().value);
                if (on == ! mLinkEnabled.load()) break;
                // Held before it follows: a value set meanwhile by another
                // thread is either refused or followed over (see setValue).
                // Freed, it keeps the value it held while it followed.
                mLinkEnabled.store (! on);
                if (on) follow (*valueSourceParameter);
                moved = true;
            }
            // The host learns the value held or kept (a restore announces
            // every final value itself).
            if (moved && ! mLinkSideEffectsHeld.load()) announceValue();
            return;
        }

        case valueSource:
        {
            QWKMetaParameter* switchParameter = firstSourceOfKind (linkSwitch);
            if (switchParameter == nullptr) return;
            if (! isLinkSwitchOn (switchParameter->getLinkValue().value)) return;
            follow (*source);
            // The host shows, automates and saves this parameter too: it
            // must hear where the link moved it.
            if (! mLinkSideEffectsHeld.load()) announceValue();
            return;
        }

        case noLink: return;
    }
}

namespace
{

QWKAudioParameter& parameterAt (const std::vector<QWKAudioParameter*>& parameters, std::int32_t index)
{
    if (index < 0 || (std::size_t) index >= parameters.size() || parameters[(std::size_t) index] == nullptr)
        throw std::out_of_range ("array::at");
    return *parameters[(std::size_t) index];
}

} // namespace

QWKLinkSideEffectsHeld::QWKLinkSideEffectsHeld (const std::vector<QWKAudioParameter*>& parameters)
    : mParameters (parameters)
{
    for (auto* parameter : mParameters)
        if (parameter != nullptr) parameter->holdLinkSideEffects (true);
}

QWKLinkSideEffectsHeld::~QWKLinkSideEffectsHeld()
{
    for (auto* parameter : mParameters)
        if (parameter != nullptr) parameter->holdLinkSideEffects (false);
}

void wireParameterLinks (const std::vector<QWKAudioParameter*>& parameters)
{
    for (auto* parameter : parameters)
    {
        if (parameter == nullptr) continue;
        const ParameterDescriptor& row = parameter->getDescriptor();

        if (! row.dspLinkTargets.empty())
        {
            parameter->setLinkKind (QWKMetaParameter::dspLink);
            for (const auto target : row.dspLinkTargets)
                parameter->addLinkTarget (parameterAt (parameters, target));
        }

        if (! row.switchLinks.empty())
        {
            parameter->setLinkKind (QWKMetaParameter::linkSwitch);
            const bool switchIsOff = ! isLinkSwitchOn (parameter->getLinkValue().value);
            for (const auto& [sourceIndex, targets] : row.switchLinks)
            {
                auto& source = parameterAt (parameters, sourceIndex);
                for (const auto target : targets)
                {
                    auto& follower = parameterAt (parameters, target);
                    source.addLinkTarget (follower);
                    follower.setLinkEnabled (switchIsOff);
                }
            }
        }

        if (row.isValueSource)
        {
            parameter->setLinkKind (QWKMetaParameter::valueSource);
            auto& switchParameter = parameterAt (parameters, row.sourceSwitch);
            for (const auto target : row.sourceTargets)
                switchParameter.addLinkTarget (parameterAt (parameters, target));
        }
    }

    for (auto* parameter : parameters)
        if (parameter != nullptr) parameter->registerWithTargets();
}

} // namespace juce
