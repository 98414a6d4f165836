#pragma once

// The part of the diagnostics sources the processor knows: the version, the
// plug-in format, the listed presets and the state URL of the current
// values. The editor adds what only it knows (the audio configuration it
// received, its pixel and host scale, its user preferences):
//
//   auto sources = diagnosticsSourcesOf (processor);
//   sources.audio = ...;  sources.pixelScale = effectivePixelScale (*this);
//   sources.hostScaleFactor = hostScale;  sources.userPrefs = &userPrefs;
//
// The sources refer to the processor (its preset list and parameters) and
// must not outlive it. Message thread only.
//
// It lives with the editor, which joins processor and GUI, so that the
// diagnostics report itself (gui/diagnostics) never needs the processor.

#include "gui/diagnostics/QWKDiagnosticsCollection.h"
#include "plugin/QWKAudioProcessor.h"

DiagnosticsSources diagnosticsSourcesOf (juce::QWKAudioProcessor& processor);
