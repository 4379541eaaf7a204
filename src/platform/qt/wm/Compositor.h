// Under a compositing manager the screen is the manager's picture of the
// windows, redrawn a moment after they change: a window just hidden can
// still be seen there.
#pragma once
#include <cstdint>

class QColor;

namespace qtbackend {

// Returns once a compositing manager, where one runs, has redrawn the
// screen after every request made so far (a hidden window is gone from its
// picture); at once without one.
void WaitForCompositor();

// While the veil is up under a compositing manager, a window of two pixels
// lies over it at the root's corner: the beacon. It goes after the veil, so
// the first picture the manager shows without the beacon is one without
// the veil, and the wait sees exactly when that is. Shown after the veil
// maps (nothing without a manager); hidden as the veil goes. Under kwin it
// stays a moment longer instead, in two other colours: the first picture
// with those was drawn after kwin read the veil's unmap, and the wait takes
// it away. Its colours are the veil's (`veil` at `alpha` over the corner as
// noted before the veil), a few levels off: nobody sees it.
// ReadyBeacon before the veil maps (what needs a round trip, while the
// server is not busy with the veil), ShowBeacon after.
void ReadyBeacon(const QColor& veil, uint8_t alpha);
void ShowBeacon();
void HideBeacon();
// Whether the shown beacon's properties are watched by another client (a
// compositing manager that has heard of the beacon's creation, and so of
// every window made before it).
bool BeaconWatched();
// The veil's opacity changed while it is up: the beacon takes its new look.
void BeaconFollowsVeil(const QColor& veil, uint8_t alpha);

// The screen's corner as it shows before the veil maps: once it shows that
// again after the veil went, the veil is gone from the manager's picture,
// a fade and all, and the wait need not see the picture settle. Returns
// whether a compositing manager runs now (it owns _NET_WM_CM_S<screen>).
bool NoteCornerBeforeVeil();

// kwin fades a window out after its unmap, over most of a second, and the
// screen shows the window through all of it; it leaves out a window that
// asks it to (_KDE_NET_WM_SKIP_CLOSE_ANIMATION). Set before the window maps.
void SkipCloseAnimation(unsigned long window);

}  // namespace qtbackend
