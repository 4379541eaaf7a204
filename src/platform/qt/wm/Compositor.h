// Under a compositing manager the screen is the manager's picture of the
// windows, redrawn a moment after they change: a window just hidden can
// still be seen there.
#pragma once

namespace qtbackend {

// Returns once a compositing manager, where one runs, has redrawn the
// screen after every request made so far (a hidden window is gone from its
// picture); at once without one.
void WaitForCompositor();

// Whether a compositing manager runs now (it owns _NET_WM_CM_S<screen>).
bool CompositingManagerRuns();

}  // namespace qtbackend
