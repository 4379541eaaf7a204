/*
 * Builds one ready-to-use KWin rig per named setup and hands the same one to each later caller. A
 * rig comes up in stages that depend on each other: KWin, a client on its socket, outputs that
 * match the table, a screen reader on the client's connection, a trial read where outputs were
 * changed, then the painted backgrounds. The first stage to fail leaves its reason in the rig's
 * error, with KWin's log where a log helps, and the later stages are skipped.
 */
#include "KWinRig.h"

#include "Rig.h"
#include "ScreenShot2.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace qg::wayland::test {

// Each entry holds what KWin is started with, then what the client must see. The config's size is
// logical and the seen size physical: 800 x 600 at scale 1.5 gives a mode of 1200 x 900.
const std::map<std::string, KWinSetup> kKWinSetups = {
    {"one_at_1", {{800, 600, 1, "1", {}}, {{800, 600, 0, 0}}}},
    {"two_at_1", {{800, 600, 2, "1", {}}, {{800, 600, 0, 0}, {800, 600, 800, 0}}}},
    {"one_at_1_5", {{800, 600, 1, "1.5", {}}, {{1200, 900, 0, 0}}}},
    {"one_at_2", {{800, 600, 1, "2", {}}, {{1600, 1200, 0, 0}}}},
    // Both 1200 x 900 physical; the first at scale 1 then spans 1200 logical.
    {"mixed",
     {{800, 600, 2, "1.5", {"output.Virtual-0.scale.1", "output.Virtual-1.position.1200,0"}},
      {{1200, 900, 0, 0}, {1200, 900, 1200, 0}}}},
};

namespace {

// Returns "" when count, mode sizes and positions all match, else the first difference, with
// outputs counted from 1. Both lists must be in the same order, as they are compared index by
// index.
std::string unlike(const std::vector<OutputGeometry>& got, const std::vector<KWinSetup::Seen>& want) {
  if (got.size() != want.size()) return std::to_string(got.size()) + " outputs, not " + std::to_string(want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    if (got[i].modeWidth != want[i].modeWidth || got[i].modeHeight != want[i].modeHeight ||
        got[i].logicalX != want[i].x || got[i].logicalY != want[i].y)
      return "output " + std::to_string(i + 1) + " " + std::to_string(got[i].modeWidth) + "x" +
             std::to_string(got[i].modeHeight) + " at " + std::to_string(got[i].logicalX) + "," +
             std::to_string(got[i].logicalY);
  return "";
}

void start(KWinRig& r, const std::string& setup, const std::vector<std::string>& dataDirs) {
  const auto begun = std::chrono::steady_clock::now();
  // at() throws for a name that is not in the table.
  const KWinSetup& s = kKWinSetups.at(setup);
  r.kwin = std::make_unique<HeadlessKWin>(s.config, dataDirs);
  if (!r.kwin->error().empty()) {
    r.error = r.kwin->error();
    return;
  }
  r.client = std::make_unique<TestClient>(r.kwin->socket());
  if (!r.client->error().empty()) {
    r.error = r.client->error() + "\nkwin's log:\n" + r.kwin->log();
    return;
  }
  // kscreen-doctor's changes reach the client a moment later.
  std::string now = unlike(r.client->outputs().geometries(), s.outputs);
  // sync() comes first in each round so that the comparison sees fresh geometry. The last mismatch
  // stays in now for the message.
  if (!waitFor([&] { return r.client->sync() && (now = unlike(r.client->outputs().geometries(), s.outputs)).empty(); },
               std::chrono::seconds(20))) {
    r.error = "the outputs did not take the setup's sizes: " + now + "\nkwin's log:\n" + r.kwin->log();
    return;
  }
  // The screenshot interface is registered a moment after the socket listens.
  WaylandError error;
  // Each round tries to make the reader anew and keeps it in r.reader; after a timeout that is
  // null, and error tells why.
  waitFor([&] { return bool(r.reader = makeScreenShot2Reader(r.client->display(), r.client->outputs(), error, r.kwin->bus())); },
          std::chrono::seconds(20));
  if (!r.reader) {
    r.error = "no screen reader: " + error.message + "\nkwin's log:\n" + r.kwin->log();
    return;
  }
  // kscreen-doctor's changes are told to clients before KWin has done with
  // them: until then it cancels a read of the changed output. Each output
  // reads once first.
  if (!s.config.changes.empty()) {
    // Kept outside the lambda so that the message can quote the last failed read.
    ScreenRead last;
    for (const PixelRect& o : physicalRects(r.client->outputs().geometries()))
      if (!waitFor([&] { return !(last = r.reader->read(o, false)).error; }, std::chrono::seconds(20))) {
        r.error = "an output could not be read: " + last.error.message + "\nkwin's log:\n" + r.kwin->log();
        return;
      }
  }
  if (!r.client->paintBackgrounds()) {
    r.error = r.client->error() + "\nkwin's log:\n" + r.kwin->log();
    return;
  }
  std::printf("[ kwin    ] %s: started, outputs described, reader ready in %.0f ms\n", setup.c_str(),
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count());
}

}  // namespace

KWinRig& kwinRig(const std::string& setup, const std::vector<std::string>& dataDirs) {
  // References into a std::map stay valid as others are added, so callers may hold on to a rig. At
  // exit its members go in reverse order: reader, client, then KWin.
  static std::map<std::string, KWinRig> rigs;
  auto [it, fresh] = rigs.try_emplace(setup);
  // A rig that failed to start stays in the map too: later calls get it back with its error and do
  // not try again.
  if (fresh) start(it->second, setup, dataDirs);
  return it->second;
}

}  // namespace qg::wayland::test
