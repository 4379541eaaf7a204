// The screen grab reads the pixels once, through MIT-SHM where the server
// offers it. The shared buffer can be made ready ahead of time, so that the
// grab itself pays only for the copy.
#pragma once

namespace qtbackend {

// A buffer as large as the whole desktop: made, attached and touched now.
// Nothing happens without MIT-SHM, or when a large enough one is ready.
void PrepareGrabBuffer();
void ReleaseGrabBuffer();

}  // namespace qtbackend
