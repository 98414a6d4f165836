#pragma once

// The control of a parameter that a sketch view draws and drags itself (a
// filter handle, the gain-reduction range). Here is only what the sketch
// views read of it: which parameter it stands for and that parameter's
// colours. The full control (focus, keys, typed entry, tooltip, the handle
// record the sketch publishes) derives from the control base and keeps
// these accessors.

#include "gui/framework/QWKComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{

class QWKSketchControl : public QWKComponent
{
public:
    // host: the component that hosts the control's sketch (the editor's
    // sketch view); mouse events on the control belong to it.
    QWKSketchControl (unsigned parameterIndexIn, Component* hostIn, Colour lightColour = {}, Colour darkColour = {})
        : parameterIndex (parameterIndexIn), host (hostIn), colour (lightColour), darkModeColour (darkColour)
    {}

    unsigned getParameterIndex() const { return parameterIndex; }
    // The parameter's accent colour in the light and in the dark scheme.
    Colour getParameterColour (bool dark = false) const { return dark ? darkModeColour : colour; }
    Component* getHost() const { return host; }

private:
    unsigned parameterIndex;
    Component* host;
    Colour colour, darkModeColour;
};

} // namespace juce
