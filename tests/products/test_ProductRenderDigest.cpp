// Both products rendered through the DSP host, as a plug-in host drives
// them, must give the same output bits as the build whose digests are
// recorded in render_digests.txt. It guards refactorings that must not
// change a single sample (shared state, shared gain loops): over a second of
// noise per case, every parameter redrawn scene by scene so the easings
// ramp, at the host rate and in HQ Mode, stereo, mono, 5.1 and with a
// sidechain.
//
// The kernels are chosen by processor (fused multiply-adds, AVX-512
// unrolling), so the digests are recorded per instruction-set level; on a
// processor with no recorded entry the test is skipped. To record them:
//   OSTREL_RECORD_DIGESTS=1 test_products_render_digest
// prints the lines for this processor.

#include "platform/cpu/MRVCPUDetect.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/host/MRVPublicDSP.h"
#include "products/0066/dsp/MRV0066HostedProduct.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0066/params/MRV0066Parameters.h"
#include "products/0067/dsp/MRV0067HostedProduct.h"
#include "products/0067/dsp/MRV0067ParameterIndex.h"
#include "products/0067/params/MRV0067Parameters.h"
#include "tests/dsp/host/HostRig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{

struct DigestCase
{
    const char* name;
    int product; // 66 or 67
    double rate;
    unsigned block;
    unsigned channels;
    unsigned sidechains;
    bool hq;
};

// FNV-1a over the bytes of every output sample, channel after channel per
// block.
struct Fnv1a
{
    std::uint64_t h = 14695981039346656037ull;
    void add (const void* data, std::size_t bytes)
    {
        const auto* p = static_cast<const unsigned char*> (data);
        for (std::size_t i = 0; i < bytes; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
    }
};

std::vector<int> channelTypesFor (unsigned channels)
{
    if (channels == 6) return { 1, 2, 3, 4, 5, 6 }; // left, right, centre, LFE, surrounds
    if (channels == 2) return { 1, 2 };
    return { 3 };
}

template <std::size_t N>
std::uint64_t renderDigest (const DigestCase& k, const MRVHostedProduct& product,
                            const std::array<ParameterShortInfo, N>& table, unsigned skipIndex)
{
    std::vector<float> defaults;
    for (const auto& row : table)
        defaults.push_back (row.defaultValue);
    const auto prepared = host_test::makePreparedHost (product,
                                                       { .blockSize = k.block,
                                                         .sampleRate = k.rate,
                                                         .inputs = k.channels,
                                                         .outputs = k.channels,
                                                         .sidechains = k.sidechains,
                                                         .hq = k.hq },
                                                       channelTypesFor (k.channels), defaults);
    MRVPublicDSP& host = *prepared;
    const unsigned hqIndex = product.parameters.hq;

    std::mt19937 rng (1234u + (unsigned) k.product);
    std::normal_distribution<float> noise (0.0f, 0.35f);
    std::uniform_real_distribution<float> u (0.0f, 1.0f);
    MRVAudioBuffer<float> in (k.channels, k.block), out (k.channels, k.block),
        sidechain (std::max (1u, k.sidechains), k.block);

    Fnv1a digest;
    const unsigned latency = host.getReportedLatency();
    digest.add (&latency, sizeof latency);
    const auto total = (std::size_t) (1.25 * k.rate);
    const auto scene = (std::size_t) (0.15 * k.rate);
    std::size_t nextScene = scene;
    unsigned blockIndex = 0;
    for (std::size_t done = 0; done < total; ++blockIndex)
    {
        if (done >= nextScene)
        {
            // A new scene: about a third of the parameters move somewhere
            // in their range, the rest stay where they are.
            for (unsigned p = 0; p < N; ++p)
                if (p != hqIndex && p != skipIndex && u (rng) < 0.35f)
                    host.setParameter (p, table[p].minValue + u (rng) * (table[p].maxValue - table[p].minValue),
                                       false);
            nextScene += scene;
        }
        // Hosts do not always deliver whole blocks.
        const unsigned n = (unsigned) std::min<std::size_t> (blockIndex % 4 == 3 ? k.block / 3 + 1 : k.block,
                                                             total - done);
        for (unsigned c = 0; c < k.channels; ++c)
            for (unsigned i = 0; i < n; ++i)
                in.getChannel (c)[i] = noise (rng) * (c == 0 ? 1.0f : 0.6f);
        for (unsigned c = 0; c < sidechain.getNumChannels(); ++c)
            for (unsigned i = 0; i < n; ++i)
                sidechain.getChannel (c)[i] = 0.5f * noise (rng);
        host.processBlock (in, out, sidechain, n, k.sidechains > 0);
        for (unsigned c = 0; c < k.channels; ++c)
            digest.add (out.getChannel (c), n * sizeof (float));
        done += n;
    }
    return digest.h;
}

std::uint64_t digestOf (const DigestCase& k)
{
    if (k.product == 66)
        return renderDigest (k, mrv0066HostedProduct(), MRV0066::parameterShortInfos, MRV0066Param::kApply);
    // Nothing of the soft clipper's to leave out: HQ Mode stays anyway.
    return renderDigest (k, mrv0067HostedProduct(), MRV0067::parameterShortInfos, MRV0067Param::kHQMode);
}

std::string processorKey()
{
    return "level" + std::to_string (MRVCPUDetect::instrset_detect()) + (MRVCPUDetect::hasFMA3() ? "+fma" : "");
}

// "key case digest" lines; # starts a comment.
std::map<std::string, std::string> recordedDigests (const std::string& key)
{
    std::map<std::string, std::string> recorded;
    std::ifstream file (OSTREL_SOURCE_DIR "/tests/products/render_digests.txt");
    std::string line;
    while (std::getline (file, line))
    {
        std::istringstream fields (line);
        std::string k, name, digest;
        if (line.empty() || line[0] == '#' || ! (fields >> k >> name >> digest)) continue;
        if (k == key) recorded[name] = digest;
    }
    return recorded;
}

const DigestCase kCases[] = {
    { "0066-stereo-48k", 66, 48000, 512, 2, 0, false },
    { "0066-stereo-44k-hq", 66, 44100, 256, 2, 0, true },
    { "0066-5.1-48k", 66, 48000, 480, 6, 0, false },
    { "0066-sidechain-96k", 66, 96000, 512, 2, 2, false },
    { "0066-mono-48k-hq", 66, 48000, 128, 1, 0, true },
    { "0067-stereo-48k", 67, 48000, 512, 2, 0, false },
    { "0067-stereo-44k-hq", 67, 44100, 256, 2, 0, true },
    { "0067-5.1-48k", 67, 48000, 480, 6, 0, false },
    { "0067-sidechain-96k", 67, 96000, 512, 2, 2, false },
    { "0067-mono-48k-hq", 67, 48000, 128, 1, 0, true },
};

TEST (ProductRenderDigest, OutputBitsMatchTheRecordedBuild)
{
    const std::string key = processorKey();
    const bool recording = std::getenv ("OSTREL_RECORD_DIGESTS") != nullptr;
    const auto recorded = recordedDigests (key);
    if (recorded.empty() && ! recording) GTEST_SKIP() << "no digests recorded for " << key;

    for (const auto& k : kCases)
    {
        char hex[17];
        std::snprintf (hex, sizeof hex, "%016llx", (unsigned long long) digestOf (k));
        if (recording) std::printf ("%s %s %s\n", key.c_str(), k.name, hex);
        const auto it = recorded.find (k.name);
        if (! recording)
        {
            ASSERT_NE (recorded.end(), it) << k.name << " not recorded for " << key;
        }
        if (it != recorded.end())
        {
            EXPECT_EQ (it->second, hex) << k.name;
        }
    }
}

} // namespace
