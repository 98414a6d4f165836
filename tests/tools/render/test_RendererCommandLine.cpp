// The renderer binary as a user runs it: what it refuses on its command line
// and that HQ Mode set through --set renders exactly as --hq, run after run;
// what it does to files: an output that is the input, damaged inputs,
// outputs it replaces, renders it fails or is stopped in.

#include "tests/tools/render/WavFiles.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

namespace fs = std::filesystem;

struct Outcome
{
    int status = -1; // the exit status; 128 + the signal for a process a signal ended
    std::string out, err;
};

std::string slurp (const fs::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

void spill (const fs::path& file, const std::string& bytes)
{
    std::ofstream out (file, std::ios::binary | std::ios::trunc);
    out.write (bytes.data(), (std::streamsize) bytes.size());
}

// Header fields, written by hand from the format descriptions so that the
// frame counts the tests expect do not come from the code under test.
void littleEndian (std::string& to, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        to.push_back ((char) ((v >> (8 * i)) & 0xFF));
}

void bigEndian (std::string& to, std::uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        to.push_back ((char) ((v >> (8 * i)) & 0xFF));
}

// A canonical WAV of 16-bit PCM or 32-bit float (tag 1 or 3) whose data
// chunk says it holds `claimedBytes` and is followed by `frames` frames of
// a slow ramp. A 64-bit RF64 file keeps its claim in the ds64 chunk.
std::string waveFile (int tag, int channels, std::uint64_t frames, std::uint64_t claimedBytes, bool rf64 = false)
{
    const int bytesPerSample = tag == 1 ? 2 : 4;
    const int blockAlign = channels * bytesPerSample;
    std::string data;
    for (std::uint64_t i = 0; i < frames * (std::uint64_t) channels; ++i)
    {
        const double x = 0.5 * std::sin (0.01 * (double) i);
        if (tag == 1)
            littleEndian (data, (std::uint64_t) (std::int16_t) (x * 32767.0), 2);
        else
        {
            const float f = (float) x;
            std::uint32_t bits = 0;
            std::memcpy (&bits, &f, 4);
            littleEndian (data, bits, 4);
        }
    }
    std::string body = "WAVE";
    if (rf64)
    {
        body += "ds64";
        littleEndian (body, 28, 4);
        littleEndian (body, 0, 8);                                         // RIFF size (unread)
        littleEndian (body, claimedBytes, 8);                              // data size
        littleEndian (body, claimedBytes / (std::uint64_t) blockAlign, 8); // frames
        littleEndian (body, 0, 4);                                         // no table
    }
    body += "fmt ";
    littleEndian (body, 16, 4);
    littleEndian (body, (std::uint64_t) tag, 2);
    littleEndian (body, (std::uint64_t) channels, 2);
    littleEndian (body, 48000, 4);
    littleEndian (body, 48000u * (std::uint64_t) blockAlign, 4);
    littleEndian (body, (std::uint64_t) blockAlign, 2);
    littleEndian (body, (std::uint64_t) bytesPerSample * 8, 2);
    body += "data";
    littleEndian (body, rf64 ? 0xFFFFFFFFu : claimedBytes, 4);
    std::string file = rf64 ? "RF64" : "RIFF";
    littleEndian (file, rf64 ? 0xFFFFFFFFu : std::min<std::uint64_t> (body.size() + claimedBytes, 0xFFFFFFFFu), 4);
    return file + body + data;
}

// An AIFF of 16-bit stereo at 48 kHz whose COMM chunk says it holds
// `claimedFrames` and whose sound data holds `frames`.
std::string aiffFile (std::uint64_t claimedFrames, std::uint64_t frames)
{
    std::string comm = "COMM";
    bigEndian (comm, 18, 4);
    bigEndian (comm, 2, 2);
    bigEndian (comm, claimedFrames, 4);
    bigEndian (comm, 16, 2);
    // 48000 as an 80-bit extended float: exponent 16383 + 15, mantissa 0xBB80 << 48.
    bigEndian (comm, 16383 + 15, 2);
    bigEndian (comm, 0xBB80ull << 48, 8);
    std::string ssnd = "SSND";
    bigEndian (ssnd, 8 + claimedFrames * 4, 4);
    bigEndian (ssnd, 0, 8); // offset, block size
    for (std::uint64_t i = 0; i < frames * 2; ++i)
        bigEndian (ssnd, (std::uint64_t) (std::int16_t) (10000.0 * std::sin (0.01 * (double) i)), 2);
    std::string file = "FORM";
    bigEndian (file, 4 + comm.size() + 8 + claimedFrames * 4 + 8, 4);
    return file + "AIFF" + comm + ssnd;
}

class RendererBinary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path()
              / ("ostrel_render_cli_" + std::to_string (::getpid()) + "_"
                 + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories (dir);
        writeInput();
    }
    void TearDown() override { fs::remove_all (dir); }

    // A quarter of a second of a stereo tone mix at 48 kHz, loud enough for
    // every section to work.
    void writeInput()
    {
        constexpr int rate = 48000, frames = 12000;
        std::vector<float> x (2 * frames);
        for (int i = 0; i < frames; ++i)
        {
            const double t = (double) i / rate;
            x[2 * (std::size_t) i] = (float) (0.6 * std::sin (2.0 * std::numbers::pi * 220.0 * t)
                                              + 0.3 * std::sin (2.0 * std::numbers::pi * 2900.0 * t));
            x[2 * (std::size_t) i + 1] = (float) (0.7 * std::sin (2.0 * std::numbers::pi * 330.0 * t));
        }
        wavfiles::write (input(), { rate, 2, x });
    }

    std::string input() const { return (dir / "in.wav").string(); }

    // The samples of a rendered file (the file's bytes also hold the time
    // it was written at, in its peak chunk).
    static std::vector<float> samples (const std::string& file) { return wavfiles::read (file).interleaved; }

    // Starts the renderer with the arguments, its output and errors caught
    // in files of the test's folder, with the default action for every
    // signal a test sends (whatever the test runner ignores).
    pid_t start (const std::vector<std::string>& args) const
    {
        std::vector<std::string> all { OSTREL_RENDER_BINARY };
        all.insert (all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, stdoutFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, 2, stderrFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t signals;
        sigemptyset (&signals);
        posix_spawnattr_setsigmask (&attributes, &signals);
        for (const int s : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ })
            sigaddset (&signals, s);
        posix_spawnattr_setsigdefault (&attributes, &signals);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        if (posix_spawn (&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid = -1;
        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
        return pid;
    }

    Outcome finish (pid_t pid) const
    {
        Outcome run;
        int status = 0;
        if (pid > 0 && waitpid (pid, &status, 0) == pid)
            run.status = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        run.out = slurp (stdoutFile());
        run.err = slurp (stderrFile());
        return run;
    }

    // Runs the renderer with the arguments to its end.
    Outcome render (const std::vector<std::string>& args) const { return finish (start (args)); }

    fs::path stdoutFile() const { return dir / "stdout.txt"; }
    fs::path stderrFile() const { return dir / "stderr.txt"; }

    // The names in the test's folder but the caught output and errors:
    // what a run left behind.
    std::set<std::string> filesLeft() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator (dir))
            if (entry.path() != stdoutFile() && entry.path() != stderrFile())
                names.insert (entry.path().filename().string());
        return names;
    }

    fs::path dir;
};

// Each refusal names the argument and what the parameter takes, ends with a
// non-zero status (never a signal) and leaves no output file.
TEST_F (RendererBinary, RefusesASettingOutsideTheParameterWithItsRange)
{
    const struct
    {
        const char* product;
        const char* setting;
        const char* says;
    } rows[] = {
        { "0066", "57=1", "parameters 0 to 56" },
        { "0066", "4294967296=0", "parameters 0 to 56" },
        { "0066", "1=0", "Ratio (1) takes 1 to 20" },
        { "0066", "1=nan", "Ratio (1) takes 1 to 20" },
        { "0066", "5=1e9", "Makeup Gain (5) takes 0 to 30" },
        { "0066", "27=inf", "Soft Clip Output (27) takes -30 to 30" },
        { "0066", "3=-inf", "Threshold (3) takes -60 to 0" },
        { "0066", "3=1e39", "Threshold (3) takes -60 to 0" },
        { "0066", "3=", "Threshold (3) takes -60 to 0" },
        { "0066", "3=loud", "Threshold (3) takes -60 to 0" },
        { "0066", "3=-6dB", "Threshold (3) takes -60 to 0" },
        { "0066", "", "INDEX=VALUE" },
        { "0066", "ratio=3", "INDEX=VALUE" },
        { "0066", "-1=0", "INDEX=VALUE" },
        { "0066", "53=2", "HQ Mode (53) takes 0 to 1" },
        { "0067", "40=0", "parameters 0 to 39" },
        { "0067", "12=1e9", "Soft Clip Drive (12) takes 0 to 200" },
        { "0067", "15=inf", "Soft Clip Output (15) takes" },
        { "0067", "36=nan", "HQ Mode (36) takes 0 to 1" },
        { "0067", "4=text", "Soft Clip Mode (4) takes 0 to 3" },
    };
    const std::string output = (dir / "out.wav").string();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.product << " --set '" << row.setting << "'");
        const Outcome run = render ({ "--product", row.product, "--in", input(), "--out", output, "--set", "0=1", "--set",
                                  row.setting });
        EXPECT_EQ (2, run.status) << run.err;
        EXPECT_NE (std::string::npos, run.err.find (std::string ("--set '") + row.setting + "'")) << run.err;
        EXPECT_NE (std::string::npos, run.err.find (row.says)) << run.err;
        EXPECT_FALSE (fs::exists (output));
    }

    // The same settings inside the ranges render, and so does a number too
    // small for a float (read as 0).
    const Outcome fine = render ({ "--product", "0066", "--in", input(), "--out", output, "--set", "1=20", "--set",
                                   "5=30", "--set", "27=-30", "--set", "3=-60", "--set", "4=-1e-400" });
    EXPECT_EQ (0, fine.status) << fine.err;
    EXPECT_TRUE (fs::exists (output));
}

// A rate the DSP does not run at or a WAV header cannot hold, a block size
// beyond what the renderer allocates and processes, an unknown option, an
// option without its value, an option given twice, a parameter set twice
// and HQ Mode set off beside --hq (one of each pair would be dropped
// without a word) are refused on the command line, with status 2 and the
// arguments named, before the input is read: no file appears.
TEST_F (RendererBinary, RefusesABadRateBlockOrOption)
{
    const std::string other = (dir / "other.wav").string();
    const std::string rates = ": takes a whole number of Hz from 8000 to 768000";
    const std::string blocks = ": takes a whole number of frames from 1 to 65536";
    const struct
    {
        std::vector<std::string> args;
        std::string says;
    } rows[] = {
        { { "--rate", "nan" }, "--rate nan" + rates },
        { { "--rate", "inf" }, "--rate inf" + rates },
        { { "--rate", "1e9" }, "--rate 1e9" + rates },
        { { "--rate", "0.5" }, "--rate 0.5" + rates },
        { { "--rate", "1" }, "--rate 1" + rates },
        { { "--rate", "100" }, "--rate 100" + rates },
        { { "--rate", "7999" }, "--rate 7999" + rates },
        { { "--rate", "768001" }, "--rate 768001" + rates },
        { { "--rate", "44100.5" }, "--rate 44100.5" + rates },
        { { "--rate", "-48000" }, "--rate -48000" + rates },
        { { "--rate", "fast" }, "--rate fast" + rates },
        { { "--block", "0" }, "--block 0" + blocks },
        { { "--block", "65537" }, "--block 65537" + blocks },
        { { "--block", "1000000000" }, "--block 1000000000" + blocks },
        { { "--block", "4294967296" }, "--block 4294967296" + blocks },
        { { "--block", "-1" }, "--block -1" + blocks },
        { { "--frobnicate" }, "unknown option --frobnicate" },
        { { "--frobnicate", "--hq" }, "unknown option --frobnicate" },
        { { "--rate" }, "missing value after --rate" },
        { { "--in", other }, "--in " + other + ": given twice, first as --in " + input() },
        { { "--out", other }, "--out " + other + ": given twice, first as --out " + (dir / "out.wav").string() },
        { { "--product", "0066" }, "--product 0066: given twice, first as --product 0066" },
        { { "--rate", "48000", "--rate", "44100" }, "--rate 44100: given twice, first as --rate 48000" },
        { { "--block", "512", "--block", "512" }, "--block 512: given twice, first as --block 512" },
        { { "--hq", "--block", "64", "--hq" }, "--hq: given twice" },
        { { "--set", "3=-10", "--set", "1=4", "--set", "3=-20" },
          "--set 3=-20: Threshold (3) is already set by --set 3=-10" },
        { { "--set", "53=0", "--set", "53=0" }, "--set 53=0: HQ Mode (53) is already set by --set 53=0" },
        { { "--hq", "--set", "53=0" }, "--set 53=0 contradicts --hq, which sets HQ Mode (53) to 1" },
        { { "--set", "53=0", "--hq" }, "--set 53=0 contradicts --hq, which sets HQ Mode (53) to 1" },
        { { "--set", "53=0.5", "--hq" }, "--set 53=0.5 contradicts --hq, which sets HQ Mode (53) to 1" },
    };
    const std::string output = (dir / "out.wav").string();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.says);
        std::vector<std::string> args { "--product", "0066", "--in", input(), "--out", output };
        args.insert (args.end(), row.args.begin(), row.args.end());
        const Outcome run = render (args);
        EXPECT_EQ (2, run.status) << run.err;
        EXPECT_EQ (0u, run.err.find ("ostrel_render: " + row.says + "\n")) << run.err;
        EXPECT_EQ ("", run.out);
        EXPECT_EQ (std::set<std::string> { "in.wav" }, filesLeft());
    }

    // The ends of the rate's range render.
    for (const char* rate : { "8000", "768000" })
    {
        SCOPED_TRACE (rate);
        const Outcome fine = render ({ "--product", "0067", "--in", input(), "--out", output, "--rate", rate });
        EXPECT_EQ (0, fine.status) << fine.err;
        EXPECT_EQ (std::atoi (rate), wavfiles::read (output).rate);
    }
}

// A setting the plug-in would refuse beside another is refused with status
// 2, one line naming both (or the parameter and the file's layout) and no
// file written: a link's follower set while the settings turn its switch on
// (whatever their order, and also at the value it would follow to), and a
// parameter the file's layout fixes set to another value. The same
// followers with the link off, and the fixed parameters at their fixed
// values, render.
TEST_F (RendererBinary, RefusesASettingThePlugInWouldRefuseBesideAnother)
{
    const std::string mono = (dir / "mono.wav").string();
    {
        std::vector<float> x (12000);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = (float) (0.5 * std::sin (0.05 * (double) i));
        wavfiles::write (mono, { 48000, 1, x });
    }
    const std::string outIn0066 = " follows Soft Clip Input (23) while --set 22=1 turns Soft Clip In/Out Link (22) on";
    const std::string outIn0066At07 =
        " follows Soft Clip Input (23) while --set 22=0.7 turns Soft Clip In/Out Link (22) on";
    const std::string outIn0067 = " follows Soft Clip Input (11) while --set 10=1 turns Soft Clip In/Out Link (10) on";
    const std::string inStereo = " in stereo (a file of 2 channels)", inMono = " in mono (a file of 1 channel)";
    const struct
    {
        const char* product;
        bool mono;
        std::vector<std::string> sets;
        std::string says; // empty: renders
    } rows[] = {
        { "0067", false, { "10=1", "15=3" }, "--set 15=3: Soft Clip Output (15)" + outIn0067 },
        { "0067", false, { "15=-6", "11=6", "10=1" }, "--set 15=-6: Soft Clip Output (15)" + outIn0067 },
        { "0066", false, { "22=1", "27=-3" }, "--set 27=-3: Soft Clip Output (27)" + outIn0066 },
        { "0066", false, { "27=2", "22=0.7" }, "--set 27=2: Soft Clip Output (27)" + outIn0066At07 },
        { "0067", false, { "31=50" }, "--set 31=50: LFE Link Amount (31) is fixed at 0" + inStereo },
        { "0067", false, { "11=3", "34=-6" }, "--set 34=-6: Center Link Trim (34) is fixed at 0" + inStereo },
        { "0067", true, { "29=2" }, "--set 29=2: Soft Clip Limiter Link (29) is fixed at 0" + inMono },
        { "0067", true, { "30=6" }, "--set 30=6: Soft Clip Link Side Gain (30) is fixed at 0" + inMono },
        { "0066", false, { "44=20" }, "--set 44=20: Comp Link Left/Right (44) is fixed at 0" + inStereo },
        { "0066", false, { "49=-12" }, "--set 49=-12: LFE Link Trim (49) is fixed at 0" + inStereo },
        { "0066", true, { "43=80" }, "--set 43=80: Comp Link Stereo (43) is fixed at 0" + inMono },
        { "0066", true, { "46=1" }, "--set 46=1: Soft Clip Limiter Link (46) is fixed at 0" + inMono },
        { "0067", false, { "10=0", "15=3" }, "" },
        { "0066", false, { "27=3", "22=0.4" }, "" },
        { "0067", false, { "31=0", "34=0", "29=2", "30=6" }, "" },
        { "0067", true, { "29=0", "30=0" }, "" },
        { "0066", false, { "44=0.4", "43=80" }, "" },
    };
    const std::string output = (dir / "out.wav").string();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.product << (row.mono ? " mono" : " stereo") << ", " << row.says);
        std::vector<std::string> args { "--product", row.product, "--in", row.mono ? mono : input(), "--out", output };
        for (const auto& set : row.sets)
            args.insert (args.end(), { "--set", set });
        const Outcome run = render (args);
        if (row.says.empty())
        {
            EXPECT_EQ (0, run.status) << run.err;
            EXPECT_EQ ((std::set<std::string> { "in.wav", "mono.wav", "out.wav" }), filesLeft());
            fs::remove (output);
            continue;
        }
        EXPECT_EQ (2, run.status) << run.err;
        EXPECT_EQ (0u, run.err.find ("ostrel_render: " + row.says + "\n")) << run.err;
        EXPECT_EQ ("", run.out);
        EXPECT_EQ ((std::set<std::string> { "in.wav", "mono.wav" }), filesLeft());
    }
}

// With the In/Out link on, Soft Clip Output follows Soft Clip Input
// mirrored, as in the plug-in: a render of the link and Input +6 dB is the
// render of Input +6 dB and Output -6 dB, bit for bit, readouts and latency
// included, and not that of Input +6 dB alone.
TEST_F (RendererBinary, AFollowerRendersAtTheValueItsLinkGivesIt)
{
    const struct
    {
        const char* product;
        std::vector<std::string> linked, followed, alone;
    } products[] = {
        { "0066", { "22=1", "23=6" }, { "23=6", "27=-6" }, { "23=6" } },
        { "0067", { "10=1", "11=6" }, { "11=6", "15=-6" }, { "11=6" } },
    };
    for (const auto& p : products)
    {
        SCOPED_TRACE (p.product);
        const auto renderWith = [&] (const std::vector<std::string>& sets, const std::string& name) {
            std::vector<std::string> args { "--product", p.product, "--in", input(), "--out", (dir / name).string() };
            for (const auto& set : sets)
                args.insert (args.end(), { "--set", set });
            const Outcome run = render (args);
            EXPECT_EQ (0, run.status) << run.err;
            return std::make_pair (run.out, samples ((dir / name).string()));
        };
        const auto linked = renderWith (p.linked, "linked.wav");
        const auto followed = renderWith (p.followed, "followed.wav");
        const auto alone = renderWith (p.alone, "alone.wav");
        EXPECT_EQ (followed.first, linked.first) << "the printed latency and readouts";
        ASSERT_EQ (2u * 12000, linked.second.size());
        EXPECT_TRUE (followed.second == linked.second);
        EXPECT_FALSE (alone.second == linked.second);
    }
}

// The renderer first sets HQ Mode to what --hq says, then the --set values:
// HQ Mode set on through --set must give the --hq render bit for bit (its
// latency included), every time, not only when the work thread happens to
// be done with the first setting; and so must both together.
TEST_F (RendererBinary, HQModeSetThroughSetRendersExactlyAsTheHQOption)
{
    const struct
    {
        const char* product;
        const char* hqSetting;
    } products[] = { { "0066", "53=1" }, { "0067", "36=1" } };
    for (const auto& p : products)
    {
        SCOPED_TRACE (p.product);
        const std::string reference = (dir / "hq.wav").string();
        const Outcome hq = render ({ "--product", p.product, "--in", input(), "--out", reference, "--hq" });
        ASSERT_EQ (0, hq.status) << hq.err;
        const std::vector<float> expected = samples (reference);
        ASSERT_EQ (expected.size(), 12000u * 2);

        for (int run = 0; run < 11; ++run)
        {
            SCOPED_TRACE (run);
            const std::string output = (dir / "set.wav").string();
            std::vector<std::string> args { "--product", p.product, "--in", input(), "--out", output };
            args.insert (args.end(), { "--set", p.hqSetting });
            // The last run gives both, which agree.
            if (run == 10) args.push_back ("--hq");
            const Outcome set = render (args);
            ASSERT_EQ (0, set.status) << set.err;
            EXPECT_EQ (hq.out, set.out) << "the printed latency and readouts";
            const std::vector<float> got = samples (output);
            ASSERT_EQ (expected.size(), got.size());
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ (expected[i], got[i]) << "sample " << i;
        }
    }
}

// --help and -h print the usage on standard output and end with status 0,
// wherever they stand among the arguments; nothing is read or written.
TEST_F (RendererBinary, HelpPrintsTheUsage)
{
    const std::vector<std::vector<std::string>> rows = {
        { "-h" },
        { "--product", "0066", "--in", input(), "--out", (dir / "out.wav").string(), "--help" },
    };
    for (const auto& args : rows)
    {
        SCOPED_TRACE (args.back());
        const Outcome run = render (args);
        EXPECT_EQ (0, run.status);
        EXPECT_EQ (0u, run.out.find ("usage: ostrel_render --product ID --in FILE --out FILE")) << run.out;
        EXPECT_EQ ("", run.err);
        EXPECT_EQ (std::set<std::string> { "in.wav" }, filesLeft());
    }
}

// An output that is the input, by its own name or through symbolic and hard
// links, is refused with status 2 before anything is opened for writing:
// the input keeps every byte and the links stay as they were.
TEST_F (RendererBinary, RefusesAnOutputThatIsTheInput)
{
    const std::string original = slurp (input());
    fs::create_symlink ("in.wav", dir / "link.wav");
    fs::create_symlink (dir / "link.wav", dir / "link-to-link.wav");
    fs::create_hard_link (input(), dir / "hard.wav");
    const std::set<std::string> files { "in.wav", "link.wav", "link-to-link.wav", "hard.wav" };
    const struct
    {
        const char* what;
        const char* product;
        std::string in, out;
    } rows[] = {
        { "the same name", "0066", input(), input() },
        { "a link to a link to it", "0067", input(), (dir / "link-to-link.wav").string() },
        { "a hard link", "0066", input(), (dir / "hard.wav").string() },
        { "a hard link, the input read through a link", "0067", (dir / "link.wav").string(),
          (dir / "hard.wav").string() },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.what << ", " << row.product);
        const Outcome run = render ({ "--product", row.product, "--in", row.in, "--out", row.out, "--hq" });
        EXPECT_EQ (2, run.status) << run.err;
        EXPECT_NE (std::string::npos, run.err.find ("--out " + row.out + " is the input file")) << run.err;
        EXPECT_EQ ("", run.out);
        EXPECT_TRUE (slurp (input()) == original) << "the input changed";
        EXPECT_EQ (files, filesLeft());
        EXPECT_TRUE (fs::is_symlink (dir / "link.wav"));
        EXPECT_EQ (2u, fs::hard_link_count (input()));
    }
}

// An input holding fewer frames than its header claims, or none, is refused
// with status 1 and both counts, and nothing is written: no output appears,
// and a file already at the output keeps every byte. The coded file (FLAC)
// shows its damage only when read, half-way through the render.
TEST_F (RendererBinary, RefusesAnInputHoldingFewerFramesThanItsHeaderClaims)
{
    // 1.5 MB of 16-bit stereo, then its first 100 kB.
    std::string cut = waveFile (1, 2, 375000, 375000 * 4);
    cut.resize (100000);
    // FLAC, written whole by libsndfile and cut to a third.
    std::string flac;
    {
        const fs::path whole = dir / "whole.flac";
        SF_INFO info { .frames = 0,
                       .samplerate = 48000,
                       .channels = 2,
                       .format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                       .sections = 0,
                       .seekable = 0 };
        SNDFILE* f = sf_open (whole.c_str(), SFM_WRITE, &info);
        ASSERT_NE (nullptr, f) << sf_strerror (nullptr);
        std::vector<float> noise (2 * 48000);
        std::uint32_t state = 1;
        for (float& x : noise)
            x = (float) ((state = state * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f;
        ASSERT_EQ (48000, sf_writef_float (f, noise.data(), 48000));
        sf_close (f);
        flac = slurp (whole);
        flac.resize (flac.size() / 3);
        fs::remove (whole);
    }
    constexpr std::int64_t unknown = -1;
    const struct
    {
        const char* what;
        const char* name;
        std::string bytes;
        std::int64_t claimed, found;
        bool outputExists; // an earlier render at the output
    } rows[] = {
        { "a WAV cut short", "cut.wav", cut, 375000, (100000 - 44) / 4, false },
        { "a header claiming 4 GB", "huge.wav", waveFile (3, 2, 4800, 0xFFFFFFF0u), 0xFFFFFFF0u / 8, 4800, true },
        { "a header claiming frames it has none of", "empty-data.wav", waveFile (3, 1, 0, 8000), 2000, 0, false },
        { "no frames", "none.wav", waveFile (3, 2, 0, 0), 0, 0, true },
        { "an RF64 cut short", "cut-rf64.wav", waveFile (3, 2, 4800, 9600 * 8, true), 9600, 4800, false },
        { "an AIFF cut short", "cut.aiff", aiffFile (48000, 12000), 48000, 12000, true },
        { "a FLAC cut short", "cut.flac", flac, 48000, unknown, false },
        { "a FLAC cut short, over an earlier render", "cut.flac", flac, 48000, unknown, true },
    };
    const fs::path output = dir / "out.wav";
    const std::string previous = "a render made earlier";
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        spill (dir / row.name, row.bytes);
        if (row.outputExists) spill (output, previous);
        const Outcome run =
            render ({ "--product", "0067", "--in", (dir / row.name).string(), "--out", output.string() });
        EXPECT_EQ (1, run.status) << run.err;
        const std::string says = row.claimed == 0 ? std::string ("holds no frames (its header claims 0)")
                                                  : "its header claims " + std::to_string (row.claimed) + " frames";
        EXPECT_NE (std::string::npos, run.err.find (says)) << run.err;
        if (row.found != unknown && row.claimed != 0)
        {
            EXPECT_NE (std::string::npos, run.err.find ("the file holds " + std::to_string (row.found))) << run.err;
        }
        EXPECT_NE (std::string::npos, run.err.find ("nothing")) << run.err;

        std::set<std::string> expected { "in.wav", row.name };
        if (row.outputExists)
        {
            expected.insert ("out.wav");
            EXPECT_TRUE (slurp (output) == previous) << "the earlier file changed";
        }
        EXPECT_EQ (expected, filesLeft());
        fs::remove (dir / row.name);
        fs::remove (output);
    }
}

// A render replaces the file at the output only when complete: the file
// keeps its permissions, a symbolic link keeps pointing where it did (the
// file it names gets the render, as when written through the link), a new
// file gets the mode the user's umask leaves, and no temporary file stays.
TEST_F (RendererBinary, ReplacesTheOutputKeepingItsModeAndLinks)
{
    const mode_t umaskNow = ::umask (0);
    ::umask (umaskNow);
    const fs::path out = dir / "out.wav", elsewhere = dir / "elsewhere.wav";
    enum class Before
    {
        nothing,
        file,
        linkToFile,   // out.wav -> elsewhere.wav, relative
        linkToNothing // out.wav -> /…/elsewhere.wav, which does not exist yet
    };
    const struct
    {
        const char* what;
        Before before;
        mode_t mode; // of the file there before
    } rows[] = {
        { "a new file", Before::nothing, 0 },
        { "a file of mode 0640", Before::file, 0640 },
        { "a link to a file of mode 0600", Before::linkToFile, 0600 },
        { "a link to no file yet", Before::linkToNothing, 0 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const bool linked = row.before == Before::linkToFile || row.before == Before::linkToNothing;
        const fs::path rendered = linked ? elsewhere : out; // the file that must hold the render
        if (row.before == Before::file || row.before == Before::linkToFile)
        {
            spill (rendered, "old");
            fs::permissions (rendered, fs::perms (row.mode));
        }
        if (linked) fs::create_symlink (row.before == Before::linkToFile ? fs::path ("elsewhere.wav") : elsewhere, out);

        const Outcome run = render ({ "--product", "0066", "--in", input(), "--out", out.string() });
        EXPECT_EQ (0, run.status) << run.err;
        EXPECT_EQ (linked, fs::is_symlink (out));
        EXPECT_EQ (2u * 12000, samples (rendered.string()).size());
        struct stat st {};
        ASSERT_EQ (0, ::stat (rendered.c_str(), &st));
        const mode_t expected = row.mode != 0 ? row.mode : 0666 & ~umaskNow;
        EXPECT_EQ (expected, st.st_mode & 07777) << std::oct << (st.st_mode & 07777);
        std::set<std::string> files { "in.wav", "out.wav" };
        if (linked) files.insert ("elsewhere.wav");
        EXPECT_EQ (files, filesLeft());
        fs::remove (out);
        fs::remove (elsewhere);
    }
}

// Any name the folder takes is a name the render can have: the temporary
// file beside it, 19 bytes longer, leaves out the end of a long name, and a
// name longer than the folder takes is refused before anything is
// rendered. Over an earlier file or none, of one- and two-byte characters.
TEST_F (RendererBinary, AnOutputNameOfAnyLengthTheFolderTakesIsWritten)
{
    const std::size_t longest = (std::size_t)::pathconf (dir.c_str(), _PC_NAME_MAX);
    ASSERT_GE (longest, 255u);
    // A name of that many bytes: the stem repeated, then "x" and ".wav".
    const auto named = [] (std::size_t bytes, const std::string& stem) {
        std::string name;
        while (name.size() + stem.size() + 4 < bytes)
            name += stem;
        name.resize (bytes - 4, 'x');
        return name + ".wav";
    };
    const struct
    {
        std::string name;
        bool before; // a file there already
        bool fits;
    } rows[] = {
        { named (236, "o"), false, true },          { named (237, "o"), false, true },
        { named (longest, "o"), false, true },      { named (longest, "o"), true, true },
        { named (longest, "\u00f8"), true, true },  { named (longest - 1, "\u00f8"), false, true },
        { named (longest + 1, "o"), false, false }, { named (longest + 1, "o"), true, false },
    };
    const std::string previous = "a render made earlier";
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.name.size() << " bytes" << (row.before ? ", over a file" : ""));
        const fs::path out = dir / row.name;
        if (row.before && row.fits) spill (out, previous);
        const Outcome run = render ({ "--product", "0066", "--in", input(), "--out", out.string() });
        std::set<std::string> expected { "in.wav" };
        if (row.fits)
        {
            EXPECT_EQ (0, run.status) << run.err;
            EXPECT_EQ (2u * 12000, samples (out.string()).size());
            expected.insert (row.name);
        }
        else
        {
            EXPECT_EQ (1, run.status) << run.err;
            EXPECT_NE (std::string::npos, run.err.find ("File name too long")) << run.err;
            EXPECT_EQ ("", run.out);
        }
        EXPECT_EQ (expected, filesLeft());
        if (row.fits) fs::remove (out);
    }
}

// A render that grows past the file size limit (ulimit -f) ends by SIGXFSZ,
// as a program does at that limit, and leaves the output as it was: an
// earlier file keeps every byte, and no file appears where there was none.
TEST_F (RendererBinary, AFileSizeLimitLeavesTheOutputAsItWas)
{
    const fs::path out = dir / "out.wav";
    const std::string previous = "a render made earlier";
    for (const bool outputExists : { true, false })
    {
        SCOPED_TRACE (outputExists ? "over a file" : "no file before");
        if (outputExists) spill (out, previous);
        // The render writes 96 kB; the limit is set for the child only (it
        // inherits it at its start) and taken back at once.
        struct rlimit before {};
        ASSERT_EQ (0, ::getrlimit (RLIMIT_FSIZE, &before));
        struct rlimit limited = before;
        limited.rlim_cur = 32 * 1024;
        ASSERT_EQ (0, ::setrlimit (RLIMIT_FSIZE, &limited));
        const pid_t pid = start ({ "--product", "0067", "--in", input(), "--out", out.string() });
        ASSERT_EQ (0, ::setrlimit (RLIMIT_FSIZE, &before));
        ASSERT_GT (pid, 0);
        const Outcome run = finish (pid);
        EXPECT_EQ (128 + SIGXFSZ, run.status) << run.err;

        std::set<std::string> expected { "in.wav" };
        if (outputExists)
        {
            expected.insert ("out.wav");
            EXPECT_TRUE (slurp (out) == previous) << "the earlier file changed";
        }
        EXPECT_EQ (expected, filesLeft());
        fs::remove (out);
    }
}

// A render stopped by a signal (a user's ^C, a session's end) ends by that
// signal and leaves the output as it was: an earlier file keeps every byte,
// and no file appears where there was none. The input is 46 minutes of
// silence (a sparse file), far longer than the test waits.
TEST_F (RendererBinary, AStoppedRenderLeavesTheOutputAsItWas)
{
    const fs::path longInput = dir / "long.wav", out = dir / "out.wav";
    {
        const std::uint64_t frames = 134217728; // 1 GiB of stereo float
        std::string header = waveFile (3, 2, 0, frames * 8);
        spill (longInput, header);
        fs::resize_file (longInput, header.size() + frames * 8);
    }
    const std::string previous = "a render made earlier";
    const struct
    {
        int signal;
        bool outputExists;
    } rows[] = { { SIGINT, true }, { SIGTERM, true }, { SIGTERM, false } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "signal " << row.signal << (row.outputExists ? ", over a file" : ""));
        if (row.outputExists) spill (out, previous);
        const pid_t pid = start ({ "--product", "0067", "--in", longInput.string(), "--out", out.string() });
        ASSERT_GT (pid, 0);

        // Until the render writes: a temporary file appears beside the
        // output (or, written in place, the output itself changes).
        auto writing = [&] {
            for (const auto& name : filesLeft())
                if (name.starts_with (".out.wav.")) return true;
            return row.outputExists ? slurp (out) != previous : fs::exists (out);
        };
        int status = 0;
        bool ended = false;
        while (! writing() && ! (ended = waitpid (pid, &status, WNOHANG) == pid))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        ASSERT_FALSE (ended) << "the render ended before it wrote";
        ::kill (pid, row.signal);
        const Outcome run = finish (pid);
        EXPECT_EQ (128 + row.signal, run.status) << run.err;

        std::set<std::string> expected { "in.wav", "long.wav" };
        if (row.outputExists)
        {
            expected.insert ("out.wav");
            EXPECT_TRUE (slurp (out) == previous) << "the earlier file changed";
        }
        EXPECT_EQ (expected, filesLeft());
        fs::remove (out);
    }
}

} // namespace
