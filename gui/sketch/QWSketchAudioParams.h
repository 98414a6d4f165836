#pragma once

// The audio configuration that the processor publishes at every
// prepareToPlay, as the sketch views see it. A product sketch is built for
// one configuration; any change of any field rebuilds it.

struct QWSketchAudioParams
{
    int maximumBlockSize = 0;
    int blockSize = 0;
    double sampleRate = 0.0;
    double internalSampleRate = 0.0;
    int inputChannels = 0;
    int outputChannels = 0;
    int thirdChannels = 0;
    int inputLayout = -1;
    int outputLayout = -1;

    // Field by field; doubles compared exactly.
    friend bool operator== (const QWSketchAudioParams&, const QWSketchAudioParams&) = default;

    // Enough to build a product sketch: a block size, a positive rate and
    // channels on both sides.
    bool isUsable() const
    {
        return maximumBlockSize != 0 && sampleRate > 0.0 && inputChannels != 0 && outputChannels != 0;
    }

    // What the editor passes when no processor has published anything for a
    // while, so the views show up (without meter data).
    static constexpr QWSketchAudioParams fallback() { return { 256, 256, 48000.0, 48000.0, 2, 2, 0, 1, 1 }; }
};
