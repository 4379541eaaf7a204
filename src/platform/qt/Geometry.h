// Physical pixels (the layer's) against Qt's device-independent ones.
#pragma once
#include <QRect>
#include <algorithm>

#include "Types.h"

namespace qtbackend {

// r in device-independent pixels at scale s, never smaller than one pixel.
inline QRect Logical(const TRect& r, double s) {
  return {RoundToInt(r.Left / s), RoundToInt(r.Top / s), std::max(1, RoundToInt(r.Width() / s)),
          std::max(1, RoundToInt(r.Height() / s))};
}

}  // namespace qtbackend
