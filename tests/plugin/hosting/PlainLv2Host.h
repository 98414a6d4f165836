#pragma once

// An LV2 host of the tests' own that keeps the parameter values the way jalv
// and Ardour do (on plain_lv2::Instance: lilv, no JUCE): it sends a value as
// a patch:Set with the next block and takes it as its own at once, and it
// reads every patch:Set the plug-in writes on its control output after a
// block and takes that value as its own. What it holds is what such a host
// shows, automates and saves.

#include "tests/plugin/hosting/PlainLv2.h"

#include <string>
#include <vector>

namespace hosting_test
{

class PlainLv2Host
{
public:
    // Loads plug-in `uri` from the bundles in `folder`, instantiates and
    // activates it; the host starts with each parameter's declared default.
    // Throws std::runtime_error.
    PlainLv2Host (const std::string& folder, const std::string& uri, double rate, int maxBlock);

    // The plug-in's writable parameters, in its order.
    const std::vector<plain_lv2::Parameter>& parameters() const { return instance.parameters(); }
    // The parameter with the label (the plug-in's parameter name); throws
    // std::runtime_error for none.
    std::size_t indexOf (const std::string& label) const;

    // The host sets a value: sent with the next block, held at once.
    void set (std::size_t parameter, float value);

    // One block of `frames` (≤ the maximum block) of a tone at -10 dBFS on
    // the main inputs (silence on the sidechain), then the plug-in's control
    // output read.
    void run (int frames);

    // What the host holds of a parameter, and how many values the plug-in
    // has told it of that parameter so far.
    float hostValue (std::size_t parameter) const { return held.at (parameter); }
    int valuesHeard (std::size_t parameter) const { return heard.at (parameter); }

    // The plug-in's own state (the bytes of its getStateInformation).
    std::string saveState() { return instance.saveState(); }

private:
    plain_lv2::Instance instance;
    const double sampleRate;
    std::vector<float> held;
    std::vector<int> heard;
    long framesRun = 0;
};

} // namespace hosting_test
