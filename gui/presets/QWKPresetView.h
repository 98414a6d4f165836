#pragma once

// The preset browser: a panel the editor lays over its main area while the
// browser is open. A title bar with three glyph buttons (new preset, preset
// menu, close) sits over a scrolling list of the store's sections and
// presets. The view rebuilds the list whenever the store re-reads its files,
// keeps the current preset scrolled into view, runs the preset menu and the
// browser's keys, and turns every request for a preset form into a modal
// request that the editor carries out: the view never opens or closes
// anything itself.
//
// Keys and menu results reach the view from JUCE's event dispatch, where an
// escaping exception would end the host. So a shortcut whose preset is gone
// (the last recorded uuid of a deleted preset) or that needs a current preset
// the store does not have is skipped here rather than raised.
//
// Message thread only; the background painter reads the palette on the
// render thread.

#include "core/utils/QWKSignals.h"
#include "gui/chrome/QWKModalViewer.h"
#include "gui/controls/QWKInputMap.h"
#include "gui/controls/QWKTextButton.h"
#include "gui/framework/QWKComponent.h"
#include "gui/framework/QWKViewport.h"
#include "gui/presets/QWKPresetComponent.h"
#include "gui/presets/QWKPresetToolbar.h"
#include "presets/QWKPresetController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace juce
{

// The kinds of preset form a modal request asks for (settings key 0), and
// the key of the preset's uuid (key 3).
enum QWKPresetFormRequest : int
{
    presetFormSave = 0,
    presetFormUpdate = 1,
    presetFormEdit = 2,
    presetFormDelete = 3
};
inline constexpr int presetFormKindKey = 0;
inline constexpr int presetFormUuidKey = 3;

// A closable modal request with the single entry {0: kind}: what the
// editor's Save and Update commands ask for.
QWKModalViewer::ModalSettings makeModalSettings (int kind);

// Makes the first listed preset with this uuid the default. Throws the
// MRVChecked error ("MRVChecked: value not valid") when none has it.
void setFavoriteByUuid (QWKPresetController& store, const std::string& uuid);

// The text of an engaged optional; the MRVChecked error for an empty one.
std::string requireValue (const std::optional<std::string>& value);

class QWKPresetView : public QWKMetaComponentWithBackground, public QWKSignals::Trackable, public AsyncUpdater
{
public:
    struct ToolbarButton
    {
        int alignment = 0; // 0 placed from the left edge, 1 from the right
        std::shared_ptr<QWKTextButton> button;
        std::string glyph; // one symbol-font character, UTF-8
    };

    // Fills the view with the panel colour at alpha 0xF2, so the editor
    // shows faintly through.
    class Painter : public QWKSkiaComponent::PainterBase
    {
    public:
        void paint (gfx::Canvas* canvas) override;
    };

    // How the view opens a popup menu; tests replace it to see the menu and
    // answer it.
    using MenuLauncher = std::function<void (PopupMenu, PopupMenu::Options, std::function<void (int)>)>;

    static constexpr int titleHeight = 24;

    explicit QWKPresetView (std::shared_ptr<QWKPresetController> controller);
    ~QWKPresetView() override;

    QWKSignals::Signal<void()> mCloseRequested;
    QWKSignals::Signal<void (QWKModalViewer::ModalSettings)> mModalRequested;
    QWKSignals::Signal<void (bool)> mMenuShowing;

    QWKViewport mViewport;
    std::shared_ptr<QWKPresetToolbar> mToolbar;
    std::array<ToolbarButton, 3> mToolbarButtons;
    std::shared_ptr<QWKPresetComponent> mContent;
    std::shared_ptr<QWKPresetController> mController;

    // async: one rebuild on a later message however often it is asked for;
    // otherwise the list is rebuilt now.
    void refresh (bool async);
    void handleAsyncUpdate() override;
    void resized() override;
    // Scrolls by the least amount that shows the preset's row; an index
    // that no row has scrolls to the top.
    void scrollToPreset (unsigned int index);
    bool keyPressed (const KeyPress& key) override;
    // A row's menu (with its uuid) or the current preset's (without).
    void showPresetMenu (std::optional<std::string> uuid);
    // view is null when the view is gone before the menu's answer.
    static void presetMenuFinished (int result, QWKPresetView* view, std::string uuid);
    void requestNewPreset();
    void showCurrentPresetMenu();
    void requestClose();
    // Showing the browser re-reads both preset files first.
    void setVisible (bool shouldBeVisible) override;
    void lookAndFeelChanged() override;
    bool update (bool force) override;
    void updateToolbarButtons();
    void resetToolbarButtons();
    // Clicks on the background stop here instead of reaching the editor.
    void mouseDown (const MouseEvent&) override {}

    // The preset menu: the quoted name, "Make Default", and for a user
    // preset "Edit", "Update" and "Delete".
    static PopupMenu buildPresetMenu (const QWKPresetController::Preset& preset);

    std::shared_ptr<Painter> getPainter() const { return painter; }

    MenuLauncher menuLauncher = [] (PopupMenu menu, PopupMenu::Options options, std::function<void (int)> done) {
        menu.showMenuAsync (options, std::move (done));
    };
    // Platform meaning of key codes; tests set another platform.
    QWKInputMap inputMap;

private:
    void requestForm (int kind, const std::string& uuid);

    std::shared_ptr<Painter> painter;
    bool followsCurrentPreset = false;
};

} // namespace juce
