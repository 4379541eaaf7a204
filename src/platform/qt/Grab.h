// The screen grab reads the pixels once: through MIT-SHM where the server
// offers it, into a segment made ready ahead of time, so that the grab
// itself pays only for the server's copy.
#pragma once
#include <string>

namespace qtbackend {

// A segment as large as the whole desktop: made, attached and touched now.
// Nothing happens without MIT-SHM, or when a large enough one is ready.
void PrepareGrabBuffer();
// Frees the segment kept ready (the program ends, or no grab is coming).
void ReleaseGrabBuffer();

// NOTE: under XWayland the X server holds only X11 windows' pixels: a read
// of the root shows every Wayland window black. There the desktop is read
// once through the screenshot portal, before the veil first shows (so the
// portal's question, the first time, is covered by nothing of ours, and the
// picture never holds the veil), and every grab is cut from that picture.
// Returns why not, for the user, when the portal gave no picture.
std::string ReadDesktopThroughPortal();
// A veil is about to show: the picture read for it, or read now for a veil
// that comes back (a new piece pinned). Nothing where the portal is not the
// screen's source; returns why not as above.
std::string PortalDesktopForVeil();

}  // namespace qtbackend
