#pragma once

// The host-visible parameter: one per row of the product's parameter table,
// registered with JUCE in index order, so that host parameter i has the
// identifier "i".
//
// It stores one atomic plain value, already snapped to the parameter's
// resolution: the value that acts, that the editor shows and that MIDI and
// links work with. The normalised value a host reads back (getValue) is the
// one it set, as long as that is the value in force: hosts compare what they
// read back, save and restore with what they set, and a host that set an
// on/off switch to 0.25 (stored as Off) must not find 0 there after a save
// and restore. It snaps to the same plain value, so what the host reads,
// what the state stores and what acts always agree. Any change that does
// not come through setValue (a follower moved by its link) reads back as the
// normalised value of the plain value, memoised. Besides the JUCE interface
// it has two sides:
//   - juce::QWKAudioParameterUI, for the editor: take the latest change, read
//     the value;
//   - QWKMetaParameter, for parameter links.
//
// Change gestures are counted per source (0 the editor's own edits, 1 the
// parameter controls, 2 MIDI and DSP-driven changes): overlapping gestures
// from several sources give the host exactly one gesture, and parameters
// that are not automatable never start one.
//
// Threads: setValue, getValue, consumeChange and the value accessors take no
// lock and allocate nothing; every value is a single atomic word (the memo
// pairs are one 64-bit word each), so any thread may call them. The
// gestures, the listener notifications and everything the editor and the
// processor configure belong to the message thread; setValueWithGesture
// called elsewhere hands the whole gesture to the message thread through the
// installed QWKMessageThreadHandOff, and what a link changes (a follower
// moved, held or freed) is announced through it from any thread, after the
// call that moved the link's source or switch.

#include "params/ParameterTable.h"
#include "params/host/QWKMessageThreadHandOff.h"
#include "params/QWKMetaParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <unordered_set>
#include <vector>

namespace juce
{

// The editor's side of a host parameter.
class QWKAudioParameterUI
{
public:
    virtual ~QWKAudioParameterUI() = default;

    // Takes the latest change: true with the new and the replaced normalised
    // value when the value was set since the last call, false (outputs
    // untouched) otherwise.
    virtual bool consumeChange (float& newValue, float& previousValue) = 0;

    virtual float getUIValue() const = 0;

protected:
    // Raised by every stored value, taken by consumeChange.
    std::atomic<bool> mChanged { false };
};

class QWKAudioParameter : public AudioProcessorParameterWithID, public QWKAudioParameterUI, public QWKMetaParameter
{
public:
    enum GestureSource : std::int32_t
    {
        editorGesture = 0,
        controlGesture = 1,
        midiGesture = 2,
    };

    // The parameter of row `index` of the table, starting at the plain value
    // initialPlain (the row's default, or the default preset's value). An
    // index past the table throws std::out_of_range "array::at".
    //
    // The host identifier is the decimal index, preceded by idPrefix. Only
    // the LV2 plug-in uses a prefix: its wrapper turns identifiers into
    // names that may not start with a digit and would map "3" and "7" (and
    // "13" and "23") to one name.
    QWKAudioParameter (const ParameterTable& table, int index, float initialPlain, const String& idPrefix = {});
    ~QWKAudioParameter() override = default;

    // ---- JUCE parameter ------------------------------------------------------

    // The normalised value last given to setValue (held in 0 … 1) while the
    // plain value it was stored as is in force; otherwise the normalised
    // value of the plain value.
    float getValue() const override;
    // Snaps the value to the resolution and stores it; then the link
    // targets react. Ignored while the parameter is unavailable or follows
    // its link switch, and for a NaN or infinite value.
    void setValue (float normalised) override;
    float getDefaultValue() const override;
    int getNumSteps() const override { return mNumSteps; }
    bool isDiscrete() const override;
    String getText (float normalised, int maximumLength) const override;
    float getValueForText (const String& text) const override;
    bool isAutomatable() const override { return mAutomatable; }
    bool isMetaParameter() const override { return ! mLinkTargets.empty(); }

    // ---- Editor side ---------------------------------------------------------

    // Both values are the normalised values of plain values: what acts.
    bool consumeChange (float& newValue, float& previousValue) override;
    float getUIValue() const override { return normalisedOf (mValue.load()); }

    // ---- Link side -----------------------------------------------------------

    void linkedValueChanged (std::int32_t sourceIndex) override;
    // Inside a gesture of source 2 when the parameter takes values; else the
    // value is offered to setValue (which ignores it) and, with notifyHost,
    // the listeners are still told it, and told again once this call has
    // returned (see announceValue). Off the message thread the
    // whole call is handed to the message thread (see
    // QWKMessageThreadHandOff) and runs there as setValueWithGestureHere.
    void setValueWithGesture (bool notifyHost, float normalised) override;
    // The gesture, the value and the notification on the calling thread, now
    // (the message thread).
    void setValueWithGestureHere (bool notifyHost, float normalised);

    // ---- Gestures (message thread) -----------------------------------------

    void beginGestureFrom (std::int32_t source);
    // Does nothing while no gesture is open.
    void endGestureFrom (std::int32_t source);

    // Ends a gesture of one source when the scope is left, also by an
    // exception, unless released.
    class endGestureOnExit
    {
    public:
        endGestureOnExit (QWKAudioParameter& parameter, std::int32_t source) noexcept
            : mParameter (&parameter), mSource (source)
        {}
        ~endGestureOnExit()
        {
            if (mParameter != nullptr) mParameter->endGestureFrom (mSource);
        }
        endGestureOnExit (const endGestureOnExit&) = delete;
        endGestureOnExit& operator= (const endGestureOnExit&) = delete;

        void release() noexcept { mParameter = nullptr; }

    private:
        QWKAudioParameter* mParameter;
        std::int32_t mSource;
    };

    // Open gestures of one source, and of all sources together.
    std::int32_t openGestures (std::int32_t source) const;
    std::int32_t openGestures() const;

    // ---- Values --------------------------------------------------------------

    int getIndex() const noexcept { return mParamIndex; }
    const ParameterTable& getTable() const noexcept { return mTable; }
    const ParameterDescriptor& getDescriptor() const { return mTable.descriptor ((std::size_t) mParamIndex); }

    // The plain value, as stored.
    float getPlainValue() const noexcept { return mValue.load(); }
    // The plain value snapped to the resolution, memoised (the processor's
    // per-block read). Equals getPlainValue() except for an initial value
    // that was not on the grid.
    float getSnappedPlainValue() const noexcept;
    // Processor, audio thread: the plain value the latest change replaced,
    // exchanged for the current value (momentary parameters).
    float exchangePreviousForAudio() noexcept { return mPreviousForAudio.exchange (mValue.load()); }

    // Whether the parameter may take a plain value (excluded values and the
    // range).
    bool isValueAllowed (float plain) const;

    // ---- State the processor keeps -----------------------------------------

    // Set by the audio thread when MIDI changed the value; taken by the
    // message-thread task that notifies the host.
    void setHostNotifyPending() noexcept { mHostNotifyPending.store (true); }
    bool takeHostNotifyPending() noexcept { return mHostNotifyPending.exchange (false); }

    bool isAvailable() const noexcept { return mAvailable.load(); }
    void setAvailable (bool available) noexcept { mAvailable.store (available); }
    // Hidden by the channel layout's rules (fixed, disabled and not shown):
    // the editor hides the parameter's control while this is set.
    bool isHiddenForLayout() const noexcept { return mHiddenForLayout.load(); }
    void setHiddenForLayout (bool hidden) noexcept { mHiddenForLayout.store (hidden); }

    // The default plain value (message thread); rewritten when the default
    // preset changes.
    float getDefaultPlain() const noexcept { return mDefault.load(); }
    void setDefaultPlain (float plain) noexcept { mDefault.store (plain); }

    // Further excluded plain values of the current channel layout (message
    // thread).
    void setExcludedValues (std::unordered_set<float> values) { mExcludedValues = std::move (values); }
    const std::unordered_set<float>& getExcludedValues() const noexcept { return mExcludedValues; }

    // Where setValueWithGesture goes when called off the message thread, and
    // link notifications from any thread; null: done on the calling thread.
    // Set by the processor before the parameter is used from several
    // threads.
    void setMessageThreadHandOff (QWKMessageThreadHandOff* handOff) noexcept { mHandOff.store (handOff); }
    QWKMessageThreadHandOff* getMessageThreadHandOff() const noexcept { return mHandOff.load(); }

    // Stores a normalised value without the availability and link checks,
    // without link propagation and without notification: how a follower
    // takes its source's value.
    void storeDirectly (float normalised);

    // While held, the parameter's reactions to its link sources still move
    // its value (and hold or free it) but announce nothing and leave the DSP
    // alone. A state restore holds them: it places every value first and
    // then announces each final one itself, so no host hears, and echoes
    // back, a value that was true only halfway through. See
    // QWKLinkSideEffectsHeld.
    void holdLinkSideEffects (bool held) noexcept { mLinkSideEffectsHeld.store (held); }

private:
    // Stores a snapped plain value: previous-value slots and changed flag.
    // Returns the value it replaced.
    float storePlain (float plain) noexcept;
    // The normalised value of a plain value through the memo.
    float normalisedOf (float plain) const noexcept;
    // Has the host told the value the parameter holds once the calling
    // host callback has returned, through the hand-off (the value is read
    // on delivery); without a hand-off, tells the listeners at once.
    void announceValue();
    // The first of this parameter's link sources of a kind (null for none).
    QWKMetaParameter* firstSourceOfKind (LinkKind kind) const noexcept;
    // As a follower: takes the source's value (1 minus it when inverted),
    // again until the source stood still across it.
    void follow (const QWKMetaParameter& source);
    // True when the call must be handed to the message thread (and was).
    bool handedOff (QWKDeferredParameterChange::Kind kind, float normalised);

    const ParameterTable& mTable;

    std::map<std::int32_t, std::int32_t> mGestureCounts { { editorGesture, 0 },
                                                          { controlGesture, 0 },
                                                          { midiGesture, 0 } };
    std::atomic<bool> mHostNotifyPending { false };
    const std::int32_t mParamIndex;
    const std::int32_t mNumSteps;
    const std::vector<bool> mExcludedBits;
    const bool mHasExcludedBits;
    std::atomic<float> mDefault;
    std::unordered_set<float> mExcludedValues;
    const bool mAutomatable;
    std::atomic<bool> mAvailable { true };
    std::atomic<bool> mHiddenForLayout { false };
    std::atomic<float> mValue;
    std::atomic<float> mPreviousForAudio;
    // Starts at the initial value, not at 0: the normalised value of plain 0
    // is not finite for a parameter whose range lies above 0 on a
    // logarithmic curve (times, frequencies), and the editor would get a NaN
    // or an infinity as the first previous value.
    std::atomic<float> mPreviousForUI;
    // {plain, snapToPrecision (plain)} and {plain, plainToNormalised (plain)},
    // each one 64-bit word, first float in the low half.
    mutable std::atomic<std::uint64_t> mSnapCache;
    mutable std::atomic<std::uint64_t> mNormCache;
    // {plain, normalised}: the normalised value last given to setValue and
    // the plain value it was stored as (getValue).
    std::atomic<std::uint64_t> mGivenValue;
    std::atomic<QWKMessageThreadHandOff*> mHandOff { nullptr };
    std::atomic<bool> mLinkSideEffectsHeld { false };
};

// Holds the link side effects of every parameter in the list for its
// lifetime (see holdLinkSideEffects), released also when an exception
// leaves the scope. The list must outlive it.
class QWKLinkSideEffectsHeld
{
public:
    explicit QWKLinkSideEffectsHeld (const std::vector<QWKAudioParameter*>& parameters);
    ~QWKLinkSideEffectsHeld();
    QWKLinkSideEffectsHeld (const QWKLinkSideEffectsHeld&) = delete;
    QWKLinkSideEffectsHeld& operator= (const QWKLinkSideEffectsHeld&) = delete;

private:
    const std::vector<QWKAudioParameter*>& mParameters;
};

// Wires the parameter links the table declares, once all parameters of a
// processor exist (parameters[i] is the parameter of row i): DSP links, link
// switches with their value sources and followers (a follower starts
// refusing values when its switch's snapped value is on), then
// registerWithTargets on every parameter. A link to an index past the list
// throws std::out_of_range "array::at".
void wireParameterLinks (const std::vector<QWKAudioParameter*>& parameters);

} // namespace juce
