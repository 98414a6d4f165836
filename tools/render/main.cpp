// ostrel_render: a sound file through a product's DSP host, offline.
//
//   ostrel_render --product 0066|0067 --in in.wav --out out.wav
//                 [--rate 48000] [--block 512] [--hq] [--set INDEX=VALUE]...
//   ostrel_render --help
//
// Prints the latency the plug-in reports to its host for these settings (the
// output is already aligned with the input) and the product's readouts at the
// end of the file. A --set value is a plain value within the parameter's
// range; anything else (an index past the table, a value out of range, nan,
// inf, text) is refused with the parameter's range and exit status 2, before
// any file is written, as is an output that is the input, a rate the DSP does
// not run at and a block size beyond kMaxRenderBlock. Each option is given
// once and each parameter set once: a repeat, HQ Mode set to anything but 1
// beside --hq, a link's follower set while the settings turn its switch on,
// and (once the input is open) a parameter the file's layout fixes set to
// another value, are refused likewise. The render starts at the values the
// plug-in would hold with the settings (MRVOfflineRender.h). An input that
// cannot be rendered (unreadable, cut short, empty) ends with exit status 1
// and no output. The output replaces an existing file only once complete: a
// failed render, or one ended by SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGXFSZ
// (a file size limit, ulimit -f), leaves it as it was.
// --set 53=1 (0066) or 36=1 (0067) renders exactly as --hq.

#include "tools/render/MRVOfflineRender.h"
#include "tools/render/MRVRenderFiles.h"

#include "dsp/host/MRVPublicDSP.h"

#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

constexpr const char* usageText =
    "usage: ostrel_render --product ID --in FILE --out FILE [--rate HZ] [--block N] [--hq]\n"
    "                     [--set INDEX=VALUE]...\n";

int usage (const char* why)
{
    std::fprintf (stderr, "ostrel_render: %s\n%s", why, usageText);
    return 2;
}

// Removes the unfinished output, then ends the process by the signal as it
// would have ended without this handler (SA_RESETHAND restored the default).
extern "C" void onTerminationSignal (int signal)
{
    removePendingOutput();
    std::raise (signal);
}

void removeOutputOnTermination()
{
    for (const int signal : pendingOutputSignals)
    {
        struct sigaction action {};
        // A signal the caller ignores (nohup) stays ignored.
        if (sigaction (signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
        action = {};
        action.sa_handler = onTerminationSignal;
        action.sa_flags = SA_RESETHAND;
        sigemptyset (&action.sa_mask);
        sigaction (signal, &action, nullptr);
    }
}

template <typename T>
bool parse (const std::string& text, T& value)
{
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars (text.data(), end, value);
    return ec == std::errc() && p == end;
}

// The options that take a value, the word after them.
bool takesValue (const std::string& option)
{
    for (const char* o : { "--product", "--in", "--out", "--rate", "--block", "--set" })
        if (option == o) return true;
    return false;
}

// A rate the DSP runs at and a WAV header can hold: a whole number of Hz
// within the DSP host's range (NaN and infinities fail the range).
bool isRenderRate (double rate) { return MRVPublicDSP::isSampleRateSupported (rate) && std::floor (rate) == rate; }

// "--rate 1e9: takes a whole number of Hz from 8000 to 768000"
std::string badRate (const std::string& text)
{
    return "--rate " + text + ": takes a whole number of Hz from " + std::to_string ((int) MRVPublicDSP::kMinSampleRate)
           + " to " + std::to_string ((int) MRVPublicDSP::kMaxSampleRate);
}

std::string badBlock (const std::string& text)
{
    return "--block " + text + ": takes a whole number of frames from 1 to " + std::to_string (kMaxRenderBlock);
}

// "--in b.wav: given twice, first as --in a.wav"; "--hq: given twice"
std::string givenTwice (const std::string& option, bool flag, const std::string& value, const std::string& first)
{
    if (flag) return option + ": given twice";
    return option + " " + value + ": given twice, first as " + option + " " + first;
}

} // namespace

int main (int argc, char** argv)
{
    MRVRenderOptions options;
    // Read once the product is known (the options come in any order).
    std::vector<std::string> settings;
    // The options but --set given so far, with their values: a second one
    // would replace the first without a word.
    std::map<std::string, std::string> given;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h")
        {
            std::fputs (usageText, stdout);
            return 0;
        }
        const bool flag = arg == "--hq";
        if (! flag && ! takesValue (arg)) return usage (("unknown option " + arg).c_str());
        if (! flag && ! hasValue) return usage (("missing value after " + arg).c_str());
        const std::string value = flag ? "" : argv[++i];
        if (arg != "--set")
            if (const auto [first, fresh] = given.emplace (arg, value); ! fresh)
                return usage (givenTwice (arg, flag, value, first->second).c_str());

        if (flag)
            options.hq = true;
        else if (arg == "--product")
            options.product = value;
        else if (arg == "--in")
            options.inputPath = value;
        else if (arg == "--out")
            options.outputPath = value;
        else if (arg == "--rate")
        {
            double rate = 0.0;
            if (! parse (value, rate) || ! isRenderRate (rate)) return usage (badRate (value).c_str());
            options.sampleRate = rate;
        }
        else if (arg == "--block")
        {
            if (! parse (value, options.blockSize) || options.blockSize == 0 || options.blockSize > kMaxRenderBlock)
                return usage (badBlock (value).c_str());
        }
        else
            settings.push_back (value); // --set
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
    if (const std::string why = checkSettings (*product, options.hq, options.parameters); ! why.empty())
        return usage (why.c_str());

    if (const std::string why = outputIsInput (options.inputPath, options.outputPath); ! why.empty())
        return usage (why.c_str());

    removeOutputOnTermination();
    const MRVRenderResult r = renderFile (options);
    if (r.refused) return usage (r.error.c_str());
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
