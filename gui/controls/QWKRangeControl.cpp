/*
 * Draws and drives a range made of two slider handles, each of which edits its own parameter.
 * Handle moves, layout, presses and focus loss merely set needsUpdate; the next update() takes
 * that flag, measures the handles' centres, derives the band between them and publishes one
 * record, which the painter reads when it draws. The focus ring is edited from the same numbers,
 * so outline and band agree. Arrow keys and key releases are passed to both handles, while Tab,
 * backquote and Escape move the focus.
 */
#include "gui/controls/QWKRangeControl.h"

#include "gui/controls/QWKControlColours.h"

#include "platform/gfx/Paint.h"
#include "platform/gfx/Path.h"

#include <algorithm>
#include <cmath>

namespace juce
{

namespace
{

constexpr int upperMode = 1, lowerMode = 2;

gfx::Paint strokeOf (std::uint32_t argb, float width)
{
    gfx::Paint p (argb);
    p.setAntiAlias (true);
    p.setStyle (gfx::Paint::Style::stroke);
    p.setStrokeWidth (width);
    return p;
}

// Each handle takes its box length from its own parameter's row, so the two boxes may differ in
// size.
int boxLengthOf (QWKAudioParameter& parameter, unsigned index)
{
    return parameter.getTable().descriptor (index).handleSize;
}

} // namespace

// ---- Painter -------------------------------------------------------------------------

QWKRangeControl::Painter::Painter (std::shared_ptr<QWKSlider::ControlPainter> upperHandlePainter)
    : upperPainter (std::move (upperHandlePainter))
{}

void QWKRangeControl::Painter::paint (gfx::Canvas* canvas)
{
    // Read once per paint, so that the band and the connectors come from the same published
    // record.
    const Data& d = mover.read();

    // The shared track and its labels: the handles' own painters leave them
    // out (their parameters are paired), so the range draws them once.
    if (upperPainter != nullptr)
    {
        // The track is drawn first because the band and connectors lie on top of it.
        upperPainter->rebuildDrawItems (upperPainter->consume());
        upperPainter->drawItems (canvas);
    }

    const Colour base (d.colour);
    // Handles that meet or cross leave no band to draw.
    if (d.bandRight > d.bandLeft)
    {
        // Half-strength white lightens the accent, then alpha 0x40 lets about 25 % of it cover the
        // track: an accent channel of 32 becomes about 144 before the alpha applies. The edge
        // lines below get less white and more opacity (0x59, about 35 %) to stand out from the
        // fill.
        gfx::Paint fill (base.overlaidWith (Colour (0x80ffffffu)).withAlpha ((uint8) 0x40).getARGB());
        fill.setAntiAlias (true);
        canvas->drawRect (gfx::Rect::fromLTRB (d.bandLeft, d.bandTop, d.bandRight, d.bandBottom), fill);

        gfx::Path edges;
        edges.moveTo (d.bandLeft, d.bandTop).lineTo ({ d.bandRight, d.bandTop });
        edges.moveTo (d.bandLeft, d.bandBottom).lineTo ({ d.bandRight, d.bandBottom });
        canvas->drawPath (edges,
                          strokeOf (base.overlaidWith (Colour (0x40ffffffu)).withAlpha ((uint8) 0x59).getARGB(), 0.0f));
    }

    // bandLeft equals upperX and bandRight equals lowerX, so both connectors are vertical. Each
    // starts half a pixel beyond the far edge of the band and runs through its whole height to the
    // handle's centre. They are drawn even when the handles have met or crossed and the band is
    // left out.
    gfx::Path connectors;
    connectors.moveTo (d.bandLeft, d.bandBottom + 0.5f).lineTo ({ d.upperX, d.upperY });
    connectors.moveTo (d.bandRight, d.bandTop - 0.5f).lineTo ({ d.lowerX, d.lowerY });
    canvas->drawPath (connectors, strokeOf (base.overlaidWith (Colour (0x59808080u)).getARGB(), 2.0f));
}

// ---- Construction --------------------------------------------------------------------

QWKRangeControl::QWKRangeControl (QWKAudioParameter& first, unsigned firstIndex, QWKAudioParameter& second,
                                  unsigned secondIndex)
    : QWKFocusRing ((std::int32_t) firstIndex), QWKKeyHandler (this)
{
    editFocusRing ([] (QWKFocusRing::Data& ring) { ring.offset = 2.5f; });

    upperHandle = std::make_shared<QWKSlider> (first, firstIndex, upperMode, boxLengthOf (first, firstIndex));
    lowerHandle = std::make_shared<QWKSlider> (second, secondIndex, lowerMode, boxLengthOf (second, secondIndex));

    addKeyListener (this);
    swallowRepeats = upperHandle->getOptions().swallowKeyRepeats;

    addAndMakeVisible (*upperHandle);
    addAndMakeVisible (*lowerHandle);
    // A press on the range itself (the dead band) reaches both handles,
    // which then grab it without jumping: the drag moves the whole range.
    addMouseListener (upperHandle.get(), false);
    // The false leaves out events from the range's own children. With true, a press on one handle
    // would be reported to the other as well, and any drag would move both ends.
    addMouseListener (lowerHandle.get(), false);

    upperHandle->valueBoxMoved.connect (this, &QWKRangeControl::handleMoved);
    lowerHandle->valueBoxMoved.connect (this, &QWKRangeControl::handleMoved);
    upperHandle->enablementSignal.connect (this, &QWKRangeControl::updateClickInterception);
    lowerHandle->enablementSignal.connect (this, &QWKRangeControl::updateClickInterception);
    updateClickInterception();

    setWantsKeyboardFocus (true);
    // The handles must exist by now, as the painter shares the upper handle's painter to draw the
    // track.
    painter = std::make_shared<Painter> (upperHandle->getSliderPainter());
    setPainter (painter);
    // Forced so that a first record is published at once; until then the painter's record holds
    // zeros.
    update (true);
}

// Members are destroyed before the Component base, so the handles are detached here while they
// still exist, and the base is left with no pointer to them.
QWKRangeControl::~QWKRangeControl()
{
    removeKeyListener (this);
    removeMouseListener (upperHandle.get());
    removeMouseListener (lowerHandle.get());
    removeChildComponent (upperHandle.get());
    removeChildComponent (lowerHandle.get());
}

// The map is held in three places. Change it through this method, or the range and its handles
// would read the same key or click differently.
void QWKRangeControl::setInputMap (QWKInputMap map)
{
    inputMap = map;
    upperHandle->inputMap = map;
    lowerHandle->inputMap = map;
}

// The published accent depends on the colour scheme, so a new record is requested even if neither
// handle reports a change.
void QWKRangeControl::setDisplayOptions (int language, int colourScheme, bool hoverMarkersEnabled)
{
    upperHandle->setDisplayOptions (language, colourScheme, hoverMarkersEnabled);
    lowerHandle->setDisplayOptions (language, colourScheme, hoverMarkersEnabled);
    needsUpdate.store (true);
}

void QWKRangeControl::updateClickInterception()
{
    // A disabled handle (or a disabled ancestor of one) makes the whole
    // range ignore clicks, so no press can reach the other handle through
    // the dead band either.
    const bool enabled = upperHandle->isEnabled() && lowerHandle->isEnabled();
    setInterceptsMouseClicks (enabled, enabled);
}

// ---- Layout and per tick -------------------------------------------------------------

void QWKRangeControl::resized()
{
    // The handles split the control at the middle line of the value
    // rectangle.
    const auto& r = upperHandle->getGeometry().valueRect;
    // The upper handle sits at (0, 0), so its value rectangle can be used in range coordinates.
    // With top 20 and height 41, m is 40.5 and the split 40; in a control 80 high the lower handle
    // gets floor (39.5) = 39 pixels. A control shorter than m gives the lower handle height 0, not
    // a negative one.
    const float m = r.top + r.height() / 2.0f;
    const int split = (int) std::floor (m);
    upperHandle->setBounds (0, 0, getWidth(), std::max (0, split));
    lowerHandle->setBounds (0, split, getWidth(), std::max (0, (int) std::floor ((float) getHeight() - m)));
    needsUpdate.store (true);
}

bool QWKRangeControl::update (bool force)
{
    // While the range itself has the focus, each update is a full one. The false excludes focus
    // held by a handle.
    force = force || hasKeyboardFocus (false);
    // Two separate statements, so that a change in the upper handle cannot short-circuit the lower
    // handle's update.
    const bool upperChanged = upperHandle->update (force);
    const bool lowerChanged = lowerHandle->update (force);
    // Taken after the handles' updates, which announce their moves.
    const bool moved = needsUpdate.exchange (false);
    const bool changed = force || upperChanged || lowerChanged || moved;

    const auto& handlePending = upperHandle->getSliderPainter()->getPending();
    if (changed)
    {
        const auto a = upperHandle->valueBoxCentre().toFloat();
        const auto b = lowerHandle->valueBoxCentre().toFloat();
        const auto& r = upperHandle->getGeometry().valueRect;
        const float g = upperHandle->getGeometry().handleGap;
        // Centres the gap on the middle line: top 20, height 41 and gap 11 give a band from 35 to
        // 46.
        const float t = r.top + r.height() / 2.0f - g / 2.0f;

        Painter::Data next;
        next.upperX = a.x;
        next.upperY = a.y;
        next.lowerX = b.x;
        next.lowerY = b.y;
        next.bandLeft = a.x;
        next.bandTop = t;
        next.bandRight = b.x;
        next.bandBottom = t + g;
        next.colour = accentColour (upperHandle->getDescriptor(), handlePending.colourScheme);
        // This copy serves getPublishedData(), so callers there need not touch the data mover the
        // painter reads from.
        published = next;
        painter->publish (next);

        editFocusRing ([&] (QWKFocusRing::Data& ring) {
            if (b.x > a.x)
            {
                // The ring follows the band, raised by its own line lift. Its colour is the accent
                // split into channels from 0 to 1, with alpha fixed at 1.
                ring.x = a.x;
                ring.y = t - ring.lineLift();
                ring.width = b.x - a.x;
                ring.height = g;
                ring.radius = 0.0f;
                ring.colour = { (float) ((next.colour >> 16) & 0xff) / 255.0f,
                                (float) ((next.colour >> 8) & 0xff) / 255.0f, (float) (next.colour & 0xff) / 255.0f,
                                1.0f };
                ring.enabled = true;
            }
            else
                ring.enabled = false; // crossed or met: no band to outline
        });
        scaffold->markDirty();
    }

    // The whole range dims with the upper handle.
    const int alpha = std::clamp ((int) std::lround ((1.0f - 0.6f * handlePending.inactiveAmount) * 255.0f), 0, 255);
    // Runs on each update, outside the changed block, since dimming can progress while nothing
    // moves. A fully inactive handle gives 0.4 * 255 = 102. Comparing whole bytes skips setAlpha
    // for differences too small to alter the rounded value, and a change of alpha alone does not
    // make update() return true.
    if (alpha != alphaByte)
    {
        alphaByte = alpha;
        setAlpha ((float) alpha / 255.0f);
    }
    return changed;
}

// ---- Mouse ---------------------------------------------------------------------------

void QWKRangeControl::mouseDown (const MouseEvent& e)
{
    if (inputMap.isPopupClick (e.mods))
    {
        QWKComponent::mouseDown (e); // the editor's parameter menu
        return;
    }
    // The exchange requests an update just on the change from released to pressed. A popup click
    // returns before this, so its release finds pressed still false and requests nothing.
    if (! pressed.exchange (true)) needsUpdate.store (true);
}

void QWKRangeControl::mouseUp (const MouseEvent&)
{
    if (pressed.exchange (false)) needsUpdate.store (true);
}

// ---- Focus and keys ------------------------------------------------------------------

void QWKRangeControl::moveFocusToEditor()
{
    // An editor that cannot take the focus is passed over, and whichever component holds the focus
    // gives it up instead.
    if (auto* editor = findParentComponentOfClass<AudioProcessorEditor>();
        editor != nullptr && editor->getWantsKeyboardFocus() && editor->isEnabled())
        editor->grabKeyboardFocus();
    else if (auto* focused = Component::getCurrentlyFocusedComponent())
        focused->giveAwayKeyboardFocus();
}

std::unique_ptr<ComponentTraverser> QWKRangeControl::createKeyboardFocusTraverser()
{
    // The special order applies while the range itself is focused. Once a handle has the focus,
    // the standard traverser decides where Tab goes next.
    if (hasKeyboardFocus (false))
        return std::make_unique<QWKKeyboardFocusTraverser> (upperHandle.get(), lowerHandle.get());
    return Component::createKeyboardFocusTraverser();
}

void QWKRangeControl::focusGained (FocusChangeType cause)
{
    // The range is reached by Tab or a click; focus given to it directly
    // belongs to the editor.
    if (cause == focusChangedDirectly) moveFocusToEditor();
}

// update() forces itself just while the focus is here, so one more pass is requested for the state
// after it has gone.
void QWKRangeControl::focusLost (FocusChangeType) { needsUpdate.store (true); }

bool QWKRangeControl::keyDown (const KeyRecord& record)
{
    using Key = QWKInputMap::Key;
    switch (inputMap.keyOf (record.key))
    {
        case Key::escape: moveFocusToEditor(); return true;
        case Key::up:
        case Key::down:
        case Key::left:
        case Key::right:
            // Both ends of the range step together.
            upperHandle->arrowKeyPressed (record);
            // Each handle steps its own parameter from the same key record, so the distance
            // between the ends stays constant only if both steps have the same size.
            lowerHandle->arrowKeyPressed (record);
            return true;
        case Key::tab:
        {
            // Only Shift alone goes backwards; Shift with anything else is
            // a forward Tab.
            const bool backwards = inputMap.meaningOf (record.key.getModifiers()).isOnly (QWKInputMap::shift);
            resetKeys();
            moveKeyboardFocusToSibling (! backwards);
            return true;
        }
        default: break;
    }
    // Compared as a typed character, not a key code, so it follows the keyboard layout. Keys
    // handled in the switch have already returned.
    if (record.key.getTextCharacter() == '`')
    {
        resetKeys();
        moveKeyboardFocusToSibling (false);
        return true;
    }
    return false;
}

bool QWKRangeControl::keyUp (const KeyRecord& record)
{
    // Both calls are made before the results are combined; with || directly between them, the
    // lower handle would miss a release that the upper one had taken.
    const bool upper = upperHandle->keyUp (record);
    const bool lower = lowerHandle->keyUp (record);
    return upper || lower;
}

} // namespace juce
