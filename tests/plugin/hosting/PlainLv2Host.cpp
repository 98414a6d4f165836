/*
 * Drives an LV2 instance with a test tone, block by block, and mirrors its parameter values in
 * held and heard, both indexed like parameters(). A value from set() waits in the instance's event
 * sequence until run() processes a block; the plug-in's replies then update the mirror.
 */
#include "tests/plugin/hosting/PlainLv2Host.h"

#include <cmath>
#include <stdexcept>

namespace hosting_test
{

PlainLv2Host::PlainLv2Host (const std::string& folder, const std::string& uri, double rate, int maxBlock)
    : instance (folder, uri, rate, maxBlock), sampleRate (rate)
{
    for (const auto& p : instance.parameters())
        held.push_back (p.defaultValue);
    heard.assign (held.size(), 0);
    instance.activate();
}

std::size_t PlainLv2Host::indexOf (const std::string& label) const
{
    for (std::size_t i = 0; i < parameters().size(); ++i)
        if (parameters()[i].name == label) return i;
    throw std::runtime_error ("no LV2 parameter " + label);
}

void PlainLv2Host::set (std::size_t parameter, float value)
{
    // at() throws on a bad index before the unchecked lookup below and before any message is
    // queued.
    held.at (parameter) = value;
    instance.setParameter (parameters()[parameter].property, value);
}

void PlainLv2Host::run (int frames)
{
    auto& inputs = instance.audioInputs();
    for (std::size_t c = 0; c < inputs.size(); ++c)
        for (int i = 0; i < frames; ++i)
        {
            // Two main channels of a tone; any further input is the sidechain.
            const double t = (double) (framesRun + i) / sampleRate;
            // Channel 0 gets 440 Hz, channel 1 gets 660 Hz.
            inputs[c][(std::size_t) i] =
                c < 2 ? (float) (0.316 * std::sin (2.0 * M_PI * (440.0 + 220.0 * (double) c) * t)) : 0.0f;
        }
    instance.run (frames);
    // Keeps the tone's phase continuous: after a 512-frame block the next starts at t = 512 /
    // sampleRate.
    framesRun += frames;
    instance.forEachValueTold ([this] (LV2_URID property, float value) {
        for (std::size_t i = 0; i < parameters().size(); ++i)
            if (parameters()[i].property == property)
            {
                // Replaces whatever set() stored; an unchanged value still counts as heard.
                held[i] = value;
                ++heard[i];
            }
    });
}

} // namespace hosting_test
