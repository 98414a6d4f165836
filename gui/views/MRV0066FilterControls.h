#pragma once

// The interactive layer of the sidechain (or emphasis) filter display: one
// handle per filter section (low and high) that sets frequency and
// resonance together, a small square beside each that sets the slope, the
// empty display that moves both frequencies, a 20-unit strip on the right
// that steps the display scale, and keys on the handles.
//
// The handles belong to the editor's parameter controls as much as to this
// view: every filter parameter the view lists is also a hosted control,
// which carries focus, typed entry, the value display and accessibility.
// This class keeps those controls, tells them where their handle is and
// which of them shows, installs the handle drawing into their painters and
// turns mouse gestures into parameter actions; it never writes a parameter
// itself.
//
// Modifiers are read as meanings (Command, Option, Shift), never as raw
// key bits, so that the rules below hold on every platform:
//   Command       drags five times finer; pressing or releasing it alone
//                 during a drag re-anchors the drag where the mouse is
//   Option        resets (on the press), on a handle, a square or the display
//   Shift         locks a handle drag to the first axis that moves 0.5 units
//                 more than the other; keeps the frequencies of a display
//                 reset
//   Command+Option  moves a handle at full speed and, in addition, its
//                 slope (or, on a square, its resonance) with the vertical
//
// Threads: mouse and key handling run on the message thread; focus
// changes, the response curve, the product sketch's writes and drawing on
// the render thread. The sketch host serialises the two; the few fields
// that the controls' painters or the product sketch read on other paths
// are atomics.

#include "core/vector/MRVTypes.h"
#include "params/ProductLayout.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/RRect.h"
#include "gui/controls/QWKInputMap.h"
#include "gui/controls/QWKKeyHandler.h"
#include "gui/controls/QWKSketchControl.h"
#include "gui/sketch/MRVSketch.h"
#include "gui/views/SketchControlLink.h"

#include <atomic>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// The modifier meanings a filter gesture reads (the system's input map
// gives them).
using FilterModifiers = juce::QWKInputMap::Modifiers;

// One mouse event as the filter controls read it, in sketch units.
struct FilterPointer
{
    gfx::Point position;
    gfx::Point downPosition;
    FilterModifiers modifiers;
    // A click that opens the context menu.
    bool popupClick = false;
    bool doubleClick = false;
    // The parameter of the hosted control the event started on; -1 when it
    // started elsewhere.
    int pressedControlIndex = -1;
    // The raw state, handed on to the controls' own step.
    juce::ModifierKeys raw;
};

// Both products use it: the soft-clip plug-in as MRV0067FilterControls
// (gui/views/MRV0067Views.h).
class MRV0066FilterControls : public MRVSketch, public juce::QWKKeyHandler
{
public:
    enum Part : int
    {
        frequencyPart = 0,
        resonancePart = 1,
        slopePart = 2
    };
    // Group keys of the layout's filter groups.
    enum Group : int
    {
        lowGroup = 0,
        highGroup = 1,
        tiltGroup = 2,
        trimGroup = 3,
        scaleGroup = 4,
        displayGroup = 5,
        noGroup = 6
    };

    // groups: the product's filter groups (the keys above); the controls
    // argument is not kept (the hosted controls arrive through
    // addSketchComponents). frequencyRange: the axis from x = 0 to x = w.
    MRV0066FilterControls (const SketchProduct& product, int sketchId,
                           const std::vector<std::shared_ptr<juce::QWKSketchControl>>& controls,
                           MRVRange<float> frequencyRange, const FilterControlGroups& groups);
    ~MRV0066FilterControls() override;

    // ------------------------------------------------ sketch operations
    SketchFocusRingData focusRingData() override;
    bool handleMouseEvent (SketchMouseEventKind kind, const juce::MouseEvent& event,
                           std::vector<ParameterAction>& actions) override;
    bool keyPressed (const juce::QWKKeyHandler::KeyRecord& record) override;
    bool keyStateChanged (const juce::QWKKeyHandler::KeyRecord& record) override;
    void setFocusedControl (int id) override;
    void addSketchComponents (std::vector<std::shared_ptr<juce::QWKComponent>> components) override;

    // ------------------------------------------------ key handler (hosted controls' keys)
    using juce::QWKKeyHandler::keyPressed;
    using juce::QWKKeyHandler::keyStateChanged;
    bool isKeyHandlerFor (juce::Component*) override { return true; }
    bool keyDown (const juce::QWKKeyHandler::KeyRecord& record) override;

    // The gesture rules on an event already read as meanings.
    bool handleMouse (SketchMouseEventKind kind, const FilterPointer& pointer, std::vector<ParameterAction>& actions);
    // How this view reads a JUCE event (modifier meanings, popup click,
    // double click, originating control).
    static FilterPointer readPointer (const juce::MouseEvent& event, const juce::QWKInputMap& map);

    // ------------------------------------------------ the product sketch's writes
    // heights: one per pixel column (at least trunc(w) + 1), above the
    // bottom edge.
    void setResponseCurve (const float* heights);
    void setCurrentValue (unsigned index, float plain);
    // Half of the vertical axis in dB; a change redraws the handles.
    void setHalfRangeDb (float decibels);

    // ------------------------------------------------ geometry
    // (group, part) of a parameter index; (noGroup, 0) for none.
    std::pair<int, int> groupOf (int index) const;
    int indexOf (int group, int part) const;
    gfx::Point handleCentre (int group) const;
    gfx::Point slopeCentre (int group) const;
    // The handle's shape: the 36-unit circle of a main handle (frequency and
    // resonance parts), the 13-unit square of the slope; empty otherwise.
    gfx::RRect handleShape (int group, int part) const;
    // What the hosted controls are told: anchors and handles (called by the
    // handle layer's drawing).
    void publishHandles();

    static float parameterDefaultValue (const SketchProduct& product, int index);

    // The display's own index (group 5), not a parameter.
    int displayIndex() const;
    int scaleIndex() const;

    std::shared_ptr<SketchControlLink> controlLink;
    // What modifiers and key codes mean (the platform's own; tests drive
    // another platform's).
    juce::QWKInputMap inputMap;
    std::vector<std::shared_ptr<juce::QWKSketchControl>> mControls;
    MRVRange<float> mFrequencyRange;
    FilterControlGroups mGroups;
    std::vector<int> mGroupIndices;
    std::atomic<int> mSelectedIndex { -1 };
    std::map<unsigned, std::atomic<float>> mCurrentValues;
    std::map<unsigned, float> mDragStartValues;
    float mHalfRangeDb = 12.0f;
    float mCurveY[2] = { 0.0f, 0.0f };
    gfx::Point mMouseDownPosition;
    bool mDragging = false;
    int mActiveIndex = -1;
    int mPressedControlIndex = -1;
    std::atomic<bool> mOverScaleStrip { false };
    FilterModifiers mDragModifiers;
    int mAxisLock = 0;

private:
    juce::QWKSketchControl* control (int parameterIndex) const;
    void presentGroup (int group, int focusedPart);
    void captureDragStart();
    void drawHandles (gfx::Canvas* canvas);
    ParameterAction reset (int index) const;
    float frequencyFromDrag (int index, float d) const;
    float resonanceFromDrag (int index, float d) const;
    float slopeFromDrag (int slopeIndex, int resonanceIndex, float d) const;
    void focusOnPress (int index, const FilterPointer& pointer);
    float toNormalised (int index, float plain) const;
    float toPlain (int index, float normalised) const;
};
