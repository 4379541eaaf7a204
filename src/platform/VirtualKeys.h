// Windows virtual-key codes, the program's name for a key, against the keys
// a backend reports. One table, read both ways.
#pragma once
#include <cstdint>

#include "Backend.h"

uint16_t VirtualKeyOf(backend::Key key);  // 0: none
backend::Key KeyOfVirtualKey(uint16_t code);  // Key::Unknown: none the layer knows
