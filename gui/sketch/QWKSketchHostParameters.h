#pragma once

// What the sketch component does to the host parameters when a sketch
// changes one: open and close change gestures (source 0, the sketches) and
// set normalised values with the host and listeners told. The editor hands
// the processor's parameters in through this interface; its implementation
// for the parameter model's host parameters casts each entry of the
// processor's parameter list.

class QWKSketchHostParameters
{
public:
    virtual ~QWKSketchHostParameters() = default;

    // False when the processor has no such parameter (the change is then
    // dropped).
    virtual bool exists (unsigned index) const = 0;
    // Counted per source: the host's gesture begins with the first source
    // and ends when the count returns to 0. An end without a matching begin
    // must change nothing.
    virtual void beginGestureFrom (unsigned index, int source) = 0;
    virtual void endGestureFrom (unsigned index, int source) = 0;
    // setValue, then the change sent to the host and the listeners.
    virtual void setValueNotifyingHost (unsigned index, float normalised) = 0;
};
