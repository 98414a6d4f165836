/*
 * Shows one section of the preset list: a strip with title and fold button above one row per
 * preset, which the user can drag into another order. Whether the section is open is kept in the
 * controller; a click flips it there, and applyExpanded carries it to the rows, the button and the
 * painter, with a provisional height until layoutForWidth runs. The rows' mouse events arrive in
 * handleRowMouse, which loads the preset, keeps the drag's state in the layer over the rows and,
 * on release, has the controller move the preset to the place dropSlot finds.
 */
#include "gui/presets/QWKHeaderElement.h"

#include "gui/framework/QWKColorPalette.h"
#include "gui/framework/QWKLookAndFeel.h"
#include "gui/framework/QWKTextStyle.h"
#include "gui/framework/QWKTypefaces.h"

#include <algorithm>
#include <cmath>

namespace juce
{

namespace
{
const char* const collapsedGlyph = "\xee\x84\x94"; // U+E114
const char* const expandedGlyph = "\xee\x84\x93";  // U+E113
// Marks no row as current (a store without a current preset).
constexpr std::uint32_t noPreset = 0xffffffffu;
} // namespace

// ---- Drag layer -------------------------------------------------------------

QWKHeaderElement::DraggableElement::DraggableElement (std::vector<std::shared_ptr<QWKPresetElement>> rows)
    : mRows (std::move (rows)), painter (std::make_shared<Painter>())
{
    painter->scaffold = scaffold.get();
    setPainter (painter);
    // The layer lies over the rows while shown, so presses and drags must pass through it to them.
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

void QWKHeaderElement::DraggableElement::beginDrag (std::uint32_t position)
{
    // A refused start leaves mDragging false, which handleRowMouse checks before it shows an
    // indicator: a single row has nowhere to go.
    if (mRows.size() < 2 || position >= mRows.size()) return;
    mDragIndex = position;
    mDragging = true;
    setVisible (true);
}

void QWKHeaderElement::DraggableElement::Painter::paint (gfx::Canvas* canvas)
{
    if (canvas == nullptr || scaffold == nullptr || ! indicatorVisible.load()) return;
    const float y = static_cast<float> (indicatorY.load());
    gfx::Paint line (scaffold->getColour (accentColourId));
    line.setStyle (gfx::Paint::Style::stroke);
    line.setStrokeWidth (3.0f);
    canvas->drawLine (0.0f, y, static_cast<float> (scaffold->bounds.width), y, line);
}

// ---- Header -----------------------------------------------------------------

std::uint32_t QWKHeaderElement::shade (std::uint32_t argb, float factor, bool darkScheme)
{
    auto channel = [&] (int shift) {
        const float v = static_cast<float> ((argb >> shift) & 0xffu);
        // A factor from 0 to 1 darkens in the light scheme and lightens in the dark one: with 0.5
        // a channel of 200 becomes 100 or 227 (227.5 truncated). Factors must stay in that range,
        // since the result is not limited and a value above 255 would spill into the next channel.
        const float shaded = darkScheme ? 255.0f - (255.0f - v) * factor : v * factor;
        return static_cast<std::uint32_t> (shaded) << shift;
    };
    return (argb & 0xff000000u) | channel (16) | channel (8) | channel (0);
}

QWKHeaderElement::QWKHeaderElement (std::shared_ptr<QWKPresetController> controller, std::uint32_t sectionIndex,
                                    bool isLast)
    : mController (std::move (controller)), mSectionIndex (sectionIndex), painter (std::make_shared<Painter>())
{
    painter->scaffold = scaffold.get();
    painter->sectionIndex = sectionIndex;

    QWKPresetController::Section section;
    if (mController != nullptr && sectionIndex < mController->mSections.size())
        section = mController->mSections[sectionIndex];
    mReadOnly = section.sourceKind == QWKPresetController::factorySource;
    mFirstIndex = section.first;

    // One row per preset of the section, following the store's current and
    // default preset without being rebuilt.
    for (std::uint32_t k = 0; k < section.count && mController != nullptr; ++k)
    {
        const std::uint32_t index = mFirstIndex + static_cast<std::uint32_t> (mRows.size());
        if (index >= mController->mPresets.size()) break;
        auto row = std::make_shared<QWKPresetElement> (mController, index);
        mController->mPresetIndexChanged.connect (row.get(), &QWKPresetElement::setCurrentIndex);
        mController->mDefaultPresetChanged.connect (row.get(), &QWKPresetElement::refreshDefaultIndex);
        // The signals connected above report later changes only, so the row's painter starts from
        // the present values.
        row->getPainter()->defaultIndex.store (mController->mDefaultIndex);
        row->getPainter()->currentIndex.store (mController->mHasCurrent ? mController->mCurrentIndex : noPreset);
        mRows.push_back (row);
        row->mMouseActivity.connect (this, &QWKHeaderElement::handleRowMouse);
    }
    for (auto& row : mRows)
    {
        components.push_back (row);
        row->setVisible (true);
        addChildComponent (*row);
    }

    // Takes a copy of the row list, so the rows must be complete by now. A read-only section has
    // the layer too, because handleRowMouse and endDrag use it without a null check.
    mDragElement = std::make_unique<DraggableElement> (mRows);

    const std::uint32_t textColour = scaffold->getColour (textColourId);
    auto title = std::make_shared<QWKTextRun>();
    shapeTextBlob (*title, section.name.toStdString(),
                   QWKTextStyle (QWKTextRegular, textColour, 0, 0xff111111, 0, 14.0f), { 0.0f, 0.0f });
    painter->title = std::move (title);

    const QWKTextStyle glyphStyle (QWKSymbols, textColour, 1, 0xff111111, 0, 13.0f);
    mFoldButton.setTextAt (0, collapsedGlyph, glyphStyle, false);
    mFoldButton.setTextAt (1, expandedGlyph, glyphStyle, false);
    mFoldButton.scaffold->setColour (2, 0x00000000);
    mFoldButton.scaffold->setColour (4, 0x00000000);
    mFoldButton.setWantsKeyboardFocus (false);
    mFoldButton.cycleOnClick = false;
    mFoldButton.setBounds (0, 0, stripHeight, stripHeight);
    mFoldButton.clicked.connect (this, &QWKHeaderElement::toggleExpanded);
    addAndMakeVisible (mFoldButton);

    applyExpanded (section.expanded);
    if (mController != nullptr) mController->mSectionExpanded.connect (this, &QWKHeaderElement::syncExpanded);
    painter->isLast.store (isLast);

    // A factory section's presets cannot be reordered: it never gets the layer.
    if (! mReadOnly) addChildComponent (*mDragElement);

    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setPainter (painter);
}

QWKHeaderElement::~QWKHeaderElement() = default;

bool QWKHeaderElement::isExpanded() const
{
    // An index past the controller's sections counts as collapsed.
    return mController != nullptr && mSectionIndex < mController->mSections.size()
           && mController->mSections[mSectionIndex].expanded;
}

int QWKHeaderElement::layoutForWidth (int width)
{
    int height = 21;
    if (isExpanded())
    {
        if (mRows.empty())
            height = 22;
        else
        {
            height = stripHeight;
            for (auto& row : mRows)
                height += row->layoutRow (width);
            // One unit is the line under the strip, the other the line at the bottom edge. Two
            // rows of 24 start at stripHeight + 1 and end at stripHeight + 49, in a height of
            // stripHeight + 50.
            height += 2;
        }
    }
    setBounds (getX(), getY(), width, height);
    // The rows may have changed height while the header kept its size.
    resized();
    return height;
}

void QWKHeaderElement::resized()
{
    int y = stripHeight + 1;
    for (auto& row : mRows)
    {
        row->setTopLeftPosition (0, y);
        y += row->getHeight();
    }
    if (mDragElement != nullptr)
        mDragElement->setBounds (0, stripHeight, getWidth(), std::max (getHeight() - stripHeight, 0));
}

void QWKHeaderElement::applyExpanded (bool expanded)
{
    for (auto& row : mRows)
        row->setVisible (expanded);

    // The rows may not have been laid out for the present width yet, so this height only serves
    // until layoutForWidth sets the full one.
    const int provisional = expanded && ! mRows.empty() ? mRows.back()->getBottom() : stripHeight;
    setBounds (getX(), getY(), getWidth(), provisional);

    mFoldButton.setState (expanded ? 1u : 0u, false);
    painter->expanded.store (expanded);
    scaffold->markDirty();
    mSizeChanged.emit();
}

void QWKHeaderElement::toggleExpanded()
{
    if (mController == nullptr || mSectionIndex >= mController->mSections.size()) return;
    auto& section = mController->mSections[mSectionIndex];
    section.expanded = ! section.expanded;
    // The flag was changed in place without an mSectionExpanded signal, so the header has to apply
    // it itself.
    applyExpanded (section.expanded);
}

void QWKHeaderElement::syncExpanded (unsigned int sectionIndex)
{
    if (sectionIndex != mSectionIndex) return;
    applyExpanded (isExpanded());
}

void QWKHeaderElement::mouseDown (const MouseEvent&)
{
    toggleExpanded();
    scaffold->markDirty();
}

bool QWKHeaderElement::update (bool force)
{
    bool changed = QWKMetaComponent::update (force);
    // The button's call stands first in the expression: after the || it would be skipped whenever
    // the rest had already changed.
    changed = mFoldButton.update (force) || changed;
    return changed;
}

// Finds the gap a release would drop the row into: slot i lies before row i, and the row count
// means the end. The first row whose middle is at or below the dragged row's shifted top decides:
// a downward drag gives the gap after it, an upward one the gap before it. With 20-high rows at y
// 21, 41, 61 and 81, the first dragged by 25 has its top at 46, meets the middle at 51 and gives
// slot 2. A top below the last middle gives no slot.
std::optional<std::uint32_t> QWKHeaderElement::dropSlot() const
{
    const auto& drag = *mDragElement;
    if (drag.mDragIndex >= mRows.size()) return std::nullopt;
    const int top = mRows[drag.mDragIndex]->getY() + drag.mDragOffset;
    for (std::uint32_t i = 0; i < mRows.size(); ++i)
    {
        const auto& row = *mRows[i];
        const int middle = row.getY() + row.getHeight() / 2;
        if (middle >= top) return drag.mDragOffset >= 0 ? i + 1 : i;
    }
    return std::nullopt;
}

// Runs on every release, after a plain click as well, and leaves nothing of the drag for the next
// press.
void QWKHeaderElement::endDrag()
{
    auto& drag = *mDragElement;
    drag.getPainter()->indicatorVisible.store (false);
    drag.setVisible (false);
    drag.mDragging = false;
    drag.mDragIndex = 0;
    drag.mDragOffset = 0;
    drag.scaffold->markDirty();
}

void QWKHeaderElement::handleRowMouse (std::string uuid, const MouseEvent& e, bool isRelease)
{
    if (mController == nullptr) return;
    auto& drag = *mDragElement;

    if (isRelease)
    {
        if (! mReadOnly && drag.mDragging && ! mRows.empty())
        {
            const std::uint32_t c = drag.mDragIndex;
            const auto slot = dropSlot();
            // Slots c and c + 1 are the gaps on either side of the dragged row itself: dropping
            // row 2 into slot 2 or 3 changes nothing.
            if (slot && (*slot < c || *slot > c + 1))
            {
                // The slot counts listed rows; the file may hold presets that
                // are not listed, so the place is named by a listed neighbour.
                const std::uint32_t j = *slot;
                const bool atEnd = j >= mRows.size();
                const auto& anchor = atEnd ? mRows.back() : mRows[j];
                // c counts this section's rows while the controller counts its whole preset list,
                // hence mFirstIndex. The preset goes after the anchor at the end of the section
                // and before it elsewhere.
                mController->movePresetNextTo (mFirstIndex + c, anchor->mPreset.uuid, atEnd);
            }
        }
        endDrag();
        return;
    }

    if (inputMap.isPopupClick (e.mods))
    {
        mMenuRequested.emit (uuid);
        return;
    }

    // A row of a list that a reload has not replaced yet may name a preset
    // that is gone: there is nothing to load or drag then.
    const auto index = mController->indexOfUuid (juce::String::fromUTF8 (uuid.c_str()));
    if (! index) return;
    mController->loadPresetByUuid (uuid);

    // A plain press ends here with the preset loaded, and so does a drag in a factory section.
    if (mReadOnly || ! e.mouseWasDraggedSinceMouseDown()) return;
    // Starts once per drag. The comparison keeps the unsigned subtraction from wrapping, and
    // beginDrag refuses an index past the rows.
    if (! drag.mDragging && *index >= mFirstIndex) drag.beginDrag (*index - mFirstIndex);
    // Measured from the press and not from the previous event, so rounding errors do not add up.
    drag.mDragOffset = static_cast<int> (std::nearbyint (e.position.y - e.mouseDownPosition.y));
    if (! drag.mDragging) return;

    const std::uint32_t c = drag.mDragIndex;
    const auto slot = dropSlot();
    auto& indicator = *drag.getPainter();
    if (slot && (*slot < c || *slot > c + 1))
    {
        // Rows are placed in header coordinates but the line is drawn in the layer's, hence the
        // subtraction; the end slot is marked at the layer's lower edge.
        const int y = *slot < mRows.size() ? mRows[*slot]->getY() - drag.getY() : drag.getHeight();
        indicator.indicatorY.store (y);
        indicator.indicatorVisible.store (true);
    }
    else
        indicator.indicatorVisible.store (false);
    drag.scaffold->markDirty();
}

void QWKHeaderElement::Painter::paint (gfx::Canvas* canvas)
{
    if (canvas == nullptr || scaffold == nullptr) return;
    const float w = static_cast<float> (scaffold->bounds.width);
    const float h = static_cast<float> (scaffold->bounds.height);
    const bool dark =
        scaffold->lookAndFeel != nullptr && scaffold->lookAndFeel->colourScheme.load() == QWKColourScheme::dark;
    const std::uint32_t base = scaffold->getColour (panelColourId);

    const gfx::Color colours[2] = { shade (base, gradientTopFactor, dark), shade (base, gradientBottomFactor, dark) };
    gfx::Paint strip;
    strip.setShader (gfx::Shader::makeLinearGradient ({ 0.0f, 0.0f }, { 0.0f, static_cast<float> (stripHeight) },
                                                      colours, nullptr, 2, gfx::TileMode::clamp));
    canvas->drawRect (gfx::Rect::fromXYWH (0.0f, 0.0f, w, static_cast<float> (stripHeight)), strip);

    const gfx::Paint line (shade (base, lineFactor, dark));
    // Drawn in the header's lowest unit; the last section goes without it, though its height still
    // includes that unit.
    if (! isLast.load()) canvas->drawRect (gfx::Rect::fromLTRB (0.0f, h - 1.0f, w, h), line);
    if (expanded.load())
        canvas->drawRect (
            gfx::Rect::fromLTRB (0.0f, static_cast<float> (stripHeight), w, static_cast<float> (stripHeight + 1)),
            line);

    if (title != nullptr)
        title->drawInRect (canvas, { 0.0f, 0.0f }, { 20.0f, 0.0f }, { w, static_cast<float> (stripHeight) });
}

} // namespace juce
