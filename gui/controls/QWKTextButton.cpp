/*
 * Runs a multi-state button whose message-thread methods feed a painter on the render thread. A
 * click or the Enter key goes through plainClick to setState, which swaps the content and
 * publishes the record before the clicked signal goes out. paint() draws and advances the
 * animations, while update() reads their progress back, republishes the blink opacity, emits the
 * finished signals and asks for another frame. An edit of the pending record reaches the painter
 * only after publish().
 */
#include "gui/controls/QWKTextButton.h"

#include "platform/gfx/ImageFilter.h"
#include "platform/gfx/MaskFilter.h"
#include "platform/gfx/Paint.h"
#include "platform/gfx/Path.h"
#include "platform/gfx/RRect.h"

#include <algorithm>
#include <cmath>

namespace juce
{

namespace
{
constexpr float pi = 3.14159265358979f;

// Look-and-feel colours of the check box: its frame (unfocused, focused) and
// its tick.
constexpr std::int32_t checkFrameColour = 0x1000205;
constexpr std::int32_t checkFrameFocusedColour = 0x1000206;
constexpr std::int32_t checkTickColour = 0x1006502;

std::uint32_t blend (std::uint32_t from, std::uint32_t to, float amount)
{
    return Colour (from).interpolatedWith (Colour (to), amount).getARGB();
}

std::uint32_t overlay (std::uint32_t base, std::uint32_t over)
{
    return Colour (base).overlaidWith (Colour (over)).getARGB();
}

gfx::Paint fillPaint (std::uint32_t argb)
{
    gfx::Paint p (argb);
    p.setAntiAlias (true);
    return p;
}

gfx::Paint strokePaint (std::uint32_t argb, float width)
{
    auto p = fillPaint (argb);
    p.setStyle (gfx::Paint::Style::stroke);
    p.setStrokeWidth (width);
    return p;
}

// The tick of a checked box, in its own coordinates (bounds 6.3382..13.6618
// x 0..10), stretched onto the rectangle.
gfx::Path tickPath (float x, float y, float width, float height)
{
    static const gfx::Point points[] = { { 6.3382f, 4.6474f }, { 7.7486f, 3.9422f }, { 9.7197f, 7.8844f },
                                         { 8.3092f, 7.8844f }, { 12.2514f, 0.0f },   { 13.6618f, 0.7052f },
                                         { 9.0145f, 10.0f } };
    const float left = 6.3382f, top = 0.0f, w = 13.6618f - 6.3382f, h = 10.0f;
    gfx::Path path;
    for (std::size_t i = 0; i < std::size (points); ++i)
    {
        const gfx::Point p { x + (points[i].x - left) / w * width, y + (points[i].y - top) / h * height };
        if (i == 0)
            path.moveTo (p);
        else
            path.lineTo (p);
    }
    path.close();
    path.setFillType (gfx::FillType::winding);
    return path;
}

gfx::Rect unionOfItemBounds (const QWDrawingItemList& list)
{
    gfx::Rect u {};
    for (const auto& item : list.items)
    {
        gfx::Rect r = item.bounds.isEmpty() ? item.path.bounds()
                                            : gfx::Rect::fromXYWH (item.bounds.getX(), item.bounds.getY(),
                                                                   item.bounds.getWidth(), item.bounds.getHeight());
        if (! r.isEmpty()) u = u.joined (r);
    }
    return u;
}
} // namespace

// ---- Painter -----------------------------------------------------------------------

QWKTextButton::Painter::Painter()
{
    for (int i = 0; i < 2; ++i)
        animations.push_back (std::make_shared<QWKPainterAnimation>());
    animations[flashChannel]->setDuration (125.0f);
    animations[blinkChannel]->setDuration (500.0f);
    publish();
}

// The inner sine runs ahead of p, so the peak comes early: p = 1/3 gives sin (pi / 2) = 1, while p
// = 2/3 has already fallen to about 0.41.
float QWKTextButton::Painter::pulse (float p) { return std::sin (pi * std::sin (pi / 2.0f * p)); }

float QWKTextButton::Painter::blinkOpacity (float p)
{
    // Holding the angle at pi from p = 1 on gives a factor of 1, so a finished blink leaves the
    // content at full opacity. Halfway, the cosine is 0 and the factor 0.35.
    const float angle = p >= 1.0f ? pi : p * pi;
    const float c = std::cos (angle);
    return c * c * 0.65f + 0.35f;
}

void QWKTextButton::Painter::paint (gfx::Canvas* canvas)
{
    // The record is read once, so that the drawing below agrees on style, state and opacity even
    // if a new one is published meanwhile.
    const Data d = mover.read();
    const float w = scaffold != nullptr ? (float) scaffold->bounds.width : 0.0f;
    const float h = scaffold != nullptr ? (float) scaffold->bounds.height : 0.0f;
    const bool focused = scaffold != nullptr && scaffold->focusState == 1;
    auto colour = [this] (std::int32_t id) { return scaffold != nullptr ? scaffold->getColour (id) : 0u; };

    auto& flash = *animations[flashChannel];
    const bool flashRunning = flash.isRunning();
    const float flashProgress = flash.progress.load();
    const float pulseAmount = flashRunning ? pulse (flashProgress) : 0.0f;

    const float target = d.on ? 1.0f : 0.0f;
    // During a flash the on/off blend covers part of the remaining distance per frame: with a
    // coefficient of 0.8, a switch to on gives 0.2, then 0.36. Without a running flash it jumps to
    // the target.
    const float v =
        flashRunning && flashProgress < 1.0f ? target + flash.coefficient.load() * (smoothedOn - target) : target;
    smoothedOn = v;
    const float g = std::clamp (v, 0.0f, 1.0f);

    std::uint32_t fill = blend (colour (0), colour (2), g);
    std::uint32_t outline = blend (colour (1), colour (3), g);
    if (d.hover || focused)
    {
        fill = overlay (fill, colour (4));
        outline = overlay (outline, colour (5));
    }

    switch (d.style)
    {
        case plainRectangle: canvas->drawRect (gfx::Rect::fromWH (w, h), fillPaint (fill)); break;
        case roundedRectangle:
            canvas->drawRRect (gfx::RRect::makeRectXY (gfx::Rect::fromWH (w, h), 2.0f, 2.0f), fillPaint (fill));
            // A stroke straddles its path, so insetting by half its width of 1 keeps the outline
            // within the bounds.
            if (d.outline)
                canvas->drawRRect (
                    gfx::RRect::makeRectXY (gfx::Rect::fromLTRB (0.5f, 0.5f, w - 0.5f, h - 0.5f), 2.0f, 2.0f),
                    strokePaint (outline, 1.0f));
            break;
        case filledCircle:
        {
            canvas->drawCircle (w / 2.0f, h / 2.0f, w / 2.0f, fillPaint (fill));
            if (d.outline)
            {
                const float rw = std::max (w - 0.5f, 0.0f) / 2.0f, rh = std::max (h - 0.5f, 0.0f) / 2.0f;
                canvas->drawCircle (rw + 0.25f, rh + 0.25f, rw, strokePaint (outline, 1.0f));
            }
            break;
        }
        default:
        {
            // For h = 20 the box measures 15 x 1.1 = 16.5 and starts at y0 = 1.75; its tick is
            // then 8.5 wide and 6.5 high. Any style value without its own case also lands here.
            const float box = std::min (15.0f, 0.75f * h) * 1.1f;
            const float y0 = (h - box) / 2.0f;
            if (d.outline)
                canvas->drawRRect (
                    gfx::RRect::makeRectXY (gfx::Rect::fromLTRB (0.5f, y0, 0.5f + box, y0 + box), 2.0f, 2.0f),
                    strokePaint (colour (focused ? checkFrameFocusedColour : checkFrameColour), focused ? 2.0f : 1.0f));
            // Below a box size of 10 the tick's height, and below 8 its width, is held at 0 rather
            // than turning negative and flipping the shape.
            if (d.on)
                canvas->drawPath (tickPath (4.5f, y0 + 5.0f, std::max (box - 8.0f, 0.0f), std::max (box - 10.0f, 0.0f)),
                                  fillPaint (colour (checkTickColour)));
            break;
        }
    }

    if (const auto data = loadContent())
    {
        const int saved = canvas->save();
        const float a = d.stateOpacity * d.blinkOpacity;
        // Opacity and shadow apply to the finished content as a layer, so overlapping shapes do
        // not show through one another as they fade. Without either, the layer is skipped.
        if (a != 1.0f || d.shadow)
        {
            gfx::Paint layer;
            if (d.shadow)
            {
                const float sigma = gfx::blurRadiusToSigma (1.0f);
                layer.setImageFilter (gfx::ImageFilter::makeDropShadow (0.0f, 0.0f, sigma, sigma, 0x2B000000u));
            }
            if (a != 1.0f) layer.setAlpha ((unsigned) std::lround (std::clamp (a, 0.0f, 1.0f) * 255.0f));
            canvas->saveLayer (nullptr, &layer);
        }
        canvas->translate ((float) d.contentOffsetX, (float) d.contentOffsetY);
        const float f = pulseAmount * d.pulseDepth + 1.0f;
        if (data->text != nullptr)
        {
            canvas->translate (w / 2.0f, h / 2.0f);
            canvas->scale (f, f);
            canvas->translate (-w / 2.0f, -h / 2.0f);
            for (const auto& run : data->text->lists[0].runs)
                run.drawInRect (canvas, { 0.0f, 0.0f }, { 0.0f, 0.0f }, { w, h });
        }
        else if (data->drawing != nullptr)
        {
            // The size is scaled before it is halved, so a drawing whose bounds start at the
            // origin grows about the centre: w = 40 and a width of 20 give an offset of 10, or 8
            // at f = 1.2.
            const auto u = unionOfItemBounds (*data->drawing);
            canvas->translate (w / 2.0f - f * u.width() / 2.0f, h / 2.0f - f * u.height() / 2.0f);
            canvas->scale (f, f);
            data->drawing->draw (canvas);
        }
        else if (data->paragraph != nullptr)
        {
            if (f != 1.0f)
            {
                canvas->translate (w / 2.0f, h / 2.0f);
                canvas->scale (f, f);
                canvas->translate (-w / 2.0f, -h / 2.0f);
            }
            data->paragraph->drawInRect (canvas, 1, 1, gfx::Rect::fromWH (w, h));
        }
        canvas->restoreToCount (saved);
    }

    // Advancing comes last, so the frame was drawn from the progress read at the top. It stands
    // outside the content block, so an empty button's animations move on too.
    for (auto& channelPtr : animations)
        channelPtr->advance();
}

// ---- Button ----------------------------------------------------------------------

QWKTextButton::QWKTextButton (int idIn, unsigned requestedStates)
    : id (idIn), numStates (std::max (requestedStates, 1u)), painter (std::make_shared<Painter>()),
      stateData (numStates), stateOpacity (numStates, 1.0f)
{
    setMouseClickGrabsKeyboardFocus (false);
    const bool multi = numStates >= 2;
    scaffold->setColour (0, 0x00000000u);
    scaffold->setColour (1, 0x00000000u);
    // A single-state button stays at state 0, so its on colours have no effect. With more states,
    // on darkens the fill by 40 % black.
    scaffold->setColour (2, multi ? 0x66000000u : 0x00000000u);
    scaffold->setColour (3, multi ? 0x40000000u : 0x00000000u);
    scaffold->setColour (4, 0x1A000000u);
    scaffold->setColour (5, 0x00000000u);

    painter->scaffold = scaffold.get();
    painter->storeContent (stateData[0]);
    painter->channel (Painter::blinkChannel).finished.connect (this, &QWKTextButton::emitBlinkFinished);
    setPainter (painter);
}

QWKTextButton::~QWKTextButton() = default;

void QWKTextButton::emitBlinkFinished() { blinkFinished.emit ((unsigned) id); }

void QWKTextButton::publishRecord()
{
    painter->publish();
    dirty = true;
}

void QWKTextButton::setText (std::string text, const QWKTextStyle& style, bool flash)
{
    auto data = std::make_shared<ButtonData>();
    data->text = std::make_unique<QWKTextData>();
    data->text->appendRun (0, std::move (text), style);
    // All states share this record, so later switches keep the same text. Going through
    // setStateData for the current one then hands it to the painter.
    for (auto& slot : stateData)
        slot = data;
    setStateData (currentState, data, flash);
}

void QWKTextButton::setTextAt (unsigned index, std::string text, const QWKTextStyle& style, bool flash)
{
    if (index >= numStates) return;
    auto data = std::make_shared<ButtonData>();
    data->text = std::make_unique<QWKTextData>();
    data->text->appendRun (0, std::move (text), style);
    setStateData (index, std::move (data), flash);
}

void QWKTextButton::setStateData (unsigned index, std::shared_ptr<ButtonData> data, bool flash)
{
    if (index >= numStates) return;
    stateData[index] = std::move (data);
    // The painter holds the content of the current state alone; that of another waits in stateData
    // until setState selects it. The flash starts in either case.
    if (index == currentState) painter->storeContent (stateData[index]);
    if (flash) painter->channel (Painter::flashChannel).start();
    dirty = true;
}

void QWKTextButton::setStateOpacity (unsigned index, float opacity)
{
    if (index >= numStates) return;
    stateOpacity[index] = opacity;
    if (index == currentState)
    {
        painter->editPending().stateOpacity = opacity;
        publishRecord();
    }
}

void QWKTextButton::setState (unsigned index, bool flash)
{
    if (index >= numStates) return;
    // Comes before the early return, so that clicking a button that stays in its state still gives
    // visible feedback.
    if (flash) painter->channel (Painter::flashChannel).start();
    if (index == currentState) return;
    currentState = index;
    painter->storeContent (stateData[index]);
    auto& record = painter->editPending();
    record.on = index != 0;
    record.stateOpacity = stateOpacity[index];
    painter->publish();
    applyInterception();
    dirty = true;
}

void QWKTextButton::applyInterception()
{
    // In an inert state neither the button nor its children take the mouse, so clicks reach what
    // lies behind it and no longer advance the state.
    const bool inert = std::find (inertStates.begin(), inertStates.end(), currentState) != inertStates.end();
    setInterceptsMouseClicks (! inert, ! inert);
}

void QWKTextButton::makeFirstStateInert()
{
    if (std::find (inertStates.begin(), inertStates.end(), 0u) == inertStates.end()) inertStates.push_back (0u);
    applyInterception();
}

void QWKTextButton::blink() { painter->channel (Painter::blinkChannel).start(); }

bool QWKTextButton::update (bool force)
{
    // The exchange stands first so that dirty is cleared even when force is set; the other way
    // round, the short circuit would leave it for the next tick.
    bool result = std::exchange (dirty, false) || force;
    auto& blinkChannelRef = painter->channel (Painter::blinkChannel);
    if (blinkChannelRef.isRunning())
    {
        painter->editPending().blinkOpacity = Painter::blinkOpacity (blinkChannelRef.progress.load());
        painter->publish();
        result = true;
    }
    else if (painter->editPending().blinkOpacity != 1.0f)
    {
        // The last progress sampled may lie short of the blink's end, so the opacity is set back
        // to 1 here; the test keeps later ticks from publishing again.
        painter->editPending().blinkOpacity = 1.0f;
        painter->publish();
        result = true;
    }
    // paint() is what moves the animations on, so a running one has to keep requesting frames or
    // it would stall.
    for (auto& a : painter->animations)
        result = result || a->isRunning();
    for (auto& a : painter->animations)
    {
        // The finish is picked up here so that its listeners run on the thread calling update(),
        // not inside paint().
        if (a->takeNotify()) a->finished.emit();
        a->snap = false;
        a->restart.store (false);
    }
    if (result) scaffold->markDirty();
    return result;
}

void QWKTextButton::mouseEnter (const MouseEvent&)
{
    painter->editPending().hover = true;
    painter->publish();
    if (pointingHandCursor) setMouseCursor (MouseCursor::PointingHandCursor);
    hovering = true;
    if (tooltipsEnabled && ! shown)
    {
        tooltipText = hoverTooltip;
        showTooltip();
    }
    dirty = true;
}

void QWKTextButton::mouseExit (const MouseEvent&) { endHover(); }

// Also runs when a popup menu closes, which clears a highlight left from the press that opened it.
void QWKTextButton::endHover()
{
    if (shown) hideTooltip();
    hovering = false;
    painter->editPending().hover = false;
    painter->publish();
    setMouseCursor (MouseCursor::NormalCursor);
    dirty = true;
}

void QWKTextButton::mouseDown (const MouseEvent& e)
{
    // A click on a chrome button ends text entry in a field or control.
    if (! (getWantsKeyboardFocus() && isEnabled()))
    {
        auto* editor = findParentComponentOfClass<AudioProcessorEditor>();
        if (editor != nullptr && editor->getWantsKeyboardFocus() && editor->isEnabled())
            editor->grabKeyboardFocus();
        else if (auto* focused = Component::getCurrentlyFocusedComponent())
            focused->giveAwayKeyboardFocus();
    }
    // The record's hover flag is left set, so the highlight stays while the pointer rests on the
    // pressed button.
    hovering = false;
    if (shown) hideTooltip();

    if (inputMap.isPopupClick (e.mods))
    {
        QWKComponent::mouseDown (e);
        return;
    }
    const auto meaning = inputMap.meaningOf (e.mods);
    if (meaning.isOnly (QWKInputMap::command))
        commandClicked.emit ((unsigned) id);
    else if (meaning.isOnly (QWKInputMap::option))
        altClicked.emit ((unsigned) id);
    else
        plainClick();
}

void QWKTextButton::plainClick()
{
    // With three states, state 2 leads to (2 + 1) % 3 = 0. With cycleOnClick off the state is kept
    // and just reported, which leaves switching to the owner.
    const unsigned next = cycleOnClick ? (currentState + 1) % numStates : currentState;
    // Switching first lets a listener of clicked see the new state, and a setState it makes itself
    // is not overwritten.
    setState (next, true);
    clicked.emit (next, (unsigned) id);
}

bool QWKTextButton::keyPressed (const KeyPress& key)
{
    const auto k = inputMap.keyOf (key);
    if (k == QWKInputMap::Key::enter)
    {
        // Returning false leaves the key unconsumed, so a parent can still handle it.
        if (! isEnabled()) return false; // isEnabled covers every ancestor
        plainClick();
        return true;
    }
    if (k == QWKInputMap::Key::tab)
    {
        const bool backwards = inputMap.meaningOf (key.getModifiers()).isOnly (QWKInputMap::shift);
        moveKeyboardFocusToSibling (! backwards);
        return true;
    }
    if (key.getTextCharacter() == (juce_wchar) 0x60)
    {
        moveKeyboardFocusToSibling (false);
        return true;
    }
    return false;
}

void QWKTextButton::resized()
{
    const float area = (float) getWidth() * (float) getHeight();
    // The depth shrinks with size, so small buttons pulse more: 100 x 25 gives 5 / 50 = 0.1, a
    // peak scale of 1.1, while 20 x 20 peaks at 1.25. A zero area gets no pulse, which avoids
    // dividing by 0.
    painter->editPending().pulseDepth = area > 0.0f ? 5.0f / std::sqrt (area) : 0.0f;
    painter->publish();
    dirty = true;
}

} // namespace juce
