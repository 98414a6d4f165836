/*
 * Builds the section headers from the store once, then keeps them stacked and the list as tall as
 * their sum. A change of the current preset or of a header's size leads to fitToHeaders, which
 * lays out each header, sets the list's own height and restacks through resized. The arrow keys
 * only ask the store to load a neighbouring preset; the marks follow from the store's signals.
 */
#include "gui/presets/QWKPresetComponent.h"

namespace juce
{

QWKPresetComponent::QWKPresetComponent (std::shared_ptr<QWKPresetController> controller)
    : mController (std::move (controller))
{
    // Without a store the list stays empty, and keyPressed declines the arrow keys.
    if (mController == nullptr) return;
    // First, so the list has its new height before the rows repaint.
    mController->mPresetIndexChanged.connect (this, &QWKPresetComponent::presetIndexChanged);

    const auto sections = mController->mSections;
    for (std::uint32_t i = 0; i < sections.size(); ++i)
    {
        auto header = std::make_shared<QWKHeaderElement> (mController, i, i + 1 == sections.size());
        mHeaders.push_back (header);
        components.push_back (header);
        header->setVisible (true);
        addChildComponent (*header);
        header->mSizeChanged.connect (this, &QWKPresetComponent::fitToHeaders);
    }
}

QWKPresetComponent::~QWKPresetComponent() = default;

void QWKPresetComponent::presetIndexChanged()
{
    fitToHeaders();
    markAllDirty();
}

void QWKPresetComponent::fitToHeaders()
{
    const int width = getWidth();
    int height = 0;
    for (auto& header : mHeaders)
        height += header->layoutForWidth (width);
    setBounds (getX(), getY(), width, height);
    // Headers may have changed height while the sum stayed the same.
    resized();
}

void QWKPresetComponent::resized()
{
    int y = 0;
    for (auto& header : mHeaders)
    {
        header->setTopLeftPosition (0, y);
        // Headers 21 and 62 high put the tops at 0, 21 and 83.
        y = header->getBottom();
    }
}

bool QWKPresetComponent::keyPressed (const KeyPress& key)
{
    const auto k = inputMap.keyOf (key);
    const bool next = k == QWKInputMap::Key::down || k == QWKInputMap::Key::right;
    const bool previous = k == QWKInputMap::Key::up || k == QWKInputMap::Key::left;
    if (! next && ! previous) return false;

    // An empty store has no current preset: there is nowhere to step to.
    if (mController == nullptr || ! mController->mHasCurrent) return false;
    const std::uint32_t current = mController->mCurrentIndex;
    const std::size_t count = mController->mPresets.size();
    if (current >= count) return false;

    if (next)
    {
        if (current + 1 >= count) return false;
        return mController->loadPreset (current + 1, true, true);
    }
    // Tested before subtracting: the index is unsigned, so 0 - 1 would wrap to 4294967295.
    if (current == 0) return false;
    return mController->loadPreset (current - 1, true, true);
}

} // namespace juce
