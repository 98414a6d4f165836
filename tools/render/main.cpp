// ostrel_render: a sound file through a product's DSP host, offline.
//
//   ostrel_render --product 0066|0067 --in in.wav --out out.wav
//                 [--rate 48000] [--block 512] [--hq] [--set INDEX=VALUE]...
//
// Prints the reported latency (the output is already aligned with the
// input) and the product's readouts at the end of the file. A --set value
// is a plain value within the parameter's range; anything else (an index
// past the table, a value out of range, nan, inf, text) is refused with the
// parameter's range and exit status 2, before any file is written.
// --set 53=1 (0066) or 36=1 (0067) renders exactly as --hq.

#include "tools/render/MRVOfflineRender.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

int usage (const char* why)
{
    std::fprintf (stderr,
                  "ostrel_render: %s\n"
                  "usage: ostrel_render --product ID --in FILE --out FILE [--rate HZ] [--block N] [--hq]\n"
                  "                     [--set INDEX=VALUE]...\n",
                  why);
    return 2;
}

template <typename T>
bool parse (const std::string& text, T& value)
{
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars (text.data(), end, value);
    return ec == std::errc() && p == end;
}

} // namespace

int main (int argc, char** argv)
{
    MRVRenderOptions options;
    // Read once the product is known (the options come in any order).
    std::vector<std::string> settings;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--hq")
            options.hq = true;
        else if (! hasValue)
            return usage (("missing value after " + arg).c_str());
        else if (arg == "--product")
            options.product = argv[++i];
        else if (arg == "--in")
            options.inputPath = argv[++i];
        else if (arg == "--out")
            options.outputPath = argv[++i];
        else if (arg == "--rate")
        {
            double rate = 0.0;
            if (! parse (argv[++i], rate) || rate <= 0.0) return usage ("--rate takes a positive number");
            options.sampleRate = rate;
        }
        else if (arg == "--block")
        {
            if (! parse (argv[++i], options.blockSize) || options.blockSize == 0)
                return usage ("--block takes a positive whole number");
        }
        else if (arg == "--set")
            settings.emplace_back (argv[++i]);
        else
            return usage (("unknown option " + arg).c_str());
    }
    if (options.product.empty() || options.inputPath.empty() || options.outputPath.empty())
        return usage ("--product, --in and --out are needed");

    const MRVRenderProduct* product = findRenderProduct (options.product);
    if (product == nullptr) return usage (("unknown product " + options.product).c_str());
    for (const auto& text : settings)
    {
        const MRVParsedSetting setting = parseSetting (*product, text);
        if (! setting.error.empty()) return usage (setting.error.c_str());
        options.parameters.emplace_back (setting.index, setting.value);
    }

    const MRVRenderResult r = renderFile (options);
    if (! r.error.empty())
    {
        std::fprintf (stderr, "ostrel_render: %s\n", r.error.c_str());
        return 1;
    }
    std::printf ("latency %u\nframes %zu\nchannels %u\nrate %g\n", r.latency, r.frames, r.channels, r.sampleRate);
    for (std::size_t k = 0; k < r.readouts.size(); ++k)
        std::printf ("readout %zu %g\n", k, (double) r.readouts[k]);
    return 0;
}
