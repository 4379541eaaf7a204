// The screen grab reads the pixels once: through MIT-SHM where the server
// offers it, into a segment made ready ahead of time, so that the grab
// itself pays only for the server's copy.
#pragma once

namespace qtbackend {

// A segment as large as the whole desktop: made, attached and touched now.
// Nothing happens without MIT-SHM, or when a large enough one is ready.
void PrepareGrabBuffer();
// Frees the segment kept ready (the program ends, or no grab is coming).
void ReleaseGrabBuffer();

}  // namespace qtbackend
