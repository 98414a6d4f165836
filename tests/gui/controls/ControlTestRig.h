#pragma once

// A compressor's parameters the way the host sees them, for driving one
// control at a time: a minimal processor that owns the 57 host parameters,
// a host listener that counts gesture begins and ends per parameter, and
// the editor's part of the loop (every value change is shown on the
// control through setDisplayedValue).

#include "gui/controls/QWKControl.h"
#include "params/ParameterConversions.h"
#include "platform/gfx/Surface.h"
#include "products/0066/params/MRV0066Parameters.h"
#include "tests/params/BareProcessor.h"
#include "tests/params/OwnedParameterTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace controls_test
{

struct Host : params_test::BareProcessor
{
    explicit Host (const ParameterTable& t = MRV0066::parameterTable())
    {
        for (unsigned i = 0; i < t.size(); ++i)
        {
            auto p = std::make_unique<juce::QWKAudioParameter> (t, (int) i, plainDefault (t, i));
            params.push_back (p.get());
            addParameter (p.release());
        }
    }

    const juce::String getName() const override { return "host"; }

    std::vector<juce::QWKAudioParameter*> params;
};

// What the host hears: gesture begins and ends, and value changes.
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ++begins[index];
        ++open[index];
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ++ends[index];
        EXPECT_GT (open[index]--, 0) << "a gesture ended that never began, parameter " << index;
    }

    std::map<int, int> begins, ends, open, changes;
};

// The editor's side: shows every change of the parameter on the control.
struct DisplayFollower : juce::AudioProcessorParameter::Listener
{
    explicit DisplayFollower (juce::QWKControl& c) : control (c) { control.getParameter().addListener (this); }
    ~DisplayFollower() override { control.getParameter().removeListener (this); }
    void parameterValueChanged (int, float v) override { control.setDisplayedValue (0, v); }
    void parameterGestureChanged (int, bool) override {}
    juce::QWKControl& control;
};

// What the control's painter draws at its descriptor's size and the given
// display scale, on a transparent raster.
inline std::shared_ptr<const gfx::Image> paintControl (const juce::QWKControl& control, int scale = 1)
{
    const auto& b = control.getDescriptor().bounds;
    auto surface =
        gfx::Surface::makeRaster (gfx::ImageInfo::makeNative ((int) b.width * scale, (int) b.height * scale));
    if (surface == nullptr) return nullptr;
    surface->canvas()->clear (0);
    surface->canvas()->scale ((float) scale, (float) scale);
    control.getPainter()->paint (surface->canvas());
    return surface->makeImageSnapshot();
}

// The compressor's table with one more row (57, which no artwork is keyed
// by): a copy of row `from`, changed by `edit`, for looks and layouts that
// no product row has.
struct ExtendedTable : params_test::OwnedParameterTable
{
    static constexpr unsigned extraRow = 57;

    ExtendedTable (unsigned from, const std::function<void (ParameterDescriptor&)>& edit)
    {
        const auto& t = MRV0066::parameterTable();
        addAllOf (t);
        edit (addCopyOf (t, from));
        finish (t.productNumber);
    }
};

// One control of one parameter, in a window on the (virtual) desktop so it
// can take the keyboard focus; modifiers and keys mean what they mean on
// macOS unless a test says otherwise. `extra` are the arguments the control
// type takes after the parameter and its index.
template <typename ControlType>
struct ControlRig
{
    template <typename... Extra>
    explicit ControlRig (unsigned index, const ParameterTable& parameterTable, Extra&&... extra)
        : host (parameterTable), control (*host.params[index], index, std::forward<Extra> (extra)...),
          follower (control)
    {
        host.addListener (&listener);
        control.inputMap = juce::QWKInputMap (juce::QWKInputMap::Platform::macOS);
        control.wallClockMs = [this] { return wallMs; };
        control.steadyClockMs = [this] { return steadyMs; };
        window.setBounds (0, 0, 400, 400);
        window.addAndMakeVisible (control);
        const auto& b = control.getDescriptor().bounds;
        control.setBounds (0, 0, juce::jmax (1, (int) b.width), juce::jmax (1, (int) b.height));
        control.refreshEnabledState();
    }
    ~ControlRig()
    {
        host.removeListener (&listener);
        if (window.isOnDesktop()) window.removeFromDesktop();
    }

    void focus()
    {
        window.addToDesktop (0);
        window.setVisible (true);
        control.grabKeyboardFocus();
        ASSERT_TRUE (control.hasKeyboardFocus (false));
    }

    juce::QWKAudioParameter& param() { return control.getParameter(); }
    const ParameterTable& table() { return param().getTable(); }
    unsigned index() { return control.getParameterIndex(); }
    float plain() { return param().getPlainValue(); }
    // Sets the value as the host would (no gesture) and shows it.
    void setPlain (float v)
    {
        const float n = plainToNormalised (table(), index(), v);
        param().setValue (n);
        control.setDisplayedValue (0, n);
    }
    // Presses and releases a key with macOS modifier bits.
    void pressKey (juce::QWKInputMap::Key key, int macRaw = 0)
    {
        const juce::KeyPress press (control.inputMap.keyCodeOf (key), juce::ModifierKeys (macRaw), 0);
        static_cast<juce::QWKKeyHandler&> (control).keyPressed (press, &control);
        static_cast<juce::QWKKeyHandler&> (control).keyStateChanged (false, &control);
    }
    void type (const juce::String& text)
    {
        for (auto c : text)
            control.appendTypedCharacter (c);
    }
    bool gesturesBalanced()
    {
        const int i = (int) index();
        return listener.begins[i] == listener.ends[i] && param().openGestures() == 0;
    }

    Host host;
    HostListener listener;
    juce::Component window;
    ControlType control;
    DisplayFollower follower;
    std::int64_t wallMs = 1000000;
    double steadyMs = 5000.0;
};

// The base control on its own.
struct Rig : ControlRig<juce::QWKControl>
{
    explicit Rig (unsigned index, juce::QWKControl::Options options = {},
                  const ParameterTable& parameterTable = MRV0066::parameterTable())
        : ControlRig (index, parameterTable, options)
    {}
};

} // namespace controls_test
