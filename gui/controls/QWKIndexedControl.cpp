/*
 * Shows a parameter with a list of choices as a pill holding artwork or a label, and changes it by
 * click, arrow, key or popup menu. Input handlers open a gesture on the parameter, step it through
 * the base control and start the flash channel; the matching release handlers close the gesture.
 * The painter turns the displayed value back into a choice index and eases pulse and arrow
 * highlights from its channels, sharing the hovered arrow with the control as an atomic. Painter
 * and menu load a choice's drawing the same way and fall back to text when there is none.
 */
#include "gui/controls/QWKIndexedControl.h"
#include "core/utils/QWKTextHelpers.h"

#include "gui/controls/QWKControlColours.h"

#include "gui/framework/QWKColorPalette.h"
#include "gui/framework/QWKLookAndFeel.h"
#include "gui/framework/QWKParagraph.h"
#include "gui/framework/QWKTextRun.h"
#include "params/ParameterConversions.h"
#include "params/ParameterText.h"
#include "platform/gfx/MaskFilter.h"
#include "platform/gfx/Paint.h"
#include "prefs/QWKLanguage.h"
#include "platform/gfx/RRect.h"

#include <algorithm>
#include <cmath>

namespace juce
{

namespace
{
constexpr float pi = 3.14159265358979f;

// Replaces the alpha byte and keeps the colour bits, so an alpha already in argb is discarded
// rather than multiplied. Out-of-range alphas are clamped first: 0.5 gives 127.5, rounded to 128
// (0x80), and 1.3 gives 255.
std::uint32_t withAlpha (std::uint32_t argb, float alpha)
{
    const auto a = (std::uint32_t) std::lround (std::clamp (alpha, 0.0f, 1.0f) * 255.0f);
    return (argb & 0x00ffffffu) | (a << 24);
}

gfx::Paint paintOf (std::uint32_t argb, bool stroke = false)
{
    gfx::Paint p (argb);
    p.setAntiAlias (true);
    if (stroke)
    {
        p.setStyle (gfx::Paint::Style::stroke);
        p.setStrokeWidth (1.0f);
    }
    return p;
}
} // namespace

// Looks up the drawing by parameter index, then choice index, then language tag. The list is
// emptied first and again on an exception, so a negative index, a missing document or a failed
// lookup all leave it empty, which callers take as the cue to use text.
void loadValueDrawing (QWDrawingItemList& out, QWDrawingJSON& document, int p, int v, int language, int scheme)
{
    out = {};
    if (p < 0 || v < 0) return;
    const char* tag = languageTag (language);
    // The merge has to come before getDocument, so that the snapshot searched below is the one
    // taken after the language's drawings were added.
    if (language != QWKLanguage::english) mergeLanguageDrawing (document);
    const auto doc = document.getDocument();
    if (doc == nullptr) return;
    const std::string style = QWKColourScheme::styleName (scheme);
    try
    {
        const auto& choice = drawingEntry (
            drawingEntry (drawingEntry (*doc, "param-string-translations"), std::to_string (p)), std::to_string (v));
        // A choice with no entry for the wanted language uses its English one instead of failing
        // the whole lookup.
        const std::string useTag = choice.is_object() && choice.contains (tag) ? tag : "en";
        out = parseDrawingItems (drawingEntry (choice, useTag), style, {});
    }
    catch (const std::exception&)
    {
        out = {};
    }
}

// Repaints only what an item already has: one without fill, stroke or shadow does not gain it. A
// shader is dropped together with the fill change, since a gradient left in place would not be the
// flat colour asked for.
void recolourDrawing (QWDrawingItemList& list, std::uint32_t argb)
{
    for (auto& item : list.items)
    {
        if (item.fillColour != 0 || item.fillShader != nullptr)
        {
            item.fillColour = argb;
            item.fillShader = nullptr;
        }
        if (item.hasStroke) item.strokeColour = argb;
        if (item.hasShadow) item.shadowColour = argb;
    }
}

// ---- Painter -----------------------------------------------------------------------

QWKIndexedControl::ControlPainter::ControlPainter (const ParameterDescriptor& rowIn, float initialValue)
    : Painter (7, rowIn, initialValue), valueRect (rowIn.contentRect), drawing (QWDrawingJSON::getShared())
{
    // The flash takes 125 ms, half as long as the value and arrow channels. The 250 ms hold tests
    // in mouseUp and keyUp are therefore longer than one flash.
    channel (0).setDuration (250.0f);
    channel (flashChannel).setDuration (125.0f);
    channel (arrowChannel).setDuration (250.0f);
}

// Draws back to front: arrows, pill, then artwork or label. The flash progress p drives both the
// pulse and, for momentary rows, the fill.
void QWKIndexedControl::ControlPainter::paintControl (gfx::Canvas* canvas, const Data& d)
{
    // The plain value of the frame: the table's row index gives the range.
    const float plain = row.minValue + std::clamp (d.value, 0.0f, 1.0f) * (row.maxValue - row.minValue);
    // Rounded, because the normalised value rarely lands exactly on a choice: in a range of 0 to
    // 3, a value of 0.4 is 1.2 and shows choice 1.
    const int c = (int) std::lround (plain);
    // The drawing is looked up and parsed again only when the choice, language or scheme differs
    // from the last frame's, which keeps the document work out of ordinary animation frames.
    if (c != drawnChoice || d.language != drawnLanguage || d.colourScheme != drawnScheme)
    {
        drawnChoice = c;
        drawnLanguage = d.language;
        drawnScheme = d.colourScheme;
        if (drawing != nullptr)
            loadValueDrawing (valueDrawing, *drawing, row.index, c, d.language, d.colourScheme);
        else
            valueDrawing = {};
    }
    const std::uint32_t accent = accentColour (row, d.colourScheme);
    const auto& r = valueRect;

    if (row.widgetKind == WidgetKind::indexedArrows || row.widgetKind == WidgetKind::indexedMenu)
        paintArrows (canvas, accent);

    auto& flash = channel (flashChannel);
    const bool flashing = flash.isRunning();
    // At rest p is 1, the end of the flash, and s is 0, so an idle control has its final fill and
    // no pulse. While running, s rises from 0 to 1 at the halfway point and falls back to 0.
    const float p = flashing ? flash.progress.load() : 1.0f;
    const float s = flashing ? std::sin (pi * p) : 0.0f;
    float fill;
    // A momentary row fades with the flash: at p = 0.25 a value switched on has fill 0.5, and one
    // switched off still has about 0.87. Other rows jump straight to 0 or 1.
    if (row.momentary == 1)
        fill = c != 0 ? std::sqrt (p) : std::sqrt (1.0f - p);
    else
        fill = c != 0 ? 1.0f : 0.0f;
    lastFill = fill;

    // The pill swells by up to 3 pixels on each side at the middle of the flash, around an
    // unchanged centre.
    const float grow = 3.0f * s;
    const auto pillRect = gfx::Rect::fromXYWH (r.x - grow, r.y - grow, std::max (r.width + 2 * grow, 0.0f),
                                               std::max (r.height + 2 * grow, 0.0f));
    const auto pill = gfx::RRect::makeRectXY (pillRect, row.cornerRadius, row.cornerRadius);
    const bool button = row.widgetKind == WidgetKind::indexedButton;
    switch (row.widgetStyle)
    {
        case WidgetStyle::outlined:
            if (row.momentary == 1)
            {
                canvas->drawRRect (pill, paintOf (withAlpha (accent, 0x80 / 255.0f), true));
                canvas->drawRRect (pill, paintOf (withAlpha (accent, 0.3f * fill)));
            }
            else if (button)
            {
                canvas->drawRRect (pill, paintOf (withAlpha (accent, fill)));
                // The exact comparison works because this branch is not momentary, so fill is
                // either 0 or 1: off shows the faint outline, on shows the solid pill.
                if (fill == 0.0f) canvas->drawRRect (pill, paintOf (withAlpha (accent, 0x26 / 255.0f), true));
            }
            else
                canvas->drawRRect (pill, paintOf (withAlpha (accent, 0x80 / 255.0f), true));
            break;
        case WidgetStyle::solid:
            if (button)
            {
                // The outline fades out as the fill comes in, so the two together keep the
                // button's edge visible at both ends of the fade.
                canvas->drawRRect (pill, paintOf (withAlpha (accent, 0.5f * (1.0f - fill)), true));
                canvas->drawRRect (pill, paintOf (withAlpha (accent, fill)));
            }
            else
                canvas->drawRRect (pill, paintOf (accent));
            break;
        case WidgetStyle::raised:
        {
            canvas->drawRRect (pill, paintOf (accent));
            auto outline = paintOf (0x2B000000u, true);
            outline.setMaskFilter (gfx::MaskFilter::makeBlur (gfx::BlurStyle::normal, gfx::blurRadiusToSigma (0.5f)));
            canvas->drawRRect (pill, outline);
            break;
        }
        case WidgetStyle::litWhenOn:
            if (button && fill != 0.0f) canvas->drawRRect (pill, paintOf (withAlpha (accent, fill)));
            break;
        case WidgetStyle::darkenedWhenOn:
            if (button)
            {
                std::uint32_t colour = accent;
                if (fill != 0.0f)
                {
                    // Darkens one channel to about five sevenths, truncating: 255 becomes 182. The
                    // result is made opaque again because only the three colour channels are
                    // scaled.
                    const auto scale = [] (std::uint32_t ch) { return (std::uint32_t) ((float) ch * 0.71428573f); };
                    colour = 0xff000000u | (scale ((accent >> 16) & 0xff) << 16) | (scale ((accent >> 8) & 0xff) << 8)
                             | scale (accent & 0xff);
                }
                canvas->drawRRect (pill, paintOf (colour));
            }
            break;
        case WidgetStyle::edgeAligned:
            if (row.momentary == 1)
            {
                canvas->drawRRect (pill, paintOf (withAlpha (accent, 0x40 / 255.0f), true));
                canvas->drawRRect (pill, paintOf (withAlpha (accent, 0.3f * fill)));
            }
            break;
        default: break;
    }

    if (! valueDrawing.items.empty())
    {
        gfx::Rect u {};
        for (const auto& item : valueDrawing.items)
        {
            // An item's own bounds count only when both sides are positive; otherwise the extent
            // of its path is used. The union of these sizes is what centres the artwork in the
            // value rectangle.
            const gfx::Rect b = item.bounds.getWidth() > 0.0f && item.bounds.getHeight() > 0.0f
                                    ? gfx::Rect::fromXYWH (item.bounds.getX(), item.bounds.getY(),
                                                           item.bounds.getWidth(), item.bounds.getHeight())
                                    : item.path.bounds();
            if (! b.isEmpty()) u = u.joined (b);
        }
        const int saved = canvas->save();
        // The artwork pulses with the pill, up to 1.15 times its size. Scaling happens between the
        // two opposite translations so that it grows around the centre of the value rectangle, not
        // the canvas origin.
        const float k = 1.0f + 0.15f * s;
        const float cx = r.x + r.width / 2.0f, cy = r.y + r.height / 2.0f;
        canvas->translate (cx, cy);
        canvas->scale (k, k);
        canvas->translate (-cx, -cy);
        canvas->translate (r.x + (r.width - u.width()) / 2.0f, r.y + (r.height - u.height()) / 2.0f);
        // A fully inactive control still shows its artwork at 75% opacity.
        valueDrawing.alpha = 1.0f - 0.25f * d.inactiveAmount;
        valueDrawing.draw (canvas);
        canvas->restoreToCount (saved);
    }
    else if (c >= 0 && (std::size_t) c < row.choiceLabels.size() && row.choiceLabels[(std::size_t) c] != nullptr)
    {
        // A value without a label (out of range) draws no text rather than
        // reading past the table on the render thread.
        QWKParagraph paragraph;
        paragraph.reset (true);
        paragraph.addText (row.choiceLabels[(std::size_t) c], QWKTextStyle (0, accent, 1, 0xff111111u, 0, 14.0f));
        paragraph.layout (r.width);
        paragraph.drawInRect (canvas, 1, 1, gfx::Rect::fromXYWH (r.x, r.y, r.width, r.height));
    }
}

// Draws the left and right arrows and moves their highlight one frame on. Arrow 1 is left and 2 is
// right, as in hoveredArrow, where 0 means neither; the outline and column arrays count from 0,
// hence the arrow - 1.
void QWKIndexedControl::ControlPainter::paintArrows (gfx::Canvas* canvas, std::uint32_t accent)
{
    const auto style = [] (std::uint32_t colour) { return QWKTextStyle (3, colour, 1, 0xff111111u, 0, 18.0f); };
    // The glyphs are shaped once and kept as paths. The accent passed here does not matter later,
    // since only the outline is kept and the colour is chosen when it is drawn.
    if (! arrowOutlinesBuilt)
    {
        // The symbol font's narrow triangles, left (U+E80C) and right (U+E80D).
        const char* glyphs[2] = { "\xee\xa0\x8c", "\xee\xa0\x8d" };
        for (int i = 0; i < 2; ++i)
        {
            QWKTextRun run;
            shapeTextBlob (run, glyphs[i], style (accent), { 0.0f, 0.0f });
            arrowOutlines[i] = run.blob != nullptr ? textBlobOutline (*run.blob, { 0.0f, 0.0f }) : gfx::Path();
        }
        arrowOutlinesBuilt = true;
    }

    // Each arrow sits in a 4-pixel column of the value rectangle's height:
    // inside the rectangle for the readout kind (13), outside it for kind 3.
    const auto& r = valueRect;
    const float right = r.x + r.width;
    const float columns[2] = { row.widgetKind == WidgetKind::indexedMenu ? r.x + 4.0f : r.x - 10.0f,
                               row.widgetKind == WidgetKind::indexedMenu ? right - 8.0f : right + 6.0f };
    auto& hover = channel (arrowChannel);
    const bool easing = hover.isRunning() && hover.progress.load() != 1.0f;
    const int hovered = hoveredArrow.load();
    for (int arrow = 1; arrow <= 2; ++arrow)
    {
        const float target = hovered == arrow ? 1.0f : 0.0f;
        float& level = highlight[arrow];
        // The coefficient is the share of the remaining distance that is kept: with 0.5, a level
        // of 0 heading for 1 becomes 0.5. Once the channel has finished, the level is set to the
        // target, so no residue remains.
        level = easing ? target + hover.coefficient.load() * (level - target) : target;
        lastArrowLevel[arrow] = level;

        const gfx::Path& outline = arrowOutlines[arrow - 1];
        const gfx::Rect b = outline.bounds();
        // Tested after the level is updated, so a glyph without an outline skips its drawing but
        // not its easing.
        if (b.isEmpty()) continue;
        const float cx = columns[arrow - 1] + 2.0f, cy = r.y + r.height / 2.0f;
        // The highlight enlarges and brightens together: level 0 gives scale 1 and alpha 0.25,
        // level 0.5 gives 1.25 and 0.625, level 1 gives 1.5 and full alpha.
        const float k = 1.0f + 0.5f * level;
        const int saved = canvas->save();
        canvas->translate (cx, cy);
        canvas->scale (k, k);
        canvas->translate (-(b.left + b.width() / 2.0f), -(b.top + b.height() / 2.0f));
        canvas->drawPath (outline, paintOf (withAlpha (accent, 0.75f * level + 0.25f)));
        canvas->restoreToCount (saved);
    }
}

// ---- Control ----------------------------------------------------------------------

QWKControl::Options QWKIndexedControl::optionsFor (const ParameterDescriptor& row)
{
    Options o;
    o.entryMode = row.momentary == 1 ? QWKTypedEntry::none : (EntryMode) 2;
    o.wrapAround = true;
    o.gesturePerDrag = false;
    o.invertWheel = true;
    o.swallowKeyRepeats = true;
    o.tapTempo = row.tapScale != 0.0f;
    o.tapByClick = o.tapTempo && row.widgetKind != WidgetKind::slider;
    return o;
}

// The painter has to exist before the focus ring and the closing refresh calls, which read its
// pending colour scheme or may reach its channels through this class's handlers.
QWKIndexedControl::QWKIndexedControl (QWKAudioParameter& p, unsigned index)
    : QWKControl (p, index, optionsFor (p.getTable().descriptor (index)))
{
    const auto& r = descriptor.contentRect;
    valueRect = { r.x, r.y, r.width, r.height };
    // Extends 6 pixels above and below the value rectangle; the inner max keeps the height from
    // going negative. The area takes no clicks and serves as the anchor for the value menu.
    valueArea.setBounds ((int) r.x, (int) (r.y - 6.0f), (int) std::max (r.width, 0.0f),
                         (int) (std::max (r.height, -12.0f) + 12.0f));
    valueArea.setInterceptsMouseClicks (false, false);
    addChildComponent (valueArea);

    // The arrow zones reach this far into the value rectangle, further for the menu kind because
    // its arrows are drawn inside. With x = 20, width 60 and e = 12, the left zone covers 0 to 32
    // and the right one 68 to 100.
    const float e = descriptor.widgetKind == WidgetKind::indexedMenu ? 22.0f : 12.0f;
    const float h = descriptor.bounds.height;
    leftZone = { 0.0f, 0.0f, r.x + e, h };
    rightZone = { r.x + r.width - e, 0.0f, r.x + e, h };

    controlPainter = std::make_shared<ControlPainter> (descriptor, getDisplayedValue());
    painter = controlPainter;
    setPainter (painter);

    // The ring hugs the value rectangle; how far outside it lies depends on
    // the room the bounds leave around it.
    const std::uint32_t accent = accentColour (descriptor, controlPainter->getPending().colourScheme);
    // The first matching case decides the offset; when none matches, the ring keeps the offset it
    // already had.
    editFocusRing ([&] (QWKFocusRing::Data& ring) {
        if (descriptor.widgetStyle == WidgetStyle::flush)
            ring.offset = 0.0f;
        else if (descriptor.widgetStyle == WidgetStyle::standard && descriptor.valueKind == ValueKind::onOff)
            ring.offset = 1.0f;
        else if (descriptor.bounds.height - r.height < 10.0f)
            ring.offset = 2.0f;
        ring.x = r.x;
        ring.y = r.y - ring.lineLift();
        ring.width = r.width;
        ring.height = r.height;
        ring.radius = descriptor.cornerRadius;
        ring.colour = { (float) ((accent >> 16) & 0xff) / 255.0f, (float) ((accent >> 8) & 0xff) / 255.0f,
                        (float) (accent & 0xff) / 255.0f, 1.0f };
        ring.enabled = true;
    });

    // Held as a function so that the way a menu is shown can be replaced. It returns at once and
    // the result arrives later through done, possibly after this control is gone.
    menuShower = [] (PopupMenu& menu, const PopupMenu::Options& menuOptions, std::function<void (int)> done) {
        menu.showMenuAsync (menuOptions, std::move (done));
    };

    updateMouseCursor();
    refreshEnabledState();
    displayedValueChanged();
    update (true);
}

QWKIndexedControl::~QWKIndexedControl() = default;

// Shows the long label of the current choice while the pointer is over the value, else the
// parameter's name. The range test comes before the cast, because converting a negative float to
// an unsigned index is undefined; the fraction is cut off, so 2.7 reads label 2.
void QWKIndexedControl::updateTooltip (float plain)
{
    if (descriptor.longLabels.empty()) return;
    String text;
    if (pointerOverValue && plain >= 0.0f && plain < (float) descriptor.longLabels.size())
        text = String::fromUTF8 (descriptor.longLabels[(std::size_t) plain]);
    else
        text = latin1ToString (descriptor.name);
    if (text == tooltipText) return;
    tooltipText = text;
    if (shown) setTooltip (text);
}

// An open menu is shown again when the value changes underneath it, so that its tick and initial
// selection follow.
void QWKIndexedControl::displayedValueChanged()
{
    updateTooltip (displayedPlain());
    if (openMenuCount > 0) showValueMenu();
}

// The easing starts only when the arrow really changes; otherwise each mouse move within one arrow
// would restart it. The exchange is atomic because the painter reads the same field while drawing.
void QWKIndexedControl::setHoveredArrow (int arrow)
{
    if (controlPainter->hoveredArrow.exchange (arrow) != arrow) controlPainter->channel (arrowChannel).start();
}

void QWKIndexedControl::mouseMove (const MouseEvent& e)
{
    // Where the zones overlap on a narrow control, the right arrow wins, here and in mouseDown
    // alike.
    if (isArrowKind()) setHoveredArrow (rightZone.contains (e.position) ? 2 : leftZone.contains (e.position) ? 1 : 0);
    const bool over = valueRect.contains (e.position);
    if (over != pointerOverValue)
    {
        pointerOverValue = over;
        updateTooltip (displayedPlain());
    }
    QWKControl::mouseMove (e);
}

void QWKIndexedControl::mouseExit (const MouseEvent& e)
{
    if (pointerOverValue)
    {
        pointerOverValue = false;
        updateTooltip (displayedPlain());
    }
    if (controlPainter->hoveredArrow.load() != 0) setHoveredArrow (0);
    QWKControl::mouseExit (e);
}

// Lets the base decide first whether the press is an ordinary one, then a modifier click, and only
// then steps or opens the menu, depending on the widget kind.
void QWKIndexedControl::mouseDown (const MouseEvent& e)
{
    pressTimeMs = e.eventTime.toMilliseconds();
    QWKControl::mouseDown (e);
    // The base starts a press only when it did not take the click itself
    // (popup click, double click, MIDI learn).
    bool handled = ! dragging;
    if (! handled) handled = handleModifierClick (e.mods);
    if (! handled)
    {
        const auto mods = e.mods.withoutMouseButtons();
        // Opened before any step so that the change falls inside the gesture; mouseUp closes it.
        // Presses handled earlier do not reach this point.
        parameter.beginGestureFrom (mouseSource);
        const auto p = e.position;
        const auto kind = descriptor.widgetKind;
        // Right of the middle steps up, the rest steps down. Both sides are cut to whole pixels,
        // so with the middle at 30.5 a click at 30.9 goes down and one at 31 goes up.
        const auto half = [&] {
            if ((int) p.x > (int) (valueRect.getX() + valueRect.getWidth() / 2.0f))
                stepUp (mods);
            else
                stepDown (mods);
        };
        if (kind == WidgetKind::indexedStepper && descriptor.widgetStyle == WidgetStyle::standard)
            stepUp (mods);
        else if (kind == WidgetKind::indexedStepper)
        {
            // The hit test uses the rounded shape, so a click in a cut-off corner counts as
            // outside the pill and is decided by its half.
            Path rounded;
            rounded.addRoundedRectangle (valueRect, descriptor.cornerRadius);
            if (rounded.contains (p, 1.0f))
                stepUp (mods);
            else
                half();
        }
        else if (isArrowKind())
        {
            if (rightZone.contains (p))
                stepUp (mods);
            else if (leftZone.contains (p))
                stepDown (mods);
            else
            {
                setHoveredArrow (0);
                showValueMenu();
            }
        }
        else
            half();
    }
}

// Sets the value nearest to zero that the range allows: 0 for an on/off row, 1 for a range
// starting at 1. Both callers run it before ending their gesture, so the return belongs to the
// same gesture as the press.
void QWKIndexedControl::releaseMomentary()
{
    const float zero =
        std::clamp (snapToStep (table(), parameterIndex, 0, 0.0f), descriptor.minValue, descriptor.maxValue);
    setNormalisedNotifying (plainToNormalised (table(), parameterIndex, zero));
}

void QWKIndexedControl::mouseUp (const MouseEvent& e)
{
    if (! dragging) return;
    // Releasing with shift held skips the return to zero, so a momentary value stays on.
    if (descriptor.momentary == 1 && ! inputMap.meaningOf (e.mods).has (QWKInputMap::shift))
    {
        // After a long hold the flash of the press is over, and a new one is needed to fade the
        // fill out. After a short click the running flash is left to finish: at p = 0.8 the fill
        // continues from about 0.45.
        if (e.eventTime.toMilliseconds() - pressTimeMs > 250) controlPainter->channel (flashChannel).start();
        releaseMomentary();
    }
    // Modifier clicks and presses that were handled elsewhere may have opened no mouse gesture, so
    // the count is checked before closing one.
    if (parameter.openGestures (mouseSource) > 0) parameter.endGestureFrom (mouseSource);
    QWKControl::mouseUp (e);
}

bool QWKIndexedControl::keyDown (const KeyRecord& record)
{
    if (inputMap.keyOf (record.key) == QWKInputMap::Key::enter && getTypedText().isEmpty()
        && (options.entryMode == 0 || options.entryMode == 2))
    {
        // Enter flips a two-value row directly; stepping up is enough because wrap-around takes
        // the upper value back to the lower. Empty modifiers keep the keys held with Enter from
        // affecting the step. Rows with more choices, and the arrow kinds, open the menu instead.
        if (! isArrowKind() && std::lround (descriptor.maxValue - descriptor.minValue) == 1)
        {
            parameter.beginGestureFrom (keyboardSource);
            stepUp (ModifierKeys());
        }
        else if (openMenuCount == 0)
            showValueMenu();
        return true;
    }
    return QWKControl::keyDown (record);
}

// Ends the gesture begun by Enter or an arrow key. With none open, the release of an arrow key is
// still reported as handled and other keys are not.
bool QWKIndexedControl::keyUp (const KeyRecord& record)
{
    if (parameter.openGestures (keyboardSource) == 0)
        return QWKInputMap::arrowDirection (inputMap.keyOf (record.key)) != 0;
    if (descriptor.momentary == 1 && ! inputMap.meaningOf (record.key.getModifiers()).has (QWKInputMap::shift))
        releaseMomentary();
    parameter.endGestureFrom (keyboardSource);
    if (record.time - record.pressTime > 250) controlPainter->channel (flashChannel).start();
    return true;
}

// Key repeats do not open another gesture, so holding an arrow key stays one gesture until keyUp
// ends it.
void QWKIndexedControl::arrowKeyPressed (const KeyRecord& record)
{
    // Down moves to the next choice, as in a list.
    if (! record.repeat) parameter.beginGestureFrom (keyboardSource);
    const auto key = inputMap.keyOf (record.key);
    if (key == QWKInputMap::Key::up || key == QWKInputMap::Key::left)
        stepDown (record.key.getModifiers());
    else
        stepUp (record.key.getModifiers());
}

// The flash starts after the base has stepped, and it does so even when the step found no new
// value.
void QWKIndexedControl::stepUp (ModifierKeys modifiers)
{
    QWKControl::stepUp (modifiers);
    controlPainter->channel (flashChannel).start();
}

void QWKIndexedControl::stepDown (ModifierKeys modifiers)
{
    QWKControl::stepDown (modifiers);
    controlPainter->channel (flashChannel).start();
}

// Builds the menu from the current state each time. Item IDs are the choice plus one, because a
// PopupMenu reports 0 when it closes without a selection; valueMenuFinished subtracts the one
// again.
void QWKIndexedControl::showValueMenu()
{
    const int c = (int) displayedPlain();
    const int language = controlPainter->getPending().language;

    const int scheme = controlPainter->getPending().colourScheme;
    const auto document = QWDrawingJSON::getShared();
    const std::uint32_t textColour = scaffold->getColour (textColourId);

    PopupMenu menu;
    const auto& excluded = parameter.getExcludedValues();
    for (int i = 0; descriptor.maxValue >= 0.0f && (float) i <= descriptor.maxValue; ++i)
    {
        // Excluded values are left out altogether, while values that are merely not allowed at the
        // moment stay in the list, greyed out.
        if (excluded.count ((float) i) != 0) continue;
        const bool enabled = parameter.isValueAllowed ((float) i);
        QWDrawingItemList drawingOfValue;
        if (document != nullptr)
            loadValueDrawing (drawingOfValue, *document, (int) parameterIndex, i, language, scheme);
        if (drawingOfValue.items.empty())
        {
            const auto text = valueToText (table(), parameterIndex, false, language, false, (float) i);
            menu.addItem (i + 1, text.text, enabled, i == c);
            continue;
        }
        // A choice drawn as artwork is shown as that artwork, in the
        // menu's text colour.
        recolourDrawing (drawingOfValue, textColour);
        PopupMenu::Item item;
        item.itemID = i + 1;
        item.isEnabled = enabled;
        item.isTicked = i == c;
        // The item holds its custom component through a reference-counted pointer, so the menu
        // frees it. The ID and flags are set beforehand because the component is built from the
        // item.
        item.customComponent = new QWKDrawableCustomComponent (item, drawingOfValue, drawingOfValue);
        menu.addItem (std::move (item));
    }

    // Showing dismisses any open menu; its result 0 is ours, not the user's.
    ++menuSerial;
    // The serial must be raised before this call: a menu opened with serial 1 then finishes while
    // the counter reads 2, and so knows it was replaced.
    PopupMenu::dismissAllActiveMenus();
    keyInputSuspended = true;
    menuOpenChanged.emit (true);

    // Without screen bounds, the area's local bounds stand in as the target.
    auto screenArea = getScreenBounds().isEmpty() ? valueArea.getBounds() : valueArea.getScreenBounds();
    const auto menuOptions = PopupMenu::Options()
                                 .withTargetComponent (this)
                                 .withTargetScreenArea (screenArea)
                                 .withItemThatMustBeVisible (0)
                                 .withMinimumWidth ((int) valueRect.getWidth())
                                 .withMaximumNumColumns (1)
                                 .withStandardItemHeight (22)
                                 .withInitiallySelectedItem (c + 1);
    // Each menu shown adds one, and its own callback takes one away. A replaced menu that reports
    // late therefore lowers the count from 2 to 1, and key input stays suspended for the new one.
    ++openMenuCount;
    needsUpdate.store (true);
    // The callback may outlive the control, so it captures a pointer that becomes null on
    // deletion, along with a copy of the serial this menu was opened with.
    Component::SafePointer<QWKIndexedControl> self (this);
    const int serial = menuSerial;
    menuShower (menu, menuOptions, [self, serial] (int result) { valueMenuFinished (result, self, serial); });
}

void QWKIndexedControl::valueMenuFinished (int result, Component::SafePointer<QWKIndexedControl> control, int serial)
{
    auto* self = control.getComponent();
    if (self == nullptr) return;
    // This menu is closed: count it out before the value changes, or the
    // change would re-show a menu the user just answered.
    if (self->openMenuCount > 0) --self->openMenuCount;
    if (result == 0)
    {
        // A click outside the menu right after the click that opened it is a
        // double-click reset; a menu we dismissed ourselves is not.
        const bool dismissedByUs = serial < self->menuSerial;
        // The default is restored only within 500 ms of the last mouse press, and only when
        // double-click is not set to another use; any other dismissal leaves the value alone.
        if (! dismissedByUs && self->wallClockMs() - self->lastMouseDownTime < 500 && self->doubleClickKeyEntry == 0)
            self->setPlainWithGesture (mouseSource, plainDefault (self->table(), self->parameterIndex));
    }
    else
    {
        const auto& t = self->table();
        // Takes the choice back from the item ID, so result 3 means choice 2, then snaps and
        // clamps it like any other input.
        const float v = std::clamp (snapToStep (t, self->parameterIndex, 0, (float) (result - 1)),
                                    self->descriptor.minValue, self->descriptor.maxValue);
        self->setPlainWithGesture (mouseSource, v);
    }
    // Key input resumes only when the last menu has reported back, not when one menu has merely
    // been replaced by another.
    if (self->openMenuCount == 0)
    {
        self->keyInputSuspended = false;
        self->menuOpenChanged.emit (false);
    }
    self->needsUpdate.store (true);
}

} // namespace juce
