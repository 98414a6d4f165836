#pragma once

// Renders a sound file through a product's DSP host, the way a host renders
// offline: the whole file, block by block, with the product's offline flag
// set, the latency compensated, and the product's readouts as they stand at
// the end. For listening tests, regression files and profiling; not a
// product feature.

#include "dsp/productbase/MRVHostedProduct.h"
#include "params/ParameterTable.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct MRVRenderProduct
{
    const char* id;               // "0067"
    MRVHostedProduct (*hosted)(); // the product as the DSP host runs it
    unsigned readoutMeterId;      // its readouts, a DataArray at sub-index 0
    unsigned readoutCount;
    const ParameterTable& (*table)(); // its parameters' names and plain ranges
};

// The products this build can render.
const std::vector<MRVRenderProduct>& renderProducts();
const MRVRenderProduct* findRenderProduct (const std::string& id);

// One parameter setting of a render: a plain value within the parameter's
// range. checkSetting gives an empty string for one the product takes,
// otherwise one line naming the setting and what the parameter takes;
// parseSetting reads "INDEX=VALUE" (the renderer's --set) and checks it.
std::string checkSetting (const MRVRenderProduct& product, unsigned index, float value);
struct MRVParsedSetting
{
    unsigned index = 0;
    float value = 0.0f;
    std::string error; // empty when the text is a setting the product takes
};
MRVParsedSetting parseSetting (const MRVRenderProduct& product, const std::string& text);

// The settings of one render together: each one as checkSetting takes it,
// no parameter set twice, HQ Mode, when set, what `hq` says (on is exactly
// 1, as the DSP host reads it), and no follower set while the settings
// turn its link switch on (the plug-in refuses every value but its
// source's then). Empty, or one line naming the setting refused and the
// one it clashes with.
std::string checkSettings (const MRVRenderProduct& product, bool hq,
                           const std::vector<std::pair<unsigned, float>>& settings);

// The settings beside the main layouts a file of that many channels runs
// in (1 mono, 2 stereo): empty, or one line naming the first setting of a
// parameter the layouts fix at another value (the plug-in refuses it
// there), the value and the layout.
std::string checkSettingsForLayout (const MRVRenderProduct& product, unsigned channels,
                                    const std::vector<std::pair<unsigned, float>>& settings);

// The largest block a render runs in, in frames. The DSPs size their
// buffers by the block, about 10 kB a frame (0.6 GB at this size, where a
// one-second file takes two seconds): a block of a billion frames would ask
// for terabytes and run for minutes before an allocation failed. Hosts run
// blocks of a few thousand frames at most.
inline constexpr unsigned kMaxRenderBlock = 65536;

struct MRVRenderOptions
{
    std::string product;
    std::string inputPath;
    std::string outputPath;
    // The rate the DSP runs at and the output file is written at; the
    // samples are taken as they are (no conversion). Default: the file's.
    std::optional<double> sampleRate;
    unsigned blockSize = 512; // 1 to kMaxRenderBlock
    bool hq = false;
    // Plain values by parameter index; together they must pass
    // checkSettings, and checkSettingsForLayout for the input's channels,
    // else nothing is rendered. The render starts with every parameter at
    // the value the plug-in holds with them (ParameterSettings.h): each
    // stored as the plug-in stores it, a follower at its source's value
    // while its link switch is on, a parameter the layout fixes at the
    // fixed value. HQ Mode set here renders exactly as hq does.
    std::vector<std::pair<unsigned, float>> parameters;
};

struct MRVRenderResult
{
    std::string error; // empty on success, else one line saying why
    // The error is the options' (settings that clash, also with the input's
    // layout), not the files' or the machine's.
    bool refused = false;
    unsigned latency = 0; // the plug-in's, as its host hears it
    unsigned channels = 0;
    double sampleRate = 0.0;
    std::size_t frames = 0;
    std::vector<float> readouts;
};

// Reads the input (any format libsndfile reads, 1 or 2 channels), writes a
// 32-bit float WAV of the same length, aligned with the input. An input
// holding no frames or fewer than its header claims, and an output that is
// the input, are refused; the render goes to a temporary file that replaces
// the output only when the render is complete (MRVRenderFiles.h), so a
// failed render leaves any file there as it was.
MRVRenderResult renderFile (const MRVRenderOptions& options);
