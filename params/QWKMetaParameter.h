#pragma once

// The link side of a host parameter: which parameters it tells about its
// changes (its targets), which ones it follows (its sources), and how it
// reacts when one of those changes.
//
// Kinds of link source, as the product table declares them:
//   value source  a parameter whose value a follower mirrors while a link
//                 switch is on (Soft Clip Input -> Soft Clip Output);
//   link switch   turns that mirroring on and off (Soft Clip In/Out Link);
//                 its followers refuse other values while it is on;
//   DSP link      the product DSP decides what the follower gets (Apply ->
//                 Makeup Gain, from the DSP's measured suggestion).
//
// The product DSP sees parameters only through this interface: it reads the
// source's index and link value and sets the follower with
// setValueWithGesture. Nothing here knows JUCE, so the DSP library can
// include it; juce::QWKAudioParameter implements it.
//
// Threads: the link maps and kinds are written once, while the processor
// wires its parameters, and only read afterwards. The link switch state and
// the link value are single atomic words, written on whichever thread sets
// the source. The DSP host is handed over through an MRVSharedSlot, so the
// processor can replace it while another thread is taking it.

#include "core/utils/MRVSharedSlot.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <map>
#include <memory>

class MRVPublicDSP;

class QWKMetaParameter
{
public:
    enum LinkKind : std::int32_t
    {
        noLink = 0,
        valueSource = 1,
        linkSwitch = 2,
        dspLink = 3,
    };

    // The normalised value of what the latest setValue stored (snapped to
    // the resolution: the value the host shows) while the parameter has
    // link targets, and the plain value it replaced. The two halves are
    // stored as one 64-bit word, so a reader never mixes two changes.
    struct LinkValue
    {
        float value = 0.0f;
        float replaced = 0.0f;
    };

    // inverted: as a follower, take 1 minus the followed normalised value.
    QWKMetaParameter (std::int32_t index, bool inverted, float initialNormalised) noexcept;
    virtual ~QWKMetaParameter() = default;

    QWKMetaParameter (const QWKMetaParameter&) = delete;
    QWKMetaParameter& operator= (const QWKMetaParameter&) = delete;

    // Sets the value inside a change gesture of source 2 (MIDI and
    // DSP-driven changes), notifying the host when asked.
    virtual void setValueWithGesture (bool notifyHost, float normalised) = 0;

    // The reaction to a change of the source with that index; called by the
    // source after it stored its value and its link value.
    virtual void linkedValueChanged (std::int32_t sourceIndex) = 0;

    // Enters this parameter as a source of each of its targets (replacing an
    // entry of the same index). Called once per parameter after wiring.
    void registerWithTargets();

    std::int32_t getLinkIndex() const noexcept { return mIndex; }
    bool isInverted() const noexcept { return mInverted; }
    LinkKind getLinkKind() const noexcept { return mLinkKind; }
    bool isLinkEnabled() const noexcept { return mLinkEnabled.load(); }
    LinkValue getLinkValue() const noexcept { return unpack (mLinkValue.load()); }
    const std::map<std::int32_t, QWKMetaParameter*>& getLinkTargets() const noexcept { return mLinkTargets; }
    const std::map<std::int32_t, QWKMetaParameter*>& getLinkSources() const noexcept { return mLinkSources; }

    // Wiring (message thread, before the parameters are used).
    void setLinkKind (LinkKind kind) noexcept { mLinkKind = kind; }
    void addLinkTarget (QWKMetaParameter& target) { mLinkTargets[target.mIndex] = &target; }
    void setLinkEnabled (bool enabled) noexcept { mLinkEnabled.store (enabled); }

    // The DSP host, assigned by the processor whenever it builds one (a
    // default weak pointer: none). Safe while other threads lock it.
    void setDSPHost (std::weak_ptr<MRVPublicDSP> host) { mDSPHost.exchange (std::move (host)); }
    // Any thread: the host if it still exists. No lock, no allocation.
    std::shared_ptr<MRVPublicDSP> lockDSPHost() const noexcept { return mDSPHost.read().lock(); }

protected:
    void storeLinkValue (LinkValue v) noexcept { mLinkValue.store (pack (v)); }

    static std::uint64_t pack (LinkValue v) noexcept
    {
        return std::uint64_t (std::bit_cast<std::uint32_t> (v.value))
               | (std::uint64_t (std::bit_cast<std::uint32_t> (v.replaced)) << 32);
    }

    static LinkValue unpack (std::uint64_t word) noexcept
    {
        return { std::bit_cast<float> (std::uint32_t (word)), std::bit_cast<float> (std::uint32_t (word >> 32)) };
    }

    const std::int32_t mIndex;
    const bool mInverted;
    LinkKind mLinkKind = noLink;
    std::map<std::int32_t, QWKMetaParameter*> mLinkTargets;
    std::map<std::int32_t, QWKMetaParameter*> mLinkSources;
    std::atomic<bool> mLinkEnabled { true };
    std::atomic<std::uint64_t> mLinkValue;
    MRVSharedSlot<std::weak_ptr<MRVPublicDSP>> mDSPHost;
};
