#include "Placement.h"

#include <algorithm>
#include <cmath>

namespace qg::wayland {

namespace {

// Guards floor/ceil against the last bit of a division such as 3 / 1.5.
constexpr double kSlack = 1e-9;

// The compositor puts a surface at logical position p of an output of scale s
// on physical pixel round(p * s), and gives it round((p + l) * s) - round(p * s)
// pixels for a logical length l (wlroots' box scaling): our arithmetic must
// round the same way.
int toPhysical(int logical, double scale) { return static_cast<int>(std::lround(logical * scale)); }

struct Span {
  int from, to;  // logical, half-open
  double scale;
};

// Physical coordinate of a logical one along one axis, per the model in the header.
double mapAxis(const std::vector<Span>& spans, int logical) {
  std::vector<int> edges{0, logical};
  for (const Span& s : spans) {
    edges.push_back(s.from);
    edges.push_back(s.to);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  const int lo = std::min(0, logical), hi = std::max(0, logical);
  double sum = 0;
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    const int a = edges[i], b = edges[i + 1];
    if (a < lo || b > hi) continue;
    double widest = 0;
    for (const Span& s : spans)
      if (s.from <= a && b <= s.to) widest = std::max(widest, s.scale);
    sum += (b - a) * (widest > 0 ? widest : 1.0);
  }
  return logical >= 0 ? sum : -sum;
}

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

// The logical stretch [first, last) covering physical [from, to) of an output.
struct Cover {
  int margin, length, physicalStart, physicalLength;
};
// Whether a logical position lies on a whole physical pixel.
bool whole(int logical, double scale) {
  const double physical = logical * scale;
  return std::abs(physical - std::round(physical)) < 1e-6;
}

Cover cover(int from, int to, double scale, Edges edges) {
  int first = static_cast<int>(std::floor(from / scale + kSlack));
  int last = static_cast<int>(std::ceil(to / scale - kSlack));
  // Outward to the nearest such positions (at most the scale's denominator
  // away, in 120ths for a fractional scale).
  if (edges == Edges::WholePixels)
    for (int step = 0; step < 120 && !(whole(first, scale) && whole(last, scale)); ++step) {
      if (!whole(first, scale)) --first;
      if (!whole(last, scale)) ++last;
    }
  const int start = toPhysical(first, scale);
  return {first, last - first, start, toPhysical(last, scale) - start};
}

}  // namespace

Scale trueScale(const OutputGeometry& o) {
  const double fallback = o.reportedScale > 0 ? o.reportedScale : 1;
  Scale s{fallback, fallback};
  if (o.logicalWidth > 0 && o.modeWidth > 0) s.x = double(o.modeWidth) / o.logicalWidth;
  if (o.logicalHeight > 0 && o.modeHeight > 0) s.y = double(o.modeHeight) / o.logicalHeight;
  return s;
}

std::vector<PixelRect> physicalRects(const std::vector<OutputGeometry>& outputs) {
  std::vector<Span> xs, ys;
  for (const OutputGeometry& o : outputs) {
    const Scale s = trueScale(o);
    // Without a logical size the layout extent follows from the mode.
    const int lw = o.logicalWidth > 0 ? o.logicalWidth : static_cast<int>(std::lround(o.modeWidth / s.x));
    const int lh = o.logicalHeight > 0 ? o.logicalHeight : static_cast<int>(std::lround(o.modeHeight / s.y));
    xs.push_back({o.logicalX, o.logicalX + lw, s.x});
    ys.push_back({o.logicalY, o.logicalY + lh, s.y});
  }
  std::vector<PixelRect> rects;
  for (const OutputGeometry& o : outputs)
    rects.push_back({static_cast<int>(std::lround(mapAxis(xs, o.logicalX))),
                     static_cast<int>(std::lround(mapAxis(ys, o.logicalY))), o.modeWidth, o.modeHeight});
  return rects;
}

std::vector<OutputPart> placeRect(const std::vector<OutputGeometry>& outputs, PixelRect desktop, Edges edges) {
  std::vector<OutputPart> parts;
  if (desktop.empty()) return parts;
  const std::vector<PixelRect> rects = physicalRects(outputs);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const PixelRect share = intersect(desktop, rects[i]);
    if (share.empty()) continue;
    OutputPart p;
    p.output = i;
    p.scale = trueScale(outputs[i]);
    p.desktop = share;
    p.local = {share.x - rects[i].x, share.y - rects[i].y, share.width, share.height};
    const Cover h = cover(p.local.x, p.local.x + p.local.width, p.scale.x, edges);
    const Cover v = cover(p.local.y, p.local.y + p.local.height, p.scale.y, edges);
    p.marginLeft = h.margin;
    p.marginTop = v.margin;
    p.logicalWidth = h.length;
    p.logicalHeight = v.length;
    p.bufferWidth = h.physicalLength;
    p.bufferHeight = v.physicalLength;
    p.offsetX = p.local.x - h.physicalStart;
    p.offsetY = p.local.y - v.physicalStart;
    parts.push_back(p);
  }
  return parts;
}

}  // namespace qg::wayland
