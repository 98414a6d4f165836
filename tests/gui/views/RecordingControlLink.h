#pragma once

// A control link that records what the view widgets ask of their hosted
// controls (as "step 36", "focus 33", "arrow 31 up", ...) and keeps the
// anchors, handles and presentations they publish, plus a way to build the
// mouse events the widgets receive.

#include "gui/controls/QWKInputMap.h"
#include "gui/controls/QWKSketchControl.h"
#include "gui/views/SketchControlLink.h"
#include "params/ParameterConversions.h"
#include "products/0066/params/MRV0066Parameters.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace view_test
{

class RecordingControlLink : public SketchControlLink
{
public:
    struct Handle
    {
        float x = 0, y = 0, width = 0, height = 0, radius = 0;
    };

    static int indexOf (const juce::QWKSketchControl& c) { return static_cast<int> (c.getParameterIndex()); }

    void stepUp (juce::QWKSketchControl& c, const juce::ModifierKeys& m) override
    {
        calls.push_back ("step " + std::to_string (indexOf (c)));
        stepModifiers = m;
    }
    bool hasKeyboardFocus (const juce::QWKSketchControl& c) const override { return focused == indexOf (c); }
    void grabKeyboardFocus (juce::QWKSketchControl& c) override
    {
        focused = indexOf (c);
        calls.push_back ("focus " + std::to_string (focused));
    }
    bool doubleClickToType (const juce::QWKSketchControl&) const override { return doubleClickEntry; }
    void arrowKeyPressed (juce::QWKSketchControl& c, const juce::KeyPress& k) override
    {
        calls.push_back ("arrow " + std::to_string (indexOf (c)) + " " + keyName (k));
    }
    void arrowKeyReleased (juce::QWKSketchControl& c, const juce::KeyPress& k) override
    {
        calls.push_back ("release " + std::to_string (indexOf (c)) + " " + keyName (k));
    }
    bool handleKeyPress (juce::QWKSketchControl& c, const juce::QWKKeyHandler::KeyRecord& r) override
    {
        calls.push_back ("key " + std::to_string (indexOf (c)) + " " + keyName (r.key));
        return true;
    }
    bool setAnchor (juce::QWKSketchControl& c, const Anchor& a) override
    {
        auto& stored = anchors[indexOf (c)];
        const bool changed = ! (stored == a);
        stored = a;
        return changed;
    }
    Anchor anchor (const juce::QWKSketchControl& c) const override
    {
        const auto it = anchors.find (indexOf (c));
        return it == anchors.end() ? Anchor {} : it->second;
    }
    void setHandle (juce::QWKSketchControl& c, float x, float y, float w, float h, float r) override
    {
        handles[indexOf (c)] = { x, y, w, h, r };
    }
    void setPresentation (juce::QWKSketchControl& c, const Presentation& p) override { presentations[indexOf (c)] = p; }
    void setFocusRingWidth (juce::QWKSketchControl& c, float w) override { ringWidths[indexOf (c)] = w; }
    void setHandleDrawing (juce::QWKSketchControl& c, HandleDrawing d) override
    {
        drawings[indexOf (c)] = std::move (d);
    }

    // Names by the meaning the map gives the code.
    std::string keyName (const juce::KeyPress& k) const
    {
        using Key = juce::QWKInputMap::Key;
        switch (keys.keyOf (k))
        {
            case Key::up: return "up";
            case Key::down: return "down";
            case Key::left: return "left";
            case Key::right: return "right";
            case Key::tab: return "tab";
            default: return std::to_string (k.getKeyCode());
        }
    }

    juce::QWKInputMap keys { juce::QWKInputMap::Platform::macOS };

    std::vector<std::string> calls;
    juce::ModifierKeys stepModifiers;
    int focused = -1;
    bool doubleClickEntry = false;
    std::map<int, Anchor> anchors;
    std::map<int, Handle> handles;
    std::map<int, Presentation> presentations;
    std::map<int, float> ringWidths;
    std::map<int, HandleDrawing> drawings;
};

// The compressor's host parameters, one set for the whole test program
// (the controls keep references to them).
inline juce::QWKAudioParameter& hostParameter (unsigned index)
{
    static const auto parameters = [] {
        std::vector<std::unique_ptr<juce::QWKAudioParameter>> all;
        const auto& t = MRV0066::parameterTable();
        for (unsigned i = 0; i < t.size(); ++i)
            all.push_back (std::make_unique<juce::QWKAudioParameter> (t, (int) i, plainDefault (t, i)));
        return all;
    }();
    return *parameters.at (index);
}

// The hosted controls of the given parameters, as the editor would make
// them (their host is the component given).
inline std::vector<std::shared_ptr<juce::QWKComponent>> controlsFor (std::initializer_list<unsigned> indices,
                                                                     juce::Component* host = nullptr)
{
    std::vector<std::shared_ptr<juce::QWKComponent>> controls;
    for (const unsigned i : indices)
        controls.push_back (std::make_shared<juce::QWKSketchControl> (hostParameter (i), i, host));
    return controls;
}

// A mouse event at a position in sketch units, with its press position,
// raw modifier flags, click count and originating component.
inline juce::MouseEvent mouseEvent (juce::Component& origin, juce::Point<float> position, juce::Point<float> down,
                                    juce::ModifierKeys mods = {}, int clicks = 1)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &origin, &origin,
                             juce::Time(), down, juce::Time(), clicks, false);
}

} // namespace view_test
