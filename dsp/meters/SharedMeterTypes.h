#pragma once

#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/meters/MeterData.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// The meter elements the audio thread sends to the editor. Each one owns its
// storage, sized once when a subscription creates the ring; the producer
// overwrites it in place, so pushing never allocates.
namespace SharedMeterTypes
{

// One reading (a level, a gain reduction).
template <typename T>
class DataPoint final : public MeterData
{
public:
    DataPoint() = default;

    bool sameAs (const DataPoint& other) const { return value == other.value; }

    // Less than steps[0] away from the reference (see DataArray::within).
    bool within (const DataPoint& reference, const std::vector<float>& steps) const
    {
        return ! steps.empty() && std::abs (value - reference.value) < steps[0];
    }

    void copyFrom (const DataPoint& other) { value = other.value; }

    T value {};
};

// A short array of readings (a spectrum, per-channel levels); count of the
// capacity values are valid.
template <typename T>
class DataArray final : public MeterData
{
public:
    explicit DataArray (unsigned length) : capacity (length), values (std::make_unique<T[]> (length)) {}

    // Keeps the first min(n, capacity) of in.
    void assign (const T* in, unsigned n)
    {
        count = std::min (n, capacity);
        std::copy (in, in + count, values.get());
    }

    bool sameAs (const DataArray& other) const
    {
        return count == other.count && std::equal (values.get(), values.get() + count, other.values.get());
    }

    // As many values as the reference, each less than its step away from
    // the reference's (values past the steps compare exactly; an infinite
    // step lets its value change freely, a NaN never compares close).
    bool within (const DataArray& reference, const std::vector<float>& steps) const
    {
        if (count != reference.count) return false;
        for (unsigned i = 0; i < count; ++i)
        {
            const T a = values[i], b = reference.values[i];
            if (a == b) continue;
            if (i >= steps.size() || ! (std::abs (a - b) < steps[i])) return false;
        }
        return true;
    }

    void copyFrom (const DataArray& other) { assign (other.values.get(), other.count); }

    unsigned capacity;
    std::unique_ptr<T[]> values;
    unsigned count = 0;
};

// A block of audio (for scopes and meters that measure on the render
// thread); frames of the buffer's frames are valid.
template <typename T>
class MRVAudioBufferMeter final : public MeterData
{
public:
    MRVAudioBufferMeter (unsigned channels, unsigned maxFrames)
        : buffer (std::make_unique<MRVAudioBuffer<T>> (channels, maxFrames))
    {}

    // Copies n frames of block with the buffers' channel rule, converting the
    // sample type. A block longer than the element keeps its first frames:
    // the element never grows on the audio thread.
    template <typename U>
    void assign (const MRVAudioBuffer<U>& block, unsigned n)
    {
        frames = std::min (n, buffer->getNumFrames());
        buffer->copyFrom (block, frames);
    }

    // The same samples; or, for blocks of different lengths (a host's
    // blocks, decimated points), every channel of both holding one and the
    // same value throughout (silence, a gain at rest).
    bool sameAs (const MRVAudioBufferMeter& other) const
    {
        if (buffer->getNumChannels() != other.buffer->getNumChannels()) return false;
        for (unsigned c = 0; c < buffer->getNumChannels(); ++c)
        {
            const T* mine = buffer->getChannel (c);
            const T* theirs = other.buffer->getChannel (c);
            if (frames == other.frames)
            {
                if (! std::equal (mine, mine + frames, theirs)) return false;
                continue;
            }
            if (frames == 0 || other.frames == 0) return false;
            const T value = mine[0];
            const auto isValue = [value] (T x) { return x == value; };
            if (! std::all_of (mine, mine + frames, isValue) || ! std::all_of (theirs, theirs + other.frames, isValue))
                return false;
        }
        return true;
    }

    // Every channel's peak within steps[0] dB and mean square within
    // steps[1] dB of the reference's: a block that a level view would draw
    // where it drew the reference. A missing step compares exactly, an
    // infinite one not at all; two silent channels agree, a silent and a
    // sounding one (or a NaN) do not.
    bool within (const MRVAudioBufferMeter& reference, const std::vector<float>& steps) const
    {
        if (buffer->getNumChannels() != reference.buffer->getNumChannels()) return false;
        const float peakStep = steps.size() > 0 ? steps[0] : 0.0f;
        const float powerStep = steps.size() > 1 ? steps[1] : 0.0f;
        for (unsigned c = 0; c < buffer->getNumChannels(); ++c)
        {
            const Levels mine = levels (c), theirs = reference.levels (c);
            if (! closeInDb (mine.peak, theirs.peak, 20.0, peakStep)) return false;
            if (! closeInDb (mine.meanSquare, theirs.meanSquare, 10.0, powerStep)) return false;
        }
        return true;
    }

    void copyFrom (const MRVAudioBufferMeter& other) { assign (*other.buffer, other.frames); }

    std::unique_ptr<MRVAudioBuffer<T>> buffer;
    unsigned frames = 0;

private:
    struct Levels
    {
        double peak = 0.0, meanSquare = 0.0;
    };

    Levels levels (unsigned channel) const
    {
        Levels l;
        const T* x = buffer->getChannel (channel);
        for (unsigned i = 0; i < frames; ++i)
        {
            const double v = static_cast<double> (x[i]);
            l.peak = std::max (l.peak, std::abs (v));
            l.meanSquare += v * v;
        }
        if (frames > 0) l.meanSquare /= frames;
        // std::max drops a NaN sample; the sum keeps it.
        if (std::isnan (l.meanSquare)) l.peak = l.meanSquare;
        return l;
    }

    // factor: 20 for amplitudes, 10 for powers.
    static bool closeInDb (double a, double b, double factor, float step)
    {
        if (a == b || std::isinf (step)) return true;
        if (! (a > 0.0) || ! (b > 0.0)) return false;
        return std::abs (factor * std::log10 (a / b)) < static_cast<double> (step);
    }
};

} // namespace SharedMeterTypes
