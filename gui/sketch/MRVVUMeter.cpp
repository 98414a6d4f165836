/*
 * Draws an analogue needle meter with a curved scale, a unit caption and a lamp. Sample blocks
 * enter through update, which reduces them to one stream per needle and queues them in a ring;
 * advance takes out one frame's worth, smooths the squares into needleStates and derives needle
 * positions from 0 to 1 and the lamp level. The needle layer then repaints only if those differ
 * from what it last drew. Scale marks are defined in decibels and pass through the same power
 * curve as the needle, so both share one axis. A changed setting rebuilds that mapped scale and,
 * with it, resets the meter.
 */
#include "gui/sketch/MRVVUMeter.h"

#include "core/vector/vMRV.h"
#include "dsp/meters/SharedMeterTypes.h"
#include "gui/sketch/SketchColour.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <typeinfo>

namespace
{

constexpr float inf = std::numeric_limits<float>::infinity();
// ln 10 / 20: dB to nepers.
constexpr float nepersPerDecibel = 0.115129255f;
// ln 0.01: 99 % of a step.
constexpr float lnOfOnePercent = -4.605171f;
constexpr float arcSpan = 1.4835298f;     // 85 degrees
constexpr float halfArcSpan = 0.7417649f; // 42.5 degrees
constexpr float quarterTurn = 1.5707964f; // 90 degrees
constexpr float radiansToDegrees = 180.0f / 3.1415927f;

// What setMode applies for one mode. The range, marks and label values are in decibels relative to
// `reference`; recomputeDisplayScale turns them into needle units.
struct ModeRow
{
    const char* unit;
    float reference;
    float power;
    int ballistics;
    MRVRange<float> range; // level range for kind 0, gain range otherwise
    // Compared with the raw sample magnitude, so it is linear and not in decibels: 0.1 is 20 dB
    // below full scale.
    float lampThreshold;
    int lampIgnoresNeedle;
    std::vector<float> majorMarks;
    std::vector<float> minorMarks;
    std::vector<MRVVUMeter::Label> labels;
};

// Built once, on the first call. The position of a row is the mode number that setMode takes, so
// reordering rows changes what existing mode numbers select.
const std::vector<ModeRow>& modeTable()
{
    static const std::vector<ModeRow> rows = [] {
        const std::vector<float> grMajor { -20.0f, -10.0f, -5.0f, 0.0f };
        const std::vector<float> grMinor { -15.0f, -7.0f, -3.0f, -2.0f, -1.0f };
        const std::vector<MRVVUMeter::Label> grLabels {
            { -20.0f, "20" }, { -10.0f, "10" }, { -5.0f, "5" }, { -3.0f, "3" }, { -1.0f, "1" }
        };
        return std::vector<ModeRow> {
            { "vu",
              -3.0f,
              0.73f,
              MRVVUMeter::levelRms,
              { -inf, 3.0f },
              1.0f,
              1,
              { -20.0f, -10.0f, -5.0f, 0.0f },
              { -15.0f, -7.0f, -3.0f, -2.0f, -1.0f, 1.0f, 2.0f, 3.0f },
              { { -20.0f, "20" }, { -5.0f, "5" }, { 0.0f, "0" } } },
            // 20 log10 of 1 %, 5 % and 10 % of full scale.
            { "%",
              0.0f,
              0.75f,
              MRVVUMeter::levelRms,
              { -inf, -18.25f },
              0.099999994f,
              0,
              { -40.0f, -26.0206f, -20.0f },
              {},
              { { -40.0f, "1" }, { -26.0206f, "5" }, { -20.0f, "10" } } },
            { "gr", 0.0f, 0.85f, MRVVUMeter::gainRms, { -inf, 0.0f }, 1.0f, 0, grMajor, grMinor, grLabels },
            { "gr", 0.0f, 0.85f, MRVVUMeter::gainFallsAtOnce, { -inf, 0.0f }, 1.0f, 0, grMajor, grMinor, grLabels },
        };
    }();
    return rows;
}

// The radius is limited by the height and by the half width, since the ends of the arc reach
// radius times sinHalfArc to either side of the pivot. The 6 units taken off leave room for the
// figures outside the arc. A view of 200 by 100 is limited by its height and gets 94.
float needleRadiusFor (float w, float h) { return std::min (h, (w * 0.5f) / MRVVUMeter::sinHalfArc) - 6.0f; }

juce::QWKTextStyle captionStyleFor (int typefaceId, gfx::Color4f colour, float size,
                                    const juce::QWKVariationCoordinates& variations)
{
    return juce::QWKTextStyle (typefaceId, toARGB (colour), 1, 0xff111111, 0, size, variations);
}

} // namespace

// Rounds a thirtieth of a second up to whole blocks: at 48000 Hz with blocks of 512, 1600 frames
// are 3.125 blocks, so the ring holds 4 blocks, 2048 frames. A block size of zero or less counts
// as 1, which also avoids dividing by zero.
unsigned MRVVUMeter::ringFrames (int maximumBlockSize, double sampleRate)
{
    const double block = std::max (1, maximumBlockSize);
    return static_cast<unsigned> (block * std::ceil (sampleRate / 30.0 / block));
}

// The pivot lies a tenth of the radius below the bottom edge. With perChannel there is one needle
// for each output channel, and at least one; otherwise a single needle shows all channels
// combined. The buffers must exist before the setters at the end run, because those reset the
// meter.
MRVVUMeter::MRVVUMeter (const SketchProduct& productIn, int sketchIdIn, const QWSketchAudioParams& configuration,
                        bool perChannelIn)
    : MRVSketch (productIn, sketchIdIn, {}), audioConfiguration (configuration), width (spec->bounds.width),
      height (spec->bounds.height), pivotX (width * 0.5f), needleRadius (needleRadiusFor (width, height)),
      pivotRadius (0.2f * needleRadius), pivotY (height + 0.1f * needleRadius),
      historyFrames (ringFrames (configuration.maximumBlockSize, configuration.sampleRate)), perChannel (perChannelIn),
      needleCount (perChannelIn ? static_cast<unsigned> (std::max (1, configuration.outputChannels)) : 1u),
      rawFrames (needleCount, historyFrames), squaredFrames (needleCount, historyFrames)
{
    needlePositions.assign (needleCount, 0.0f);
    needleStates.assign (needleCount, 0.0f);
    writePointers.assign (needleCount, nullptr);
    ring = std::make_unique<MRVCircularBuffer<float>> (needleCount, historyFrames, false);
    const auto mixFrames = static_cast<unsigned> (std::max (1, configuration.maximumBlockSize));
    if (mixBuffer.allocateArray (mixFrames) != 0 || mixBuffer.data() == nullptr) throw std::bad_alloc();
    mixBuffer.clear();

    // The draw functions capture `this`, which stays valid because a sketch can't be copied.
    // Defining a layer gives it the view's metering flag, so the flag of the scale can be cleared
    // only afterwards.
    defineSkiaDrawLayer (0, [this] (gfx::Canvas* canvas) { drawScale (canvas); });
    // The scale stays while metering is off.
    layers[0].metering = false;
    defineSkiaDrawLayer (1, [this] (gfx::Canvas* canvas) { drawNeedles (canvas); });
    // The needles redraw while they or the lamp move; resting, they cost
    // no frames.
    layers[1].animates = [this] { return needlePositions != drawnNeedles || lampLevel != drawnLamp; };

    // The captions come first only as styles; setReferenceLevel then maps the scale and marks
    // layer 0 for repainting, so both layers must be defined by now.
    setCaptions (7, 12.0f, 9.0f, {}, {});
    setReferenceLevel (-18.0f);
    lampThreshold = 1.0f;
    lampIgnoresNeedle = 0;
    lampAnchorX = 2;
    lampAnchorY = 1;
}

MRVVUMeter::~MRVVUMeter() = default;

// ----------------------------------------------------------------- settings

void MRVVUMeter::setMode (int mode)
{
    // A mode outside the table is ignored and the meter keeps its present settings.
    const auto& rows = modeTable();
    if (mode < 0 || mode >= static_cast<int> (rows.size())) return;
    const auto& row = rows[static_cast<std::size_t> (mode)];

    setReferenceLevel (row.reference);
    setNeedlePower (row.power);

    // Queued samples and smoothed states mean levels under one ballistics and gains under another,
    // so none may survive the change. Once a reset has cleared them, a further one only marks the
    // scale for repainting.
    resetMeter();
    ballistics = row.ballistics;
    resetMeter();

    // Only the range that the new ballistics reads is replaced; the other keeps its earlier value.
    if (row.ballistics == levelRms)
        definition.levelRange = row.range;
    else
        definition.gainRange = row.range;
    recomputeDisplayScale();

    lampThreshold = row.lampThreshold;
    lampIgnoresNeedle = row.lampIgnoresNeedle;

    definition.majorMarks = row.majorMarks;
    definition.minorMarks = row.minorMarks;
    recomputeDisplayScale();
    definition.labels = row.labels;
    recomputeDisplayScale();

    if (unitText != row.unit)
    {
        unitText = row.unit;
        captionChanged();
    }
}

void MRVVUMeter::setReferenceLevel (float decibels)
{
    // Setting the same value again must not disturb the needle, as recomputeDisplayScale ends by
    // resetting the meter.
    if (decibels == referenceLevel && ! std::isnan (referenceLevel)) return;
    referenceLevel = decibels;
    recomputeDisplayScale();
}

void MRVVUMeter::setNeedlePower (float power)
{
    if (power == needlePower && ! std::isnan (needlePower)) return;
    needlePower = power;
    recomputeDisplayScale();
}

void MRVVUMeter::setCaptions (int typefaceId, float captionSize, float labelSize,
                              const juce::QWKVariationCoordinates& captionVariations,
                              const juce::QWKVariationCoordinates& labelVariations)
{
    captionStyle = captionStyleFor (typefaceId, captionColour, captionSize, captionVariations);
    labelStyle = captionStyleFor (typefaceId, captionColour, labelSize, labelVariations);
    captionChanged();
}

void MRVVUMeter::captionChanged()
{
    // drawNeedles shapes the caption again at its next repaint, so several changes in a row cost
    // one shaping.
    captionShaped = false;
    // The labels are drawn with the scale, the caption with the needles
    // (over them): both layers, or a meter at rest, whose needle layer
    // is never redrawn, keeps showing the caption of the mode before.
    layers[0].markDirty();
    layers[1].markDirty();
}

// Starts from the decibel definition each time, so repeated calls don't apply the curve twice.
// With a reference of -3 and a power of 0.73, the top of the range at +3 becomes 0 dB, or 1.0, and
// the mark at 0 becomes -3 dB, about 0.777 after the power. The bottom at minus infinity becomes
// 0, so that mark sits 77.7 % along the arc.
void MRVVUMeter::recomputeDisplayScale()
{
    display = definition;
    const auto map = [this] (float& v) {
        // 10^((v + reference) / 20); -infinity gives 0.
        float g = std::exp ((v + referenceLevel) * nepersPerDecibel);
        if (needlePower != 1.0f) g = std::pow (g, needlePower);
        v = g;
    };
    for (auto& v : display.majorMarks)
        map (v);
    for (auto& v : display.minorMarks)
        map (v);
    for (auto& label : display.labels)
        map (label.value);
    map (display.levelRange.lo);
    map (display.levelRange.hi);
    map (display.gainRange.lo);
    map (display.gainRange.hi);
    resetMeter();
}

void MRVVUMeter::darkModeChanged()
{
    // Light and dark alike: the meter sits on a dark face in both schemes.
    // The unit caption is text: at the marks' 40 % white it read at 3.8:1
    // on the face, under the 4.5:1 text needs; at 60 % it reads above 6:1
    // and stays quieter than the figures.
    captionColour = { 1.0f, 1.0f, 1.0f, 0.6f };
    // 0x99 is 153 of 255, the same 0.6 as captionColour. The style holds a colour of its own, so
    // changing captionColour alone would show only after the next setCaptions.
    captionStyle.colour = 0x99FFFFFF;
    // The scale's figures take a stronger ink than its marks: at the marks'
    // 40 % white the turned figures fade to under 2:1 at small sizes.
    labelStyle.colour = 0xD9FFFFFF;
    captionChanged();
}

// -------------------------------------------------------------------- meter

void MRVVUMeter::update (const MeterData& data)
{
    hasData = true;
    const auto& block = dynamic_cast<const SharedMeterTypes::MRVAudioBufferMeter<float>&> (data);
    const auto& buffer = *block.buffer;
    const unsigned channels = buffer.getNumChannels();
    unsigned n = std::min ({ block.frames, buffer.getNumFrames(), historyFrames });
    if (! perChannel) n = std::min (n, mixBuffer.size());
    if (n == 0 || channels == 0) return;

    // A slow render thread loses the oldest samples rather than lagging.
    if (ring->freeSpace() < n) ring->advance (std::min (ring->fill(), n - ring->freeSpace()));

    if (perChannel)
    {
        // Needles beyond the last channel repeat it, so a mono buffer moves two needles alike.
        // Channels beyond the last needle are not shown.
        for (unsigned c = 0; c < needleCount; ++c)
            writePointers[c] = buffer.getChannel (std::min (c, channels - 1));
        ring->write (writePointers.data(), 0, n);
        return;
    }

    float* mix = mixBuffer.data();
    if (ballistics == levelRms)
    {
        // The loudest channel drives the needle.
        vMRV_vAbs (buffer.getChannel (0), mix, n);
        for (unsigned c = 1; c < channels; ++c)
            vMRV_vMaxMag (mix, buffer.getChannel (c), mix, n);
    }
    else
    {
        // The deepest gain reduction drives the needle.
        vMRV_vCopy (buffer.getChannel (0), mix, n);
        for (unsigned c = 1; c < channels; ++c)
            vMRV_vMin (mix, buffer.getChannel (c), mix, n);
    }
    writePointers[0] = mix;
    ring->write (writePointers.data(), 0, n);
}

// Consumes floor(dt * sample rate) samples, 800 for a sixtieth of a second at 48000 Hz, or fewer
// if the ring holds fewer. With none at all the states hold and the needle stays where it is,
// while the lamp may still fade.
void MRVVUMeter::advance (float dt)
{
    hasData = true;
    const double fs = audioConfiguration.sampleRate;
    const auto wanted = static_cast<unsigned> (std::floor (static_cast<double> (dt) * fs));
    const unsigned k = std::min (wanted, ring->fill());

    if (k > 0)
    {
        // The samples are copied out before the ring gives up their space; the lamp below reads
        // the same copy.
        for (unsigned c = 0; c < needleCount; ++c)
            vMRV_vCopy (ring->oldest (c), rawFrames.getChannel (c), k);
        ring->advance (k);

        // 99 % of a step after 300 ms of samples.
        const float a = std::exp (lnOfOnePercent / (static_cast<float> (fs) * 0.3f));
        for (unsigned c = 0; c < needleCount; ++c)
        {
            float* squares = squaredFrames.getChannel (c);
            vMRV_vSq (rawFrames.getChannel (c), squares, k);
            float state = needleStates[c];
            bool smooth = true;
            // A fall is taken over at once and a rise is smoothed. If the gain dips from 1.0 to
            // 0.5, the lowest square is 0.25 and the state jumps from 1.0 to 0.25 in that frame.
            // Smoothing is skipped then, as it would pull the state back up within the same frame;
            // recovery starts with the next one.
            if (ballistics == gainFallsAtOnce)
            {
                float lowest = 0.0f;
                vMRV_min (squares, &lowest, k);
                if (state > lowest)
                {
                    state = lowest;
                    smooth = false;
                }
            }
            if (smooth)
                for (unsigned i = 0; i < k; ++i)
                    state = (state - squares[i]) * a + squares[i];
            needleStates[c] = state;
        }
    }

    const auto& range = ballistics == levelRms ? display.levelRange : display.gainRange;
    bool needleAtTop = false;
    for (unsigned c = 0; c < needleCount; ++c)
    {
        float v = std::sqrt (needleStates[c]);
        // The ends of the range already carry this power, so the root of the state needs it too
        // before the two are compared.
        if (needlePower != 1.0f) v = std::pow (v, needlePower);
        float p = (v - range.lo) / (range.hi - range.lo);
        // Written as a negated comparison because a comparison with NaN is false, which sends NaN
        // to 0 as well.
        if (! (p > 0.0f))
            p = 0.0f; // NaN included
        else if (p >= 1.0f)
            p = 1.0f;
        needlePositions[c] = p;
        needleAtTop = needleAtTop || p >= 1.0f;
    }

    // The gain modes have no lamp: it goes out at once, without the fade.
    if (ballistics != levelRms)
    {
        lampLevel = 0.0f;
        return;
    }
    float peak = 0.0f;
    // Without new samples rawFrames still holds those of an earlier frame, so the peak stays 0 and
    // an old peak can't keep the lamp lit.
    for (unsigned c = 0; c < needleCount && k > 0; ++c)
    {
        float channelPeak = 0.0f;
        vMRV_maxMag (rawFrames.getChannel (c), &channelPeak, k);
        peak = std::max (peak, channelPeak);
    }
    // Each frame the distance to 1 shrinks by lampAttack, or the level itself by lampRelease; a
    // factor of 0.5 would light the lamp as 0, 0.5, 0.75. With lampIgnoresNeedle set only the
    // sample peak counts, otherwise a needle at the top of its range lights it too.
    if (peak >= lampThreshold || (lampIgnoresNeedle == 0 && needleAtTop))
        lampLevel = (lampLevel - 1.0f) * lampAttack + 1.0f;
    else
        lampLevel = lampLevel * lampRelease;
    // Below an alpha step the lamp is out: the decay lands instead of
    // creeping on (and redrawing) for seconds.
    if (lampLevel < lampOff) lampLevel = 0.0f;
}

// Clears the lamp, the smoothed states and the queued samples, but not needlePositions: the needle
// drops when the next advance works from the zeroed states.
void MRVVUMeter::resetMeter()
{
    if (hasData)
    {
        lampLevel = 0.0f;
        std::fill (needleStates.begin(), needleStates.end(), 0.0f);
        if (ring != nullptr) ring->clear();
        hasData = false;
    }
    // Outside the test above on purpose: recomputeDisplayScale relies on this to repaint new marks
    // even if no data has come in since the last reset.
    if (! layers.empty()) layers[0].markDirty();
}

// ------------------------------------------------------------------ drawing

float MRVVUMeter::angle (float p) const { return p * arcSpan - halfArcSpan + quarterTurn; }

// Angles run clockwise from the left, hence both minus signs. Position 0.5 is 90 degrees and
// points straight up, 0 is 47.5 degrees and lies to the left, and 1 is 132.5 degrees and lies to
// the right.
gfx::Point MRVVUMeter::pointAt (float p, float r) const
{
    const float theta = angle (p);
    return { pivotX - r * std::cos (theta), pivotY - r * std::sin (theta) };
}

// Expects a value already mapped by recomputeDisplayScale, not decibels. The result is not
// clamped, so a mark outside the range would land beyond the end of the arc.
float MRVVUMeter::scalePosition (float displayValue) const
{
    const auto& range = ballistics == levelRms ? display.levelRange : display.gainRange;
    return (displayValue - range.lo) / (range.hi - range.lo);
}

// Gives the box as it lies before turning, at the top of the arc, and the angle to turn it about
// the pivot. An index past the last label throws std::out_of_range.
MRVVUMeter::LabelPlacement MRVVUMeter::labelPlacement (std::size_t i) const
{
    const auto& label = display.labels.at (i);
    const gfx::Font& font = labelStyle.font;
    gfx::FontMetrics metrics;
    font.getMetrics (&metrics);
    const float p = scalePosition (label.value);
    const float textWidth = font.measureText (label.text.data(), label.text.size(), gfx::TextEncoding::utf8);
    float x = pivotX;
    if (labelStyle.alignment == juce::QWKTextStyle::alignCentre)
        x -= textWidth * 0.5f;
    else if (labelStyle.alignment == juce::QWKTextStyle::alignRight)
        x -= textWidth;
    x = std::max (x, 2.0f);
    // Puts the middle of the capitals 6 units outside the arc.
    const float baseline = pivotY - (needleRadius + 6.0f) + metrics.capHeight * 0.5f;
    return { gfx::Rect::fromXYWH (x, baseline - metrics.capHeight, textWidth, metrics.capHeight),
             (p * arcSpan - halfArcSpan) * radiansToDegrees };
}

// The bottom of the box is the text's baseline, 14 units above the bottom edge, so descenders
// reach below the box.
gfx::Rect MRVVUMeter::captionBox() const
{
    const gfx::Font& font = captionStyle.font;
    gfx::FontMetrics metrics;
    font.getMetrics (&metrics);
    const float advance = font.measureText (unitText.data(), unitText.size(), gfx::TextEncoding::utf8);
    float x = 0.0f;
    if (captionStyle.alignment == juce::QWKTextStyle::alignCentre)
        x = (width - advance) * 0.5f;
    else if (captionStyle.alignment == juce::QWKTextStyle::alignRight)
        x = width - advance;
    const float baseline = height - 14.0f;
    return gfx::Rect::fromXYWH (x, baseline - metrics.capHeight, advance, metrics.capHeight);
}

// Uses the same placement methods as the drawing code, so the reported boxes follow the painted
// text. Label boxes are reported unturned, with their angle and the pivot; the caption has no
// turn.
std::vector<SketchText> MRVVUMeter::drawnTexts() const
{
    std::vector<SketchText> texts;
    for (std::size_t i = 0; i < display.labels.size(); ++i)
    {
        const auto placed = labelPlacement (i);
        texts.push_back ({ display.labels[i].text, placed.box, placed.degrees, { pivotX, pivotY }, labelStyle.colour });
    }
    texts.push_back ({ unitText, captionBox(), 0.0f, {}, captionStyle.colour });
    return texts;
}

void MRVVUMeter::drawScale (gfx::Canvas* canvas)
{
    if (canvas == nullptr) return;
    const float r = needleRadius;

    gfx::Paint paint (gfx::Color4f { 1.0f, 1.0f, 1.0f, 0.4f });
    paint.setAntiAlias (true);
    paint.setStyle (gfx::Paint::Style::stroke);
    paint.setStrokeWidth (0.5f);
    // All marks and the arc share one path and one stroke, so the translucent white does not build
    // up where a mark meets the arc.
    gfx::Path path;
    for (const float v : display.minorMarks)
    {
        const float p = scalePosition (v);
        path.moveTo (pointAt (p, r - 3.0f)).lineTo (pointAt (p, r));
    }
    for (const float v : display.majorMarks)
    {
        const float p = scalePosition (v);
        path.moveTo (pointAt (p, r - 6.0f)).lineTo (pointAt (p, r));
    }
    // The start is 42.5 degrees left of straight up, which is -90 here; it must agree with pointAt
    // for position 0, or the arc and its marks drift apart.
    path.addArc (gfx::Rect::fromLTRB (pivotX - r, pivotY - r, pivotX + r, pivotY + r), -132.5f, 84.99999f);
    canvas->drawPath (path, paint);

    const gfx::Font& font = labelStyle.font;
    gfx::Paint text (gfx::Color4f::fromColor (labelStyle.colour));
    text.setAntiAlias (true);
    for (std::size_t i = 0; i < display.labels.size(); ++i)
    {
        const auto placed = labelPlacement (i);
        // Each label turns from the unrotated canvas; without the restore the angles would add up.
        const int count = canvas->save();
        canvas->rotate (placed.degrees, pivotX, pivotY);
        canvas->drawString (display.labels[i].text, placed.box.left, placed.box.bottom, font, text);
        canvas->restoreToCount (count);
    }

    // The pivot is below the view, so only a cap of the disc shows, a tenth of the needle radius
    // high.
    gfx::Paint disc (gfx::Color4f { primaryNeedle.r, primaryNeedle.g, primaryNeedle.b, 1.0f });
    disc.setAntiAlias (true);
    canvas->drawCircle (pivotX, pivotY, pivotRadius, disc);
}

void MRVVUMeter::drawNeedles (gfx::Canvas* canvas)
{
    // Recorded even without a canvas, since the layer's animates test compares against these
    // copies and would otherwise keep asking for repaints.
    drawnNeedles = needlePositions;
    drawnLamp = lampLevel;
    if (canvas == nullptr) return;

    gfx::Paint paint;
    paint.setAntiAlias (true);
    paint.setStrokeWidth (1.0f);
    // Counts down so that needle 0 is painted last, on top of the others.
    for (unsigned i = needleCount; i-- > 0;)
    {
        const auto& c = i == 0 ? primaryNeedle : secondaryNeedle;
        paint.setColor4f ({ c.r, c.g, c.b, 1.0f });
        canvas->drawLine ({ pivotX, pivotY }, pointAt (needlePositions[i], needleRadius), paint);
    }

    // The lamp, in a strip along the bottom edge.
    const float x0 = std::max (width * 0.5f - 19.0f, 0.0f);
    const float stripWidth = width - 2.0f * x0;
    const float cx = x0 + stripWidth * static_cast<float> (lampAnchorX) * 0.5f;
    const float cy = height - 14.0f + 14.0f * static_cast<float> (lampAnchorY) * 0.5f;
    gfx::Paint lamp (gfx::Color4f { primaryNeedle.r, primaryNeedle.g, primaryNeedle.b, lampLevel * 0.5f });
    lamp.setAntiAlias (true);
    canvas->drawCircle (cx, cy, 2.5f, lamp);
    // The rim doesn't depend on lampLevel, so the lamp's place stays visible while it is out.
    gfx::Paint rim (gfx::Color4f { primaryNeedle.r, primaryNeedle.g, primaryNeedle.b, 0.35f });
    rim.setAntiAlias (true);
    rim.setStyle (gfx::Paint::Style::stroke);
    rim.setStrokeWidth (0.5f);
    canvas->drawCircle (cx, cy, 2.5f, rim);

    // The unit caption, its bottom on the lamp strip's top.
    if (! captionShaped)
    {
        shapeTextBlob (captionRun, unitText, captionStyle, { 0.0f, 0.0f });
        captionShaped = true;
    }
    // The run is shaped at the origin and placed here, so its position follows the current style
    // and text width.
    const gfx::Rect box = captionBox();
    captionRun.drawInRect (canvas, { box.left, box.bottom }, {}, {});
}
