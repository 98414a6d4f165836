#pragma once

// Change tracking of one plug-in parameter inside a DSP. The flags describe
// everything that happened since the previous block ended, so a product DSP
// can react to edges (a switch that went on, a value that went up and back
// down again) even when several changes arrive between two blocks.
struct MRVParameterState
{
    float value = 0.0f;    // current plain value
    float previous = 0.0f; // value at the end of the previous block, or before the latest change
    bool changed = false;  // the value changed since the previous block
    bool rose = false;     // the value went up at least once since then
    bool fell = false;     // the value went down at least once since then
};

// The host's playing state, tracked the same way.
struct MRVPlayingState
{
    bool value = false;
    bool previous = false;
    bool changed = true; // a new DSP has not yet seen any playing state
    bool started = false;
    bool stopped = false;
};
