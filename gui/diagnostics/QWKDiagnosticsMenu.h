#pragma once

// The "Diagnostics" submenu: one item showing the short report with live
// DSP and frame-rate figures, refreshed every second while the menu is
// open. A click copies the full report (through the callback the editor
// binds), shows "Diagnostics copied to clipboard" over the item, and closes
// every open menu 850 ms later without choosing an item.
//
// The editor builds it each time its right-click menu builds its general
// section:
//
//   menu.addSubMenu ("Diagnostics",
//       juce::QWKDiagnostic::getPopupMenu (
//           collectDiagnostics (sources, DiagnosticsDetail::shortForm), productName,
//           processor.processingLoad, processor.renderLoad, lookAndFeel,
//           [this] { copyDiagnosticsToClipboard (sources(), productName,
//                                                processor.processingLoad.get(),
//                                                processor.renderLoad.get()); }));
//
// and, when any menu closes, switches both load records off again
// (stopLoadMeasuring). Item id
// 351 is the menu command "diagnostics item", which does nothing.
//
// Message thread only.

#include "gui/diagnostics/QWKDiagnosticsCollection.h"
#include "gui/diagnostics/QWKDiagnosticsReport.h"
#include "gui/framework/QWKPopupMenu.h"
#include "plugin/QWKCPUUsage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace juce::QWKDiagnostic
{

// The menu command pair (26, 0), Cantor-paired as every menu item id is.
inline constexpr int kMenuCommand = 26;
inline constexpr int kItemId = (kMenuCommand + 0) * (kMenuCommand + 0 + 1) / 2 + 0;
inline constexpr int kDismissDelayMs = 850;
inline constexpr int kRefreshIntervalMs = 1000;

// The item's content: the report, painted as paragraphs.
class TextCaches : public Component
{
public:
    TextCaches (DiagnosticsMap values, std::string productName, std::weak_ptr<QWKCPUUsage> dspUsage,
                std::weak_ptr<QWKCPUUsage> frameUsage, std::function<void()> onCopy);
    ~TextCaches() override;

    DiagnosticsMap mValues;
    std::string mProductName;
    bool mCopied = false;
    float mTextWidth = 0.0f, mTextHeight = 0.0f;
    std::vector<DiagnosticsRun> mRuns;
    std::weak_ptr<QWKCPUUsage> mDspUsage, mFrameUsage;
    std::function<void()> mOnCopy;

    // The menu form with the records' current figures.
    void refreshRuns();
    // Lays the report out at width 1000 to find the item's size; sets the
    // component's size to the text's plus a margin of 4.
    void measure();

    // Copies, switches to the "copied" look and passes the click on to the
    // item (which closes the menus).
    void mouseDown (const MouseEvent& e) override;
    // Reformats with the current figures and paints.
    void paint (Graphics& g) override;
    void drawWithSkia (gfx::Canvas* canvas);
};

// The submenu with its one item. Restarts both load averages (measuring on,
// load -1) so the figures cover only the time the menu is open. The look-
// and-feel is not used: colours are looked up when the item paints.
PopupMenu getPopupMenu (DiagnosticsMap values, const std::string& productName, std::shared_ptr<QWKCPUUsage> dspUsage,
                        std::shared_ptr<QWKCPUUsage> frameUsage, LookAndFeel& lookAndFeel, std::function<void()> onCopy,
                        QWKPopupMenu::Timing timing = {});

// For the menu dispatcher, when any menu closes: both records stop
// measuring and forget their figures (load -1). Null records are skipped.
void stopLoadMeasuring (QWKCPUUsage* dspUsage, QWKCPUUsage* frameUsage);

} // namespace juce::QWKDiagnostic
