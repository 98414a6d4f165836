/*
 * Carries a whole sound between memory and disk in one call each way, reporting trouble as gtest
 * failures in the running test rather than through return values.
 */
#pragma once

// 32-bit float WAV files for the renderer's tests, through libsndfile: the
// inputs they write and the renders they read back.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

namespace wavfiles
{

struct Sound
{
    int rate = 0;
    int channels = 0;
    std::vector<float> interleaved;
    // Whole frames only: 7 samples in 2 channels count as 3; a default Sound gives 0 without
    // dividing by zero.
    std::size_t frames() const { return channels > 0 ? interleaved.size() / (std::size_t) channels : 0; }
};

inline void write (const std::string& file, const Sound& s)
{
    SF_INFO info { .frames = 0,
                   .samplerate = s.rate,
                   .channels = s.channels,
                   .format = SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                   .sections = 0,
                   .seekable = 0 };
    SNDFILE* f = sf_open (file.c_str(), SFM_WRITE, &info);
    // On failure this leaves only write; the calling test goes on.
    ASSERT_NE (nullptr, f) << sf_strerror (nullptr);
    EXPECT_EQ ((sf_count_t) s.frames(), sf_writef_float (f, s.interleaved.data(), (sf_count_t) s.frames()));
    sf_close (f);
}

inline Sound read (const std::string& file)
{
    SF_INFO info {};
    SNDFILE* f = sf_open (file.c_str(), SFM_READ, &info);
    // ASSERT_NE needs a void function, so a failed open is recorded here and an empty Sound
    // returned.
    EXPECT_NE (nullptr, f) << file << ": " << sf_strerror (nullptr);
    if (f == nullptr) return {};
    // libsndfile counts frames, the buffer floats: 100 stereo frames need 200.
    Sound s { info.samplerate, info.channels, std::vector<float> ((std::size_t) (info.frames * info.channels)) };
    EXPECT_EQ (info.frames, sf_readf_float (f, s.interleaved.data(), info.frames));
    sf_close (f);
    return s;
}

} // namespace wavfiles
