// The one way a backend ends the program. What went wrong is either fatal
// (the display or the compositor went away, or never came: nothing can be
// shown any more) or an EPlatformError that the error box shows, after which
// the program goes on (no memory for a picture, a failed grab).
#pragma once
#include <string>

namespace backend {

// Says why on standard error, as "quillglass: reason", and ends at once with
// exit code 1: nothing is saved and no handler runs, since the windows went
// with the display. An empty reason: a library below has said it already.
[[noreturn]] void Fatal(const std::string& reason);

}  // namespace backend
