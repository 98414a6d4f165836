/*
 * Lays out a preset's name and note as wrapped text, sizes the row to it and draws it with the
 * marks of the current and default preset. layoutRow shapes a paragraph and hands it to the
 * painter, which loads it when it paints. The two slots store an index and mark the row dirty, so
 * a change of preset costs a repaint but no new layout.
 */
#include "gui/presets/QWKPresetElement.h"

#include "gui/framework/QWKColorPalette.h"
#include "gui/framework/QWKLookAndFeel.h"
#include "gui/framework/QWKTextStyle.h"
#include "gui/framework/QWKTypefaces.h"

#include <algorithm>

namespace juce
{

namespace
{
// Swaps the top byte and keeps the colour: 0xff204060 with alpha 0x80 gives 0x80204060. Bits of
// alpha above the lowest eight are shifted out.
constexpr std::uint32_t withAlpha (std::uint32_t argb, std::uint32_t alpha)
{
    return (argb & 0x00ffffffu) | (alpha << 24);
}

// The current row's left edge: the highlight with each channel at 5/6,
// truncated, opaque.
std::uint32_t darkerEdge (std::uint32_t argb)
{
    auto channel = [argb] (int shift) {
        // A channel of 0xff gives about 212.5, cut to 212 (0xd4).
        const float v = static_cast<float> ((argb >> shift) & 0xffu) * 0.8333333f;
        return static_cast<std::uint32_t> (v) << shift;
    };
    return 0xff000000u | channel (16) | channel (8) | channel (0);
}
} // namespace

QWKPresetElement::QWKPresetElement (std::shared_ptr<QWKPresetController> controller, std::uint32_t presetIndex)
    : mController (std::move (controller)), mPresetIndex (presetIndex), painter (std::make_shared<Painter>())
{
    // An index outside the store leaves mPreset as constructed instead of reading past the end.
    if (mController != nullptr && presetIndex < mController->mPresets.size())
        mPreset = mController->mPresets[presetIndex];
    painter->scaffold = scaffold.get();
    painter->presetIndex.store (presetIndex);
    setPainter (painter);
    setWantsKeyboardFocus (true);
}

QWKPresetElement::~QWKPresetElement() = default;

int QWKPresetElement::layoutRow (int width)
{
    // A width of 0 equals the "not laid out" mark, so on a fresh row it shapes no text and the
    // height is 3.
    if (width != mLayoutWidth)
    {
        const std::uint32_t colour = scaffold->getColour (textColourId);
        auto paragraph = std::make_shared<QWKParagraph>();
        paragraph->reset (false);
        paragraph->addText (mPreset.name.toStdString(), QWKTextStyle (QWKTextRegular, colour, 0, 0xff111111, 0, 14.0f));
        if (mPreset.note.isNotEmpty())
        {
            // Thin space, em dash, thin space.
            paragraph->addText ("\xe2\x80\x89\xe2\x80\x94\xe2\x80\x89",
                                QWKTextStyle (QWKTextItalic, withAlpha (colour, 0x40), 0, 0xff111111, 0, 14.0f));
            paragraph->addText (mPreset.note.toStdString(),
                                QWKTextStyle (QWKTextItalic, withAlpha (colour, 0x80), 0, 0xff111111, 0, 14.0f));
        }
        const int scrollBar = QWKLookAndFeelWrapper::getShared()->getDefaultScrollbarWidth();
        // At width 300 with a scroll bar of 8 the text wraps at 260. The clamp keeps a very narrow
        // row from asking for a negative width.
        paragraph->layout (static_cast<float> (std::max (0, width - textInset - scrollBar)));
        // The fraction is dropped: a paragraph 17.6 high counts as 17 and makes a row of 20.
        mLayoutHeight = std::max (0, static_cast<int> (paragraph->getHeight()));
        mLayoutWidth = width;
        // Handed over only after its layout is finished, because the render thread may load it at
        // once.
        painter->text.store (std::move (paragraph));
        scaffold->markDirty();
    }
    const int height = mLayoutHeight + 3;
    // setBounds would call resized, which forgets the layout just made.
    const int keptWidth = mLayoutWidth, keptHeight = mLayoutHeight;
    setBounds (getX(), getY(), width, height);
    mLayoutWidth = keptWidth;
    mLayoutHeight = keptHeight;
    return height;
}

void QWKPresetElement::setCurrentIndex (unsigned int index)
{
    // Any row may receive any index: paint decides whether this row is the current one by
    // comparing with presetIndex.
    painter->currentIndex.store (index);
    scaffold->markDirty();
}

void QWKPresetElement::refreshDefaultIndex()
{
    if (mController != nullptr) painter->defaultIndex.store (mController->mDefaultIndex);
    scaffold->markDirty();
}

void QWKPresetElement::mouseDown (const MouseEvent& e) { mMouseActivity.emit (mPreset.uuid.toStdString(), e, false); }

void QWKPresetElement::mouseDrag (const MouseEvent& e) { mMouseActivity.emit (mPreset.uuid.toStdString(), e, false); }

void QWKPresetElement::mouseUp (const MouseEvent& e) { mMouseActivity.emit (mPreset.uuid.toStdString(), e, true); }

void QWKPresetElement::resized()
{
    mLayoutWidth = 0;
    mLayoutHeight = 0;
}

void QWKPresetElement::Painter::paint (gfx::Canvas* canvas)
{
    if (canvas == nullptr || scaffold == nullptr) return;
    const float w = static_cast<float> (scaffold->bounds.width);
    const float h = static_cast<float> (scaffold->bounds.height);
    const std::uint32_t index = presetIndex.load();

    if (currentIndex.load() == index)
    {
        const std::uint32_t highlight = scaffold->getColour (highlightColourId);
        canvas->drawRect (gfx::Rect::fromXYWH (0.0f, 0.0f, w, h), gfx::Paint (highlight));
        // Covers the left 4 pixels of the highlight, so it has to be drawn after it.
        canvas->drawRect (gfx::Rect::fromXYWH (0.0f, 0.0f, 4.0f, h), gfx::Paint (darkerEdge (highlight)));
    }
    if (defaultIndex.load() == index)
        drawAlignedText (canvas, "\xee\xa4\x87", scaffold->getColour (textColourId), { 0.0f, 0.0f }, { 32.0f, 20.0f },
                         18.0f); // U+E907

    // The loaded pointer keeps this paragraph alive while it is painted, even if layoutRow stores
    // a new one meanwhile. Before the first layout it is null and no text is drawn.
    if (auto paragraph = text.load()) paragraph->paint (canvas, 32.0f, 1.25f);
}

} // namespace juce
