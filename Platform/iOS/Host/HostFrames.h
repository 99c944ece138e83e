#pragma once
// Frames the host shows: what a layer presented, PNG files of them (libpng) and the host
// player's frame output. The player numbers the main display's presents from 1 and saves
// the ones its options name (-png-every K: every K-th; -png-at F,F: those) as
// "<dir>/frame-NNNNNN.png", top row first in the file. Main thread, or the thread that
// presents.

#include <cstdint>
#include <string>
#include <vector>

namespace IOSHost
{
struct PresentedFrame
{
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba; // 8-bit RGBA, bottom row first, as GL reads it
};

// Writes 8-bit RGBA rows (top row first in the file); false on failure.
bool WritePng(const std::string& path, const PresentedFrame& frame);
// Reads a PNG as 8-bit RGBA into the layout WritePng takes; false on failure.
bool ReadPng(const std::string& path, PresentedFrame& frame);

struct FrameOutputOptions
{
    int64_t every = 0; // 0: none
    std::vector<int64_t> at; // frame numbers, from 1
    std::string directory; // empty: no output
};
// Starts numbering again with these options (the directory is made when missing).
void ConfigureFrameOutput(const FrameOutputOptions& options);
// A layer presented a frame; the main display's frames are counted and maybe saved. A frame
// that cannot be written prints "kelvo-player: cannot write <path>" to standard error.
void NotifyFramePresented(const PresentedFrame& frame, bool mainDisplay);
// The main display's presents since the output was configured, and the files written.
int64_t PresentedMainFrames();
const std::vector<std::string>& WrittenFrameFiles();
}
