/*
 * Lets the mouse and the keyboard edit a low and a high filter through handles on the display, and
 * draws the parts that belong to them. handleMouse turns pointer events into normalised parameter
 * actions for the caller; the results come back as plain values through setCurrentValue, and
 * handleCentre derives the positions from those. drawHandles publishes the shapes to controlLink
 * before it paints, so the controls follow the same geometry. The half range must be set to a
 * nonzero value before positions are used, since the resonance axis divides by it. Keyboard focus
 * and presentation also go through controlLink, and are skipped without one.
 */
#include "gui/views/MRV0066FilterControls.h"

#include "params/ParameterConversions.h"
#include "params/ParameterTable.h"
#include "platform/gfx/MaskFilter.h"
#include "platform/gfx/PathEffect.h"

#include <algorithm>
#include <cmath>

namespace
{

// All four are in view units. The square's centre sits 29 units to the side, so at slope 0 its
// near edge is 22.5 units from the handle's centre and clears the radius of 18.
constexpr float handleRadius = 18.0f;
constexpr float slopeSquare = 13.0f;
constexpr float slopeOffset = 29.0f;
constexpr float scaleStrip = 20.0f;

gfx::Color opaque (const RgbColour& c) { return gfx::Color4f { c.red, c.green, c.blue, 1.0f }.toColor(); }

using Key = juce::QWKInputMap::Key;

bool isVertical (Key k) { return k == Key::up || k == Key::down; }
bool isHorizontal (Key k) { return k == Key::left || k == Key::right; }

} // namespace

// ---------------------------------------------------------------- set-up

MRV0066FilterControls::MRV0066FilterControls (const SketchProduct& productIn, int id,
                                              const std::vector<std::shared_ptr<juce::QWKSketchControl>>&,
                                              MRVRange<float> frequencyRange, const FilterControlGroups& groups)
    : MRVSketch (productIn, id, {}), mFrequencyRange (frequencyRange), mGroups (groups)
{
    zOrder = 10;
    for (const auto& [key, indices] : mGroups)
        mGroupIndices.insert (mGroupIndices.end(), indices.begin(), indices.end());
    // Indices that are negative or beyond the product's parameters get no value, and later lookups
    // in mCurrentValues have to cope with that.
    for (const int index : mGroupIndices)
        if (index >= 0 && static_cast<unsigned> (index) < product.parameterCount)
        {
            const float plain = parameterDefaultValue (product, index);
            // try_emplace builds the value in place and leaves an existing entry alone if an index
            // is listed twice.
            mCurrentValues.try_emplace (static_cast<unsigned> (index), plain);
            // This start value is a plain one; captureDragStart replaces it with a normalised one
            // on a press, before the drag methods read it.
            mDragStartValues[static_cast<unsigned> (index)] = plain;
        }
    const float h = spec->bounds.height;
    // The array is indexed by the group number itself. Both marks rest on the middle line until
    // setResponseCurve supplies heights.
    mCurveY[0] = mCurveY[1] = h / 2.0f;
    defineSkiaDrawLayer (0, [this] (gfx::Canvas* c) { drawHandles (c); });
    // The handles are settings: drawn with metering off too.
    layers[0].metering = false;
}

MRV0066FilterControls::~MRV0066FilterControls()
{
    // No control may keep a pointer to this key handler.
    for (auto& c : mControls)
        c->removeKeyListener (this);
}

// Gives 0 when there is no table or the index lies outside it, so callers need no check of their
// own.
float MRV0066FilterControls::parameterDefaultValue (const SketchProduct& p, int index)
{
    if (p.parameterTable == nullptr || index < 0 || static_cast<unsigned> (index) >= p.parameterCount) return 0.0f;
    return plainDefault (*p.parameterTable, static_cast<unsigned> (index));
}

// The first index in the group's list counts, so the display and scale groups must both exist and
// hold at least one entry.
int MRV0066FilterControls::displayIndex() const { return mGroups.at (displayGroup).at (0); }
int MRV0066FilterControls::scaleIndex() const { return mGroups.at (scaleGroup).at (0); }

// The part is the position in the group's list, so the lists must keep the order of the part
// constants. An unknown index also yields part 0, so callers have to look at the group first.
std::pair<int, int> MRV0066FilterControls::groupOf (int index) const
{
    for (const auto& [key, indices] : mGroups)
        if (const auto it = std::find (indices.begin(), indices.end(), index); it != indices.end())
            return { key, static_cast<int> (it - indices.begin()) };
    return { noGroup, 0 };
}

// Gives -1 when the group's list is too short for the part. The group itself must exist.
int MRV0066FilterControls::indexOf (int group, int part) const
{
    const auto& indices = mGroups.at (group);
    return part >= 0 && static_cast<std::size_t> (part) < indices.size() ? indices[static_cast<std::size_t> (part)]
                                                                         : -1;
}

// Searches the controls taken on by addSketchComponents. The result is null for an index without a
// control, which callers test.
juce::QWKSketchControl* MRV0066FilterControls::control (int parameterIndex) const
{
    for (const auto& c : mControls)
        if (static_cast<int> (c->getParameterIndex()) == parameterIndex) return c.get();
    return nullptr;
}

// The index must not be negative here or in toPlain: the cast would turn -1 into a huge number.
float MRV0066FilterControls::toNormalised (int index, float plain) const
{
    return product.plainToNormalised (static_cast<unsigned> (index), plain);
}

float MRV0066FilterControls::toPlain (int index, float normalised) const
{
    return product.normalisedToPlain (static_cast<unsigned> (index), normalised);
}

// ---------------------------------------------------------------- writes

void MRV0066FilterControls::setCurrentValue (unsigned index, float plain)
{
    // Unknown indices are ignored. The layer is not marked dirty here, so a new value shows with
    // the next redraw that something else asks for.
    if (const auto it = mCurrentValues.find (index); it != mCurrentValues.end()) it->second = plain;
}

void MRV0066FilterControls::setHalfRangeDb (float decibels)
{
    if (decibels == mHalfRangeDb) return;
    mHalfRangeDb = decibels;
    layers[0].markDirty();
}

// Finds the curve's height at each handle's frequency. The heights are one per unit of width,
// measured from the bottom edge, and the array needs trunc(w) + 1 entries. New frequencies must be
// set before this call, because handleCentre reads them.
void MRV0066FilterControls::setResponseCurve (const float* heights)
{
    layers[0].markDirty();
    const float w = spec->bounds.width, h = spec->bounds.height;
    const float last = std::trunc (w);
    for (const int g : { lowGroup, highGroup })
    {
        // A handle beyond the display's edge takes the height at that edge.
        const float c = std::clamp (handleCentre (g).x, 0.0f, last);
        const auto i = static_cast<std::size_t> (std::floor (c));
        // At the last position j equals i, so nothing is read past the end.
        const auto j = static_cast<std::size_t> (std::min (static_cast<float> (i + 1), last));
        // With c = 10.25 and heights 100 and 104 at 10 and 11, the curve is 101 units high, which
        // at h = 240 gives y = 139.
        mCurveY[g] = h - (heights[i] + (heights[j] - heights[i]) * (c - static_cast<float> (i)));
    }
}

// ---------------------------------------------------------------- geometry

gfx::Point MRV0066FilterControls::handleCentre (int group) const
{
    const float w = spec->bounds.width, h = spec->bounds.height;
    const auto value = [this] (int index) {
        const auto it = mCurrentValues.find (static_cast<unsigned> (index));
        return it == mCurrentValues.end() ? 0.0f : it->second.load();
    };
    const float f = value (indexOf (group, frequencyPart));
    const float r = value (indexOf (group, resonancePart));
    const float lnLo = std::log (mFrequencyRange.lo), lnHi = std::log (mFrequencyRange.hi);
    // Resonance 0 lies on the middle line and the half range on the edges. With a half range of 12
    // and h = 240, a resonance of 6 gives y = 60 and -12 gives 240.
    return { (std::log (f) - lnLo) / (lnHi - lnLo) * w, (1.0f - r / mHalfRangeDb) * h / 2.0f };
}

// The square stands outside its handle, to the left for the low group and to the right for the
// high one. A slope of 100 puts it 29 units above the handle's centre, as far as it is to the
// side, so the joining line runs at 45 degrees.
gfx::Point MRV0066FilterControls::slopeCentre (int group) const
{
    const auto centre = handleCentre (group);
    const auto it = mCurrentValues.find (static_cast<unsigned> (indexOf (group, slopePart)));
    const float s = it == mCurrentValues.end() ? 0.0f : it->second.load();
    // One percent of slope raises the square by 0.29 units.
    return { group == lowGroup ? centre.x - slopeOffset : centre.x + slopeOffset, centre.y - 0.29f * s };
}

// Frequency and resonance share one circle, as a single handle sets both. Other groups and parts
// yield an empty shape, which publishHandles uses to skip them.
gfx::RRect MRV0066FilterControls::handleShape (int group, int part) const
{
    if (group != lowGroup && group != highGroup) return {};
    if (part == frequencyPart || part == resonancePart)
    {
        const auto c = handleCentre (group);
        return gfx::RRect::makeRectXY (
            gfx::Rect::fromXYWH (c.x - handleRadius, c.y - handleRadius, 2 * handleRadius, 2 * handleRadius),
            handleRadius, handleRadius);
    }
    if (part == slopePart)
    {
        const auto c = slopeCentre (group);
        return gfx::RRect::makeRectXY (
            gfx::Rect::fromXYWH (c.x - slopeSquare / 2, c.y - slopeSquare / 2, slopeSquare, slopeSquare), 2.0f, 2.0f);
    }
    return {};
}

// ---------------------------------------------------------------- controls

void MRV0066FilterControls::addSketchComponents (std::vector<std::shared_ptr<juce::QWKComponent>> components)
{
    const auto& listed = spec->parameterList;
    for (const auto& component : components)
    {
        auto c = std::dynamic_pointer_cast<juce::QWKSketchControl> (component);
        if (c == nullptr) continue;
        const int index = static_cast<int> (c->getParameterIndex());
        // Controls for parameters that this sketch does not list are passed over.
        if (std::find (listed.begin(), listed.end(), index) == listed.end()) continue;
        mControls.push_back (c);
        // The destructor takes this listener off again; the shared pointers in mControls keep the
        // controls alive until then.
        c->addKeyListener (this);
        const int group = groupOf (index).first;
        if (index == scaleIndex())
        {
            c->setWantsKeyboardFocus (false);
        }
        else if ((group == lowGroup || group == highGroup) && controlLink != nullptr)
        {
            // The colour is copied into the callback once, so a later change of the parameter's
            // colour does not reach it. As the callback does not hold this, it may outlive the
            // object.
            const gfx::Color colour = c->getParameterColour().getARGB();
            controlLink->setHandleDrawing (*c, [colour] (gfx::Canvas* canvas, const SketchControlLink::Anchor& a) {
                if (canvas == nullptr) return;
                // Half the width as corner radius turns the square anchor into a circle.
                const auto shape = gfx::RRect::makeRectXY (gfx::Rect::fromXYWH (a.x, a.y, a.width, a.height),
                                                           a.width / 2.0f, a.width / 2.0f);
                // The shadow comes first, so that the fill covers its inner half and only the
                // outer rim shows.
                gfx::Paint shadow (gfx::colorARGB (0x2E, 0, 0, 0));
                shadow.setStyle (gfx::Paint::Style::stroke);
                shadow.setStrokeWidth (3.0f);
                shadow.setMaskFilter (
                    gfx::MaskFilter::makeBlur (gfx::BlurStyle::normal, gfx::blurRadiusToSigma (7.0f), true));
                canvas->drawRRect (shape, shadow);
                gfx::Paint fill (gfx::withAlpha (colour, 255));
                fill.setAntiAlias (true);
                canvas->drawRRect (shape, fill);
            });
        }
    }
    // This has to wait until the loop is done, because presentGroup looks the controls up in
    // mControls.
    presentGroup (lowGroup, -1);
    presentGroup (highGroup, -1);
}

// focusedPart: -1 the default (the frequency control owns the handle), or
// the part whose control has the keyboard focus.
void MRV0066FilterControls::presentGroup (int group, int focusedPart)
{
    if (controlLink == nullptr || (group != lowGroup && group != highGroup)) return;
    using P = SketchControlLink::Presentation;
    // The pattern { false, false, true } marks the control that owns the handle. When resonance or
    // slope has the focus, it trades its pattern with frequency and the third control keeps its
    // default, so one of the three owns the handle at a time.
    P f { false, false, true }, r { true, true, true }, s { true, false, true };
    if (focusedPart == resonancePart)
    {
        f = { true, true, true };
        r = { false, false, true };
    }
    else if (focusedPart == slopePart)
    {
        f = { true, false, true };
        s = { false, false, true };
    }
    if (auto* c = control (indexOf (group, frequencyPart))) controlLink->setPresentation (*c, f);
    if (auto* c = control (indexOf (group, resonancePart))) controlLink->setPresentation (*c, r);
    if (auto* c = control (indexOf (group, slopePart)))
    {
        controlLink->setPresentation (*c, s);
        if (focusedPart < 0) controlLink->setFocusRingWidth (*c, 1.0f);
    }
}

// When the focus goes to a handle, its group is presented for the focused part and the other
// handle returns to its default. The selection in mSelectedIndex is left as it is.
void MRV0066FilterControls::setFocusedControl (int id)
{
    const int group = groupOf (id).first;
    const auto touchesHandles = [] (int g) {
        return g == lowGroup || g == highGroup || g == scaleGroup || g == displayGroup;
    };
    if (touchesHandles (group))
    {
        if (group == lowGroup || group == highGroup)
        {
            // The frequency part maps to -1, because the default presentation already gives it the
            // handle.
            const int part = id == indexOf (group, slopePart)       ? slopePart
                             : id == indexOf (group, resonancePart) ? resonancePart
                                                                    : -1;
            presentGroup (group, part);
        }
        presentGroup (group == lowGroup ? highGroup : lowGroup, -1);
        focusedControl = id;
        layers[0].markDirty();
        return;
    }
    // The focus goes to a control outside these groups while one of their parameters is still
    // selected, so both handles fall back to their default look.
    if (touchesHandles (groupOf (mSelectedIndex).first))
    {
        presentGroup (lowGroup, -1);
        presentGroup (highGroup, -1);
        focusedControl = id;
        layers[0].markDirty();
        return;
    }
    focusedControl = id;
}

// The ring follows mSelectedIndex rather than focusedControl. No selection, or the scale control,
// returns the ring as constructed.
SketchFocusRingData MRV0066FilterControls::focusRingData()
{
    SketchFocusRingData ring;
    const int selected = mSelectedIndex;
    if (selected == -1 || selected == scaleIndex()) return ring;
    ring.focusedControlId = selected;
    ring.colour = opaque (spec->color1);
    const float w = spec->bounds.width, h = spec->bounds.height;
    if (selected == displayIndex())
    {
        // The ring sits 4 units inside the display, so a width of 300 leaves 292. The lower bound
        // of 0 covers displays narrower than 8 units.
        ring.x = ring.y = 4.0f;
        ring.width = std::max (w - 8.0f, 0.0f);
        ring.height = std::max (h - 8.0f, 0.0f);
        return ring;
    }
    const auto [g, p] = groupOf (selected);
    const auto bounds = handleShape (g, p).rect();
    ring.x = bounds.left;
    ring.y = bounds.top;
    ring.width = bounds.width();
    ring.height = bounds.height();
    // Half the width gives the round handle a radius of 18 and the slope square one of 6.5.
    ring.cornerRadius = bounds.width() / 2.0f;
    return ring;
}

// ---------------------------------------------------------------- mouse

FilterPointer MRV0066FilterControls::readPointer (const juce::MouseEvent& event, const juce::QWKInputMap& map)
{
    FilterPointer p;
    p.position = { event.position.x, event.position.y };
    const auto down = event.mouseDownPosition;
    p.downPosition = { down.x, down.y };
    p.raw = event.mods;
    p.modifiers = map.meaningOf (event.mods);
    p.popupClick = map.isPopupClick (event.mods);
    // A third or later click counts as a double click too.
    p.doubleClick = event.getNumberOfClicks() >= 2;
    // A press that did not start on a sketch control leaves the index at its default.
    if (auto* c = dynamic_cast<juce::QWKSketchControl*> (event.originalComponent))
        p.pressedControlIndex = static_cast<int> (c->getParameterIndex());
    return p;
}

bool MRV0066FilterControls::handleMouseEvent (SketchMouseEventKind kind, const juce::MouseEvent& event,
                                              std::vector<ParameterAction>& actions)
{
    return handleMouse (kind, readPointer (event, inputMap), actions);
}

// Stores the normalised values that the drag methods start from. Each drag event is worked out
// from this point and the whole distance, not from the event before, so rounding does not add up.
void MRV0066FilterControls::captureDragStart()
{
    for (const auto& [index, value] : mCurrentValues)
        mDragStartValues[index] = toNormalised (static_cast<int> (index), value.load());
}

ParameterAction MRV0066FilterControls::reset (int index) const
{
    return { index, toNormalised (index, parameterDefaultValue (product, index)) };
}

// Equal distances multiply the frequency by equal factors. With a range of 20 to 20000 and a width
// of 600, a decade is 200 units wide, so a drag of 200 takes 1000 Hz to 10000 Hz.
float MRV0066FilterControls::frequencyFromDrag (int index, float d) const
{
    const float w = spec->bounds.width;
    const float f0 = toPlain (index, mDragStartValues.at (static_cast<unsigned> (index)));
    const float perUnit = (std::log (mFrequencyRange.hi) - std::log (mFrequencyRange.lo)) / w;
    return toNormalised (index, std::exp (std::log (f0) + d * perUnit));
}

// Turns the start value into its height, adds the drag and turns it back, the inverse of
// handleCentre. With H = 12 and h = 240, a start of 6 is at y = 60; 30 units down gives 90 and a
// resonance of 3.
float MRV0066FilterControls::resonanceFromDrag (int index, float d) const
{
    const float h = spec->bounds.height, H = mHalfRangeDb;
    const float r0 = toPlain (index, mDragStartValues.at (static_cast<unsigned> (index)));
    const float y = (1.0f - r0 / H) * h / 2.0f + d;
    return toNormalised (index, H * (1.0f - 2.0f * y / h));
}

// The slope moves on the display's dB axis as if it were a resonance of
// -R..R: one unit of drag is H / (R h) of its normalised range, 0.4167 % of
// the slope per unit with H = 12, R = 24 and h = 240.
float MRV0066FilterControls::slopeFromDrag (int slopeIndex, int resonanceIndex, float d) const
{
    const float h = spec->bounds.height, H = mHalfRangeDb;
    const float R = product.parameterTable != nullptr
                        ? rangeEnd (*product.parameterTable, static_cast<unsigned> (resonanceIndex))
                        : 24.0f;
    // Downward distances are positive, hence the minus sign: dragging up raises the slope. The
    // start value is already normalised, so no conversion is needed.
    return mDragStartValues.at (static_cast<unsigned> (slopeIndex)) - d * H / (R * h);
}

// A press on a control focuses it (unless the user types on a double click
// only and this was a single one).
void MRV0066FilterControls::focusOnPress (int index, const FilterPointer& pointer)
{
    if (controlLink == nullptr) return;
    auto* c = control (index);
    // A control that already has the focus is left alone, so the repeated calls during a drag do
    // not grab it again.
    if (c == nullptr || controlLink->hasKeyboardFocus (*c)) return;
    if (! controlLink->doubleClickToType (*c) || pointer.doubleClick) controlLink->grabKeyboardFocus (*c);
}

// Works in three stages: the switch updates the drag state, the common step appends actions for
// mActiveIndex, and the last loop limits the resonances. A press runs through the common step as
// well. The result is false for a plain popup click and for a press outside the areas, which
// leaves those events to the caller.
bool MRV0066FilterControls::handleMouse (SketchMouseEventKind kind, const FilterPointer& pointer,
                                         std::vector<ParameterAction>& actions)
{
    const float w = spec->bounds.width, h = spec->bounds.height;
    using M = juce::QWKInputMap;
    const auto& mods = pointer.modifiers;
    const bool shift = mods.has (M::shift), command = mods.has (M::command), option = mods.has (M::option);
    const bool down = kind == SketchMouseEventKind::down;
    // The caller's vector may already hold actions; the clamp at the end starts from here and
    // leaves those alone.
    const std::size_t firstAction = actions.size();

    switch (kind)
    {
        case SketchMouseEventKind::down:
        {
            // This returns before any state changes, so a popup click cannot begin a drag.
            if (pointer.popupClick && ! shift && ! option && ! command) return false;
            mPressedControlIndex = pointer.pressedControlIndex;
            mMouseDownPosition = pointer.downPosition;
            mDragModifiers = mods;
            captureDragStart();

            const float x = pointer.downPosition.x, y = pointer.downPosition.y;
            const auto inside = [x, y] (const gfx::Rect& r) {
                return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            };
            int selected = -1;
            // The order decides overlaps: round handles come before slope squares, low before
            // high, and the display takes what is left. The round handles are hit in their whole
            // 36 by 36 square, corners included, while the slope squares use their rounded shape.
            if (inside (handleShape (lowGroup, frequencyPart).rect()))
                selected = indexOf (lowGroup, frequencyPart);
            else if (inside (handleShape (highGroup, frequencyPart).rect()))
                selected = indexOf (highGroup, frequencyPart);
            else if (handleShape (lowGroup, slopePart).contains (x, y))
                selected = indexOf (lowGroup, slopePart);
            else if (handleShape (highGroup, slopePart).contains (x, y))
                selected = indexOf (highGroup, slopePart);
            else if (x >= 0.0f && x < w - scaleStrip && y >= 0.0f && y < h)
                selected = displayIndex();
            else if (x >= w - scaleStrip)
            {
                // A press in the strip steps the scale at once. mActiveIndex is not set to the
                // scale control, so this press starts no parameter drag of its own.
                mSelectedIndex = scaleIndex();
                if (auto* c = control (scaleIndex()); c != nullptr && controlLink != nullptr)
                    controlLink->stepUp (*c, pointer.raw);
                mDragging = true;
                return true;
            }
            else
            {
                mOverScaleStrip = false;
                mDragging = false;
                return false;
            }
            // mActiveIndex lasts for the drag and steers the step below; mSelectedIndex outlives
            // the release and serves the focus ring and the keys.
            mActiveIndex = selected;
            mDragging = true;
            mSelectedIndex = selected;
            break;
        }
        case SketchMouseEventKind::exit:
        case SketchMouseEventKind::up:
            // The focus goes to the pressed control here, before its index is cleared below.
            // Leaving the view clears the same state but moves no focus.
            if (kind == SketchMouseEventKind::up && controlLink != nullptr)
                if (auto* c = control (mPressedControlIndex); c != nullptr && ! controlLink->hasKeyboardFocus (*c))
                    if (! controlLink->doubleClickToType (*c) || pointer.doubleClick)
                        controlLink->grabKeyboardFocus (*c);
            mDragging = false;
            // Without an active index the common step finds noGroup, so a release or exit appends
            // no action.
            mActiveIndex = -1;
            mPressedControlIndex = -1;
            mOverScaleStrip = false;
            mDragModifiers = {};
            mAxisLock = 0;
            mMouseDownPosition = {};
            break;
        case SketchMouseEventKind::move: mOverScaleStrip = pointer.position.x >= w - scaleStrip; break;
        case SketchMouseEventKind::drag:
            if (mods != mDragModifiers)
            {
                const bool commandChanged = mods.has (M::command) != mDragModifiers.has (M::command);
                mDragModifiers = mods;
                // Command pressed or released (without Control or Option):
                // the drag goes on from here at the new speed. Re-anchoring
                // on the release too keeps the handle from jumping by the
                // distance it lagged behind the mouse while fine.
                if (commandChanged && ! mods.has (M::control) && ! option)
                {
                    // The new start comes from mCurrentValues, so the actions of the previous
                    // event must have come back through setCurrentValue by now, or the handle
                    // would jump.
                    mMouseDownPosition = pointer.position;
                    captureDragStart();
                }
            }
            break;
        case SketchMouseEventKind::enter: break;
    }

    // Common drag step.
    const float dx = pointer.position.x - mMouseDownPosition.x, dy = pointer.position.y - mMouseDownPosition.y;
    // The first clear direction wins and holds until release or exit: a move of 3 across and 1
    // down sets 1 for horizontal. Within half a unit of the diagonal the choice stays open. The
    // lock matters only while Shift is held.
    if (mDragging && mAxisLock == 0)
    {
        const float d = std::fabs (dx) - std::fabs (dy);
        if (d > 0.5f)
            mAxisLock = 1;
        else if (d < -0.5f)
            mAxisLock = 2;
    }

    const auto [g, p] = mActiveIndex == -1 ? std::pair { static_cast<int> (noGroup), 0 } : groupOf (mActiveIndex);
    const auto start = [this] (int index) { return mDragStartValues.at (static_cast<unsigned> (index)); };
    if (g == displayGroup)
    {
        const int lowF = indexOf (lowGroup, frequencyPart), highF = indexOf (highGroup, frequencyPart);
        // With Option held the display resets instead of dragging. Option alone resets both
        // frequencies and resonances, Shift spares the frequencies, and Command adds the slopes.
        // Later events of the same press do nothing, so the reset is sent once.
        if (option)
        {
            if (down)
            {
                if (! shift)
                {
                    actions.push_back (reset (lowF));
                    actions.push_back (reset (highF));
                }
                actions.push_back (reset (indexOf (lowGroup, resonancePart)));
                actions.push_back (reset (indexOf (highGroup, resonancePart)));
                if (command)
                {
                    actions.push_back (reset (indexOf (lowGroup, slopePart)));
                    actions.push_back (reset (indexOf (highGroup, slopePart)));
                }
            }
            return true;
        }
        // Both frequencies move by the same share of their normalised range, which keeps their
        // distance: 60 units on a width of 600 add 0.1 to each.
        actions.push_back ({ highF, start (highF) + dx / w });
        actions.push_back ({ lowF, start (lowF) + dx / w });
    }
    else if (g == lowGroup || g == highGroup)
    {
        const bool fineAndFull = command && option;
        // Command alone slows the drag to a fifth, so 50 units of mouse travel move the handle by
        // 10. Command with Option runs at full speed, since that pair selects a combined drag
        // instead.
        const float k = fineAndFull ? 1.0f : command ? 0.2f : 1.0f;
        const float dxk = dx * k, dyk = dy * k;
        const int fi = indexOf (g, frequencyPart), ri = indexOf (g, resonancePart), si = indexOf (g, slopePart);
        const auto dctt = [this] (int index) {
            auto* c = control (index);
            return c != nullptr && controlLink != nullptr && controlLink->doubleClickToType (*c);
        };
        const bool pressedOnFrequency = mPressedControlIndex == fi;

        // The round handle sets frequency across and resonance up and down.
        if (p == frequencyPart)
        {
            bool resetEvent = false;
            // Command with Option moves the slope against the resonance. With H = 12, R = 24 and h
            // = 240, 10 units up add 1 to the resonance and take about 0.021 off the normalised
            // slope.
            if (fineAndFull)
                actions.push_back ({ si, slopeFromDrag (si, ri, -dyk) });
            else if (option || (pointer.doubleClick && ! dctt (ri)))
            {
                // The flag stays set for later events of the gesture, so the handle does not start
                // to move after its reset; the actions themselves go out on the press.
                resetEvent = true;
                if (down)
                {
                    actions.push_back (reset (ri));
                    if (! shift) actions.push_back (reset (fi));
                }
            }
            if (! resetEvent)
            {
                if (! shift)
                {
                    actions.push_back ({ fi, frequencyFromDrag (fi, dxk) });
                    if (pressedOnFrequency) focusOnPress (fi, pointer);
                    actions.push_back ({ ri, resonanceFromDrag (ri, dyk) });
                }
                else if (mAxisLock == 2 || fineAndFull)
                {
                    if (pressedOnFrequency) focusOnPress (ri, pointer);
                    actions.push_back ({ ri, resonanceFromDrag (ri, dyk) });
                }
                else if (mAxisLock == 1)
                {
                    if (pressedOnFrequency) focusOnPress (fi, pointer);
                    actions.push_back ({ fi, frequencyFromDrag (fi, dxk) });
                }
            }
        }
        else if (p == slopePart)
        {
            bool resetEvent = false;
            if (fineAndFull)
                actions.push_back ({ ri, resonanceFromDrag (ri, -dyk) });
            else if (option || (pointer.doubleClick && ! dctt (si)))
            {
                resetEvent = true;
                if (down)
                {
                    actions.push_back (reset (si));
                    // Command gets here only with a double click, because Command with Option was
                    // taken by the branch above.
                    if (command) actions.push_back (reset (ri));
                }
            }
            if (! resetEvent) actions.push_back ({ si, slopeFromDrag (si, ri, dyk) });
        }
    }

    // Clamp step: a resonance stays within the display's whole 6 dB steps.
    const float limit = std::floor (mHalfRangeDb / 6.0f) * 6.0f;
    for (std::size_t i = firstAction; i < actions.size(); ++i)
    {
        auto& action = actions[i];
        const auto [ag, ap] = groupOf (action.parameterIndex);
        if ((ag == lowGroup || ag == highGroup) && ap == resonancePart)
            action.normalisedValue =
                toNormalised (action.parameterIndex,
                              std::clamp (toPlain (action.parameterIndex, action.normalisedValue), -limit, limit));
    }
    return true;
}

// ---------------------------------------------------------------- keys

bool MRV0066FilterControls::keyPressed (const juce::QWKKeyHandler::KeyRecord& record)
{
    // These keys count only while the display itself is selected; for a focused handle keyDown
    // does the work.
    if (mSelectedIndex != displayIndex() || controlLink == nullptr) return false;
    const Key key = inputMap.keyOf (record.key);
    const auto both = [&] (int part) {
        // Both handles receive the same key, so the pair moves together as it does in a drag on
        // the display.
        for (const int g : { lowGroup, highGroup })
            if (auto* c = control (indexOf (g, part))) controlLink->arrowKeyPressed (*c, record.key);
    };
    if (isVertical (key))
        both (resonancePart);
    else if (isHorizontal (key))
        both (frequencyPart);
    else if (key == Key::tab)
    {
        // Tab leads from the display to a handle: with Shift as the sole modifier to the low one,
        // otherwise to the high one.
        const bool shiftAlone = inputMap.meaningOf (record.key.getModifiers()).isOnly (juce::QWKInputMap::shift);
        if (auto* c = control (indexOf (shiftAlone ? lowGroup : highGroup, frequencyPart)))
            controlLink->grabKeyboardFocus (*c);
    }
    else
        return false;
    return true;
}

bool MRV0066FilterControls::keyStateChanged (const juce::QWKKeyHandler::KeyRecord& record)
{
    // The conditions and the choice of part must match keyPressed, so that each arrow press passed
    // on there gets its release here. Tab needs no release.
    if (mSelectedIndex != displayIndex() || controlLink == nullptr) return false;
    const Key key = inputMap.keyOf (record.key);
    int part = -1;
    if (isVertical (key))
        part = resonancePart;
    else if (isHorizontal (key))
        part = frequencyPart;
    else
        return false;
    for (const int g : { lowGroup, highGroup })
        if (auto* c = control (indexOf (g, part))) controlLink->arrowKeyReleased (*c, record.key);
    return true;
}

// Arrows on a focused handle move it both ways; the focus follows the
// parameter being changed.
bool MRV0066FilterControls::keyDown (const juce::QWKKeyHandler::KeyRecord& record)
{
    auto* origin = dynamic_cast<juce::QWKSketchControl*> (record.originatingComponent);
    if (origin == nullptr || controlLink == nullptr) return false;
    const Key key = inputMap.keyOf (record.key);
    const auto [g, p] = groupOf (static_cast<int> (origin->getParameterIndex()));
    if (g != lowGroup && g != highGroup) return false;
    // The target stays -1 when the focused part already handles the key, and for the slope;
    // control then finds nothing and the key is left to the caller.
    int target = -1;
    if (p == frequencyPart && isVertical (key))
        target = indexOf (g, resonancePart);
    else if (p == resonancePart && isHorizontal (key))
        target = indexOf (g, frequencyPart);
    auto* c = control (target);
    if (c == nullptr) return false;
    // The focus moves first and the same key record is then handed over, so the first press
    // already changes the new parameter.
    controlLink->grabKeyboardFocus (*c);
    return controlLink->handleKeyPress (*c, record);
}

// ---------------------------------------------------------------- drawing

void MRV0066FilterControls::publishHandles()
{
    if (controlLink == nullptr) return;
    for (const auto& c : mControls)
    {
        const int index = static_cast<int> (c->getParameterIndex());
        if (index == scaleIndex()) continue;
        const auto [g, p] = groupOf (index);
        const auto main = handleShape (g, frequencyPart);
        const auto own = p == frequencyPart ? main : handleShape (g, p);
        if (! main.isEmpty())
        {
            float rotation = 0.0f;
            if (p == slopePart)
            {
                const auto m = handleCentre (g), s = slopeCentre (g);
                // The rotation is half the angle of the line to the square. At slope 100 that line
                // runs at 45 degrees, giving 22.5 for the low group and -22.5 for the high one, so
                // the two sides mirror each other.
                rotation =
                    g == lowGroup ? 0.5f * std::atan2 (m.y - s.y, m.x - s.x) : 0.5f * std::atan2 (s.y - m.y, s.x - m.x);
            }
            const auto r = main.rect();
            // The repaint depends on the result of setAnchor, so that drawing does not set off a
            // repaint of each control every time.
            if (controlLink->setAnchor (*c, { r.left, r.top, r.width(), r.height(), rotation })) c->repaint();
        }
        if (! own.isEmpty())
        {
            const auto r = own.rect();
            // The slope's area is one unit larger on each side than the painted square, 15 by 15
            // instead of 13 by 13.
            if (p == slopePart)
                controlLink->setHandle (*c, r.left - 1.0f, r.top - 1.0f, std::max (r.width() + 2.0f, 0.0f),
                                        std::max (r.height() + 2.0f, 0.0f), 2.0f);
            else
                controlLink->setHandle (*c, r.left, r.top, r.width(), r.height(), r.width() / 2.0f);
        }
    }
}

void MRV0066FilterControls::drawHandles (gfx::Canvas* canvas)
{
    // This comes before the canvas test, so the controls get their positions even when nothing can
    // be painted.
    publishHandles();
    if (canvas == nullptr) return;
    const float w = spec->bounds.width, h = spec->bounds.height;
    // The outline is drawn before the clip is set, so the clip to whole units does not cut it.
    drawBlurredRectOutline (canvas, 0.0f, 0.0f, w, h);
    canvas->clipRect (gfx::Rect::fromWH (std::trunc (w), std::trunc (h)), gfx::ClipOp::intersect, true);

    gfx::Paint glow (gfx::colorARGB (0x40, 0, 0, 0));
    glow.setStyle (gfx::Paint::Style::stroke);
    glow.setStrokeWidth (1.0f);
    glow.setMaskFilter (gfx::MaskFilter::makeBlur (gfx::BlurStyle::normal, gfx::blurRadiusToSigma (4.0f), true));
    gfx::Paint line (opaque (spec->color1));
    line.setAntiAlias (true);
    line.setStyle (gfx::Paint::Style::stroke);
    line.setStrokeWidth (0.5f);

    // Paints the lines and the slope square of each group. The round handle is missing here
    // because the drawing callback given to controlLink in addSketchComponents paints it.
    for (const int g : { lowGroup, highGroup })
    {
        canvas->save();
        const auto m = handleCentre (g), s = slopeCentre (g);
        gfx::Paint dashed = line;
        const float intervals[] = { 2.0f, 2.0f };
        dashed.setPathEffect (gfx::PathEffect::makeDash (intervals, 2, 0.0f));
        // The dashed line joins the response curve to the handle at the same frequency. It uses
        // the height from the last setResponseCurve, so the curve has to be refreshed when the
        // frequency changes.
        canvas->drawLine (m.x, mCurveY[g], m.x, m.y, dashed);
        canvas->drawLine (s.x, s.y, m.x, m.y, line);
        const auto square = handleShape (g, slopePart);
        // The glow goes under the fill, and the square follows the joining line so that it covers
        // the line's end.
        canvas->drawRRect (square, glow);
        const int si = indexOf (g, slopePart);
        // Without a parameter table, or when the group has no slope parameter, the square is
        // black.
        gfx::Paint fill (product.parameterTable != nullptr && si >= 0
                             ? opaque (product.parameterTable->descriptor (static_cast<std::size_t> (si)).primaryColour)
                             : gfx::colors::black);
        fill.setAntiAlias (true);
        canvas->drawRRect (square, fill);
        canvas->restore();
    }
}
