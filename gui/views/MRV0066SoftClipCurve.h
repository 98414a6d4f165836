#pragma once

// The soft clipper's live transfer plot: input level across, output level
// up, both from -60 dB to +10 dB. The DSP captures pairs of input and output
// magnitudes while it processes; the view draws the newest ones as a
// smooth bright trace over a fading trail of the earlier ones, so the
// clipper's curve builds up from the signal itself. A thick L along the
// left and bottom edges marks the held output and input peaks and turns to
// the entry colour beyond 0 dB. Nothing here evaluates a clipping function.
//
// Layers: 0 the framed plot square, 1 trace and trail, 2 the peak marker.
// Thread: the render thread only. The ring and the conversion buffer are
// sized once for two blocks' worth of points; a delivery allocates nothing.

#include "core/utils/MRVChecked.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/buffers/MRVCircularBuffer.h"
#include "dsp/meters/MeterData.h"
#include "platform/gfx/ColorFilter.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Path.h"
#include "gui/sketch/MRVSketch.h"
#include "gui/sketch/QWSketchAudioParams.h"

#include <array>
#include <cstdint>
#include <memory>

// Both products use it: the soft-clip plug-in as MRV0067SoftClipCurve
// (gui/views/MRV0067Views.h).
class MRV0066SoftClipCurve : public MRVSketch
{
public:
    // Per frame the held peaks fall back toward the current ones by this
    // factor, 10^(-1/30): a time constant of about 13 frames.
    static constexpr float heldPeakDecay = 0.92611873f;
    // Each redraw of the trace fades the trail by this alpha.
    static constexpr float trailAlpha = 0.967925429f;
    // Magnitudes below this (-120 dB) are taken as this: a silent sample
    // lands far outside the plot instead of at an infinite coordinate, which
    // would stop the whole trace from drawing.
    static constexpr float magnitudeFloor = 1.0e-6f;
    // Magnitudes below this (-66 dB) draw nothing: their points lie outside
    // the plot (whose floor is -60 dB) by more than the stroke and its blur.
    static constexpr float visibleFloor = 5.0e-4f;

    // Redraws after the last visible point left the trace until nothing
    // drawn changes any more: the trail has faded to where 8-bit pixels stop
    // changing (an alpha a below 0.5 / (1 - trailAlpha) keeps its value) and
    // the held peaks have fallen 60 dB, below the plot. Past them, blocks
    // that bring no visible point mark nothing for redrawing, so silence
    // costs no frames.
    static unsigned settleRedraws();

    // N points kept per channel: 2 ceil(B / q), q = ceil(fs / 10000), B the
    // maximum block size. Without an entry for the id: std::out_of_range
    // "map::at:  key not found".
    MRV0066SoftClipCurve (const SketchProduct& product, int sketchId, const QWSketchAudioParams& configuration);
    ~MRV0066SoftClipCurve() override;

    static std::uint32_t pointCapacityFor (const QWSketchAudioParams& configuration);
    // Ramps the soft edge of the blurred trace: 0 up to alpha 84, 255 from 135.
    static std::array<std::uint8_t, 256> traceAlphaTable();

    // Meter callbacks. updatePoints: an MRVAudioBufferMeter<float> of two
    // channels (input and output magnitudes); updatePeaks: a DataArray<float>
    // {input peak, output peak}. std::bad_cast for any other type.
    void updatePoints (const MeterData& data);
    void updatePeaks (const MeterData& data);

    void advance (float dt) override;
    void releaseSurfaces() override;
    void resetMeter() override;

    // Plot coordinates of a level in dB.
    float xOfDb (float db) const;
    float yOfDb (float db) const;

    const std::uint32_t mPointCapacity;
    // Channel 0: x of each point, channel 1: y, in sketch units.
    MRVCircularBuffer<float> mPoints;
    MRVAudioBuffer<float> mStaging;
    MRVChecked<float> mInputPeak;
    MRVChecked<float> mOutputPeak;
    float mHeldInputPeak = 0.0f;
    float mHeldOutputPeak = 0.0f;
    // The offscreen surface the newest trace is drawn into at sketch units.
    SkiaDrawLayer mScratchLayer;
    // Layer 1 after the trail pass, drawn faded at the next redraw.
    std::shared_ptr<const gfx::Image> mTrail;
    // Soft Clip Saturation is on: the bright trace takes the entry colour.
    bool mSaturationOn = false;

    // The trace as a path through the kept points, oldest first (empty for
    // fewer than two).
    gfx::Path tracePath() const;
    // The marker's path from the held peaks.
    gfx::Path peakMarkerPath() const;

private:
    void drawFrame (gfx::Canvas* canvas);
    void drawTrace (gfx::Canvas* canvas);
    void drawPeakMarker (gfx::Canvas* canvas);
    gfx::Color4f namedColour (const char* name) const;
    gfx::SamplingOptions traceSampling() const;

    std::shared_ptr<const gfx::ColorFilter> mAlphaTable;
    // Points pushed since the newest one at or above visibleFloor (on
    // either axis), up to mPointCapacity: the kept points hold a visible
    // one while it is below that.
    std::uint32_t mPointsSinceVisible;
    // Redraws of the trace since it last held a visible point, up to
    // settleRedraws().
    unsigned mQuietRedraws;
    const unsigned mSettleRedraws;

    bool traceHoldsVisiblePoint() const { return mPointsSinceVisible < mPointCapacity; }
};
