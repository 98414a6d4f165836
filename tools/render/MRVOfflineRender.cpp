#include "tools/render/MRVOfflineRender.h"
#include "tools/render/MRVRenderFiles.h"

#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/host/MRVPublicDSP.h"
#include "dsp/meters/MeterMessaging.h"
#include "products/0066/dsp/MRV0066HostedProduct.h"
#include "products/0066/dsp/MRV0066Meters.h"
#include "products/0066/params/MRV0066Parameters.h"
#include "products/0067/dsp/MRV0067DSP.h"
#include "products/0067/dsp/MRV0067HostedProduct.h"
#include "products/0067/params/MRV0067Parameters.h"
#include "params/ParameterConversions.h"
#include "params/ParameterSettings.h"

#include <sndfile.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <string_view>

namespace
{

struct SndFileCloser
{
    void operator() (SNDFILE* f) const { sf_close (f); }
};
using SndFile = std::unique_ptr<SNDFILE, SndFileCloser>;

MRVRenderResult failed (std::string why)
{
    MRVRenderResult r;
    r.error = std::move (why);
    return r;
}

// A failure of the options, not of the files.
MRVRenderResult refused (std::string why)
{
    MRVRenderResult r = failed (std::move (why));
    r.refused = true;
    return r;
}

// "in.wav is cut short: its header claims 375000 frames, the file holds 24989"
std::string cutShort (const std::string& path, std::uint64_t claimed, std::uint64_t found)
{
    return path + " is cut short: its header claims " + std::to_string (claimed) + " frames, the file holds "
           + std::to_string (found);
}

// JUCE's channel types of the layouts a file maps to (mono is the centre).
std::vector<int> channelTypesFor (unsigned channels)
{
    return channels == 1 ? std::vector<int> { 3 } : std::vector<int> { 1, 2 };
}

QWChannelSet layoutFor (unsigned channels) { return channels == 1 ? QWChannelSet::mono : QWChannelSet::stereo; }

// The shortest text that reads back as the float.
std::string number (float value)
{
    char text[32];
    const auto [end, ec] = std::to_chars (text, text + sizeof text, value);
    return ec == std::errc() ? std::string (text, end) : std::string ("?");
}

std::string indexRange (const MRVRenderProduct& product)
{
    return "product " + std::string (product.id) + " has parameters 0 to " + std::to_string (product.table().size() - 1);
}

// "Ratio (1)"
std::string parameterName (const ParameterTable& table, unsigned index)
{
    return std::string (table.descriptor (index).name) + " (" + std::to_string (index) + ")";
}

// "Ratio (1) takes 1 to 20"
std::string whatItTakes (const ParameterTable& table, unsigned index)
{
    const float a = rangeStart (table, index), b = rangeEnd (table, index);
    return parameterName (table, index) + " takes " + number (std::min (a, b)) + " to " + number (std::max (a, b));
}

// "--set 3=-20"
std::string settingText (unsigned index, float value)
{
    return "--set " + std::to_string (index) + "=" + number (value);
}

// The whole text as a number of the type; false for empty text, trailing
// characters or a value the type cannot hold.
template <typename T>
bool readWhole (std::string_view text, T& value)
{
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars (text.data(), end, value);
    return ! text.empty() && ec == std::errc() && p == end;
}

// True when the whole text is a finite number; value is then the float it
// rounds to, −0 read as 0. from_chars calls a number beyond a float's
// exponents out of range and leaves the value alone, yet -1e-400 is a
// number: one too small reads as the zero (or subnormal) it rounds to, one
// too large as an infinity, which no parameter's range holds. False for
// text, nan and inf.
bool readFiniteNumber (std::string_view text, float& value)
{
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars (text.data(), end, value);
    if (text.empty() || p != end) return false;
    if (ec == std::errc::result_out_of_range)
    {
        // The whole text matched, so it is a plain decimal number, which
        // strtod reads alike in the C locale this program runs in; it tells
        // an overflow (±HUGE_VAL) from an underflow (±0 or a subnormal).
        const double wide = std::strtod (std::string (text).c_str(), nullptr);
        const float huge = std::numeric_limits<float>::infinity();
        value = std::fabs (wide) > std::numeric_limits<float>::max() ? (wide < 0 ? -huge : huge) : (float) wide;
    }
    else if (ec != std::errc() || ! std::isfinite (value))
        return false;
    if (value == 0.0f) value = 0.0f;
    return true;
}

// The settings in the parameter model's form.
std::vector<PlainSetting> plainSettings (const std::vector<std::pair<unsigned, float>>& settings)
{
    std::vector<PlainSetting> plain;
    for (const auto& [index, value] : settings)
        plain.push_back ({ index, value });
    return plain;
}

// "--set 15=3: Soft Clip Output (15) follows Soft Clip Input (11) while
// --set 10=1 turns Soft Clip In/Out Link (10) on"
std::string heldByItsLink (const ParameterTable& table, const std::vector<std::pair<unsigned, float>>& settings,
                           const HeldFollower& held)
{
    const auto [index, value] = settings[held.setting];
    const auto source = (unsigned) table.descriptor (index).followSource;
    const std::string linkSwitch = parameterName (table, held.linkSwitch);
    return settingText (index, value) + ": " + parameterName (table, index) + " follows "
           + parameterName (table, source) + " while "
           + (held.switchSetting
                  ? settingText (held.linkSwitch, settings[*held.switchSetting].second) + " turns " + linkSwitch + " on"
                  : linkSwitch + " is on by default");
}

// "stereo (a file of 2 channels)"
std::string layoutText (unsigned channels)
{
    return std::string (channels == 1 ? "mono" : "stereo") + " (a file of " + std::to_string (channels)
           + (channels == 1 ? " channel)" : " channels)");
}

// Written so that NaN fails too.
bool inRange (const ParameterTable& table, unsigned index, float value)
{
    const float a = rangeStart (table, index), b = rangeEnd (table, index);
    return value >= std::min (a, b) && value <= std::max (a, b);
}

} // namespace

std::string checkSetting (const MRVRenderProduct& product, unsigned index, float value)
{
    const ParameterTable& table = product.table();
    const std::string setting = settingText (index, value) + ": ";
    if (index >= table.size()) return setting + indexRange (product);
    if (! inRange (table, index, value)) return setting + whatItTakes (table, index);
    return {};
}

MRVParsedSetting parseSetting (const MRVRenderProduct& product, const std::string& text)
{
    MRVParsedSetting s;
    const auto fail = [&] (const std::string& why) {
        s.error = "--set '" + text + "': " + why;
        return s;
    };
    const auto eq = text.find ('=');
    if (eq == std::string::npos || ! readWhole (std::string_view (text).substr (0, eq), s.index))
        return fail ("takes INDEX=VALUE, INDEX a whole number; " + indexRange (product));
    if (s.index >= product.table().size()) return fail (indexRange (product));
    if (! readFiniteNumber (std::string_view (text).substr (eq + 1), s.value))
        return fail ("VALUE must be a finite number; " + whatItTakes (product.table(), s.index));
    if (! inRange (product.table(), s.index, s.value)) return fail (whatItTakes (product.table(), s.index));
    return s;
}

std::string checkSettings (const MRVRenderProduct& product, bool hq,
                           const std::vector<std::pair<unsigned, float>>& settings)
{
    const unsigned hqIndex = product.hosted().parameters.hq;
    for (auto s = settings.begin(); s != settings.end(); ++s)
    {
        const auto [index, value] = *s;
        if (std::string why = checkSetting (product, index, value); ! why.empty()) return why;
        // The later value would win without a word.
        for (auto earlier = settings.begin(); earlier != s; ++earlier)
            if (earlier->first == index)
                return settingText (index, value) + ": " + parameterName (product.table(), index)
                       + " is already set by " + settingText (index, earlier->second);
        // The render sets HQ Mode by hq first, then by the settings: the
        // setting would win without a word.
        if (hq && index == hqIndex && value != 1.0f)
            return settingText (index, value) + " contradicts --hq, which sets "
                   + parameterName (product.table(), index) + " to 1";
    }
    // The plug-in ignores every value but the source's while the link holds
    // the follower: the setting would be dropped without a word.
    if (const auto held = findHeldFollower (product.table(), plainSettings (settings)))
        return heldByItsLink (product.table(), settings, *held);
    return {};
}

std::string checkSettingsForLayout (const MRVRenderProduct& product, unsigned channels,
                                    const std::vector<std::pair<unsigned, float>>& settings)
{
    const auto layout = (std::int32_t) layoutFor (channels);
    const auto fixed = findLayoutFixedSetting (product.table(), { layout, layout }, plainSettings (settings));
    if (! fixed) return {};
    const auto [index, value] = settings[fixed->setting];
    return settingText (index, value) + ": " + parameterName (product.table(), index) + " is fixed at "
           + number (fixed->fixedPlain) + " in " + layoutText (channels);
}

const std::vector<MRVRenderProduct>& renderProducts()
{
    static const std::vector<MRVRenderProduct> products {
        { "0066", &mrv0066HostedProduct, softClipReadouts, 12, &MRV0066::parameterTable },
        { "0067", &mrv0067HostedProduct, readoutMeter, 12, &MRV0067::parameterTable },
    };
    return products;
}

const MRVRenderProduct* findRenderProduct (const std::string& id)
{
    for (const auto& p : renderProducts())
        if (id == p.id) return &p;
    return nullptr;
}

MRVRenderResult renderFile (const MRVRenderOptions& options)
{
    MRVRenderResult result;
    const MRVRenderProduct* product = findRenderProduct (options.product);
    if (product == nullptr) return refused ("unknown product '" + options.product + "'");
    if (options.blockSize == 0 || options.blockSize > kMaxRenderBlock)
        return refused ("block size must be 1 to " + std::to_string (kMaxRenderBlock));
    // A value outside a parameter's range (or not a number) is nothing the
    // plug-in would ever run: the DSP may divide by it, index a table with
    // it or write a file of NaN. Of two settings that clash, one would be
    // dropped without a word.
    if (std::string why = checkSettings (*product, options.hq, options.parameters); ! why.empty())
        return refused (std::move (why));

    if (std::string why = outputIsInput (options.inputPath, options.outputPath); ! why.empty())
        return refused (std::move (why));

    SF_INFO inInfo {};
    SndFile in (sf_open (options.inputPath.c_str(), SFM_READ, &inInfo));
    if (! in) return failed ("cannot read " + options.inputPath + ": " + sf_strerror (nullptr));
    if (inInfo.channels < 1 || inInfo.channels > 2)
        return failed (options.inputPath + " has " + std::to_string (inInfo.channels)
                       + " channels; 1 or 2 are rendered");

    const unsigned channels = (unsigned) inInfo.channels;
    // Before anything is written: the plug-in would hold the parameter at
    // the layout's value, and the setting would be dropped without a word.
    if (std::string why = checkSettingsForLayout (*product, channels, options.parameters); ! why.empty())
        return refused (std::move (why));
    const double rate = options.sampleRate.value_or ((double) inInfo.samplerate);
    const std::size_t frames = (std::size_t) std::max<sf_count_t> (inInfo.frames, 0);
    // libsndfile reports the frames present, not those the header claims: a
    // file cut short would render as the part that is left, with success.
    const std::optional<std::uint64_t> claimed = headerFrames (options.inputPath);
    if (claimed && *claimed > frames)
        return failed (cutShort (options.inputPath, *claimed, frames) + "; nothing rendered");
    if (frames == 0) return failed (options.inputPath + " holds no frames (its header claims 0); nothing to render");

    // Opened before the DSP host starts its work thread, so that only this
    // thread can take a signal while the temporary file is being made.
    MRVPendingOutput output;
    if (std::string why = output.open (options.outputPath); ! why.empty()) return failed (std::move (why));

    std::unique_ptr<MRVPublicDSP> host;
    try
    {
        const MRVHostedProduct hosted = product->hosted();
        host =
            std::make_unique<MRVPublicDSP> (hosted, options.blockSize, rate, channels, channels, 0,
                                            layoutFor (channels), layoutFor (channels), QWChannelSet::none, options.hq);
        host->setChannelTypes (channelTypesFor (channels));
        // Every value the plug-in would hold with the settings, as its
        // processor gives a new DSP host all of them; HQ Mode first.
        const unsigned hqIndex = hosted.parameters.hq;
        std::vector<PlainSetting> given = plainSettings (options.parameters);
        if (options.hq) given.insert (given.begin(), PlainSetting { hqIndex, 1.0f });
        const auto layout = (std::int32_t) layoutFor (channels);
        const std::vector<float> values = settledValues (product->table(), { layout, layout }, given);
        host->setParameter (hqIndex, values[hqIndex], false);
        for (unsigned k = 0; k < values.size(); ++k)
            if (k != hqIndex) host->setParameter (k, values[k], false);
        host->waitForWorkThread();
        host->reset();
    }
    catch (const std::exception& e)
    {
        return failed (std::string ("cannot run the product at this rate and layout: ") + e.what());
    }
    host->getActiveDSP().setNonRealtime (true);

    // The readouts as the editor receives them, delivered after every block.
    MeterMessaging& meters = *host->getActiveDSP().getMeterMessaging();
    meters.unsubscribeAll();
    meters.subscribe<SharedMeterTypes::DataArray<float>> (
        product->readoutMeterId, 0,
        [&result] (const MeterData& d) {
            const auto& a = dynamic_cast<const SharedMeterTypes::DataArray<float>&> (d);
            result.readouts.assign (a.values.get(), a.values.get() + a.count);
        },
        product->readoutCount);
    meters.resume();

    SF_INFO outInfo { .frames = 0,
                      .samplerate = (int) rate,
                      .channels = (int) channels,
                      .format = SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                      .sections = 0,
                      .seekable = 0 };
    SndFile out (output.directPath().empty() ? sf_open_fd (output.descriptor(), SFM_WRITE, &outInfo, SF_FALSE)
                                             : sf_open (output.directPath().c_str(), SFM_WRITE, &outInfo));
    if (! out) return failed ("cannot write " + options.outputPath + ": " + sf_strerror (nullptr));

    // The first `latency` output frames precede the input's first frame and
    // are dropped; the input is followed by as much silence, so its last
    // frame comes out. Not a frame more: the product measures what it
    // processes, and a last block filled up with silence would lower the
    // loudness readouts by an amount that grew with the block size (−5.7
    // instead of −5.5 LUFS for 5 s of a steady tone in blocks of 20000).
    const unsigned latency = host->getReportedLatency();
    const unsigned block = options.blockSize;
    std::vector<float> interleaved ((std::size_t) block * channels);
    MRVAudioBuffer<float> inBuffer (channels, block), outBuffer (channels, block), sidechain (1, block);
    std::size_t read = 0, skipped = 0, written = 0;
    while (written < frames)
    {
        const std::size_t processed = skipped + written;
        const unsigned n = (unsigned) std::min<std::size_t> (block, latency + frames - processed);
        std::fill (interleaved.begin(), interleaved.end(), 0.0f);
        if (read < frames)
        {
            const sf_count_t got =
                sf_readf_float (in.get(), interleaved.data(), (sf_count_t) std::min<std::size_t> (n, frames - read));
            // A coded file (FLAC, Ogg) shows that it is cut short only here.
            if (got <= 0)
                return failed (cutShort (options.inputPath, frames, read) + " (" + sf_strerror (in.get())
                               + "); nothing rendered");
            read += (std::size_t) got;
        }
        for (unsigned c = 0; c < channels; ++c)
            for (unsigned i = 0; i < n; ++i)
                inBuffer.getChannel (c)[i] = interleaved[(std::size_t) i * channels + c];

        host->processBlock (inBuffer, outBuffer, sidechain, n, false);
        meters.deliverToSubscribers();

        const unsigned skip = (unsigned) std::min<std::size_t> (n, latency - skipped);
        skipped += skip;
        const unsigned keep = (unsigned) std::min<std::size_t> (n - skip, frames - written);
        for (unsigned c = 0; c < channels; ++c)
            for (unsigned i = 0; i < keep; ++i)
                interleaved[(std::size_t) i * channels + c] = outBuffer.getChannel (c)[skip + i];
        if (keep > 0 && sf_writef_float (out.get(), interleaved.data(), keep) != (sf_count_t) keep)
            return failed ("cannot write " + options.outputPath + ": " + sf_strerror (out.get()));
        written += keep;
    }
    // libsndfile writes the header's sizes when it closes the file.
    if (const int error = sf_close (out.release()); error != 0)
        return failed ("cannot write " + options.outputPath + ": " + sf_error_number (error));
    if (std::string why = output.commit(); ! why.empty()) return failed (std::move (why));

    // What the plug-in reports to its host for the same DSP (it delays its
    // output by the difference, which the alignment here leaves out).
    result.latency = MRVPublicDSP::hostLatencyFor (latency);
    result.channels = channels;
    result.sampleRate = rate;
    result.frames = frames;
    return result;
}
