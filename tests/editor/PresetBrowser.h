#pragma once

// The preset browser as a user works it, in an editor on screen: the
// product's factory presets in place before the processor reads them, and a
// preset loaded from the browser with clicks, the wheel and Escape.

#include "tests/editor/EditorRig.h"
#include "tests/editor/UserInput.h"

#include "gui/presets/QWKPresetView.h"
#include "presets/QWKPresetController.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace editor_test
{

// What EditorRig installs before the processor exists: the shipped factory
// presets of resources/presets/<folder> (the product number).
inline EditorRig::Install factoryPresets (std::string folder)
{
    return [folder] (const Folders& folders) {
        std::filesystem::create_directories (folders.factoryFile().parent_path());
        std::filesystem::copy_file (std::filesystem::path (OSTREL_SOURCE_DIR) / "resources/presets" / folder
                                        / "QWPresets.json",
                                    folders.factoryFile());
    };
}

// Loads the store's preset `index` as a user does in the browser: opens it
// with a click on the preset name, unfolds the preset's section when it is
// folded, scrolls its row into view with the wheel, clicks the row and closes
// the browser with Escape. `looking` runs between the click on the row and
// Escape: the user sees the browser for a while (the editor takes the new
// values and draws them under it).
inline void loadFromBrowser (juce::QWKAudioProcessorEditor& e, UserInput& user, QWKPresetController& store,
                             std::uint32_t index, const std::function<void()>& looking)
{
    using namespace juce;
    user.click (user.centreOf (e.getMainToolbar().button (QWTaskButtonId::presetName)));
    ASSERT_EQ (e.getModalState(), QWKAudioProcessorEditor::QWKModalState::presetBrowser);
    auto* view = dynamic_cast<QWKPresetView*> (e.presetBrowserView.get());
    ASSERT_NE (view, nullptr);
    // The list is rebuilt on a later message once the files were read.
    ASSERT_TRUE (pumpUntil ([&] { return ! view->isUpdatePending(); }));

    const auto section = store.mPresets.at (index).section;
    ASSERT_LT (section, view->mContent->mHeaders.size());
    auto& header = *view->mContent->mHeaders[section];
    const auto findRow = [&]() -> QWKPresetElement* {
        for (auto& row : header.mRows)
            if (row->mPresetIndex == index) return row.get();
        return nullptr;
    };
    auto* row = findRow();
    ASSERT_NE (row, nullptr) << "no row for preset " << index;
    if (! row->isVisible())
    {
        user.click (user.inWindow (header, { (float) header.getWidth() / 2.0f, 10.0f }));
        ASSERT_TRUE (pumpUntil ([&] { return findRow() != nullptr && findRow()->isVisible(); }));
        row = findRow();
    }

    // The row's centre must be where the window's hit test finds the row.
    const auto rowUnderItsCentre = [&] {
        auto* hit = e.getComponentAt (user.inWindow (*row, row->getLocalBounds().toFloat().getCentre()));
        return hit == row || row->isParentOf (hit);
    };
    for (int notch = 0; notch < 40 && ! rowUnderItsCentre(); ++notch)
    {
        // A notch up shows what lies above the view, a notch down what lies
        // below it.
        const int top = view->mContent->getLocalPoint (row, Point<int>()).y;
        user.wheel (user.centreOf (view->mViewport), top < view->mViewport.getViewArea().getY() ? 1 : -1);
    }
    ASSERT_TRUE (rowUnderItsCentre()) << "the row of preset " << index << " cannot be reached";

    user.click (user.centreOf (*row));
    ASSERT_EQ (store.mCurrentIndex, index) << "the click on the row loaded another preset";
    if (looking) looking();
    user.key (KeyPress (KeyPress::escapeKey));
    ASSERT_EQ (e.getModalState(), QWKAudioProcessorEditor::QWKModalState::none) << "Escape did not close the browser";
}

} // namespace editor_test
