// The diagnostics menu item on a clock the test advances: its id and size,
// the restart of both load averages, the refresh every second, the copy on
// a click and the menus closing 850 ms later, and what it paints.
#include "gui/diagnostics/QWKDiagnosticsMenu.h"
#include "gui/framework/QWKLookAndFeel.h"
#include "tests/gui/diagnostics/DiagnosticsFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using juce::QWKDiagnostic::TextCaches;

namespace
{

// Time moves only when the test says so.
class ManualClock final : public juce::QWKPopupMenu::Clock
{
public:
    // Queues a one-shot whose due time is absolute: a delay of 850 asked for at 0 is due at 850.
    // Nothing runs until advance() reaches that millisecond.
    void callAfterDelay (int milliseconds, std::function<void()> f) override
    {
        once.push_back ({ now + milliseconds, std::move (f) });
    }

    // The returned pointer is the sole owner of the token and the entry keeps a weak reference, so
    // a caller stops its ticks by dropping the handle. The entry itself stays in the list.
    std::shared_ptr<void> callEvery (int milliseconds, std::function<void()> tick) override
    {
        auto alive = std::make_shared<int> (0);
        repeating.push_back ({ milliseconds, now + milliseconds, std::move (tick), alive });
        return alive;
    }

    // Walks the time one millisecond at a time, both ends included, so due times can be matched by
    // equality and callbacks run in time order. The starting millisecond is visited again on the
    // next call, which is harmless: a repeating entry has already moved its due time on and a
    // one-shot has been emptied.
    void advance (int milliseconds)
    {
        const int end = now + milliseconds;
        for (; now <= end; ++now)
        {
            for (auto& r : repeating)
                if (! r.alive.expired() && r.due == now)
                {
                    // The due time moves before the call, so an entry with an interval of 1000
                    // started at 0 ticks at 1000, 2000 and 3000.
                    r.due += r.interval;
                    r.tick();
                }
            // The exchange empties the slot before the function runs, so a one-shot cannot fire
            // twice even though its entry stays in the list.
            for (auto& o : once)
                if (o.due == now && o.f) std::exchange (o.f, nullptr)();
        }
        // The loop leaves the time one past the end. Putting it back keeps later delays counted
        // from the moment the test asked for.
        now = end;
    }

    struct Once
    {
        int due;
        std::function<void()> f;
    };
    struct Repeating
    {
        int interval, due;
        std::function<void()> tick;
        std::weak_ptr<int> alive;
    };
    int now = 0;
    std::vector<Once> once;
    std::vector<Repeating> repeating;
};

// Opens the menu as a user would and keeps what the tests look into. The two callbacks capture
// this, so a rig has to stay where it was built.
struct MenuRig
{
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<juce::QWKCPUUsage> dsp = std::make_shared<juce::QWKCPUUsage>();
    std::shared_ptr<juce::QWKCPUUsage> frame = std::make_shared<juce::QWKCPUUsage>();
    int copies = 0, dismissals = 0;
    juce::PopupMenu menu;
    juce::PopupMenu::Item item;

    MenuRig()
    {
        // Both values differ from -1, so the tests can tell that building the menu reset them.
        dsp->load.store (40.0f); // stale figures from an earlier opening
        frame->load.store (9.0f);
        DiagnosticsMap map { { "architecture", "x86_64" }, { "version", "3.12.2" },
                             { "format", "VST3" },         { "scale", "1.00" },
                             { "sampleRate", "48" },       { "latency", "64" },
                             { "bufferSize", "256" },      { "channels", "Stereo -> Stereo" } };
        juce::QWKPopupMenu::Timing timing { clock, [this] { ++dismissals; } };
        menu = juce::QWKDiagnostic::getPopupMenu (
            map, "Ostrel", dsp, frame, *juce::QWKLookAndFeelWrapper::getShared(), [this] { ++copies; }, timing);
        juce::PopupMenu::MenuItemIterator it (menu);
        if (it.next()) item = it.getItem();
    }

    // Casting to a reference makes a component of another type throw instead of yielding null.
    juce::QWKPopupMenu::CustomComponent& wrapper()
    {
        return dynamic_cast<juce::QWKPopupMenu::CustomComponent&> (*item.customComponent);
    }
    TextCaches& caches() { return dynamic_cast<TextCaches&> (*wrapper().content); }

    // The image starts fully transparent, so any alpha found in it was put there by the component.
    // Painting also rebuilds the runs, which is why tests read mRuns after calling this.
    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, caches().getWidth(), caches().getHeight(), true);
        juce::Graphics g (image);
        caches().paintEntireComponent (g, false);
        return image;
    }

    // Calls the handler directly with a made-up left press, so no message loop or real pointer is
    // involved.
    void click()
    {
        auto& c = caches();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f },
                                  juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                                  juce::Time::getCurrentTime(), { 10.0f, 10.0f }, juce::Time::getCurrentTime(), 1,
                                  false);
        c.mouseDown (e);
    }
};

} // namespace

TEST (DiagnosticsMenu, OneItemSizedToItsReport)
{
    MenuRig rig;
    EXPECT_EQ (rig.menu.getNumItems(), 1);
    EXPECT_EQ (rig.item.itemID, 351);
    EXPECT_EQ (rig.item.subMenu, nullptr);
    EXPECT_TRUE (rig.item.text.isEmpty());
    ASSERT_NE (rig.item.customComponent, nullptr);
    // With automatic triggering on, JUCE would close the menu at the click and the copied note
    // would never be seen.
    EXPECT_FALSE (rig.item.customComponent->isTriggeredAutomatically());

    auto& caches = rig.caches();
    EXPECT_TRUE (caches.isVisible());
    EXPECT_EQ (caches.getParentComponent(), &rig.wrapper());
    // The text width includes 20 of padding, so a value above 20 means that at least one line has
    // a width of its own.
    EXPECT_GT (caches.mTextWidth, 20.0f);
    EXPECT_GT (caches.mTextHeight, 0.0f);
    EXPECT_EQ (caches.getWidth(), static_cast<int> (caches.mTextWidth + 4.0f));
    EXPECT_EQ (caches.getHeight(), static_cast<int> (caches.mTextHeight + 4.0f));
    int w = 0, h = 0;
    rig.wrapper().getIdealSize (w, h);
    EXPECT_EQ (w, caches.getWidth());
    EXPECT_EQ (h, caches.getHeight());

    // Three paragraphs, 8 apart, laid out at width 1000.
    auto paragraphs = buildDiagnosticsParagraphs (caches.mRuns, 0);
    ASSERT_EQ (paragraphs.size(), 3u);
    // Starts at 16 for the two gaps of 8 between three paragraphs. Their heights are added below.
    float height = 16.0f, width = 0.0f;
    for (auto& p : paragraphs)
    {
        p.layout (1000.0f);
        height += p.getHeight();
        width = std::max (width, p.getLongestLine());
    }
    EXPECT_FLOAT_EQ (caches.mTextHeight, height);
    EXPECT_FLOAT_EQ (caches.mTextWidth, width + 20.0f);
}

TEST (DiagnosticsMenu, OpeningRestartsBothAveragesAndRefreshesEverySecond)
{
    MenuRig rig;
    for (auto* record : { rig.dsp.get(), rig.frame.get() })
    {
        EXPECT_TRUE (record->enabled.load());
        // A load of -1 means no figure yet and shows as "Loading...". The rig had stored 40 and 9.
        EXPECT_EQ (record->load.load(), -1.0f);
    }
    // Joins the runs afresh on each call, so it reflects the latest paint.
    const auto text = [&] { return joinDiagnosticsRuns (rig.caches().mRuns); };
    EXPECT_TRUE (text().contains ("DSP Usage: Loading...\nMax FPS: Loading...\n"));

    // One timer serves both figures.
    ASSERT_EQ (rig.clock->repeating.size(), 1u);
    EXPECT_EQ (rig.clock->repeating[0].interval, 1000);

    // New figures arrive; a repaint shows them with the stored map.
    rig.dsp->load.store (3.27f);
    // A frame load of 12 % gives 6000 / 12 = 500 frames per second.
    rig.frame->load.store (12.0f);
    rig.paint();
    EXPECT_TRUE (text().contains ("DSP Usage: 3.3%\nMax FPS: 500\n"));
    // The latency comes from the map given at opening: 64 samples at 48 kHz are 1.33 ms, shown as
    // 1.
    EXPECT_TRUE (text().contains ("Latency: 64 (1 ms)\n"));
    EXPECT_TRUE (text().endsWith ("Click to Copy to Clipboard"));

    // Closing the menu switches measuring off and drops the figures.
    juce::QWKDiagnostic::stopLoadMeasuring (rig.dsp.get(), rig.frame.get());
    for (auto* record : { rig.dsp.get(), rig.frame.get() })
    {
        EXPECT_FALSE (record->enabled.load());
        EXPECT_EQ (record->load.load(), -1.0f);
    }
    // Null records are accepted.
    juce::QWKDiagnostic::stopLoadMeasuring (nullptr, nullptr);

    // The records outlive nothing they must: gone, they read as no figure.
    rig.dsp.reset();
    // The last paint showed 3.3% and 500, so the "Loading..." texts below prove that this repaint
    // rebuilt the runs without the rig's records.
    rig.frame.reset();
    rig.paint();
    EXPECT_TRUE (text().contains ("DSP Usage: Loading...\nMax FPS: Loading...\n"));
}

TEST (DiagnosticsMenu, TicksOnlyWhileTheItemLives)
{
    int ticks = 0;
    auto clock = std::make_shared<ManualClock>();
    {
        auto content = std::make_unique<juce::Component>();
        juce::QWKPopupMenu::CustomComponent item (std::move (content), 10, 10, 850, { clock, [] {} });
        item.startTimer (1000);
        // Count the ticks by wrapping the registered one.
        auto inner = clock->repeating[0].tick;
        // Replaces just the function. The entry keeps its weak token, so the item's lifetime still
        // decides whether it ticks.
        clock->repeating[0].tick = [&ticks, inner] {
            ++ticks;
            inner();
        };
        clock->advance (999);
        EXPECT_EQ (ticks, 0);
        clock->advance (1);
        EXPECT_EQ (ticks, 1);
        // Goes from 1000 to 3000, which adds the ticks at 2000 and 3000.
        clock->advance (2000);
        EXPECT_EQ (ticks, 3);
    }
    // The item died with the scope above and its handle with it, so the expired entry is skipped
    // and the wrapped function never reaches a destroyed item.
    clock->advance (5000);
    EXPECT_EQ (ticks, 3);
}

TEST (DiagnosticsMenu, ClickCopiesThenClosesTheMenus850msLater)
{
    MenuRig rig;
    rig.click();
    // The copy happens within the press itself. Just the closing waits for the clock.
    EXPECT_EQ (rig.copies, 1);
    EXPECT_TRUE (rig.caches().mCopied);

    EXPECT_EQ (rig.dismissals, 0);
    // The click came at time 0, so 849 is the last millisecond before the menus may close.
    rig.clock->advance (849);
    EXPECT_EQ (rig.dismissals, 0);
    rig.clock->advance (1);
    EXPECT_EQ (rig.dismissals, 1);
    rig.clock->advance (5000);
    EXPECT_EQ (rig.dismissals, 1);

    // The copied look: the menu background at alpha 0xE6 over the whole
    // item, the note centred on it.
    const auto image = rig.paint();
    const auto background = rig.caches().findColour (juce::PopupMenu::backgroundColourId);
    const auto corner = image.getPixelAt (1, 1);
    EXPECT_EQ (corner.getAlpha(), 0xE6);
    // A tolerance of 1 is needed because the image stores colours multiplied by alpha, and
    // dividing by 0xE6 again rounds.
    EXPECT_NEAR (corner.getRed(), background.getRed(), 1);
    EXPECT_NEAR (corner.getGreen(), background.getGreen(), 1);
    EXPECT_NEAR (corner.getBlue(), background.getBlue(), 1);

    // Text lies around the middle row, none along the top edge.
    const auto differs = [&] (int y) {
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != corner) return true;
        return false;
    };
    EXPECT_TRUE (differs (image.getHeight() / 2));
    EXPECT_FALSE (differs (1));
}

TEST (DiagnosticsMenu, ReportPaintsParagraphsAndSeparators)
{
    MenuRig rig;
    const auto image = rig.paint();
    auto& caches = rig.caches();
    // Taken after the paint, so the paragraphs measured here match the runs that were painted.
    auto paragraphs = buildDiagnosticsParagraphs (caches.mRuns, 0);
    ASSERT_EQ (paragraphs.size(), 3u);
    for (auto& p : paragraphs)
        p.layout (caches.mTextWidth);

    // A separator 4 below each paragraph but the last (plus the margin of
    // 4), in the text colour at alpha 0x26, from x = 4 to width - 4.
    const float first = 4.0f + paragraphs[0].getHeight() + 4.0f;
    // The next paragraph starts 4 below the first line, giving a gap of 8 in all. With heights of
    // 20 and 180 the lines lie at 28 and 216.
    const float second = first + 4.0f + paragraphs[1].getHeight() + 4.0f;
    for (const float y : { first, second })
    {
        // A one-pixel line centred on y covers row floor(y) at least partly.
        const int row = static_cast<int> (std::floor (y));
        int hits = 0;
        // Stays 4 inside each end of the line, so its end pixels don't count.
        for (int x = 8; x < caches.getWidth() - 8; ++x)
        {
            const auto p = image.getPixelAt (x, row);
            const auto q = image.getPixelAt (x, std::min (row + 1, image.getHeight() - 1));
            // The line may be split over two rows, so either may hold it. The upper limit leaves
            // out the much stronger text pixels, with 2 to spare for rounding.
            if ((p.getAlpha() > 0 && p.getAlpha() <= 0x26 + 2) || (q.getAlpha() > 0 && q.getAlpha() <= 0x26 + 2))
                ++hits;
        }
        // Nine tenths of the sampled columns must show the line: at a width of 216 that is more
        // than 180 of 200.
        EXPECT_GT (hits, (caches.getWidth() - 16) * 9 / 10) << y;
    }
}
