#pragma once

// What the products install as the processor's editor factory: a new plug-in
// window for the processor, or null when none can be built.

#include "editor/QWKEditorProduct.h"
#include "plugin/QWKAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace juce
{

// The product's record is fetched inside the guard too: its first use builds
// the static record (layout, sketch factory), and a failure there must leave
// the host without a window, not end it. The host owns the result.
AudioProcessorEditor* makeEditorOrNull (QWKAudioProcessor& processor,
                                        const QWKEditorProduct& (*editorProduct)()) noexcept;

// The factory a product's binary installs as the processor's editorFactory:
// makeEditorOrNull over the product's record.
template <const QWKEditorProduct& (*editorProduct)()>
AudioProcessorEditor* editorFactoryFor (QWKAudioProcessor& processor) noexcept
{
    return makeEditorOrNull (processor, editorProduct);
}

} // namespace juce
