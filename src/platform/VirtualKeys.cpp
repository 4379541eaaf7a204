/*
 * Translates between the backend's keys and Windows virtual-key codes. Both directions search the
 * single keys first and then the runs of consecutive codes, so one table entry serves both.
 */
#include "VirtualKeys.h"

namespace {
using backend::Key;

struct Named {
  Key key;
  uint16_t code;
};
constexpr Named kNamed[] = {
    {Key::Escape, 27}, {Key::Space, 32},    {Key::Backspace, 8}, {Key::Tab, 9},     {Key::Return, 13},
    {Key::Shift, 16},  {Key::Control, 17},  {Key::Alt, 18},      {Key::PageUp, 33}, {Key::PageDown, 34},
    {Key::End, 35},    {Key::Home, 36},     {Key::Left, 37},     {Key::Up, 38},     {Key::Right, 39},
    {Key::Down, 40},   {Key::Insert, 45},   {Key::Delete, 46},
};

// Letters and digits are their upper-case characters; F1 is 0x70.
struct Block {
  // The count keys from first on must follow one another in the Key enum, in the order of their
  // codes.
  Key first;
  int count;
  uint16_t code;
};
constexpr Block kBlocks[] = {
    {Key::A, backend::kLetters, 'A'}, {Key::Digit0, backend::kDigits, '0'}, {Key::F1, backend::kFunctionKeys, 0x70}};
}  // namespace

uint16_t VirtualKeyOf(Key key) {
  for (const Named& n : kNamed)
    if (n.key == key) return n.code;
  const int k = static_cast<int>(key);
  for (const Block& b : kBlocks) {
    const int first = static_cast<int>(b.first);
    // The key two places after F1 gives 0x70 + 2 = 0x72.
    if (k >= first && k < first + b.count) return static_cast<uint16_t>(b.code + (k - first));
  }
  return 0;
}

Key KeyOfVirtualKey(uint16_t code) {
  for (const Named& n : kNamed)
    if (n.code == code) return n.key;
  // Code 67 falls in the block that starts at 65, at offset 2 from Key::A.
  for (const Block& b : kBlocks)
    if (code >= b.code && code < b.code + b.count) return backend::KeyAt(b.first, code - b.code);
  return Key::Unknown;
}
