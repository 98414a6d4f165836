// The renderer binary as a user runs it: what it refuses on its command line
// and that HQ Mode set through --set renders exactly as --hq, run after run.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include <fcntl.h>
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
        SF_INFO info { .frames = 0,
                       .samplerate = rate,
                       .channels = 2,
                       .format = SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                       .sections = 0,
                       .seekable = 0 };
        SNDFILE* f = sf_open (input().c_str(), SFM_WRITE, &info);
        ASSERT_NE (nullptr, f) << sf_strerror (nullptr);
        ASSERT_EQ (frames, sf_writef_float (f, x.data(), frames));
        sf_close (f);
    }

    std::string input() const { return (dir / "in.wav").string(); }

    // The samples of a rendered file (the file's bytes also hold the time
    // it was written at, in its peak chunk).
    static std::vector<float> samples (const std::string& file)
    {
        SF_INFO info {};
        SNDFILE* f = sf_open (file.c_str(), SFM_READ, &info);
        EXPECT_NE (nullptr, f) << sf_strerror (nullptr);
        if (f == nullptr) return {};
        std::vector<float> x ((std::size_t) (info.frames * info.channels));
        EXPECT_EQ (info.frames, sf_readf_float (f, x.data(), info.frames));
        sf_close (f);
        return x;
    }

    // Runs the renderer with the arguments, its output and errors caught in
    // files of the test's folder.
    Outcome render (const std::vector<std::string>& args) const
    {
        const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
        std::vector<std::string> all { OSTREL_RENDER_BINARY };
        all.insert (all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        Outcome run;
        if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        {
            int status = 0;
            waitpid (pid, &status, 0);
            run.status = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        }
        posix_spawn_file_actions_destroy (&actions);
        run.out = slurp (out);
        run.err = slurp (err);
        return run;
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

    // The same settings inside the ranges render.
    const Outcome fine = render ({ "--product", "0066", "--in", input(), "--out", output, "--set", "1=20", "--set", "5=30",
                               "--set", "27=-30", "--set", "3=-60" });
    EXPECT_EQ (0, fine.status) << fine.err;
    EXPECT_TRUE (fs::exists (output));
}

// The renderer first sets HQ Mode to what --hq says, then the --set values:
// HQ Mode set on through --set must give the --hq render bit for bit (its
// latency included), every time, not only when the work thread happens to
// be done with the first setting.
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

        for (int run = 0; run < 10; ++run)
        {
            SCOPED_TRACE (run);
            const std::string output = (dir / "set.wav").string();
            const Outcome set = render ({ "--product", p.product, "--in", input(), "--out", output, "--set", p.hqSetting });
            ASSERT_EQ (0, set.status) << set.err;
            EXPECT_EQ (hq.out, set.out) << "the printed latency and readouts";
            const std::vector<float> got = samples (output);
            ASSERT_EQ (expected.size(), got.size());
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ (expected[i], got[i]) << "sample " << i;
        }
    }
}

} // namespace
