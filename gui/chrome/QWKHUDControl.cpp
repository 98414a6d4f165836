/*
 * Builds one button per layout entry and carries values both ways between buttons and parameters.
 * A click turns the button's state into a plain value and emits it normalised as a request; a
 * parameter change comes back through showParameterValue(), which snaps the value and selects the
 * state. Both paths share rememberedValues, indexed like entries and buttons, so that an entry
 * with a special value can return to its last ordinary one.
 */
#include "gui/chrome/QWKHUDControl.h"

#include "params/ParameterConversions.h"
#include "params/ParameterText.h"
#include "prefs/QWKLanguage.h"

#include <cmath>

namespace juce
{

namespace
{
// Latin-1 codes equal the first 256 Unicode code points, so each byte becomes one character. The
// cast through unsigned char keeps byte 0xE9 at 233 where plain char is signed.
String fromLatin1 (const std::string& text)
{
    String s;
    for (const char c : text)
        s += (juce_wchar) (unsigned char) c;
    return s;
}

// Plain values compare as equal only when both are numbers (NaN never is).
bool sameValue (float a, float b) { return a == b; }
} // namespace

void QWKHUDControl::Painter::paint (gfx::Canvas* canvas)
{
    if (scaffold == nullptr) return;
    const float w = (float) scaffold->bounds.width, h = (float) scaffold->bounds.height;
    const auto rect = gfx::Rect::fromLTRB (0.0f, 0.0f, w, h);
    const auto rounded = gfx::RRect::makeRectXY (rect, 2.0f, 2.0f);
    canvas->save();
    // The stroke is centred on the panel's border, so this clip leaves only its inner half and the
    // inward part of the blur.
    canvas->clipRRect (rounded, gfx::ClipOp::intersect, true);
    gfx::Paint fill (0x0D000000u);
    canvas->drawRect (rect, fill);
    gfx::Paint edge (0x2B000000u);
    edge.setAntiAlias (true);
    edge.setStyle (gfx::Paint::Style::stroke);
    edge.setStrokeWidth (1.0f);
    edge.setMaskFilter (gfx::MaskFilter::makeBlur (gfx::BlurStyle::normal, gfx::blurRadiusToSigma (1.0f)));
    canvas->drawRRect (rounded, edge);
    canvas->restore();
}

QWKHUDControl::QWKHUDControl (const QWKHUDLayout& layout, const ParameterTable& tableIn,
                              std::shared_ptr<QWDrawingJSON> document)
    : table (tableIn), origin (layout.bounds), entries (layout.entries), rememberedValues (layout.entries.size(), 0.0f),
      drawing (std::move (document))
{
    for (std::size_t j = 0; j < entries.size(); ++j)
    {
        const auto& entry = entries[j];
        // Starting from state 0's own value makes buttonClicked() use that value until
        // showParameterValue() has stored another.
        if (entry.remembersValue && ! entry.states.empty()) rememberedValues[j] = entry.states[0].value;
        auto b = std::make_unique<QWKTextButton> ((int) j, (unsigned) entry.states.size());
        b->editRecord().style = QWKTextButton::roundedRectangle;
        b->publishRecord();
        b->editRecord().shadow = true;
        b->publishRecord();
        b->scaffold->setColour (2, 0x00000000u);
        b->scaffold->setColour (3, 0x00000000u);
        // Each coordinate is cut to an integer before the subtraction: x 100.6 with origin 20.9
        // gives 100 - 20 = 80, not 79.
        b->setBounds ((int) entry.bounds.x - (int) origin.x, (int) entry.bounds.y - (int) origin.y,
                      (int) entry.bounds.width, (int) entry.bounds.height);
        b->setVisible (true);
        addChildComponent (*b);
        buttons.push_back (std::move (b));
    }
    for (auto& b : buttons)
        b->clicked.connect (this, &QWKHUDControl::buttonClicked);

    painter = std::make_shared<Painter>();
    painter->scaffold = scaffold.get();
    setPainter (painter);
}

QWKHUDControl::~QWKHUDControl() = default;

void QWKHUDControl::buildDrawings (unsigned language)
{
    std::string tag = "en";
    if (language != (unsigned) QWKLanguage::english)
    {
        if (drawing != nullptr) mergeLanguageDrawing (*drawing);
        tag = language >= (unsigned) QWKLanguage::numLanguages ? "" : languageTag ((int) language);
    }
    const auto document = drawing != nullptr ? drawing->getDocument() : nullptr;
    for (std::size_t j = 0; j < entries.size(); ++j)
        for (std::size_t i = 0; i < entries[j].states.size(); ++i)
        {
            QWDrawingItemList items;
            if (document != nullptr)
            {
                // An exception from the lookup or the parser costs only this state its drawing;
                // the loop goes on with the next one.
                try
                {
                    const auto& faces =
                        drawingEntry (drawingEntry (drawingEntry (*document, "hud-controls"), std::to_string (j)),
                                      std::to_string (i));
                    items = parseDrawingItems (drawingEntry (faces, tag), "default", {});
                }
                catch (const std::exception&)
                {
                    items = {};
                }
            }
            if (i >= buttons[j]->getNumStates()) continue;
            std::shared_ptr<QWKTextButton::ButtonData> data;
            if (! items.items.empty())
            {
                data = std::make_shared<QWKTextButton::ButtonData>();
                data->drawing = std::make_unique<QWDrawingItemList> (std::move (items));
            }
            buttons[j]->setStateData ((unsigned) i, std::move (data), false);
        }
}

void QWKHUDControl::updateItemTooltip (unsigned stateIndex, unsigned entryIndex)
{
    const auto& entry = entries.at (entryIndex);
    const auto& row = table.descriptor ((std::size_t) entry.parameterIndex);
    const String name = fromLatin1 (row.name);
    const String label = stateIndex < entry.states.size() ? fromLatin1 (entry.states[stateIndex].label) : String();
    const String text = label.isEmpty() ? name : name + String::fromUTF8 (" \xE2\x80\x94 ") + label;

    auto& b = *buttons.at (entryIndex);
    if (b.hoverTooltip == text) return;
    b.hoverTooltip = text;
    if (b.shown)
    {
        b.tooltipText = text;
        b.setTooltip (text);
    }
}

void QWKHUDControl::buttonClicked (unsigned stateIndex, unsigned buttonId)
{
    // The constructor gives each button its entry index as id, so the position found here also
    // indexes entries and rememberedValues. An unknown id ends the search at the size and is
    // ignored.
    std::size_t j = 0;
    while (j < buttons.size() && buttons[j]->getId() != (int) buttonId)
        ++j;
    if (j == buttons.size()) return;
    const auto& entry = entries[j];
    if (stateIndex >= entry.states.size()) return;

    // State 1 holds the special value. With state values 0 and -1 and 7 remembered, a click to
    // state 1 asks for -1, and the click back to state 0 asks for 7 instead of 0.
    float v = entry.states[stateIndex].value;
    // Leaving the special value gives back the last other value.
    if (entry.remembersValue && entry.states.size() >= 2 && ! sameValue (v, entry.states[1].value)
        && ! sameValue (rememberedValues[j], entry.states[0].value))
        v = rememberedValues[j];

    updateItemTooltip (stateIndex, (unsigned) j);
    const auto index = (unsigned) entry.parameterIndex;
    valueRequested.emit (index, plainToNormalised (table, index, v));
}

void QWKHUDControl::showParameterValue (unsigned parameterIndex, float normalised)
{
    for (std::size_t j = 0; j < entries.size(); ++j)
    {
        auto& entry = entries[j];
        if (entry.parameterIndex != (std::int32_t) parameterIndex) continue;
        // The special value is matched by exact equality below, so the comparison needs the
        // snapped plain value and not the raw converted one.
        const float m = normalisedToPlainSnapped (table, parameterIndex, normalised);
        unsigned state = 0;
        if (entry.remembersValue)
        {
            if (entry.states.size() >= 2 && sameValue (m, entry.states[1].value))
                state = 1;
            else
                rememberedValues[j] = m;
        }
        else
        {
            // Here the plain value is itself the state number: 2.0 selects state 2, while zero,
            // negative values, NaN and infinity select 0. NaN and infinity must be caught before
            // the cast, which is undefined for them.
            state = std::isfinite (m) && m > 0.0f ? (unsigned) m : 0u;
        }
        buttons[j]->setState (state, false);
        updateItemTooltip (state, (unsigned) j);
        return;
    }
}

bool QWKHUDControl::update (bool force)
{
    for (auto& b : buttons)
        b->update (force);
    return false;
}

} // namespace juce
