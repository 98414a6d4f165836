#pragma once

// What the audio side tells an open editor: the host's tempo and position,
// the start of playback and a reset. The processor queues these calls on the
// editor's two queues (editorQueue, drained by the editor's timer;
// renderQueue, drained by its render thread) and knows the editor only by
// name, so the editor implements this interface and registers itself with
// the processor for as long as it drains the queues.

namespace juce
{

class QWKEditorNews
{
public:
    virtual ~QWKEditorNews() = default;

    // Message thread: the host's tempo (beats per minute).
    virtual void hostTempoArrived (double tempo) = 0;
    // Render thread: the host's position (quarter notes) and tempo.
    virtual void hostTransportArrived (double position, double tempo) = 0;
    // Render thread: the host started playing.
    virtual void hostStartedPlaying() = 0;
    // Render thread: the host reset the processor.
    virtual void hostReset() = 0;
};

} // namespace juce
