/*
 * Builds a one-item menu whose component formats and paints the short report itself. getPopupMenu
 * resets the load records, formats the text once, measures it and wraps the component in a timed
 * menu item of that fixed size. Each later paint formats the same map again with the loads of that
 * moment. A click runs the copy callback and switches the component to its notice for good. The
 * gaps and margins in measure and drawWithSkia must stay equal, or the text no longer fits the
 * item.
 */
#include "gui/diagnostics/QWKDiagnosticsMenu.h"

#include "gui/framework/QWKLookAndFeel.h"

#include <algorithm>

namespace juce::QWKDiagnostic
{

namespace
{

// The colour with its alpha byte replaced.
gfx::Color withAlpha (gfx::Color colour, unsigned alpha) { return (colour & 0x00ffffffu) | (alpha << 24); }

// A load of -1 means "no figure yet", so the last session's value is dropped and the item reads
// "Loading..." until a new one is stored.
void restartMeasuring (QWKCPUUsage* usage)
{
    if (usage == nullptr) return;
    usage->enabled.store (true);
    usage->load.store (-1.0f);
}

} // namespace

void stopLoadMeasuring (QWKCPUUsage* dspUsage, QWKCPUUsage* frameUsage)
{
    for (auto* usage : { dspUsage, frameUsage })
    {
        if (usage == nullptr) continue;
        usage->enabled.store (false);
        usage->load.store (-1.0f);
    }
}

TextCaches::TextCaches (DiagnosticsMap values, std::string productName, std::weak_ptr<QWKCPUUsage> dspUsage,
                        std::weak_ptr<QWKCPUUsage> frameUsage, std::function<void()> onCopy)
    : mValues (std::move (values)), mProductName (std::move (productName)), mDspUsage (std::move (dspUsage)),
      mFrameUsage (std::move (frameUsage)), mOnCopy (std::move (onCopy))
{}

TextCaches::~TextCaches() = default;

void TextCaches::refreshRuns()
{
    // The locked pointers keep the records alive while the report is formatted. A record that is
    // already gone yields null, which the formatter also shows as "Loading...".
    const auto dsp = mDspUsage.lock();
    const auto frame = mFrameUsage.lock();
    mRuns = formatDiagnosticsReport (mValues, mProductName, dsp.get(), frame.get(), DiagnosticsForm::menu);
}

void TextCaches::measure()
{
    // Needs mRuns filled by refreshRuns. The colour can be 0 because these paragraphs are only
    // measured, not drawn.
    auto paragraphs = buildDiagnosticsParagraphs (mRuns, 0);
    float width = 0.0f, height = 0.0f;
    for (auto& paragraph : paragraphs)
    {
        // Room for the separator between two paragraphs; drawWithSkia advances by the same 8.
        if (height != 0.0f) height += 8.0f;
        paragraph.layout (1000.0f);
        width = std::max (width, paragraph.getLongestLine());
        height += paragraph.getHeight();
    }
    // A longest line of 230 gives a text width of 250 and a component 254 wide. The size is not
    // measured again when the figures change.
    mTextWidth = width + 20.0f;
    mTextHeight = height;
    setSize (static_cast<int> (mTextWidth + 4.0f), static_cast<int> (mTextHeight + 4.0f));
}

void TextCaches::mouseDown (const MouseEvent& e)
{
    if (mOnCopy) mOnCopy();
    mCopied = true;
    repaint();
    // The item receives the click in its own coordinates. This comes last, after the copy has run
    // and the notice is set.
    if (auto* parent = getParentComponent()) parent->mouseDown (e.getEventRelativeTo (parent));
}

void TextCaches::paint (Graphics& g)
{
    // Formatting here means a plain repaint is enough to show new figures.
    refreshRuns();
    drawSkiaIntoGraphics (
        g, [this] (gfx::Canvas* canvas) { drawWithSkia (canvas); }, getLocalBounds().toFloat());
}

void TextCaches::drawWithSkia (gfx::Canvas* canvas)
{
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    const auto text = static_cast<gfx::Color> (findColour (PopupMenu::textColourId).getARGB());

    if (mCopied)
    {
        const auto background = static_cast<gfx::Color> (findColour (PopupMenu::backgroundColourId).getARGB());
        // 0xE6 is 230 of 255, so the background is about 90% opaque. The early return leaves the
        // report itself undrawn.
        canvas->drawRect (gfx::Rect::fromWH (w, h), gfx::Paint (withAlpha (background, 0xE6)));
        QWKParagraph note;
        note.reset (false);
        note.addText ("Diagnostics copied to clipboard", QWKTextStyle (1, text, 1, 0xff111111, 0, 18.0f));
        note.layout (w - 20.0f);
        note.drawInRect (canvas, 1, 1, gfx::Point { 0.0f, 0.0f }, gfx::Point { w, h });
        return;
    }

    auto paragraphs = buildDiagnosticsParagraphs (mRuns, text);
    if (paragraphs.empty()) return;
    // Uses the measured width, so centred paragraphs centre within the item. The heights read
    // below depend on this layout.
    for (auto& paragraph : paragraphs)
        paragraph.layout (mTextWidth);

    gfx::Paint separator (withAlpha (text, 0x26));
    separator.setStyle (gfx::Paint::Style::stroke);
    separator.setStrokeWidth (1.0f);

    canvas->save();
    canvas->translate (4.0f, 4.0f);
    float y = paragraphs.front().getHeight();
    paragraphs.front().drawInRect (canvas, 1, 1, gfx::Point { 0.0f, 0.0f }, gfx::Point { w - 4.0f, y });
    for (std::size_t i = 1; i < paragraphs.size(); ++i)
    {
        // Runs through the middle of the gap: after a first paragraph 20 high, the line lies at 24
        // and the next paragraph starts at 28. With the shift of 4, it ends 4 short of the right
        // edge.
        canvas->drawLine (0.0f, y + 4.0f, w - 8.0f, y + 4.0f, separator);
        y += 8.0f;
        const float height = paragraphs[i].getHeight();
        paragraphs[i].drawInRect (canvas, 1, 1, gfx::Point { 0.0f, y }, gfx::Point { w - 4.0f, y + height });
        y += height;
    }
    canvas->restore();
}

PopupMenu getPopupMenu (DiagnosticsMap values, const std::string& productName, std::shared_ptr<QWKCPUUsage> dspUsage,
                        std::shared_ptr<QWKCPUUsage> frameUsage, LookAndFeel&, std::function<void()> onCopy,
                        QWKPopupMenu::Timing timing)
{
    auto caches =
        std::make_unique<TextCaches> (std::move (values), productName, dspUsage, frameUsage, std::move (onCopy));
    // Restarted before the first formatting, so the size is measured on the
    // text the item shows when it opens ("Loading...").
    restartMeasuring (dspUsage.get());
    restartMeasuring (frameUsage.get());
    caches->refreshRuns();
    caches->measure();

    // Read before the component is moved into the item, after which the pointer is null.
    const int width = caches->getWidth(), height = caches->getHeight();
    auto item = std::make_unique<QWKPopupMenu::CustomComponent> (std::move (caches), width, height, kDismissDelayMs,
                                                                 std::move (timing));
    item->startTimer (kRefreshIntervalMs);

    PopupMenu menu;
    PopupMenu::Item entry;
    entry.itemID = kItemId;
    // The menu entry's reference-counted pointer takes over ownership here.
    entry.customComponent = item.release();
    menu.addItem (std::move (entry));
    return menu;
}

} // namespace juce::QWKDiagnostic
