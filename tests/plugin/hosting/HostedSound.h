#pragma once

// Sound through a hosted plug-in, and the same sound from the offline
// renderer as a user runs it (a file in, a file out): the reference for
// what a plug-in must sound like once a host's values are in force.
//
// The renderer runs the product's DSP host fresh at the values from the
// first frame; a hosted instance gets there through whatever the host did
// before. Once the slowest time constant of the values has passed, the two
// agree on the steady test signal below to float rounding; a value that
// did not reach the DSP leaves a difference no settling removes.

#include "params/ParameterConversions.h"
#include "params/ParameterTable.h"
#include "tests/plugin/hosting/BuiltPlugins.h"
#include "tools/render/MRVOfflineRender.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace juce
{
// JUCE's own step of its message loop (juce_events); true while it
// dispatched something.
// a tie to JUCE's internals: docs/developers.md
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace hosting_test
{

// Runs the host's message loop until it has been idle for a few rounds:
// what a plug-in posts to its message thread (a latency change through
// JUCE's VST3 wrapper) reaches the host, and what that posts runs too.
inline void runMessageLoop()
{
    for (int idle = 0; idle < 5;)
    {
        idle = juce::dispatchNextMessageOnSystemQueue (true) ? 0 : idle + 1;
        if (idle > 0) juce::Thread::sleep (1);
    }
}

// The renderer's record of the product a built plug-in is: its DSP as the
// renderer runs it and its parameter table.
inline const MRVRenderProduct& renderProductOf (const BuiltPlugin& plugin)
{
    const std::string name = plugin.product;
    const MRVRenderProduct* found = findRenderProduct (name == "Ostrel" ? "0066" : "0067");
    if (found == nullptr) throw std::runtime_error ("the renderer has no product for " + name);
    return *found;
}

// The hosted parameter of every row of the product's table, by name: a VST3
// host lists its own Bypass and the wrapper's MIDI controller parameters
// besides ours.
inline std::vector<juce::AudioProcessorParameter*> rowParameters (juce::AudioPluginInstance& plugin,
                                                                  const ParameterTable& table)
{
    std::vector<juce::AudioProcessorParameter*> rows (table.size(), nullptr);
    for (auto* parameter : plugin.getParameters())
        for (std::size_t i = 0; i < table.size(); ++i)
            if (parameter->getName (100) == juce::String::fromUTF8 (table.descriptor (i).name)) rows[i] = parameter;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == nullptr) throw std::runtime_error ("the host lists no " + std::string (table.descriptor (i).name));
    return rows;
}

// A value as a user thinks of it: the row and its plain value.
struct PlainValue
{
    unsigned row;
    float plain;
};

// The plain value a normalised value a host holds stands for (what acts).
inline float actingPlain (const ParameterTable& table, unsigned row, float normalised)
{
    return snapToPrecision (table, row, normalisedToPlain (table, row, normalised));
}

// Two steady tones per main channel, peaks near -3 dBFS: enough to drive
// every stage of both products. The sidechain stays silent (the renderer
// runs without one).
inline float testSignal (int channel, long frame)
{
    const double t = (double) frame / 48000.0;
    const double a = channel == 0 ? 0.45 * std::sin (2.0 * std::numbers::pi * 997.0 * t)
                                        + 0.25 * std::sin (2.0 * std::numbers::pi * 3001.0 * t)
                                  : 0.4 * std::sin (2.0 * std::numbers::pi * 1499.0 * t + 0.3)
                                        + 0.3 * std::sin (2.0 * std::numbers::pi * 211.0 * t);
    return (float) a;
}

// A hosted instance fed the test signal block by block from frame 0 on,
// keeping everything its two main output channels give.
class HostedRun
{
public:
    // Offline, the host renders as an export does: as fast as it can, and
    // it tells the plug-in so.
    HostedRun (std::unique_ptr<juce::AudioPluginInstance> p, double sampleRate, int blockSize, bool offline = false)
        : plugin (std::move (p)), rate (sampleRate), block (blockSize)
    {
        if (offline) plugin->setNonRealtime (true);
    }

    ~HostedRun()
    {
        if (plugin != nullptr) plugin->releaseResources();
    }

    HostedRun (const HostedRun&) = delete;
    HostedRun& operator= (const HostedRun&) = delete;

    void prepare()
    {
        plugin->setRateAndBufferSizeDetails (rate, block);
        plugin->prepareToPlay (rate, block);
        buffer.setSize (std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), block);
    }

    // Blocks of the signal; returns false (and stops) at the first sample
    // that is not finite.
    bool process (int blocks)
    {
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (c, i, testSignal (c, frame + i));
            plugin->processBlock (buffer, midi);
            frame += block;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                {
                    const float y = buffer.getSample (c, i);
                    if (! std::isfinite (y)) return false;
                    out[(std::size_t) c].push_back (y);
                }
        }
        return true;
    }

    // The signal starts again at its frame 0 (the output keeps growing).
    void restartSignal() noexcept { frame = 0; }

    // The signal's next frame: every frame processed, unless restarted.
    long frames() const noexcept { return frame; }
    const std::vector<float>& output (int channel) const { return out[(std::size_t) channel]; }
    int blockSize() const noexcept { return block; }
    double sampleRate() const noexcept { return rate; }

    std::unique_ptr<juce::AudioPluginInstance> plugin;

private:
    double rate;
    int block;
    long frame = 0;
    juce::AudioBuffer<float> buffer;
    std::array<std::vector<float>, 2> out;
};

// What the renderer gave: its output aligned with its input, and the
// latency it compensated.
struct Rendered
{
    std::array<std::vector<float>, 2> output;
    unsigned latency = 0;
};

// The first `frames` frames of the test signal at `rate`, as the renderer
// reads its input: a stereo 32-bit float WAV.
inline void writeTestSignal (const juce::File& file, double rate, long frames)
{
    juce::AudioBuffer<float> signal (2, (int) frames);
    for (int c = 0; c < 2; ++c)
        for (long i = 0; i < frames; ++i)
            signal.setSample (c, (int) i, testSignal (c, i));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 32, {}, 0));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (signal, 0, (int) frames))
        throw std::runtime_error ("cannot write the renderer's input");
}

// The renderer's output for the first `frames` frames of the test signal at
// the values (HQ Mode among them renders as --hq).
inline Rendered rendererOutput (const MRVRenderProduct& product, double rate, unsigned block,
                                const std::vector<PlainValue>& values, long frames)
{
    juce::TemporaryFile in (".wav"), out (".wav");
    writeTestSignal (in.getFile(), rate, frames);

    MRVRenderOptions options;
    options.product = product.id;
    options.inputPath = in.getFile().getFullPathName().toStdString();
    options.outputPath = out.getFile().getFullPathName().toStdString();
    options.blockSize = block;
    for (const auto& v : values)
        options.parameters.emplace_back (v.row, v.plain);
    const MRVRenderResult result = renderFile (options);
    if (! result.error.empty()) throw std::runtime_error ("the renderer: " + result.error);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::FileInputStream (out.getFile()), true));
    if (reader == nullptr || reader->lengthInSamples != frames) throw std::runtime_error ("cannot read the render");
    juce::AudioBuffer<float> buffer (2, (int) frames);
    reader->read (&buffer, 0, (int) frames, 0, true, true);
    Rendered rendered;
    rendered.latency = result.latency;
    for (int c = 0; c < 2; ++c)
        rendered.output[(std::size_t) c].assign (buffer.getReadPointer (c), buffer.getReadPointer (c) + frames);
    return rendered;
}

// The level of the difference between the hosted output, taken `latency`
// frames later, and the reference over the reference's frames [from, to),
// in dB relative to the reference's level. -inf for a bit-exact match. A
// run is anything that keeps the two main output channels (output(c)).
template <typename Run>
double differenceDb (const Run& run, int latency, const std::array<std::vector<float>, 2>& reference, long from,
                     long to)
{
    double difference = 0.0, level = 0.0;
    for (int c = 0; c < 2; ++c)
        for (long t = from; t < to; ++t)
        {
            const double r = reference[(std::size_t) c][(std::size_t) t];
            const double y = run.output (c)[(std::size_t) (t + latency)];
            difference += (y - r) * (y - r);
            level += r * r;
        }
    return 10.0 * std::log10 (difference / level);
}

} // namespace hosting_test
