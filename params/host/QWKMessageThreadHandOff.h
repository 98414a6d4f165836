#pragma once

// The seam through which parameter work that belongs on the message thread
// leaves another thread, and through which a parameter asks that the host
// be told the value it holds.
//
// Parameter links run on the thread that set their source, and the audio
// thread sets parameters when MIDI moves them. A link may then want to open
// a change gesture (the product DSP setting Makeup Gain when Apply is
// switched on) or tell the host a value (a follower its link moved, a link
// switch turned off). JUCE calls gesture and value listeners synchronously,
// and the parameter manager that listens allocates an undo record and
// changes message-thread state, so neither may run on the audio thread.
// Off the message thread the parameter packs the change into a
// QWKDeferredParameterChange and posts it here. A value to be told is posted
// here from the message thread too: the link reacts inside the call that set
// its source, which may be a host's own parameter callback, and a host's
// wrapper drops what it hears meanwhile.
//
// The record is 16 trivially copyable bytes. The processor keeps the latest
// one per parameter in atomic slots (any thread may post, none waits or
// allocates) and carries them out on the message thread, or, for the value
// an LV2 host is told, at the end of the next block. Without a hand-off
// installed a parameter does the work on the calling thread.

#include <cstdint>
#include <type_traits>

namespace juce
{
class QWKAudioParameter;
}

struct QWKDeferredParameterChange
{
    enum class Kind : std::uint32_t
    {
        setWithGesture,              // setValueWithGesture, host not notified
        setWithGestureNotifyingHost, // setValueWithGesture, host notified
        notifyListeners,             // the listeners (host included) are told the value held on delivery
    };

    juce::QWKAudioParameter* parameter = nullptr;
    float normalised = 0.0f;
    Kind kind = Kind::setWithGesture;

    // Message thread: does what the record says.
    void run() const;
};

static_assert (sizeof (QWKDeferredParameterChange) <= 16);
static_assert (std::is_trivially_copyable_v<QWKDeferredParameterChange>);

class QWKMessageThreadHandOff
{
public:
    virtual ~QWKMessageThreadHandOff() = default;

    // Whether the calling thread may run gestures and listener calls: JUCE's
    // message thread. Asked on the audio thread too, so it takes no lock
    // (JUCE's own isThisTheMessageThread does).
    virtual bool isMessageThread() const noexcept;

    // Any thread: has the change carried out later (a gesture on the message
    // thread; a value told when the host can hear it), without locking,
    // waiting or allocating. False when it could not be kept; the change is
    // dropped.
    virtual bool post (const QWKDeferredParameterChange& change) noexcept = 0;
};
