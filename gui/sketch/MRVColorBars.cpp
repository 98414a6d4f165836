/*
 * Turns incoming audio into a row of coloured columns and paints them as a stretched strip one
 * pixel high. update() mixes blocks to mono into the ring, advance() takes a frame from it and
 * carries the spectrum through rawColumns, smoothedColumns and levels, and computeColours() maps
 * the levels to columnColours for drawBand(). The flag analysedSinceDrawn links the two halves: an
 * analysis or a reset sets it, drawing clears it, and the layer asks for frames while it is set.
 * Only smoothedColumns, autoGainFactor and the ring carry the signal's history from one analysis
 * to the next.
 */
#include "gui/sketch/MRVColorBars.h"

#include "core/vector/vMRV.h"
#include "dsp/meters/SharedMeterTypes.h"
#include "platform/gfx/Canvas.h"
#include "gui/sketch/SketchColour.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <typeinfo>

namespace
{

// ln 0.01: 99 % of the way.
constexpr float lnOnePercent = -4.6051702f;
constexpr float decibelsPerNeper = 8.685889f;
constexpr float pi = 3.14159265358979f;

// Zeroed: the column states start from silence, not from whatever the
// allocator hands back.
void allocate (MRVArray<float>& a, unsigned n)
{
    // At least one element is requested, so the null check stays meaningful when n is 0.
    if (a.allocateArray (std::max (1u, n)) != 0 || a.data() == nullptr) throw std::bad_alloc();
    a.clear();
}

// A width of 300 gives 301 columns, one on each unit boundary including both ends; a negative
// width still gives one, so the last column's index never wraps below zero.
unsigned columnsFor (float width) { return static_cast<unsigned> (std::max (0.0f, std::round (width))) + 1u; }

// Where a frequency falls among the analyser's bins: bin k holds k fs / M.
float binPosition (float frequency, float nyquist, unsigned frameSize)
{
    // For example, 1000 Hz at 48 kHz with M = 4096 lies at 1000 / 24000 * 2048 = 85.33.
    return frequency / nyquist * static_cast<float> (frameSize / 2);
}

} // namespace

unsigned MRVColorBars::frameSizeFor (double sampleRate)
{
    // The ceiling moves rates between two doublings up to the longer frame: 88.2 kHz gives log2
    // 1.84 = 0.88, so 1 doubling and 8192 samples. Rates below 48 kHz have a negative logarithm,
    // which the maximum holds at 0.
    const double doublings = std::max (0.0, std::ceil (std::log2 (sampleRate / 48000.0)));
    return 4096u << static_cast<unsigned> (doublings);
}

// Sizes every buffer and precomputes what depends only on the layout and the sample rate: column
// frequencies, bins, tilt and kernel. The bins kept run from firstBin to lastBin, and both
// columnBins and lastBin count from firstBin. From 20 Hz to 20 kHz at 48 kHz, firstBin is floor
// 1.71 = 1 and lastBin is 1707 - 1 = 1706, so the band holds 1707 magnitudes.
MRVColorBars::MRVColorBars (const SketchProduct& productIn, int sketchIdIn, const QWSketchAudioParams& configuration,
                            MRVRange<float> frequencies)
    : MRVSketch (productIn, sketchIdIn, {}), frequencyRange (frequencies), audioConfiguration (configuration),
      columnCount (columnsFor (spec->bounds.width)), frameSize (frameSizeFor (configuration.sampleRate)),
      firstBin (static_cast<int> (
          std::floor (binPosition (frequencies.lo, static_cast<float> (configuration.sampleRate) / 2.0f,
                                   frameSizeFor (configuration.sampleRate)))))
{
    const unsigned n = columnCount;
    const float nyquist = static_cast<float> (configuration.sampleRate) / 2.0f;
    const auto maximumBlock = static_cast<unsigned> (std::max (1, configuration.maximumBlockSize));

    if (columnBins.allocateArray (n) != 0 || columnBins.data() == nullptr) throw std::bad_alloc();
    columnBins.clear();
    allocate (columnFrequencies, n);
    allocate (rawColumns, n);
    allocate (smoothedColumns, n);
    allocate (tilt, n);
    allocate (levels, n);
    allocate (scratch, n);
    // Room for half a kernel, five values, on either side of the columns, so the convolution
    // yields exactly n results.
    allocate (padded, n + kernelLength - 1);
    allocate (kernel, kernelLength);
    allocate (mixBuffer, maximumBlock);
    columnColours.assign (n, gfx::Color4f { 1.0f, 1.0f, 1.0f, 0.0f });

    // Columns evenly spaced on the logarithmic axis, and their bins.
    const float lnLo = std::log (frequencies.lo), lnHi = std::log (frequencies.hi);
    for (unsigned i = 0; i < n; ++i)
    {
        const float along = n > 1 ? static_cast<float> (i) / static_cast<float> (n - 1) : 0.0f;
        const float f = std::exp (lnLo + along * (lnHi - lnLo));
        columnFrequencies[i] = f;
        columnBins[i] = std::max (0, static_cast<int> (std::floor (binPosition (f, nyquist, frameSize))) - firstBin);
        // Flat up to about 127 Hz, then 4.5 dB per octave.
        tilt[i] = std::max (0.0f, 4.5f * std::log2 (f / 20.0f) - 12.0f);
    }
    // Capped at the Nyquist bin M / 2, the last one a real transform has. The result is negative
    // when the whole range lies above that bin; the band then still gets one element, and
    // advance() leaves it unread.
    lastBin = std::min (static_cast<int> (std::ceil (binPosition (frequencies.hi, nyquist, frameSize))),
                        static_cast<int> (frameSize / 2))
              - firstBin;
    band = std::make_unique<MRVSpectrum::Polar<float>> (1u, static_cast<unsigned> (std::max (0, lastBin) + 1));

    // A sharpening kernel with negative side lobes, normalised to sum 1.
    float sum = 0.0f;
    for (unsigned t = 0; t < kernelLength; ++t)
    {
        // x runs from 1/12 to 11/12, so d climbs to 1 at the middle tap and falls again
        // symmetrically. The middle tap is 2 * 1.25 = 2.5 before normalising, while d = 0.5 gives
        // about -0.41.
        const float x = static_cast<float> (t + 1) / 12.0f;
        const float d = 2.0f * std::fabs (x - std::round (x));
        const float p = std::pow (d, 1.5f);
        kernel[t] = (1.0f - std::cos (pi * p)) * (std::sin (-1.5f * pi * p) + 0.25f);
        sum += kernel[t];
    }
    for (unsigned t = 0; t < kernelLength; ++t)
        kernel[t] /= sum;

    analyser = std::make_unique<MRVSingleSTFT<float>> (MRVAudioSetup { .blockSize = maximumBlock,
                                                                       .sampleRate = configuration.sampleRate,
                                                                       .resetter = nullptr,
                                                                       .channelCount = 1u },
                                                       frameSize, frameSize / 4);
    // Twice the larger of block and frame, so that a full analysis frame can build up while
    // further blocks arrive.
    ring = std::make_unique<MRVCircularBuffer<float>> (1u, 2u * std::max (maximumBlock, frameSize), false);

    // Hues above 360 let the interpolation run downwards through red without a jump;
    // computeColours() wraps them, so 420 becomes 60 degrees.
    paletteHue = { 420,     420,     407, 394.592f, 381.122f, 360.353f, 333.46f, 300,
                   266.54f, 240.31f, 225, 210,      194.69f,  185.08f,  178.94f, 180 };
    paletteSaturation = { 0.80124f, 0.79032f, 0.79032f, 0.79032f, 0.79032f, 0.79439f, 0.74286f, 0.71975f,
                          0.74286f, 0.79032f, 0.79032f, 0.79032f, 0.79032f, 0.76518f, 0.904f,   1.0f };
    paletteLightness = { 0.68431f, 0.51373f, 0.51373f, 0.51373f, 0.51373f, 0.58039f, 0.41176f, 0.30784f,
                         0.41176f, 0.51373f, 0.51373f, 0.51373f, 0.51373f, 0.51569f, 0.5098f,  0.5f };

    defineSkiaDrawLayer (0, [this] (gfx::Canvas* canvas) { drawBand (canvas); });
    // The bars redraw after each analysis; without audio they rest and
    // cost no frames.
    layers[0].animates = [this] { return analysedSinceDrawn; };
}

MRVColorBars::~MRVColorBars() = default;

void MRVColorBars::update (const MeterData& data)
{
    if (! visible) return;
    const auto& block = dynamic_cast<const SharedMeterTypes::MRVAudioBufferMeter<float>&> (data);
    const auto& buffer = *block.buffer;
    const unsigned channels = buffer.getNumChannels();
    // Samples beyond maximumBlockSize are dropped rather than written past the end of mixBuffer.
    const unsigned n = std::min ({ block.frames, buffer.getNumFrames(), mixBuffer.size() });
    if (n == 0 || channels == 0) return;

    float* mix = mixBuffer.data();
    vMRV_vCopy (buffer.getChannel (0), mix, n);
    for (unsigned c = 1; c < channels; ++c)
        vMRV_vAdd (buffer.getChannel (c), mix, n);
    // The average of the channels, not their sum, so the level does not grow with the channel
    // count.
    if (channels > 1) vMRV_vsDiv (mix, static_cast<float> (channels), mix, n);

    // When the ring is short of space the oldest samples go first: with 100 free and a block of
    // 512, 412 are discarded. This keeps the display on recent audio if analysis falls behind.
    if (ring->freeSpace() < n) ring->advance (std::min (ring->fill(), n - ring->freeSpace()));
    ring->write (&mix, 0, n);
}

void MRVColorBars::advance (float)
{
    // Too little audio leaves levels, colours and the flag as they were, so the last bars stay in
    // place.
    if (ring->fill() < frameSize) return;

    analyser->analyze (ring->oldest (0), 0);
    // At 48 kHz 800 samples are consumed, so successive frames of 4096 share 3296 samples.
    const auto perFrame = static_cast<unsigned> (std::floor (audioConfiguration.sampleRate / 60.0));
    ring->advance (std::min (ring->fill(), perFrame));

    const int n = static_cast<int> (columnCount);
    const auto spectrum = analyser->spectrum (0);
    float* magnitudes = band->magnitude().getChannel (0);
    // The offset puts bin firstBin at magnitudes[0], which matches the relative indices in
    // columnBins.
    if (lastBin >= 0)
        vMRV_vDist (spectrum->real().getChannel (0) + firstBin, spectrum->imag().getChannel (0) + firstBin, magnitudes,
                    static_cast<unsigned> (lastBin + 1));

    // Bins to columns: the loudest bin up to the next column's; columns
    // above the analysed band fade out over a tenth of the width.
    const float fade = std::exp (lnOnePercent / (static_cast<float> (n) * 0.1f));
    for (int i = 0; i < n; ++i)
    {
        const int b = columnBins[static_cast<unsigned> (i)];
        if (b > lastBin)
        {
            rawColumns[static_cast<unsigned> (i)] = (i > 0 ? rawColumns[static_cast<unsigned> (i - 1)] : 0.0f) * fade;
            continue;
        }
        // At the low end neighbouring columns can share a bin, while higher up one column spans
        // several. With column bins 4, 4, 7 the first column reads bin 4 and the second takes the
        // loudest of 4 to 6, so no bin between columns is lost. The last column is its own
        // neighbour and reads one bin.
        const int next = columnBins[static_cast<unsigned> (std::min (i + 1, n - 1))];
        const int e = std::min (next - 1, lastBin);
        if (e <= b)
            rawColumns[static_cast<unsigned> (i)] = magnitudes[b];
        else
            vMRV_max (magnitudes + b, &rawColumns[static_cast<unsigned> (i)], static_cast<unsigned> (e - b + 1));
    }

    // Peaks spread two columns either side; fast rise, slow fall.
    float* out = levels.data();
    for (int j = 0; j < n; ++j)
    {
        const int from = std::max (j - 2, 0), to = std::min (j + 2, n - 1);
        float a = rawColumns[static_cast<unsigned> (from)];
        for (int k = from + 1; k <= to; ++k)
            a = std::max (a, rawColumns[static_cast<unsigned> (k)]);
        float& s = smoothedColumns[static_cast<unsigned> (j)];
        // The coefficient is the share of the old distance that remains. From 0 towards 1 the
        // attack reaches 0.993 in one frame; from 1 towards 0 the release leaves 0.819. Sharpening
        // and gain work on the copy in out, so they never feed back into this state.
        s = a + (s - a) * (a >= s ? attackCoefficient : releaseCoefficient);
        out[j] = s;
    }

    // Sharpening, with the edge columns repeated past the ends.
    const unsigned half = kernelLength / 2;
    // The convolution reads from padded and writes to out, so no result is used as input for a
    // later column. With five values in front, output j is centred on column j.
    vMRV_vFill (padded.data(), out[0], half);
    vMRV_vCopy (out, padded.data() + half, columnCount);
    vMRV_vFill (padded.data() + half + columnCount, out[columnCount - 1], half);
    vMRV_vConv (padded.data(), 1, kernel.data(), 1, out, 1, columnCount, kernelLength);

    if (autoGain)
    {
        float loudest = 0.0f;
        vMRV_max (out, &loudest, columnCount);
        // The floor on the peak limits the gain to 1 / 0.0316 = 31.6, even in silence.
        const float target = 1.0f / std::max (loudest, quietestPeak);
        // The gain rises slowly but falls at once, so a sudden peak is not pushed above 1. From 1
        // with a target of 4 one frame gives 4 - 3 * 0.981 = 1.057; with a target of 0.5 it gives
        // 0.5 directly.
        autoGainFactor = autoGainFactor <= target ? target + (autoGainFactor - target) * gainRise : target;
        vMRV_vsMul (out, autoGainFactor, out, columnCount);
    }

    // dB plus tilt on a 120 dB scale; a silent column reads 0.
    vMRV_vClip (out, 0.0f, 1.0f, out, columnCount);
    vMRV_vLog (out, out, columnCount);
    vMRV_vsMulAdd (out, decibelsPerNeper, tilt.data(), out, columnCount);
    vMRV_vsAdd (out, 120.0f, out, columnCount);
    vMRV_vsMul (out, 0.008333334f, out, columnCount);
    vMRV_vClip (out, 0.0f, 1.0f, out, columnCount);

    computeColours();
    analysedSinceDrawn = true;
}

void MRVColorBars::computeColours()
{
    const std::size_t entries = std::min ({ paletteHue.size(), paletteSaturation.size(), paletteLightness.size() });
    for (unsigned j = 0; j < columnCount; ++j)
    {
        const float level = levels[j];
        // Testing entries here also protects entries - 1 below from wrapping on an empty palette.
        if (level < 0.2f || entries == 0)
        {
            columnColours[j] = { 1.0f, 1.0f, 1.0f, 0.0f };
            continue;
        }
        const float last = static_cast<float> (entries - 1);
        // Cubing the level spends most of the palette on loud columns: with 16 entries, level 0.5
        // gives 0.125 * 15 = 1.875, which is 87.5 % of the way from entry 1 to entry 2.
        const float q = std::clamp (level * level * level * last, 0.0f, last);
        const auto g = static_cast<std::size_t> (std::floor (q));
        const float u = q - static_cast<float> (g);
        const std::size_t h = std::min (g + 1, entries - 1);
        const float hue = std::fmod (paletteHue[g] + (paletteHue[h] - paletteHue[g]) * u, 360.0f);
        const float sat = std::clamp (
            (paletteSaturation[g] + (paletteSaturation[h] - paletteSaturation[g]) * u) * saturationScale, 0.0f, 1.0f);
        const float light = std::clamp (
            (paletteLightness[g] + (paletteLightness[h] - paletteLightness[g]) * u) * lightnessScale, 0.0f, 1.0f);
        auto colour = hslToRgb (hue, sat, light);
        // Opacity is full from a level of about 0.915. At the 0.2 threshold it is only about
        // 0.002, so columns appear without a visible step.
        colour.a = std::min (level * level * level * level / 0.7f, 1.0f);
        columnColours[j] = colour;
    }
}

void MRVColorBars::restartAnalysis()
{
    autoGainFactor = 1.0f;
    // Samples from before a gap must not share an analysis frame with those after it. The next
    // analysis waits until frameSize new samples have arrived.
    ring->clear();
}

void MRVColorBars::resetMeter()
{
    restartAnalysis();
    std::fill_n (smoothedColumns.data(), smoothedColumns.size(), 0.0f);
    std::fill_n (levels.data(), levels.size(), 0.0f);
    // Has to follow the clearing of levels, which it reads; every column becomes transparent.
    computeColours();
    // The cleared bars are drawn at the next frame.
    analysedSinceDrawn = true;
}

void MRVColorBars::drawBand (gfx::Canvas* canvas)
{
    // Returning before the flag is cleared keeps the redraw pending until a clip shape exists.
    if (canvas == nullptr || clipPath.isEmpty()) return;
    analysedSinceDrawn = false;

    const int pixels = canvas->baseLayerSize().width;
    if (pixels <= 0) return;
    // The strip is kept between frames and rebuilt only when the layer's width in pixels changes.
    if (strip == nullptr || strip->width() != pixels)
    {
        strip = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (pixels, 1));
        if (strip == nullptr) throw std::bad_alloc();
    }

    // The columns interpolated to the strip's pixels.
    const auto row = strip->peekPixels();
    const float lastColumn = static_cast<float> (columnCount - 1);
    for (int k = 0; k < pixels; ++k)
    {
        // With 301 columns on 601 pixels, pixel 3 falls at 300 * 3 / 600 = 1.5, halfway between
        // columns 1 and 2. A single pixel takes column 0, which avoids dividing by zero.
        const float d = pixels > 1 ? std::clamp (lastColumn * static_cast<float> (k) / static_cast<float> (pixels - 1),
                                                 0.0f, lastColumn)
                                   : 0.0f;
        const auto g = static_cast<unsigned> (std::floor (d));
        const unsigned h = std::min (g + 1, columnCount - 1);
        const float u = d - static_cast<float> (g);
        const auto& a = columnColours[g];
        const auto& b = columnColours[h];
        const auto byte = [u] (float x, float y) { return static_cast<unsigned> ((x + (y - x) * u) * 255.0f); };
        *row.addr32 (k, 0) =
            gfx::premultiply (gfx::colorARGB (byte (a.a, b.a), byte (a.r, b.r), byte (a.g, b.g), byte (a.b, b.b)));
    }
    strip->notifyPixelsChanged();

    const int count = canvas->save();
    // The clip is set before the scale because clipPath is in layout units; after it the path
    // would be stretched along with the strip.
    canvas->clipPath (clipPath, gfx::ClipOp::intersect, false);
    canvas->scale (spec->bounds.width / static_cast<float> (pixels), spec->bounds.height);
    strip->draw (canvas, 0.0f, 0.0f, gfx::SamplingOptions::linear());
    canvas->restoreToCount (count);
}
