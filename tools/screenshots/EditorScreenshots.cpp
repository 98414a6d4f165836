#include "tools/screenshots/EditorScreenshots.h"

#include "editor/QWKAudioProcessorEditor.h"
#include "platform/paths/PluginFolders.h"
#include "platform/paths/SupportFolder.h"
#include "prefs/QWKUserPrefs.h"
#include "tools/screenshots/FrameCapture.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace juce;
using namespace juce::gl;

namespace screenshots
{
namespace
{

int ignoreXError (Display*, XErrorEvent*) { return 0; }

using frame_capture::FrameCapture;

// The frame as a picture, rows top-down.
// Ticks the editor until the render thread has drawn `frames` frames (the
// last one read back when capturing). False when no frame comes.
bool drawFrames (QWKAudioProcessorEditor& editor, FrameCapture& capture, int frames, bool read)
{
    for (int f = 0; f < frames; ++f)
        if (! frame_capture::drawFrame (editor, capture, read && f == frames - 1)) return false;
    return true;
}

bool hasLiveViews (QWKAudioProcessorEditor& editor)
{
    auto& host = editor.getSketchHost();
    const std::lock_guard lock (host.sketchMutex);
    return host.hasProductSketch();
}

// Ticks frames until the product's live views exist. False when they never
// come (a product without views, or one whose views fail to build).
bool drawUntilViewsExist (QWKAudioProcessorEditor& editor, FrameCapture& capture)
{
    for (int f = 0; f < 120; ++f)
    {
        if (hasLiveViews (editor)) return true;
        if (! drawFrames (editor, capture, 1, false)) return false;
    }
    return hasLiveViews (editor);
}

} // namespace

int run (const QWKProduct& product, EditorFactory makeEditor, int argc, char** argv)
{
    namespace fs = std::filesystem;
    if (argc < 2)
    {
        std::cerr << "usage: " << argv[0] << " <output folder>\n";
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code error;
    fs::create_directories (out, error);

    const auto scratch = fs::temp_directory_path() / ("ostrel-screenshots-" + std::to_string (::getpid()));
    fs::create_directories (scratch / "config");
    fs::create_directories (scratch / "home");
    fs::create_directories (scratch / "data");
    ::setenv ("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    pluginfolders::setHomeFolderOverride (scratch / "home");
    supportfolder::setSupportFolderOverride (scratch / "data");

    XInitThreads();
    XSetErrorHandler (ignoreXError);
    ScopedJuceInitialiser_GUI juceRunning;

    int failures = 0;
    // The smallest size the size menu offers, the standard one and the
    // largest: small type shows its faults at the first.
    for (const int percent : { 80, 100, 200 })
        for (const bool dark : { false, true })
            for (const bool open : { false, true })
            {
                {
                    QWKUserPrefs prefs (product.table.productNumber);
                    prefs.uiScale.set (percent);
                    prefs.darkMode.set (dark ? QWKUserPrefs::DarkMode::on : QWKUserPrefs::DarkMode::off);
                    prefs.alwaysOpenAdvPane.set (QWKUserPrefs::AlwaysOpenAdvPane::disabled);
                }
                QWKAudioProcessor processor (product);
                processor.pluginState.setAdvancedPaneOpen (open);
                std::unique_ptr<AudioProcessorEditor> base (makeEditor (processor));
                auto* editor = dynamic_cast<QWKAudioProcessorEditor*> (base.get());
                if (editor == nullptr) return 1;

                FrameCapture capture;
                editor->afterFrame = [&capture] { capture.afterFrame(); };
                editor->addToDesktop (0);
                editor->setVisible (true);

                const String name = String (product.table.productNumber) + (open ? "_open" : "_closed")
                                    + (dark ? "_dark" : "_light") + "@" + String (percent / 100)
                                    + (percent % 100 == 0 ? String() : "." + String (percent % 100 / 10)) + "x.png";
                // The processor never prepares here, so the live views come
                // with the sketch host's default configuration, a few frames
                // after the window opens; then a few more frames, over which
                // the background layers and the views' textures are built.
                if (! drawUntilViewsExist (*editor, capture) || ! drawFrames (*editor, capture, 6, true)
                    || editor->hasGLFailed())
                {
                    std::cerr << name << ": no frame with the live views (OpenGL unavailable?)\n";
                    ++failures;
                }
                else
                {
                    File file (String ((out / name.toStdString()).string()));
                    if (! frame_capture::writePng (capture, file))
                    {
                        std::cerr << name << ": cannot write " << file.getFullPathName() << "\n";
                        ++failures;
                    }
                    else
                        std::cout << file.getFullPathName() << " (" << capture.width << " x " << capture.height
                                  << ")\n";
                }
                editor->setVisible (false);
                editor->removeFromDesktop();
                base.reset();
            }

    pluginfolders::setHomeFolderOverride (std::nullopt);
    supportfolder::setSupportFolderOverride (std::nullopt);
    fs::remove_all (scratch, error);
    return failures == 0 ? 0 : 1;
}

} // namespace screenshots
