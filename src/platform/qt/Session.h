// What lives as long as the Qt application: made by backend::Initialize,
// gone with backend::Finalize.
#pragma once

namespace qtbackend {

class PointerTracker;

namespace Session {
// nullptr before Initialize and after Finalize.
PointerTracker* Tracker();
}  // namespace Session

}  // namespace qtbackend
