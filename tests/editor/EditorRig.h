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
#include "params/ParameterDescriptor.h"
#include "params/ParameterTable.h"
#include "platform/paths/SupportFolder.h"
#include "plugin/QWKAudioProcessor.h"
#include "plugin/QWKProduct.h"
#include "prefs/QWKUserPrefs.h"
#include "tests/params/OwnedParameterTable.h"
#include "tests/presets/PresetFolderSandbox.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace editor_test
{

// The preset sandbox plus the preferences and support files.
class Folders
{
public:
    Folders()
    {
        for (const char* sub : { "config", "data" })
            std::filesystem::create_directories (root / sub);
        ::setenv ("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv ("XDG_DATA_HOME", (root / "data").c_str(), 1);
        supportfolder::setSupportFolderOverride (root / "data");
    }

    ~Folders() { supportfolder::setSupportFolderOverride (std::nullopt); }

private:
    preset_test::PresetFolderSandbox presets { "editor" };

public:
    const std::filesystem::path root = presets.root;
    // Where the processor looks for the factory presets.
    std::filesystem::path factoryFile() const { return presets.factoryFile(); }
};

class EditorRig
{
public:
    using Setup = std::function<void (juce::QWKAudioProcessor&, juce::QWKUserPrefs&)>;
    // What lies in the folders before the processor reads them.
    using Install = std::function<void (const Folders&)>;

    // setup runs after the processor and before the editor exist, with the
    // product's preferences to change; install runs before either exists.
    EditorRig (const juce::QWKProduct& product, const juce::QWKEditorProduct& editorProductIn, Setup setup = {},
               Install install = {})
        : editorProduct (editorProductIn)
    {
        if (install) install (folders);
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

// A product whose parameter table is a changed copy of another's: rows the
// shipped products do not have (a kind no control takes, a placement
// nowhere, show lists for some values only, link keys). Everything but the
// table is the base product's.
class ChangedProduct
{
public:
    using Change = std::function<void (std::vector<ParameterDescriptor>&)>;

    ChangedProduct (const juce::QWKProduct& base, const Change& change)
    {
        rows.addAllOf (base.table);
        change (rows.descriptors);
        const auto& table = rows.finish (base.table.productNumber);
        changed = std::make_unique<juce::QWKProduct> (juce::QWKProduct {
            table, base.name, base.alternateNames, base.version, base.hqModeIndex, base.presets, base.hosted });
    }

    ChangedProduct (const ChangedProduct&) = delete;
    ChangedProduct& operator= (const ChangedProduct&) = delete;

    const juce::QWKProduct& product() const { return *changed; }

private:
    // The product's table views these rows.
    params_test::OwnedParameterTable rows;
    std::unique_ptr<juce::QWKProduct> changed;
};

// The editor on the (virtual) desktop for the scope, taken off again at its
// end, so that a failed assertion never leaves a window behind for the
// editor's destructor.
class OnScreen
{
public:
    explicit OnScreen (juce::QWKAudioProcessorEditor& editorIn) : editor (editorIn)
    {
        editor.addToDesktop (0);
        editor.setVisible (true);
    }

    ~OnScreen()
    {
        editor.setVisible (false);
        editor.removeFromDesktop();
    }

    OnScreen (const OnScreen&) = delete;
    OnScreen& operator= (const OnScreen&) = delete;

private:
    juce::QWKAudioProcessorEditor& editor;
};

// Counts the frames the editor's OpenGL render thread draws. Install before
// the editor goes on screen. The render thread's hook shares the watch's
// state, so the hook stays safe to call after the watch is gone.
class FrameWatch
{
public:
    explicit FrameWatch (juce::QWKAudioProcessorEditor& editorIn) : editor (editorIn), state (std::make_shared<State>())
    {
        editor.afterFrame = [shared = state] {
            const std::lock_guard lock (shared->mutex);
            shared->drawn.notify_all();
        };
    }

    // Waits until `count` more frames are drawn, ticking as the timer would,
    // each tick asked for a frame (a tick alone draws none while nothing
    // changed). False when the frames never come: the bound only turns a
    // dead context into a failure instead of a hang.
    bool waitForFrames (std::int64_t count)
    {
        const auto target = editor.framesDrawn.load() + count;
        std::unique_lock lock (state->mutex);
        for (int attempt = 0; attempt < 1200; ++attempt)
        {
            lock.unlock();
            editor.requestFullFrame();
            editor.timerCallback();
            lock.lock();
            if (state->drawn.wait_for (lock, std::chrono::milliseconds (50),
                                       [&] { return editor.framesDrawn.load() >= target; }))
                return true;
        }
        return false;
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable drawn;
    };

    juce::QWKAudioProcessorEditor& editor;
    std::shared_ptr<State> state;
};

// The block's samples on every channel of the buffer: a 220 Hz sine of the
// given peak amplitude at the rate, its phase carried from block to block.
inline void fillTone (juce::AudioBuffer<float>& buffer, float amplitude, double& phase, double sampleRate)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float v = amplitude * (float) std::sin (phase);
        phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / sampleRate;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, v);
    }
}

} // namespace editor_test
