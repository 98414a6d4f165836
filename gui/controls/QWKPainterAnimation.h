#pragma once

// An animation channel of a painter: started on the message thread,
// advanced once per painted frame on the render thread (at a nominal 60
// frames per second, so a duration is a number of frames, not wall-clock
// time), and turned into a "finished" signal by the widget's next per-tick
// update on the message thread.
//
// The two threads share only atomics: the message thread starts the channel
// (running, restart, progress) and takes `notify`; the render thread
// advances `progress` and stops the channel. A start while the channel runs
// sets `restart`, so the render thread's stop keeps it running and the new
// run is not lost between the two threads.
//
// `snap` (set at construction, cleared by the first update) makes the first
// start complete at once, so a widget does not animate into its initial
// state; `animate` false makes every start complete at once.

#include "core/utils/QWKSignals.h"

#include <atomic>

struct QWKPainterAnimation
{
    QWKPainterAnimation();

    // Message thread. Recomputes step and coefficient when the duration
    // really changes.
    void setDuration (float milliseconds);
    // Message thread: running, restart, progress 0 (1 while snap is set or
    // animate is clear).
    void start();
    // Render thread, once per paint.
    void advance();
    // Message thread: whether the channel stopped since the last call.
    bool takeNotify() { return notify.exchange (false); }
    bool isRunning() const { return running.load(); }

    QWKSignals::Signal<void()> finished;
    std::atomic<bool> running { false };
    std::atomic<float> progress { 1.0f };
    std::atomic<float> duration { 150.0f };
    // Progress per paint: 1 / (frames per second x duration x 0.001).
    std::atomic<float> step { 0.0f };
    // What is left of a distance after one duration when a value follows
    // the channel: e^-5.
    std::atomic<float> ratio { 0.0f };
    bool snap = true;
    bool animate = true;
    float framesPerSecond = 60.0f;
    // ratio^step: the factor by which a distance shrinks per paint.
    std::atomic<float> coefficient { 0.0f };
    int repeats = 0;
    int repeatIncrement = 1;
    std::atomic<bool> finishNow { false };
    int repeatCounter = 0; // render thread
    std::atomic<bool> restart { false };
    std::atomic<bool> notify { false };

private:
    void recompute();
};
