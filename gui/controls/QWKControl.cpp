/*
 * Runs one parameter's control: it draws it, and turns mouse, wheel, arrow keys, taps and typed
 * text into parameter values. Input handlers work out a plain or normalised value, snap it to the
 * parameter's steps and send it to the parameter inside a gesture; setDisplayedValue separately
 * stores the value to show. What the drawing needs lives in the painter's pending Data, which
 * takes effect only after publish, and paint works from the snapshot it consumes. State setters
 * raise needsUpdate, and the next update tick eases the inactive fade, calls valueChanged and
 * marks the picture dirty.
 */
#include "gui/controls/QWKControl.h"
#include "gui/controls/QWKControlPainter.h"
#include "gui/controls/QWKControlColours.h"

#include "core/utils/QWKTextHelpers.h"
#include "params/ParameterConversions.h"
#include "params/ParameterText.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace juce
{

namespace
{

using controlPainter::painterChannels;
using controlPainter::valueChannel;
// Positions in the painter's animations vector. A painter may be built with fewer channels, so its
// own code compares the count with the position before touching these; the control builds
// painterChannels of them and uses them without that test.
constexpr std::size_t inactiveChannel = 1, digitChannel = 2, modalChannel = 3, hoverChannel = 5, tapChannel = 6;

bool isDigit (juce_wchar c) { return c >= '0' && c <= '9'; }

// Replaces the top byte and keeps the colour. Alpha must be 0 to 255: higher bits fall off in the
// shift, so 256 would come out as 0, fully transparent.
std::uint32_t withAlpha (std::uint32_t argb, std::uint32_t alpha) { return (argb & 0x00ffffffu) | (alpha << 24); }

// Same time base as mouse event times, so taps by key (this clock) and taps by click (the event's
// time) can both be given to tapTempo.
std::int64_t systemWallClockMs() { return Time::currentTimeMillis(); }
// Times the wait for a second digit. A steady clock does not jump when the system time is changed;
// its zero point is arbitrary, so only differences between two readings mean something.
double systemSteadyClockMs()
{
    using namespace std::chrono;
    return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
}

} // namespace

// ---- Painter -----------------------------------------------------------------------

QWKControl::Painter::Painter (int channels, const ParameterDescriptor& rowIn, float initialValue) : row (rowIn)
{
    for (int i = 0; i < channels; ++i)
        animations.push_back (std::make_shared<QWKPainterAnimation>());
    if (channels > (int) hoverChannel) animations[hoverChannel]->setDuration (500.0f);

    // The starting value takes the same route as later edits, pending data and then publish, so it
    // is there for paint to consume.
    pendingData.value = initialValue;
    publish();

    drawing = QWDrawingJSON::getShared();

    if (channels > (int) modalChannel)
    {
        animations[inactiveChannel]->animate = false;
        animations[modalChannel]->animate = false;
    }
    for (auto& a : animations)
        a->start();
}

// A short dip in opacity when a tap is accepted. The square root puts the lowest point early:
// progress 0 gives 1, progress 0.25 gives sin(pi/2) and so 0.5, and progress 1 is back at 1.
// Without a running tap the factor is 1, whatever the progress.
float QWKControl::Painter::tapDip (bool running, float progress)
{
    if (! running) return 1.0f;
    return 1.0f - 0.5f * std::sin (MathConstants<float>::pi * std::sqrt (progress));
}

// A fully inactive control is drawn at 0.4, and at 0.2 in the middle of a tap dip (0.5 * 0.4). A
// paired control ignores the inactive amount here and follows the dip alone.
float QWKControl::Painter::layerAlpha (float dip, float inactiveAmount, bool paired)
{
    return paired ? dip : dip * (1.0f - 0.6f * inactiveAmount);
}

// Builds the pattern shown on a locked control: short ticks inward from all four edges, and nested
// brackets in the corners where the ticks would meet. Coordinates start at the control's own top
// left. A sketch widget gets an empty path.
gfx::Path QWKControl::Painter::buildLockHatch (const ParameterDescriptor& row)
{
    gfx::Path hatch;
    if (row.widgetKind == WidgetKind::sketch) return hatch;
    const float w = row.useHatchRect ? row.hatchRect.width : row.bounds.width;
    const float h = row.useHatchRect ? row.hatchRect.height : row.bounds.height;
    const auto& v = row.contentRect;
    // The narrower of the left and right gaps between the content and the edge; the next line does
    // the same for top and bottom.
    const float marginX = std::min (v.x, w - (v.x + v.width));
    const float marginY = std::min (v.y, h - (v.y + v.height));
    // Tick length, from the wider of the two margins but held between 3 and 6. For a 100 x 40
    // control with content at (10, 4) sized 80 x 30, the margins are 10 and 4, so d is 6.
    const float d = std::clamp (std::max (marginX, marginY), 3.0f, 6.0f);

    const auto line = [&hatch] (float x0, float y0, float x1, float y1) { hatch.moveTo (x0, y0).lineTo ({ x1, y1 }); };
    // Ticks lie about 2.5 apart, stretched so that a whole number of gaps fills the side. With h
    // 40 and d 6, 28 / 2.5 rounds to 11 gaps of about 2.55, which makes 10 ticks on the left and
    // 10 on the right. A control too small for two gaps, or with a negative remainder, gets none,
    // which also keeps n from being zero in the division.
    if (const int n = (int) std::lround ((h - 2.0f * d) / 2.5f); n > 1)
        for (int i = 1; i < n; ++i)
        {
            const float y = d + (float) i * (h - 2.0f * d) / (float) n;
            line (0.0f, y, d, y);
            line (w - d, y, w, y);
        }
    if (const int n = (int) std::lround ((w - 2.0f * d) / 2.5f); n > 1)
        for (int i = 1; i < n; ++i)
        {
            const float x = d + (float) i * (w - 2.0f * d) / (float) n;
            line (x, 0.0f, x, d);
            line (x, h - d, x, h);
        }
    // Brackets step inwards from the end of the ticks towards the corner: d 6 gives them at 5.5
    // and 3, d 3 gives a single one at 2.5.
    for (float j = d - 0.5f; j >= 2.0f; j -= 2.5f)
    {
        hatch.moveTo (j, 0.0f).lineTo ({ j, j }).lineTo ({ 0.0f, j });
        hatch.moveTo (w - j, 0.0f).lineTo ({ w - j, j }).lineTo ({ w, j });
        hatch.moveTo (j, h).lineTo ({ j, h - j }).lineTo ({ 0.0f, h - j });
        hatch.moveTo (w - j, h).lineTo ({ w - j, h - j }).lineTo ({ w, h - j });
    }
    return hatch;
}

// Parses the row's background and label drawings into items, and keeps them until the language,
// the colour scheme or the hover marker setting changes. paint calls it on each frame of an
// unpaired control, so the early return is what keeps JSON work out of ordinary frames.
void QWKControl::Painter::rebuildDrawItems (const Data& d)
{
    if (itemsBuilt && itemsLanguage == d.language && itemsScheme == d.colourScheme
        && itemsHover == d.hoverMarkersEnabled)
        return;
    // The key is recorded before the parsing. A drawing that is missing or fails to parse is
    // therefore not tried again on the next frame, but only when one of the three settings
    // changes.
    itemsBuilt = true;
    itemsLanguage = d.language;
    itemsScheme = d.colourScheme;
    itemsHover = d.hoverMarkersEnabled;
    ++itemRebuilds;

    // Emptied first, so the early returns below leave nothing to draw instead of items in the
    // former language or scheme.
    backgroundItems = {};
    labelItems = {};
    if (drawing == nullptr) return;
    const char* tag = languageTag (d.language);
    if (*tag == 0) mergeLanguageDrawing (*drawing);
    const auto document = drawing->getDocument();
    if (document == nullptr) return;

    const std::string style = QWKColourScheme::styleName (d.colourScheme);
    const std::string key = std::to_string (row.index);
    // A malformed entry draws nothing; the render thread must not throw.
    try
    {
        backgroundItems = parseDrawingItems (drawingEntry (drawingEntry (*document, "param-bgs"), key), style, {});
    }
    catch (const std::exception&)
    {
        backgroundItems = {};
    }
    // A try of its own: a label entry that fails leaves the background parsed above in place.
    // Labels sit one level deeper than backgrounds, under the row index and then the language tag.
    try
    {
        labelItems = parseDrawingItems (
            drawingEntry (drawingEntry (drawingEntry (*document, "param-labels"), key), tag), style, {});
    }
    catch (const std::exception&)
    {
        labelItems = {};
    }
}

// Draws one frame in a fixed order: hover marks, then inside the faded layer the lock hatch, the
// drawing items and the control itself. One Data snapshot serves the whole frame, so values
// published meanwhile wait for a later one.
void QWKControl::Painter::paint (gfx::Canvas* canvas)
{
    const Data& d = consume();
    // Compared by pointer: updateValueText makes a new object each time, so a text already seen
    // keeps the alpha it was given when it first came up here.
    if (d.text != lastText)
    {
        lastText = d.text;
        if (d.text != nullptr)
            for (auto& list : d.text->lists)
                list.alpha = textAlpha (d.inactiveAmount);
    }

    const std::uint32_t accent = accentColour (row, d.colourScheme);

    if (d.hoverMarkersEnabled && animations.size() > hoverChannel)
    {
        const auto& hover = *animations[hoverChannel];
        const float target = d.hover ? 1.0f : 0.0f;
        // Eases from the amount of the last frame: with target 1 and a coefficient of 0.8, an
        // amount of 0 becomes 0.2 and then 0.36. Because hoverAmount carries over, leaving the
        // control halfway through starts from the present strength without a jump. Once the
        // channel has stopped, the amount is set exactly to the target.
        hoverAmount = hover.isRunning() && hover.progress.load() < 1.0f
                          ? target + hover.coefficient.load() * (hoverAmount - target)
                          : target;
        // These marks are drawn before the layer below is opened, so neither a tap dip nor the
        // inactive fade weakens them. They are four corner brackets around markerRect, with arms 5
        // wide and 6 high.
        if (hoverAmount > 0.0f)
        {
            const auto& m = row.markerRect;
            gfx::Path marks;
            marks.moveTo (m.x + 5, m.y).lineTo ({ m.x, m.y }).lineTo ({ m.x, m.y + 6 });
            marks.moveTo (m.x, m.y + m.height - 6)
                .lineTo ({ m.x, m.y + m.height })
                .lineTo ({ m.x + 5, m.y + m.height });
            marks.moveTo (m.x + m.width, m.y + m.height - 6)
                .lineTo ({ m.x + m.width, m.y + m.height })
                .lineTo ({ m.x + m.width - 5, m.y + m.height });
            marks.moveTo (m.x + m.width - 5, m.y).lineTo ({ m.x + m.width, m.y }).lineTo ({ m.x + m.width, m.y + 6 });
            gfx::Paint stroke (withAlpha (accent, colourChannelByte (hoverAmount * 0.65f)));
            stroke.setStyle (gfx::Paint::Style::stroke);
            stroke.setStrokeWidth (1.0f);
            canvas->drawPath (marks, stroke);
        }
    }

    const bool tapRunning = animations.size() > tapChannel && animations[tapChannel]->isRunning();
    const float dip = tapDip (tapRunning, tapRunning ? animations[tapChannel]->progress.load() : 1.0f);
    // One link index that is not -1 is enough to make the control paired. It then keeps its
    // strength while inactive, and its background and label items are not drawn here.
    const bool paired = ! (row.linkFloorIndex == -1 && row.linkCeilingIndex == -1);
    const float e = layerAlpha (dip, d.inactiveAmount, paired);
    lastLayerAlpha = e;

    // The count taken here lets the one restoreToCount at the end undo both this save and the
    // layer, whether or not the layer was opened.
    const int count = canvas->save();
    // A layer is opened only when there is something to fade. A raised control gets none even
    // then; its factor is just left in lastLayerAlpha.
    if (e != 1.0f && row.widgetStyle != WidgetStyle::raised) canvas->saveLayerAlpha (nullptr, colourChannelByte (e));

    if (d.lockable && d.locked)
    {
        // Built on the first locked frame and then kept, since it depends on the row alone.
        if (! lockHatchBuilt)
        {
            lockHatch = buildLockHatch (row);
            lockHatchBuilt = true;
        }
        const unsigned r = (accent >> 16) & 0xff, g = (accent >> 8) & 0xff, b = accent & 0xff;
        // Lightness as the mean of the strongest and the weakest channel, 0 to 1. The accent (255,
        // 230, 200) gives about 0.89 and takes white lines; pure yellow (255, 255, 0) gives 0.5
        // and takes grey ones.
        const float lightness = (float) (std::max ({ r, g, b }) + std::min ({ r, g, b })) / 2.0f / 255.0f;
        gfx::Paint stroke (lightness >= 0.8f ? 0x73ffffffu : 0x73808080u);
        stroke.setStyle (gfx::Paint::Style::stroke);
        stroke.setStrokeWidth (1.0f);
        canvas->drawPath (lockHatch, stroke);
    }
    if (! paired)
    {
        rebuildDrawItems (d);
        paintItems (canvas, d);
    }

    paintControl (canvas, d);

    // Advanced after the drawing, so all parts of this frame have seen the same animation step.
    for (auto& a : animations)
        a->advance();
    canvas->restoreToCount (count);
}

void QWKControl::Painter::paintControl (gfx::Canvas*, const Data&) {}

// ---- Construction ------------------------------------------------------------------

QWKControl::QWKControl (QWKAudioParameter& parameterIn, unsigned index, Options optionsIn)
    : QWKFocusRing ((std::int32_t) index), QWKKeyHandler (this), wallClockMs (systemWallClockMs),
      steadyClockMs (systemSteadyClockMs), parameter (parameterIn), parameterIndex (index), options (optionsIn),
      descriptor (parameterIn.getTable().descriptor (index)),
      sketchWidget (descriptor.widgetKind == WidgetKind::sketch),
      bipolar (descriptor.automationKind == AutomationKind::continuous
               && rangeStart (parameterIn.getTable(), index) < 0.0f && rangeEnd (parameterIn.getTable(), index) > 0.0f),
      // Note names take the letters a fraction would need, so a control that
      // takes note names has no fraction entry.
      fractionEntry (
          descriptor.valueKind == ValueKind::milliseconds || descriptor.valueKind == ValueKind::tempoTime
          || (descriptor.valueKind == ValueKind::frequency && options.entryMode != QWKTypedEntry::numberOrNote)),
      inactiveBy (parameterIn.getTable().size())
{
    // Must come before the painter is made below, which takes its initial value from here.
    displayedValue.store (parameter.getUIValue());

    // Turns the table round: each other row lists the parameters it disables, and this collects
    // the rows that list this one. Row 0 is left out because updateInactiveState looks at its flag
    // separately. The dependencies start as active, so they do not hold the control inactive
    // before their real state is known.
    if (descriptor.disableMode == 1)
    {
        const auto& t = table();
        for (unsigned i = 1; i < t.size(); ++i)
        {
            const auto& targets = t.descriptor (i).disableTargets;
            if (std::find (targets.begin(), targets.end(), (std::int32_t) index) != targets.end())
                dependencies[i].store (true);
        }
    }

    // tapState exists only with this option; tapTempo and focusLost test the pointer for that
    // reason.
    if (options.tapTempo)
    {
        tapState = std::make_unique<QWKTapTempo>();
        tapState->maximumInterval = QWKTapTempo::maximumIntervalFor (descriptor.valueKind, descriptor.tapScale,
                                                                     descriptor.minValue, descriptor.maxValue);
    }

    addKeyListener (this);
    swallowRepeats = options.swallowKeyRepeats;

    tooltipText = latin1ToString (descriptor.name);

    painter = std::make_shared<Painter> (painterChannels, table().descriptor (index), displayedValue.load());
    setPainter (painter);
    painter->channel (tapChannel).setDuration (90.0f);

    // Nothing marks the control inactive at first. The flags are given a value here because
    // updateInactiveState and refreshEnabledState read them before anything else need have written
    // them.
    for (auto& flag : inactiveBy)
        flag.store (false);
    setWantsKeyboardFocus (true);
    repaint();
}

// Undoes the addKeyListener of the constructor, where the control registered itself.
QWKControl::~QWKControl() { removeKeyListener (this); }

// The base constructor leaves the enabled state, the control's own inactive flag and the lockable
// flag as they are, so this kind brings them in line with the parameter once at the start.
QWKBlankControl::QWKBlankControl (QWKAudioParameter& p, unsigned index, Options o) : QWKControl (p, index, o)
{
    refreshEnabledState();
}

// ---- Per tick ------------------------------------------------------------------------

bool QWKControl::update (bool force)
{
    // Returns before needsUpdate is cleared, so a change made while the control is hidden is still
    // pending when it is shown again.
    if (! isShownInWindow (*this) && ! force) return false;
    // The exchange stands first so that the flag is cleared on a forced tick as well; the other
    // way round, short-circuiting would leave it set and cost a second full pass.
    force = needsUpdate.exchange (false) || force;

    auto& inactiveFade = painter->channel (inactiveChannel);
    if (force || inactiveFade.isRunning())
    {
        auto& d = painter->editPending();
        const float target = inactive.load() ? 1.0f : 0.0f;
        // The same easing as the hover amount in paint, but computed here, once per tick, and
        // published: from 0.5 towards 1 with a coefficient of 0.5 it moves to 0.75. With the
        // channel stopped the amount lands exactly on the target.
        if (inactiveFade.isRunning() && inactiveFade.progress.load() != 1.0f)
            d.inactiveAmount = target + inactiveFade.coefficient.load() * (d.inactiveAmount - target);
        else
            d.inactiveAmount = target;
        const auto accent = accentColour (descriptor, d.colourScheme);
        editFocusRing ([accent] (QWKFocusRing::Data& ring) {
            ring.colour = { (float) ((accent >> 16) & 0xff) / 255.0f, (float) ((accent >> 8) & 0xff) / 255.0f,
                            (float) (accent & 0xff) / 255.0f, 1.0f };
        });
        painter->publish();
    }

    if (painter->channel (modalChannel).isRunning()) repaint();

    // While a number is being typed the tick runs to the end although no value changes. The caret
    // depends on this, as its phase moves on with calls of formatValueText and not with time.
    bool typingActivity = false;
    if (options.entryMode == QWKTypedEntry::choiceDigits)
    {
        // Typed choice digits commit themselves once more than 250 ms have passed since the last
        // digit. The flag is cleared first, so one wait leads to one commit.
        if (digitEntryPending && steadyClockMs() - digitEntryTime > 250.0)
        {
            digitEntryPending = false;
            commitTypedEntry();
        }
    }
    else if (options.entryMode != QWKTypedEntry::none && typedText.isNotEmpty())
        typingActivity = true;

    // A channel that stopped since the last tick gets this one too: its
    // last eased step left what it moves a little short of the target, and
    // this pass, with the channel stopped, puts it there (and emits the
    // channel's finished signal).
    bool anyRunning = false;
    for (auto& a : painter->animations)
        anyRunning = anyRunning || a->isRunning() || a->notify.load();
    if (! anyRunning && ! force && ! typingActivity) return false;

    // valueChanged runs before the picture is marked dirty and before the snap and restart flags
    // below are cleared, so it can still see them.
    valueChanged();
    scaffold->markDirty();
    for (auto& a : painter->animations)
    {
        // takeNotify claims the notification, so finished is emitted once for a channel that has
        // stopped, not on each later tick.
        if (a->takeNotify()) a->finished.emit();
        a->snap = false;
        a->restart.store (false);
    }
    return true;
}

// Takes over a value to show, without sending anything to the parameter. Returns false when it is
// already shown. NaN is never equal to itself, so a NaN counts as a change on each call. The text
// is only marked stale here; work on it is left to the tick.
bool QWKControl::setDisplayedValue (unsigned, float normalised)
{
    if (normalised == displayedValue.load() && ! std::isnan (normalised)) return false;
    displayedValue.store (normalised);
    painter->editPending().value = normalised;
    painter->publish();
    painter->channel (valueChannel).start();
    textStale.store (true);
    needsUpdate.store (true);
    displayedValueChanged();
    return true;
}

// Recomputes whether the control looks inactive. With disableMode 1, parameter 0's flag or the
// control's own flag is enough; otherwise it is inactive once all its dependencies are off, so
// with two of them, one still on keeps it active. In the other modes one flag set in inactiveBy,
// whichever parameter it belongs to, is enough.
void QWKControl::updateInactiveState()
{
    const bool own = inactiveBy.at (parameterIndex).load();
    bool now = false;
    if (descriptor.disableMode == 1)
    {
        if (inactiveBy.at (0).load() || own)
            now = true;
        else
        {
            now = true;
            for (auto& [i, active] : dependencies)
                if (active.load()) now = false;
        }
    }
    else
        for (auto& flag : inactiveBy)
            now = now || flag.load();

    // exchange returns the former state, so the fade starts on a real change only; calling this
    // again with nothing new does not restart it.
    if (inactive.exchange (now) != now)
    {
        painter->channel (inactiveChannel).start();
        needsUpdate.store (true);
    }
}

void QWKControl::refreshEnabledState()
{
    const bool available = parameter.isAvailable(), direct = parameter.isLinkEnabled();
    const bool enabled = available && direct;
    parameterAcceptsValues.store (available ? direct : false);
    setEnabled (enabled);
    // The control uses its own slot in inactiveBy to say that its parameter takes no values, which
    // lets updateInactiveState treat it like the other causes.
    if (inactiveBy.at (parameterIndex).exchange (! enabled) != ! enabled) updateInactiveState();

    // The same condition as in setLockIndicator. Change both together, or a control could count as
    // lockable and still ignore its lock state.
    const bool lockable = parameterIndex != 0 && descriptor.momentary == 0;
    if (painter->getPending().lockable != lockable)
    {
        painter->editPending().lockable = lockable;
        painter->publish();
    }
    needsUpdate.store (true);
}

void QWKControl::setLockIndicator (bool locked)
{
    // The master switch and momentary parameters are never locked.
    if (parameterIndex == 0 || descriptor.momentary != 0) return;
    if (painter->getPending().locked == locked) return;
    painter->editPending().locked = locked;
    painter->publish();
    needsUpdate.store (true);
}

void QWKControl::setCoveredByModal (bool covered)
{
    if (painter->getPending().coveredByModal == covered) return;
    painter->editPending().coveredByModal = covered;
    painter->publish();
    painter->channel (modalChannel).start();
    // The text has to be made again because textColour turns it fully transparent while the
    // control is covered.
    textStale.store (true);
    needsUpdate.store (true);
}

void QWKControl::setDisplayOptions (int language, int colourScheme, bool hoverMarkersEnabled)
{
    auto& d = painter->editPending();
    d.language = language;
    d.colourScheme = colourScheme;
    d.hoverMarkersEnabled = hoverMarkersEnabled;
    // With markers off, mouseExit no longer touches the painter's hover flag. Left set, it would
    // bring the marks up when the markers are enabled again, even with the pointer elsewhere.
    if (! hoverMarkersEnabled) d.hover = false;
    painter->publish();
    // formatValueText reads the language and the scheme from the pending data, so text made under
    // the old settings no longer fits.
    textStale.store (true);
    needsUpdate.store (true);
    repaint();
}

// ---- Values ------------------------------------------------------------------------

float QWKControl::displayedPlain() const
{
    // Starts from the value on screen, not from the parameter; the step methods and the mirror
    // click count from here.
    return normalisedToPlainSnapped (table(), parameterIndex, displayedValue.load());
}

// Opens no gesture and leaves displayedValue alone. Callers provide the gesture: their own, the
// one mouseDown opened for the drag, or the one of a held arrow key.
void QWKControl::setNormalisedNotifying (float normalised)
{
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
}

// A complete edit in one call. The guard object ends the gesture when the method is left, also if
// setting the value throws, so it has to be created right after the gesture begins.
void QWKControl::setPlainWithGesture (std::int32_t source, float plain)
{
    parameter.beginGestureFrom (source);
    QWKAudioParameter::endGestureOnExit end (parameter, source);
    setNormalisedNotifying (
        plainToNormalised (table(), parameterIndex, snapToStep (table(), parameterIndex, 0, plain)));
}

// Sets the nearest reachable value and returns what was really set, which the wheel compares with
// its starting value. On a linear range of 0 to 10 with steps of 1, 0.37 becomes 3.7, snaps to 4
// and comes back as 0.4.
float QWKControl::setNormalisedSnapped (int stepMode, float normalised)
{
    float v =
        snapToStep (table(), parameterIndex, stepMode, normalisedToPlainSnapped (table(), parameterIndex, normalised));
    // In coarse steps the detents have the last word: the value already on the step grid moves on
    // to the nearest detent.
    if (stepMode == coarseStep && ! descriptor.detents.empty()) v = nearestDetent (descriptor.detents, v);
    if (v == 0.0f) v = 0.0f; // no negative zero
    const float n = plainToNormalised (table(), parameterIndex, v);
    setNormalisedNotifying (n);
    return n;
}

// Moves a normalised position by a pointer distance, with the content rectangle's length as the
// full travel. On a plain vertical control 200 high, dy of -20 takes 0.5 to 0.6, since y grows
// downwards. The ends clamp.
float QWKControl::dragToValue (int stepMode, float x, float dx, float dy)
{
    const auto& area = descriptor.contentRect;
    if (descriptor.inverted) x = 1.0f - x;
    if (descriptor.horizontal)
    {
        // An inverted horizontal control moves in flipped coordinates: 0.3 was turned into 0.7
        // above, 20 to the right over a width of 200 makes 0.8, and flipping back gives 0.2. A
        // width of zero leaves the value in place and avoids the division.
        if (area.width > 0.0f) x = std::clamp (x + dx / area.width, 0.0f, 1.0f);
        if (descriptor.inverted) x = 1.0f - x;
    }
    else if (area.height > 0.0f)
        x = std::clamp (x - dy / area.height, 0.0f, 1.0f);
    return setNormalisedSnapped (stepMode, x);
}

// Hook for control kinds that refuse certain steps; stepUp and stepDown ask it about values the
// parameter itself allows.
bool QWKControl::acceptStep (int, float, float) { return true; }

// Moves one step up from the value on screen. The caller opens the gesture, as the wheel and arrow
// key handlers do. When no acceptable value is found, the parameter is left as it is.
void QWKControl::stepUp (ModifierKeys modifiers)
{
    // Drops text being typed, so that it cannot be committed later over the stepped value.
    cancelTypedEntry();
    const int mode = stepModeFor (modifiers);
    const float start = displayedPlain();
    const auto g = steppedValue (table(), parameterIndex, mode, start, 1, options.wrapAround,
                                 [&] (float v) { return parameter.isValueAllowed (v) && acceptStep (mode, start, v); });
    if (g.has_value())
        setNormalisedNotifying (
            plainToNormalised (table(), parameterIndex, snapToStep (table(), parameterIndex, 0, *g)));
}

// The same as stepUp with direction -1; a change to one is needed in the other as well.
void QWKControl::stepDown (ModifierKeys modifiers)
{
    cancelTypedEntry();
    const int mode = stepModeFor (modifiers);
    const float start = displayedPlain();
    const auto g = steppedValue (table(), parameterIndex, mode, start, -1, options.wrapAround,
                                 [&] (float v) { return parameter.isValueAllowed (v) && acceptStep (mode, start, v); });
    if (g.has_value())
        setNormalisedNotifying (
            plainToNormalised (table(), parameterIndex, snapToStep (table(), parameterIndex, 0, *g)));
}

// Returns false when the modifiers mean nothing here, so the caller can treat the click as an
// ordinary one. A bipolar control takes exactly shift and option as mirror, so 5 becomes -5, and
// exactly option as reset. Other controls reset whenever option is among the modifiers.
bool QWKControl::handleModifierClick (ModifierKeys modifiers)
{
    const auto m = inputMap.meaningOf (modifiers);
    float target;
    if (bipolar && m.isOnly (QWKInputMap::shift | QWKInputMap::option))
        target = snapToStep (table(), parameterIndex, 0, -displayedPlain()); // mirror around zero
    else if ((bipolar && ! m.isOnly (QWKInputMap::option)) || (! bipolar && ! m.has (QWKInputMap::option)))
        return false;
    else
        target = plainDefault (table(), parameterIndex);

    // With gesturePerDrag this click is expected to lie within a gesture already, so the value is
    // set without opening a second one.
    if (options.gesturePerDrag)
        setNormalisedNotifying (
            plainToNormalised (table(), parameterIndex, snapToStep (table(), parameterIndex, 0, target)));
    else
        setPlainWithGesture (mouseSource, target);
    return true;
}

bool QWKControl::handleDragModifierChange (ModifierKeys modifiers, bool positionGiven, float x, float y)
{
    const int m = inputMap.meaningOf (modifiers).bits;
    if (! dragging || m == QWKInputMap::option || ! positionGiven) return true;
    // mouseDown sets dragging and this flag together and mouseUp clears them together, so this
    // throws only when that pairing has been broken.
    if (! dragModifiersValid) throw std::runtime_error ("MRVChecked: value not valid");
    if (m != dragModifiers)
    {
        modifiersChangedDuringDrag = true;
        dragModifiers = m;
        // Takes a new reference point and value at the moment the modifiers change, so the drag
        // can go on from where it stands. Only the coordinate along the control's axis is kept.
        dragReference = descriptor.horizontal ? Point<int> ((int) x, 0) : Point<int> (0, (int) y);
        referenceValid = true;
        referenceValue = displayedValue.load();
        referenceValueValid = true;
        return true;
    }
    modifiersChangedDuringDrag = true;
    return false;
}

// Turns taps into a value through the interval between them. A tap that yields no interval, or an
// interval with no value for this kind of parameter, changes nothing and shows no dip. The gesture
// is a keyboard one even for taps by mouse, which keeps it apart from a mouse gesture that
// mouseDown may have open.
void QWKControl::tapTempo (int source, double timeMs)
{
    if (tapState == nullptr) return;
    const auto interval = tapState->tap (source, timeMs);
    if (! interval.has_value()) return;
    const auto value = QWKTapTempo::valueFor (descriptor.valueKind, descriptor.tapScale, *interval);
    if (! value.has_value()) return;
    painter->channel (tapChannel).start();
    setPlainWithGesture (keyboardSource, *value);
}

// ---- Mouse ---------------------------------------------------------------------------

void QWKControl::mouseEnter (const MouseEvent&)
{
    // The painter's hover flag follows the pointer only while markers are enabled. The member
    // hovering below is a separate matter: it decides whether mouseMove may show the tooltip.
    if (painter->getPending().hoverMarkersEnabled)
    {
        painter->editPending().hover = true;
        painter->publish();
        painter->channel (hoverChannel).start();
    }
    hovering = true;
}

void QWKControl::mouseExit (const MouseEvent&)
{
    if (painter->getPending().hoverMarkersEnabled)
    {
        painter->editPending().hover = false;
        painter->publish();
        painter->channel (hoverChannel).start();
    }
    if (shown) hideTooltip();
    hovering = false;
}

void QWKControl::mouseMove (const MouseEvent& e)
{
    // The tooltip belongs to the value area alone, so moving from there to another part of the
    // same control hides it.
    if (hitTestValueArea (e.position) && tooltipsEnabled)
    {
        if (hovering && ! shown) showTooltip();
    }
    else if (shown)
        hideTooltip();
}

// The right and bottom edges do not count: with x 10 and width 20, 10 is inside and 30 is not.
bool QWKControl::hitTestValueArea (Point<float> p) const
{
    const auto& r = descriptor.contentRect;
    return p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height;
}

bool QWKControl::hitTest (int x, int y)
{
    // Holes let clicks through to what lies below. Their edges all count as inside, so without the
    // size test an empty rectangle would still punch out the single point at its origin.
    for (const auto& r : descriptor.holeRects)
        if (r.width > 0.0f && r.height > 0.0f && x >= r.x && y >= r.y && x <= r.x + r.width && y <= r.y + r.height)
            return false;
    return Component::hitTest (x, y);
}

// Keeps the caller's wish apart from the layout's. A control told to show while the layout hides
// it stays hidden, and appears when the layout releases it.
void QWKControl::setVisible (bool visible)
{
    visibleRequest = visible;
    Component::setVisible (visible && ! hiddenByLayout);
}

void QWKControl::setHiddenByLayout (bool hidden)
{
    hiddenByLayout = hidden;
    // Goes to the Component version directly; calling the control's own setVisible would overwrite
    // the remembered wish.
    Component::setVisible (visibleRequest && ! hiddenByLayout);
}

void QWKControl::moveFocusToEditor()
{
    // The editor takes the focus if it can. Otherwise whichever component has it gives it away, so
    // that keys do not go on reaching a control the user has left.
    if (auto* editor = findParentComponentOfClass<AudioProcessorEditor>();
        editor != nullptr && editor->getWantsKeyboardFocus() && editor->isEnabled())
        editor->grabKeyboardFocus();
    else if (auto* focused = Component::getCurrentlyFocusedComponent())
        focused->giveAwayKeyboardFocus();
}

void QWKControl::mouseDown (const MouseEvent& e)
{
    // Stored before the early returns. mouseUp passes it to tapTempo, so a tap is timed by the
    // press and not by how long the button was held.
    lastMouseDownTime = e.eventTime.toMilliseconds();
    // Keeps the tooltip away after a press: mouseMove shows it only while hovering is set, and
    // that takes a new mouseEnter.
    hovering = false;
    if (shown) hideTooltip();

    // Returns before dragging is set, so the matching mouseUp finds nothing to finish. The
    // double-click branches below rely on the same.
    if (inputMap.isPopupClick (e.mods))
    {
        QWKComponent::mouseDown (e); // the parent opens the parameter menu
        return;
    }
    if (e.getNumberOfClicks() == 2)
    {
        // During MIDI learn, a double click on the parameter whose first short code is "hq" does
        // not grab the focus; it goes on to the midiLearnActive return below.
        const bool isHQMode = ! descriptor.shortCodes.empty() && String (descriptor.shortCodes.front()) == "hq";
        if (doubleClickKeyEntry == 1 && ! (midiLearnActive && isHQMode))
        {
            grabKeyboardFocus();
            return;
        }
        // Resets a continuous parameter to its default in a gesture of its own. Controls tapped by
        // click are left out, as two quick taps would otherwise count as a reset.
        if (descriptor.automationKind == AutomationKind::continuous && ! options.tapByClick && ! midiLearnActive)
        {
            setPlainWithGesture (mouseSource, plainDefault (table(), parameterIndex));
            return;
        }
    }
    if (midiLearnActive) return;
    if (doubleClickKeyEntry == 1 && ! hasKeyboardFocus (false)) moveFocusToEditor();

    // Opened only on the path that also sets dragging, the flag mouseUp checks first, so each
    // gesture begun here has its end there.
    if (options.gesturePerDrag) parameter.beginGestureFrom (mouseSource);
    dragging = true;
    modifiersChangedDuringDrag = false;
    dragModifiers = inputMap.meaningOf (e.mods).bits;
    dragModifiersValid = true;
    wheelAccumulator = {};
}

void QWKControl::mouseUp (const MouseEvent& e)
{
    if (! dragging) return;
    // A click counts as a tap if the pointer stayed put and option was not held, which leaves
    // option clicks to their other meaning.
    if (options.tapTempo && options.tapByClick && ! e.mouseWasDraggedSinceMouseDown()
        && ! inputMap.meaningOf (e.mods).has (QWKInputMap::option))
        tapTempo (2, (double) lastMouseDownTime);

    dragging = modifiersChangedDuringDrag = referenceValid = referenceValueValid = dragModifiersValid = false;
    wheelAccumulator = {};
    if (options.gesturePerDrag) parameter.endGestureFrom (mouseSource);
}

void QWKControl::mouseWheelMove (const MouseEvent& e, const MouseWheelDetails& wheel)
{
    if (! scrollingEnabled || midiLearnActive) return;
    if (! hasKeyboardFocus (false) && getMouseClickGrabsKeyboardFocus() && isShowing()) grabKeyboardFocus();

    const std::int64_t t = e.eventTime.toMilliseconds();
    const std::int64_t dt = t - lastWheelEventTime;
    // A second event with the same time stamp is dropped, and so is the wheel during a drag, which
    // would otherwise fight over the value.
    if (dt == 0 || dragging) return;
    // After a pause of more than 150 ms the turn counts as a new one, and movement left over from
    // the last one is forgotten.
    if (dt > 150) wheelAccumulator = {};
    lastWheelEventTime = t;

    Point<float> delta (wheel.deltaX, wheel.deltaY);
    if (wheel.isReversed) delta.y = -delta.y;
    if (options.invertWheel) delta.y = -delta.y;
    if (wheel.isInertial) delta *= 0.5f;
    const int mode = stepModeFor (e.mods);
    if (mode == fineStep) delta *= 0.25f;

    const bool indexedMenu = descriptor.widgetKind == WidgetKind::indexedMenu;
    // Measured after the scaling by 128 below. A smooth delta of 0.01 adds 1.28, enough at once
    // for an ordinary control; a menu needs three such events in quick succession (1.28, 2.56,
    // 3.84).
    const float threshold = indexedMenu ? 3.0f : 0.5f;
    float d;
    if (wheel.isSmooth)
    {
        wheelAccumulator += delta * 128.0f;
        d = std::abs (wheelAccumulator.x) > std::abs (wheelAccumulator.y) ? wheelAccumulator.x : wheelAccumulator.y;
        if (std::abs (d) < threshold) return;
    }
    else
    {
        const auto scaled = delta * 25.6f;
        d = std::abs (scaled.x) > std::abs (scaled.y) ? -scaled.x : scaled.y;
        if (d == 0.0f) return;
    }

    // Opened after the threshold tests, so movement too small to act on makes no empty gesture.
    // The guard closes it on each of the returns below.
    parameter.beginGestureFrom (mouseSource);
    QWKAudioParameter::endGestureOnExit end (parameter, mouseSource);
    const float v = parameter.getUIValue();
    const auto clearAtEnds = [&] {
        // At an end of the range, smooth movement pushing further out is thrown away; kept, it
        // would have to be unwound before the wheel could move the value back. v is the value read
        // before this event's step.
        if (wheel.isSmooth && ((d > 0.0f && v >= 1.0f) || (d < 0.0f && v <= 0.0f))) wheelAccumulator = {};
    };

    if (indexedMenu)
    {
        // Without a definite value there is no entry to step from.
        if (std::isnan (v))
        {
            wheelAccumulator = {};
            return;
        }
        // Menus step one entry at a time, however fast the wheel turns.
        if (t - lastWheelStepTime > 150)
        {
            const bool up = wheel.isSmooth ? d >= threshold : d > 0.0f;
            const bool down = wheel.isSmooth ? d <= -threshold : d < 0.0f;
            if (up || down)
            {
                if (up)
                    stepUp (e.mods);
                else
                    stepDown (e.mods);
                lastWheelStepTime = t;
                wheelAccumulator = {};
            }
        }
        clearAtEnds();
        return;
    }

    // d is given for both axes, negated for y, so on a control that is not inverted a positive d
    // raises the value whether it is horizontal or vertical. With a height of 200, d of 2 asks for
    // 0.01 more; if snapping brings that back to v, the branch below makes a single step.
    const float n = dragToValue (mode, v, d, -d);
    if (n == v)
    {
        // Less than one step: step once.
        if (d > 0.0f)
            stepUp (e.mods);
        else
            stepDown (e.mods);
    }
    wheelAccumulator = {};
    clearAtEnds();
}

// ---- Focus and keys ----------------------------------------------------------------

void QWKControl::resetKeyTable() { resetKeys(); }

void QWKControl::focusGained (FocusChangeType cause)
{
    if (cause == focusChangedByMouseClick) focusGainedByClickTime = wallClockMs();
    resetKeyTable();
    needsUpdate.store (true);
}

void QWKControl::focusLost (FocusChangeType)
{
    if (tapState != nullptr) tapState->clear();
    cancelTypedEntry();
    resetKeyTable();
    // The release of a held arrow key will go to another component, so its gesture is closed here.
    // keyUp makes the same test and does not end it twice.
    if (parameter.openGestures (keyboardSource) > 0) parameter.endGestureFrom (keyboardSource);
    needsUpdate.store (true);
}

bool QWKControl::isKeyHandlerFor (Component* originatingComponent)
{
    return ! keyInputSuspended && originatingComponent == this;
}

bool QWKControl::keyDown (const KeyRecord& record)
{
    if (! hasKeyboardFocus (true)) return false;
    using Key = QWKInputMap::Key;
    switch (inputMap.keyOf (record.key))
    {
        case Key::tab:
        {
            // Committed before the focus moves, because focusLost cancels whatever is still typed.
            commitTypedEntry();
            resetKeyTable();
            const bool backwards = inputMap.meaningOf (record.key.getModifiers()).isOnly (QWKInputMap::shift);
            moveKeyboardFocusToSibling (! backwards);
            return true;
        }
        case Key::enter:
        {
            // Enter counts as used when it committed something. A control with double-click key
            // entry takes it in either case and hands the focus back to the editor.
            const bool committed = commitTypedEntry();
            if (doubleClickKeyEntry == 1)
            {
                moveFocusToEditor();
                return true;
            }
            return committed;
        }
        case Key::escape:
            cancelTypedEntry();
            moveFocusToEditor();
            return true;
        case Key::backspace: return deleteTypedCharacter();
        case Key::up:
        case Key::down:
        case Key::left:
        case Key::right:
            cancelTypedEntry();
            arrowKeyPressed (record);
            return true;
        case Key::forwardDelete:
        case Key::other: break;
    }
    // Other keys, forward delete among them, are offered to the typed entry, whose answer decides
    // whether the key was used.
    return appendTypedCharacter (record.key.getTextCharacter());
}

bool QWKControl::keyUp (const KeyRecord& record)
{
    if (QWKInputMap::arrowDirection (inputMap.keyOf (record.key)) == 0) return false;
    if (parameter.openGestures (keyboardSource) > 0) parameter.endGestureFrom (keyboardSource);
    return true;
}

// A held key goes on stepping inside the gesture of its first press, so the whole hold is one
// gesture.
void QWKControl::arrowKeyPressed (const KeyRecord& record)
{
    // The first press opens the keyboard gesture; its release closes it.
    if (! record.repeat) parameter.beginGestureFrom (keyboardSource);
    if (QWKInputMap::arrowDirection (inputMap.keyOf (record.key)) > 0)
        stepUp (record.key.getModifiers());
    else
        stepDown (record.key.getModifiers());
}

// ---- Typed entry -------------------------------------------------------------------

void QWKControl::setTypedText (const String& text)
{
    // Unchanged text stops here, so cancelling when nothing is typed neither causes a tick nor
    // calls typedTextChanged.
    if (text == typedText) return;
    typedText = text;
    needsUpdate.store (true);
    typedTextChanged (typedText);
}

// Returns whether the character was used. The backtick and T shortcuts work only before anything
// is typed; after that the characters go through the entry's own rules.
bool QWKControl::appendTypedCharacter (juce_wchar c)
{
    if (typedText.isEmpty())
    {
        if (c == '`')
        {
            commitTypedEntry();
            moveKeyboardFocusToSibling (false);
            return true;
        }
        if ((c == 't' || c == 'T') && options.tapTempo)
        {
            tapTempo (keyboardSource, (double) wallClockMs());
            return true;
        }
    }

    if (options.entryMode == QWKTypedEntry::choiceDigits && isDigit (c))
    {
        // The highest index the user can reach decides whether a second
        // digit may follow (a choice of 12 waits for "11").
        int highest = -1;
        if (descriptor.excludedValues.empty())
            highest = (int) rangeEnd (table(), parameterIndex);
        else
            for (int i = (int) descriptor.excludedValues.size(); i-- > 0;)
                if (! descriptor.excludedValues[(std::size_t) i])
                {
                    highest = i;
                    break;
                }
        setTypedText (typedText + String::charToString (c));
        caretPhase = 0.0f;
        // Typed choices count from 1, so index 9 is choice 10, the first with two digits. With a
        // highest index of 8 a digit commits at once; from 9 on it waits, and each further digit
        // starts the 250 ms in update anew.
        if (highest >= 9)
        {
            digitEntryPending = true;
            digitEntryTime = steadyClockMs();
        }
        else
            commitTypedEntry();
        return true;
    }

    // A space cannot begin an entry and is reported as unused, so it can serve others, while one
    // inside an entry goes to the filter.
    if (typedText.isEmpty() && CharacterFunctions::isWhitespace (c)) return false;

    const String candidate = typedText + String::charToString (c);
    // The filter judges the whole text as it would become, not the single character, so a
    // character can be fine in one place and refused in another.
    if (QWKTypedEntry::filterAccepts (options.entryMode, fractionEntry, candidate))
    {
        setTypedText (candidate);
        caretPhase = 0.0f;
        return true;
    }
    return typedText.isNotEmpty(); // refused, but consumed during an entry
}

bool QWKControl::deleteTypedCharacter()
{
    const int mode = options.entryMode;
    // Choice digits cannot be taken back one by one. With nothing typed the key is reported as
    // unused.
    if ((mode != QWKTypedEntry::number && mode != QWKTypedEntry::numberOrNote && mode != QWKTypedEntry::fraction)
        || typedText.isEmpty())
        return false;
    setTypedText (typedText.dropLastCharacters (1));
    caretPhase = 0.0f;
    needsUpdate.store (true);
    return true;
}

void QWKControl::cancelTypedEntry()
{
    if (options.entryMode == QWKTypedEntry::none) return;
    setTypedText ({});
    // A digit wait still pending needs no clearing here: when it runs out, commitTypedEntry finds
    // the text empty and does nothing.
    if (options.entryMode != QWKTypedEntry::choiceDigits) needsUpdate.store (true);
}

// Turns the typed text into a value and sets it. Returns false when there was nothing to commit or
// the text could not be understood; the text is cleared in that case too and the parameter stays
// as it was.
bool QWKControl::commitTypedEntry()
{
    const int mode = options.entryMode;
    if (mode == QWKTypedEntry::none || typedText.isEmpty()) return false;

    if (mode == QWKTypedEntry::choiceDigits)
    {
        const double typed = typedText.getDoubleValue();
        // From the typed count to an index: "3" gives 2, while "0" and "1" both give 0.
        const float i = typed > 0.0 ? (float) (typed - 1.0) : 0.0f;
        const float m = snapToStep (table(), parameterIndex, 0, i);
        std::optional<float> found;
        if (parameter.isValueAllowed (m))
            found = m;
        else
        {
            const float start = rangeStart (table(), parameterIndex), end = rangeEnd (table(), parameterIndex);
            std::optional<float> below, above;
            // Looks outwards from the refused index for the nearest allowed one on each side,
            // within the range. If 4 is refused and 3 and 6 are allowed, the distances are 1 and 2
            // and 3 is taken.
            for (float v = m - 1.0f; v >= start && ! below; v -= 1.0f)
                if (parameter.isValueAllowed (v)) below = v;
            for (float v = m + 1.0f; v <= end && ! above; v += 1.0f)
                if (parameter.isValueAllowed (v)) above = v;
            if (below && above)
                found = (m - *below) < (*above - m) ? below : above; // a tie takes the upper
            else
                found = below ? below : above;
        }
        setTypedText ({});
        digitEntryPending = false;
        if (found.has_value())
        {
            parameter.beginGestureFrom (keyboardSource);
            setNormalisedNotifying (
                plainToNormalised (table(), parameterIndex, snapToStep (table(), parameterIndex, 0, *found)));
            needsUpdate.store (true);
            if (descriptor.momentary == 0) parameter.endGestureFrom (keyboardSource);
            painter->channel (digitChannel).start();
        }
        return true;
    }

    std::optional<float> value;
    const auto text = typedText.toStdString();
    // The patterns come first, and the index of the first one matching the whole text is the value
    // itself: a match on the third pattern gives 2. Only text that matches none is read as a
    // number with a unit.
    for (std::size_t k = 0; k < descriptor.entryPatterns.size() && ! value; ++k)
        if (std::regex_match (text, descriptor.entryPatterns[k].expression)) value = (float) k;
    if (! value)
    {
        value = QWKTypedEntry::parseValue (typedText, descriptor.valueKind, fractionEntry, hostTempo);
        // A parameter with listed choices stores an index, so the parsed quantity is turned into
        // the choice for it, within the range.
        if (value && ! descriptor.choiceValues.empty())
            value =
                QWKTypedEntry::choiceForValue (descriptor.choiceValues, *value, rangeStart (table(), parameterIndex),
                                               rangeEnd (table(), parameterIndex));
    }
    cancelTypedEntry();
    if (! value) return false;

    parameter.beginGestureFrom (keyboardSource);
    setNormalisedNotifying (
        plainToNormalised (table(), parameterIndex, snapToStep (table(), parameterIndex, 0, *value)));
    needsUpdate.store (true);
    // A momentary parameter's gesture is closed by its control kind.
    if (descriptor.momentary == 0) parameter.endGestureFrom (keyboardSource);
    return true;
}

// ---- Value text ----------------------------------------------------------------------

std::uint32_t QWKControl::textColour (const ParameterDescriptor& row, int colourScheme, bool coveredByModal)
{
    // Accent-coloured text is for sliders and numbers in the outlined or edge-aligned style, and
    // for numbers alone in the text-only style. All else is white.
    const auto style = row.widgetStyle;
    const bool accentText = style == WidgetStyle::outlined || style == WidgetStyle::edgeAligned
                            || (row.widgetKind == WidgetKind::number && style == WidgetStyle::textOnly);
    const bool accent = (row.widgetKind == WidgetKind::slider || row.widgetKind == WidgetKind::number) && accentText;
    const std::uint32_t colour = accent ? accentColour (row, colourScheme) : 0xffffffffu;
    // Covered text keeps its colour with alpha 0, so it is still laid out and measured but cannot
    // be seen.
    return coveredByModal ? withAlpha (colour, 0) : colour;
}

// Fills one list of the text with number, unit and, during typing, a caret. A part of 1 leaves out
// the unit and 2 leaves out the number. A typed request must carry its text, another one its
// value, or it throws.
void QWKControl::formatValueText (QWKTextData& textData, std::size_t listIndex, const ValueTextRequest& request)
{
    ParameterTextStyle style = descriptor.textStyles.empty() ? ParameterTextStyle {} : descriptor.textStyles[0];
    String number, unit;
    // The em the unit keeps from the number when the narrow sets have no
    // glyph for it (see below).
    float unitLead = 0.0f;
    bool allowed = true;
    const auto& pending = painter->getPending();

    if (request.typed != 0)
    {
        if (! request.text) throw std::runtime_error ("MRVChecked: value not valid");
        number = QWKTypedEntry::displayText (*request.text);
    }
    else
    {
        if (! request.value) throw std::runtime_error ("MRVChecked: value not valid");
        const float v = *request.value;
        allowed = parameter.isValueAllowed (v);
        if (request.part != 2)
        {
            const auto text = valueToText (table(), parameterIndex, true, pending.language, false, v);
            number = text.text;
            // Special texts take the second style, if the row has one.
            if (text.isSpecial && descriptor.textStyles.size() > 1) style = descriptor.textStyles[1];
        }
        if (request.part != 1)
        {
            const int mode = style.typeface == 13 ? (descriptor.widgetKind == WidgetKind::slider ? 2 : 1) : 0;
            const String label = unitLabel (table(), parameterIndex, false, v);
            unit = unitSymbolText (label, mode);
            // The narrow and small unit glyphs carry their own lead (0.09 and
            // 0.07 em, tools/fonts/build_fonts.py); a unit set in letters
            // ("dBFS") takes the same, or it runs into the number.
            if (mode != 0 && unit == label) unitLead = mode == 1 ? 0.09f : 0.07f;
        }
    }

    std::uint32_t colour = textColour (descriptor, pending.colourScheme, pending.coveredByModal);
    // A value the parameter does not allow is shown at half strength: an alpha of 255 becomes 127,
    // and the unit, at nine tenths of that, 114.
    if (! allowed) colour = withAlpha (colour, (colour >> 24) / 2);

    auto& list = textData.lists.at (listIndex);
    list.ready.store (false);
    list.totalWidth = 0.0f;
    list.runs.clear();
    list.alignment = descriptor.valueTextLayout;

    QWKVariationCoordinates axes;
    for (const auto& [tag, value] : style.axes)
        axes.emplace_back (tag, value);
    const QWKTextStyle main (style.typeface, colour, 1, 0xff111111u, 0, style.size, axes);
    textData.appendRun (listIndex, number.toStdString(), main);

    if (unit.isNotEmpty())
    {
        float unitSize = style.size;
        if (style.typeface == 13)
        {
            unitSize = style.size - 1.0f;
            // The lead is added to the width between the two runs, and only behind a number. At
            // size 20 the unit is set at 19, and a lead of 0.09 em adds 1.71.
            if (number.isNotEmpty()) list.totalWidth += unitLead * unitSize;
        }
        else
            textData.appendRun (listIndex, " ",
                                QWKTextStyle (style.typeface, colour, 1, 0xff111111u, 0, 0.25f * style.size, axes));
        // The unit is drawn a little fainter than the number, yet it reads:
        // at nine tenths of the number's alpha a unit in a mid-tone accent
        // (its glyph thinner than the digits) still reaches 3:1 on its field
        // (at 0.6 such a unit reads at 2.5:1).
        const std::uint32_t unitAlpha = std::min (255u, (std::uint32_t) std::lround ((colour >> 24) * 0.9f));
        textData.appendRun (listIndex, unit.toStdString(),
                            QWKTextStyle (4, withAlpha (colour, unitAlpha), 1, 0xff111111u, 0, unitSize));
    }

    if (request.typed != 0)
    {
        // One blink period per 66 calls.
        caretPhase = std::fmod (caretPhase + 0.0151515165f, 1.0f);
        // In the dark half of the blink the caret is still added, with alpha 0, so the width stays
        // the same and the text does not shift to and fro.
        textData.appendRun (listIndex, "|",
                            QWKTextStyle (style.typeface, caretPhase < 0.5f ? colour : withAlpha (colour, 0), 1,
                                          0xff111111u, 0, style.size, axes));
    }
    // Set last, when the runs and the width are complete.
    list.ready.store (true);
}

gfx::Rect QWKControl::updateValueText()
{
    // A new object each time, never an edit of the published one, which paint may still be using;
    // paint also recognises new text by its new pointer.
    auto textData = std::make_shared<QWKTextData>();
    if (typedText.isNotEmpty())
        formatValueText (*textData, 0, { 0, 1, typedText, std::nullopt });
    else
    {
        const float v = displayedPlain();
        // A sketch widget keeps number and unit in two lists; the others put both in the first.
        if (sketchWidget)
        {
            formatValueText (*textData, 0, { 1, 0, std::nullopt, v });
            formatValueText (*textData, 1, { 2, 0, std::nullopt, v });
        }
        else
            formatValueText (*textData, 0, { 0, 0, std::nullopt, v });
    }
    // Measured before the text is moved into the pending data, after which textData is empty. For
    // a sketch widget this covers the number's list alone.
    const auto bounds = unionOfRunBounds (textData->lists[0].runs);
    painter->editPending().text = std::move (textData);
    painter->publish();
    return bounds;
}

} // namespace juce
