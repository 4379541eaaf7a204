/*
 * Picks a backend by walking the candidates in order and probing until one is usable. A forced
 * name allows no fallback: it yields its own candidate or a refusal. Otherwise the first candidate
 * that fails its probe supplies the reason, which goes into the note of the one finally chosen.
 */
#include "Choice.h"

#include <string_view>

namespace backend::choice {

namespace {

std::string Lacks(const Offer& offer) {
  std::string text;
  for (const std::string& m : offer.missing) text += (text.empty() ? "" : "; ") + m;
  return text;
}

bool Usable(const Offer& offer) { return offer.reached && offer.missing.empty(); }

}  // namespace

Decision Decide(const char* forced, const char* waylandDisplay, const std::vector<Candidate>& candidates) {
  const std::string_view want = forced ? forced : "";
  const bool session = waylandDisplay && *waylandDisplay;
  const std::string where = std::string("the Wayland compositor \"") + (session ? waylandDisplay : "") + "\"";

  if (!want.empty()) {
    std::string names;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const Candidate& c = candidates[i];
      // Only a walk without a match gathers all the names, for the refusal after the loop.
      names += (names.empty() ? "" : " or ") + c.name;
      if (c.name != want) continue;
      if (c.needsWaylandSession && !session)
        return {i, {}, {}, std::string(kSwitch) + "=" + c.name + ", but WAYLAND_DISPLAY names no compositor"};
      if (!c.probe) return {i, {}, {}, {}};
      const Offer offer = c.probe();
      if (!offer.reached) return {i, {}, {}, "cannot reach " + where + ": " + offer.why};
      if (!offer.missing.empty()) return {i, {}, {}, where + " lacks " + Lacks(offer)};
      return {i, offer.reader, {}, {}};
    }
    return {candidates.size() - 1, {}, {}, std::string(kSwitch) + "=" + std::string(want) + " is not a backend: use " + names};
  }

  // The first candidate that falls through says why, on one line.
  std::string why;
  bool reached = false;
  auto noted = [&](const Candidate& c) -> std::string {
    if (why.empty()) return {};
    return why + "; running " + (reached ? c.asFallback : "on " + c.title + " instead");
  };
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    // A skip is no failure: why stays empty, so a later choice carries no note on its account.
    if (c.needsWaylandSession && !session) continue;
    if (!c.probe) return {i, {}, noted(c), {}};
    const Offer offer = c.probe();
    if (Usable(offer)) return {i, offer.reader, noted(c), {}};
    // Later failures leave why and reached as they are. If the first was reached but lacks a and
    // b, the note says "lacks a; b; running " and then the asFallback text of the candidate taken.
    if (why.empty()) {
      reached = offer.reached;
      why = reached ? where + " lacks " + Lacks(offer) : "cannot reach " + where + " (" + offer.why + ")";
    }
  }
  return {candidates.size() - 1, {}, why, {}};
}

}  // namespace backend::choice
