#pragma once
// The compositor's outputs as the placement arithmetic needs them: mode size,
// xdg-output logical position and size, the reported scale; kept current while
// the connection's events are dispatched.
#include "Placement.h"
#include "WaylandError.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct wl_display;
struct wl_output;

namespace qg::wayland {

struct Output {
  std::uint32_t global = 0;  // the registry's name for it
  std::string name;          // connector name, e.g. "HEADLESS-1"
  int transform = 0;         // wl_output.transform
  OutputGeometry geometry;   // mode size already turned by the transform
  wl_output* handle = nullptr;
};

class OutputList {
 public:
  // Binds every output and xdg-output, and waits until each is described.
  // Check error() afterwards.
  explicit OutputList(wl_display* display);
  ~OutputList();
  OutputList(const OutputList&) = delete;
  OutputList& operator=(const OutputList&) = delete;

  const WaylandError& error() const;
  // Described outputs, in the order the compositor announced them.
  std::vector<const Output*> outputs() const;
  std::vector<OutputGeometry> geometries() const;
  // Whether the output of this registry name is (still) there.
  bool has(std::uint32_t global) const;
  // The compositor took our surfaces off this output (it was disabled or
  // unplugged): it counts as gone, whether or not its global goes too.
  void forget(const wl_output* handle);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace qg::wayland
