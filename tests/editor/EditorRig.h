#pragma once

// A processor of one product with its editor, in folders of their own: the
// preferences, the support files, the user's home and the plug-in bundle
// all point into a fresh temporary folder, so no file of the machine is
// read or written. The editor is not on the desktop unless a test puts it
// there.
//
// Both products' editors run on the compressor's embedded resources (one
// product's resources per executable): the drawing description only
// decorates the background layers, which these tests do not look at.

#include "editor/QWKAudioProcessorEditor.h"
#include "params/ParameterConversions.h"
#include "platform/paths/PluginFolders.h"
#include "platform/paths/SupportFolder.h"
#include "plugin/QWKAudioProcessor.h"
#include "plugin/QWKUserPrefs.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

namespace editor_test
{

class Folders
{
public:
    Folders()
    {
        namespace fs = std::filesystem;
        static int serial = 0;
        root = fs::temp_directory_path()
               / ("ostrel-editor-" + std::to_string (::getpid()) + "-" + std::to_string (serial++));
        fs::remove_all (root);
        for (const char* sub : { "config", "data", "home", "bundle" })
            fs::create_directories (root / sub);
        ::setenv ("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv ("XDG_DATA_HOME", (root / "data").c_str(), 1);
        pluginfolders::setHomeFolderOverride (root / "home");
        pluginfolders::setBundleFolderOverride (root / "bundle");
        supportfolder::setSupportFolderOverride (root / "data");
    }

    ~Folders()
    {
        pluginfolders::setHomeFolderOverride (std::nullopt);
        pluginfolders::setBundleFolderOverride (std::nullopt);
        supportfolder::setSupportFolderOverride (std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all (root, ignored);
    }

    std::filesystem::path root;
};

class EditorRig
{
public:
    using Setup = std::function<void (juce::QWKAudioProcessor&, juce::QWKUserPrefs&)>;

    // setup runs after the processor and before the editor exist, with the
    // product's preferences to change.
    EditorRig (const juce::QWKProduct& product, const juce::QWKEditorProduct& editorProductIn, Setup setup = {})
        : editorProduct (editorProductIn)
    {
        processor = std::make_unique<juce::QWKAudioProcessor> (product);
        if (setup)
        {
            juce::QWKUserPrefs prefs (product.table.productNumber);
            setup (*processor, prefs);
        }
        openEditor();
    }

    ~EditorRig()
    {
        editor.reset();
        processor.reset();
    }

    void openEditor() { editor = std::make_unique<juce::QWKAudioProcessorEditor> (*processor, editorProduct); }

    juce::QWKAudioProcessorEditor& e() { return *editor; }
    juce::QWKAudioProcessor& p() { return *processor; }

    // Sets a parameter as the host would (value and listeners), by plain
    // value.
    void setPlain (unsigned index, float plain)
    {
        auto& parameter = processor->parameter ((int) index);
        parameter.setValueNotifyingHost (plainToNormalised (parameter.getTable(), index, plain));
    }

    Folders folders;
    const juce::QWKEditorProduct& editorProduct;
    std::unique_ptr<juce::QWKAudioProcessor> processor;
    std::unique_ptr<juce::QWKAudioProcessorEditor> editor;
};

} // namespace editor_test
