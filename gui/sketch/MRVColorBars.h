#pragma once

// A live spectrum drawn as a coloured band: one column per layout unit of
// width on a logarithmic frequency axis, each coloured by its level, the
// band stretched over the view and clipped to a shape the owner supplies
// (the area under a response curve, say).
//
// It receives blocks of audio (SharedMeterTypes::MRVAudioBufferMeter<float>)
// while it is visible and mixes them to mono into a ring. Once per frame,
// when a full analysis frame of M samples is buffered, it analyses the
// oldest M samples (a Hann-windowed FFT through the vector layer), consumes
// one frame's worth (fs / 60 samples), reduces the bins to columns and
// applies, in order: peak spreading over two columns either side, a fast
// attack and a release of 0.8189637 per frame, a sharpening kernel, an
// automatic gain of at most +30 dB, a spectral tilt of 4.5 dB per octave
// above about 127 Hz and a 120 dB scale. Levels become colours through a
// hue, saturation and lightness palette; levels below 0.2 are transparent.
//
// Thread: the render thread only. Every buffer is sized here; a frame runs
// at most one FFT and vector calls over the columns.

#include "core/vector/MRVArray.h"
#include "core/vector/MRVTypes.h"
#include "dsp/buffers/MRVCircularBuffer.h"
#include "dsp/meters/MeterData.h"
#include "dsp/spectral/MRVSTFT.h"
#include "dsp/spectral/MRVSpectrum.h"
#include "platform/gfx/Path.h"
#include "platform/gfx/Surface.h"
#include "gui/sketch/MRVSketch.h"
#include "gui/sketch/QWSketchAudioParams.h"

#include <memory>
#include <vector>

class MRVColorBars : public MRVSketch
{
public:
    // Attack and release per frame; the release is the attack to the power
    // 1/25 (a fall to 1 % in about 23 frames).
    static constexpr float attackCoefficient = 0.006786045f;
    static constexpr float releaseCoefficient = 0.8189637f;
    // Auto-gain: at most +30 dB, rising to 99 % of its target in 240 frames.
    static constexpr float quietestPeak = 0.03162278f;
    static constexpr float gainRise = 0.9809947f;
    static constexpr unsigned kernelLength = 11;
    static constexpr float saturationScale = 1.18f;
    static constexpr float lightnessScale = 0.94f;

    // Without an entry for the sketch id: std::out_of_range "map::at:  key
    // not found"; failed allocations: std::bad_alloc. frequencies: the
    // first and the last column's frequency (Hz).
    MRVColorBars (const SketchProduct& product, int sketchId, const QWSketchAudioParams& configuration,
                  MRVRange<float> frequencies);
    ~MRVColorBars() override;

    // The analysis frame length for a sample rate: 4096 up to 48 kHz, twice
    // that per doubling above.
    static unsigned frameSizeFor (double sampleRate);

    // The meter callback (ignored while the view is hidden): a
    // SharedMeterTypes::MRVAudioBufferMeter<float> (std::bad_cast otherwise).
    void update (const MeterData& data);

    // One frame; dt is not used (the view assumes 60 frames per second).
    void advance (float dt) override;
    // Auto-gain back to 1, the ring emptied and every column dark: when no
    // audio comes, no analysis runs that would let the old spectrum fall.
    void resetMeter() override;
    // Coming into view or going: auto-gain back to 1 and the ring emptied;
    // the columns keep their state.
    void visibilityChanged() override { restartAnalysis(); }

    // The palette: hue (degrees, may exceed 360), saturation and lightness,
    // equal lengths. The default one runs from a pale orange through
    // magenta and blue to cyan.
    std::vector<float> paletteHue, paletteSaturation, paletteLightness;
    bool autoGain = false;
    float autoGainFactor = 1.0f;
    // The shape the band is drawn in; nothing is drawn while it is empty.
    gfx::Path clipPath;

    const MRVRange<float> frequencyRange;
    const QWSketchAudioParams audioConfiguration;
    const unsigned columnCount;
    const unsigned frameSize;
    const int firstBin;
    // Bin index of each column, relative to the first bin.
    MRVArray<int> columnBins;
    // The last bin index the band holds, relative to the first bin.
    int lastBin = 0;
    MRVArray<float> columnFrequencies;
    MRVArray<float> rawColumns, smoothedColumns, tilt, levels;
    // An analysis changed the bars since drawBand drew them.
    bool analysedSinceDrawn = true;
    // Unpremultiplied colour of each column.
    std::vector<gfx::Color4f> columnColours;
    MRVArray<float> kernel;

    std::unique_ptr<MRVSingleSTFT<float>> analyser;
    std::unique_ptr<MRVCircularBuffer<float>> ring;
    std::unique_ptr<MRVSpectrum::Polar<float>> band;

private:
    void restartAnalysis();
    void computeColours();
    void drawBand (gfx::Canvas* canvas);

    MRVArray<float> mixBuffer;
    MRVArray<float> padded;
    MRVArray<float> scratch;
    // The band one pixel high, as wide as the layer in device pixels.
    std::shared_ptr<gfx::Surface> strip;
};
