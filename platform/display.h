// The game display: a frame buffer of the physical display's size and pixel
// format (RGB565 by default), opened for the main window. Drawing brackets its
// writes with beginDraw/endDraw; endDraw presents the frame buffer (only the
// parts the writer names as changed, when it names them): the real backend
// shows it in the window, paced to the display's refresh (about 60 per
// second); the headless backend counts presentations and can write PNGs.
// The raw frame-buffer query reports the frame buffer's shape and format (the
// shell decides from it whether the panel is landscape) but no frame pointer:
// the buffer is not the screen's memory, so every presentation passes through
// endDraw.
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace plat {

struct RawFrameBufferInfo {
  WORD format;
  WORD bitsPerPixel;
  void* framePointer;
  int32_t xStride;
  int32_t yStride;
  int32_t width;
  int32_t height;
};

struct GxDisplayProperties {
  DWORD width;
  DWORD height;
  LONG xPitch;  // bytes between horizontally adjacent pixels
  LONG yPitch;  // bytes between rows
  LONG bitsPerPixel;
  DWORD format;
};

constexpr DWORD kfDirect565 = 0x80;  // format flag: RGB565
constexpr DWORD GX_FULLSCREEN = 1;

// True, with `info` filled, when the driver reports its frame buffer; a null
// framePointer means the buffer is reached through gxBeginDraw/gxEndDraw
// only. Both backends report the physical display's size, RGB565, from
// start-up on.
bool getRawFrameBuffer(RawFrameBufferInfo* info);
GxDisplayProperties gxGetDisplayProperties();
// Non-zero on success.
int gxOpenDisplay(HWND window, DWORD flags);
int gxCloseDisplay();
// The frame buffer's address, or null when the display is not open.
void* gxBeginDraw();
// Presents the frame buffer: the rectangles named with markFrameChanged since
// gxBeginDraw, or the whole frame when none were named.
int gxEndDraw();
int gxSuspend();
int gxResume();
int gxSetViewport(DWORD top, DWORD height, DWORD reserved1, DWORD reserved2);
int gxOpenInput();
int gxCloseInput();

// Presentations shown so far (none while suspended), and the current frame
// buffer written as an RGB PNG of the display's size (false when the display
// is not open or the file cannot be written). Both backends; tests and
// screenshots use them.
uint64_t presentationCount();
bool saveFramePng(const std::string& path);

// Between gxBeginDraw and gxEndDraw: `area` (frame-buffer pixels, inclusive
// on all sides) is all this draw changed, or part of it; the presentation
// then carries only the named rectangles to the window. A writer that names
// nothing gets the whole frame presented, and so does a draw begun twice
// before it ends (someone else may have written unseen).
void markFrameChanged(const RECT& area);

}  // namespace plat
