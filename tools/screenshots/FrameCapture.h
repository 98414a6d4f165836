#pragma once

// Reading back the frames an editor on screen draws: the render thread reads
// the window's pixels after a frame when the caller asked for it, and the
// caller's thread ticks the editor as its timer would until that frame is
// drawn. The screenshots take their pictures with it, the editor's tests
// their pixels.

#include "editor/QWKAudioProcessorEditor.h"

#include <juce_opengl/juce_opengl.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace frame_capture
{

// A frame as the window showed it (rows bottom-up, as OpenGL gives them).
struct Screen
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;

    // Red, green and blue of the pixel (x, y), y from the top.
    const std::uint8_t* at (int x, int y) const
    {
        return rgba.data() + ((std::size_t) (height - 1 - y) * (std::size_t) width + (std::size_t) x) * 4;
    }

    // The RGBA pixels of a rectangle inside the frame, rows top-down; none
    // for one that is not inside.
    std::vector<std::uint8_t> crop (int x, int y, int w, int h) const
    {
        std::vector<std::uint8_t> pixels;
        if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width || y + h > height) return pixels;
        pixels.reserve ((std::size_t) (w * h * 4));
        for (int row = y; row < y + h; ++row)
            pixels.insert (pixels.end(), at (x, row), at (x, row) + (std::size_t) w * 4);
        return pixels;
    }
};

// The frame as an image, top row first.
inline juce::Image toImage (const Screen& screen)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, screen.width), juce::jmax (1, screen.height), true);
    const juce::Image::BitmapData bits (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x)
        {
            const std::uint8_t* p = screen.at (x, y);
            bits.setPixelColour (x, y, juce::Colour (p[0], p[1], p[2], p[3]));
        }
    return image;
}

// Writes the frame as a PNG file, replacing one of that name. False when the
// file cannot be written.
inline bool writePng (const Screen& screen, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (toImage (screen), stream);
}

// The last frame drawn, read back from the window when asked for. Install
// afterFrame() as the editor's afterFrame hook.
struct FrameCapture : Screen
{
    std::mutex m;
    std::condition_variable drawn;
    bool wanted = false;

    // Render thread, after each frame.
    void afterFrame()
    {
        const std::lock_guard lock (m);
        if (wanted)
        {
            GLint viewport[4] {};
            juce::gl::glGetIntegerv (juce::gl::GL_VIEWPORT, viewport);
            width = viewport[2];
            height = viewport[3];
            rgba.assign ((std::size_t) (width * height * 4), 0);
            juce::gl::glBindFramebuffer (juce::gl::GL_FRAMEBUFFER, 0);
            juce::gl::glPixelStorei (juce::gl::GL_PACK_ALIGNMENT, 4);
            juce::gl::glReadPixels (0, 0, width, height, juce::gl::GL_RGBA, juce::gl::GL_UNSIGNED_BYTE, rgba.data());
            wanted = false;
        }
        drawn.notify_all();
    }
};

// How drawFrame ticks: at most `most` ticks, waiting up to `wait` for the
// frame after each. A full frame is asked for whether or not anything
// changed; otherwise the editor draws only what changed, or nothing.
struct Ticks
{
    int most = 1200;
    std::chrono::milliseconds wait { 50 };
    bool fullFrame = true;
};

// Ticks the editor as its timer would until the render thread drew one more
// frame, read back when `read`. False when no frame comes; the frame that
// may still come then reads nothing. With the default ticks the bound only
// turns a dead context into a failure instead of a hang.
inline bool drawFrame (juce::QWKAudioProcessorEditor& e, FrameCapture& capture, bool read, Ticks ticks = {})
{
    const auto target = e.framesDrawn.load() + 1;
    std::unique_lock lock (capture.m);
    capture.wanted = read;
    for (int attempt = 0; attempt < ticks.most; ++attempt)
    {
        lock.unlock();
        if (ticks.fullFrame) e.requestFullFrame();
        e.timerCallback();
        lock.lock();
        if (capture.drawn.wait_for (lock, ticks.wait,
                                    [&] { return e.framesDrawn.load() >= target && ! capture.wanted; }))
            return true;
    }
    capture.wanted = false;
    return false;
}

} // namespace frame_capture
