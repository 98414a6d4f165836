#pragma once

// An LV2 host of the tests' own, on lilv and the LV2 headers alone (no
// JUCE), that keeps the parameter values the way jalv and Ardour do: it
// sends a value as a patch:Set with the next block and takes it as its own at
// once, and it reads every patch:Set the plug-in writes on its control
// output after a block and takes that value as its own. What it holds is
// what such a host shows, automates and saves.

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace hosting_test
{

class Lv2Features;

// JUCE's base-64 text of `bytes` (MemoryBlock::toBase64Encoding: the byte
// count, a dot, then six bits a character, least significant first), as
// JUCE's LV2 wrapper stores a state, and back (empty for malformed text).
std::string juceBase64Encode (const std::string& bytes);
std::string juceBase64Decode (const std::string& text);

class PlainLv2Host
{
public:
    struct Failure : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    // A writable parameter the plug-in declares, in the description's order
    // (the plug-in's parameter order).
    struct Parameter
    {
        std::string uri;
        LV2_URID urid = 0;
        std::string label;
        float minimum = 0.0f, maximum = 1.0f, defaultValue = 0.0f;
    };

    // Loads plug-in `uri` from the bundles in `folder`, instantiates and
    // activates it (features: urid:map, options with the block size and
    // rate, bounded blocks) and connects every port; the host starts with
    // each parameter's declared default. Throws Failure.
    PlainLv2Host (const std::string& folder, const std::string& uri, double rate, int maxBlock);
    ~PlainLv2Host();
    PlainLv2Host (const PlainLv2Host&) = delete;
    PlainLv2Host& operator= (const PlainLv2Host&) = delete;

    const std::vector<Parameter>& parameters() const noexcept { return declared; }
    // The parameter with the label (the plug-in's parameter name); throws
    // Failure for none.
    std::size_t indexOf (const std::string& label) const;

    // The host sets a value: sent with the next block, held at once.
    void set (std::size_t parameter, float value);

    // Runs one block of `frames` (≤ maxBlock) of a tone at -10 dBFS on the
    // main inputs (silence on the sidechain), then reads the plug-in's
    // control output.
    void run (int frames);

    // What the host holds of a parameter, and how many values the plug-in
    // has told it of that parameter so far.
    float hostValue (std::size_t parameter) const { return held.at (parameter); }
    int valuesHeard (std::size_t parameter) const { return heard.at (parameter); }
    // The latency the plug-in reports on its latency port (after a block).
    float reportedLatency() const noexcept { return latency; }
    const std::vector<std::vector<float>>& outputs() const noexcept { return audioOut; }

    // The plug-in's own state through its state interface (the bytes JUCE's
    // wrapper stores as base-64 text), and a restore of such bytes.
    std::string saveState();
    void restoreState (const std::string& bytes);

private:
    struct AtomBuffer
    {
        alignas (8) std::uint8_t bytes[65536];
    };

    void connectPorts();
    void writeControlInput();
    void readControlOutput();

    const double sampleRate;
    const int blockLimit;
    std::unique_ptr<Lv2Features> features;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    std::vector<Parameter> declared;
    std::vector<float> held;
    std::vector<int> heard;
    std::vector<std::pair<std::size_t, float>> toSend;
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<float> controls;
    float latency = 0.0f;
    std::unique_ptr<AtomBuffer> controlIn, controlOut;
    std::int64_t framesRun = 0;
};

} // namespace hosting_test
