// Reaches TqvIni's private conversions for the tests.
#pragma once

#include "qvIniFiles.h"

// Each static member passes its argument straight to the TqvIni conversion of the same name and
// returns the result unchanged, so a test compares exactly what TqvIni computes, without creating
// an object.
struct TqvIniTestAccess {
  static std::u16string IntegerToString(int32_t v) { return TqvIni::IntegerToString(v); }
  static int32_t StringToInteger(const std::u16string& t) { return TqvIni::StringToInteger(t); }
  static std::u16string BooleanToString(bool v) { return TqvIni::BooleanToString(v); }
  static bool StringToBoolean(const std::u16string& t) { return TqvIni::StringToBoolean(t); }
  static std::u16string FloatToString(double v) { return TqvIni::FloatToString(v); }
  static double StringToFloat(const std::u16string& t) { return TqvIni::StringToFloat(t); }
};
