// X errors that must not end the program.
#pragma once

namespace plat::detail {

// SDL wakes a waiting window thread by sending an event to its window over a
// second connection to the X server. A thread that posts while the window is
// being destroyed can have that event reach the server after the window is
// gone; Xlib's default handler then ends the whole program over a wake-up
// nobody needs any more. Installed once, before the video driver starts;
// every other error still goes to the handler that was there before.
void ignoreWakeupsOfGoneWindows();

}  // namespace plat::detail
