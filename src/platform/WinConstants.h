// The numbers of the Windows idiom the layer itself understands: the system
// move command, the border metrics and the grab's raster operations.
#pragma once
#include <cstdint>

constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uintptr_t SC_MOVE = 0xF010;

constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;

constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t SRCINVERT = 0x00660046;
