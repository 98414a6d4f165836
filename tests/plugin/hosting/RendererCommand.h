#pragma once

// The offline renderer as a user runs it: the built binary
// (OSTREL_RENDER_BINARY) given the test signal of HostedSound.h in a file
// and --set arguments, its output file read back.

#include "tests/plugin/hosting/HostedSound.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace hosting_test
{

struct CommandRender
{
    int status = -1;      // the exit status; 128 + the signal for a process a signal ended
    std::string error;    // what it printed on standard error
    unsigned latency = 0; // the latency it printed (its output is aligned with its input)
    std::array<std::vector<float>, 2> output;
};

// Runs the renderer on `frames` frames of the test signal at `rate` (a
// stereo 32-bit float WAV) with the arguments after --in and --out; the
// output is read only after a render that ended with status 0.
inline CommandRender renderThroughCommand (const std::vector<std::string>& args, double rate, long frames)
{
    juce::TemporaryFile in (".wav"), out (".wav"), printed (".txt"), errors (".txt");
    writeTestSignal (in.getFile(), rate, frames);

    std::vector<std::string> all { OSTREL_RENDER_BINARY, "--in", in.getFile().getFullPathName().toStdString(), "--out",
                                   out.getFile().getFullPathName().toStdString() };
    all.insert (all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    const std::string printedPath = printed.getFile().getFullPathName().toStdString();
    const std::string errorPath = errors.getFile().getFullPathName().toStdString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, printedPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0) throw std::runtime_error ("cannot start " + all[0]);

    CommandRender render;
    int status = 0;
    if (waitpid (pid, &status, 0) == pid)
        render.status = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    std::ifstream text (errorPath);
    render.error.assign (std::istreambuf_iterator<char> (text), std::istreambuf_iterator<char>());
    if (render.status != 0) return render;
    std::ifstream lines (printedPath);
    std::string word;
    if (! (lines >> word >> render.latency) || word != "latency")
        throw std::runtime_error ("the renderer printed no latency");

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::FileInputStream (out.getFile()), true));
    if (reader == nullptr || reader->lengthInSamples != frames) throw std::runtime_error ("cannot read the render");
    juce::AudioBuffer<float> buffer (2, (int) frames);
    reader->read (&buffer, 0, (int) frames, 0, true, true);
    for (int c = 0; c < 2; ++c)
        render.output[(std::size_t) c].assign (buffer.getReadPointer (c), buffer.getReadPointer (c) + frames);
    return render;
}

} // namespace hosting_test
