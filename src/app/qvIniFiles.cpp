/*
 * Reads and writes settings as text through the platform's profile service, with integer, boolean
 * and floating-point values converted on the way. The four sets of overloads differ in how much
 * the caller names; the rest comes from the object's file, section and key fields. Each path ends
 * in set A's ReadString or WriteString, and typed calls go through the string call of their own
 * set. An exception on the way turns into the default for a read and false for a write.
 */
#include "qvIniFiles.h"

#include "Profile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace {

// A typed read asks for this many characters of value; longer values are cut.
constexpr uint32_t kTypedMaxLength = 1024;

// The text to hand back when even copying the default fails.
std::u16string CopyOrEmpty(const std::u16string& s) noexcept {
  // Copying may throw for lack of memory; the empty string in the handler needs none, so this
  // function can keep its noexcept promise.
  try {
    return s;
  } catch (...) {
    return {};
  }
}

// Widens each char by itself, which is right for ASCII only; callers here pass the digits, signs
// and letters of number texts.
std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Returns -1 for anything that is not a hexadecimal digit, which ends the parse in
// ParseIniInteger.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Typed reads and writes are the same steps for every type and every set;
// `read` and `write` are the set's own ReadString and WriteString.
template <class T, class ToText, class FromText, class Read>
T ReadTyped(T Default, ToText toText, FromText fromText, Read read) noexcept {
  // The default travels as text too and comes back through fromText. A double default is therefore
  // rounded to 15 digits: 0.1 + 0.2 comes back as 0.3. Text that does not parse gives the
  // converter's own 0 or false, not Default; only an exception returns Default itself.
  try {
    return fromText(read(toText(Default), kTypedMaxLength));
  } catch (...) {
    return Default;
  }
}

template <class T, class ToText, class Write>
bool WriteTyped(T Value, ToText toText, Write write) noexcept {
  // A false result covers both a write that reported failure and an exception during conversion or
  // writing.
  try {
    return write(toText(Value));
  } catch (...) {
    return false;
  }
}

}  // namespace

// ---- Set A: the only operations that reach the profile service ----

std::u16string TqvIni::ReadString(const std::u16string& FileName, const std::u16string& Section,
                                  const std::u16string& Ident, const std::u16string& Default,
                                  uint32_t MaxLength) const {
  try {
    // The string's own terminating zero is the capacity's extra character.
    std::u16string result(MaxLength, u'\0');
    // The guard keeps the largest length from wrapping round to a capacity of 0. A typed read asks
    // for 1024 characters and so passes 1025.
    const uint32_t capacity = MaxLength == std::numeric_limits<uint32_t>::max() ? MaxLength : MaxLength + 1;
    const uint32_t delivered = platform::ProfileReadString(Section, Ident, Default, result.data(), capacity, FileName);
    // Cuts the buffer down to what was delivered. The minimum keeps a count above MaxLength from
    // growing the string with characters that were never read.
    result.resize(std::min(delivered, MaxLength));
    return result;
  } catch (...) {
    return CopyOrEmpty(Default);
  }
}

bool TqvIni::WriteString(const std::u16string& FileName, const std::u16string& Section, const std::u16string& Ident,
                         const std::u16string& Value) const {
  try {
    return platform::ProfileWriteString(Section, Ident, Value, FileName);
  } catch (...) {
    return false;
  }
}

int32_t TqvIni::ReadInteger(const std::u16string& FileName, const std::u16string& Section,
                            const std::u16string& Ident, int32_t Default) const {
  // With the length passed, the number of arguments selects the ReadString overload: five for set
  // A, four for B, three for C and two for D. Dropping or adding one here would silently switch
  // sets.
  return ReadTyped(Default, IntegerToString, StringToInteger, [&](const std::u16string& d, uint32_t n) {
    return ReadString(FileName, Section, Ident, d, n);
  });
}

bool TqvIni::WriteInteger(const std::u16string& FileName, const std::u16string& Section,
                          const std::u16string& Ident, int32_t Value) const {
  // The converter runs inside WriteTyped's try block, so a failed allocation there also comes out
  // as false.
  return WriteTyped(Value, IntegerToString,
                    [&](const std::u16string& v) { return WriteString(FileName, Section, Ident, v); });
}

bool TqvIni::ReadBoolean(const std::u16string& FileName, const std::u16string& Section,
                         const std::u16string& Ident, bool Default) const {
  return ReadTyped(Default, BooleanToString, StringToBoolean, [&](const std::u16string& d, uint32_t n) {
    return ReadString(FileName, Section, Ident, d, n);
  });
}

bool TqvIni::WriteBoolean(const std::u16string& FileName, const std::u16string& Section,
                          const std::u16string& Ident, bool Value) const {
  return WriteTyped(Value, BooleanToString,
                    [&](const std::u16string& v) { return WriteString(FileName, Section, Ident, v); });
}

double TqvIni::ReadFloat(const std::u16string& FileName, const std::u16string& Section,
                         const std::u16string& Ident, double Default) const {
  // The converters are the only difference from the integer and boolean reads; length limit and
  // error handling stay the same.
  return ReadTyped(Default, FloatToString, StringToFloat, [&](const std::u16string& d, uint32_t n) {
    return ReadString(FileName, Section, Ident, d, n);
  });
}

bool TqvIni::WriteFloat(const std::u16string& FileName, const std::u16string& Section, const std::u16string& Ident,
                        double Value) const {
  return WriteTyped(Value, FloatToString,
                    [&](const std::u16string& v) { return WriteString(FileName, Section, Ident, v); });
}

// ---- Set B: the file from the record ----

std::u16string TqvIni::ReadString(const std::u16string& Section, const std::u16string& Ident,
                                  const std::u16string& Default, uint32_t MaxLength) const {
  // The file name is taken from the object at each call, so a later change of the field applies to
  // the next read.
  try {
    return ReadString(FFileName, Section, Ident, Default, MaxLength);
  } catch (...) {
    return CopyOrEmpty(Default);
  }
}

bool TqvIni::WriteString(const std::u16string& Section, const std::u16string& Ident,
                         const std::u16string& Value) const {
  try {
    return WriteString(FFileName, Section, Ident, Value);
  } catch (...) {
    return false;
  }
}

int32_t TqvIni::ReadInteger(const std::u16string& Section, const std::u16string& Ident, int32_t Default) const {
  // The four-argument ReadString adds the file, so this typed read needs no mention of FFileName.
  return ReadTyped(Default, IntegerToString, StringToInteger,
                   [&](const std::u16string& d, uint32_t n) { return ReadString(Section, Ident, d, n); });
}

bool TqvIni::WriteInteger(const std::u16string& Section, const std::u16string& Ident, int32_t Value) const {
  return WriteTyped(Value, IntegerToString, [&](const std::u16string& v) { return WriteString(Section, Ident, v); });
}

bool TqvIni::ReadBoolean(const std::u16string& Section, const std::u16string& Ident, bool Default) const {
  return ReadTyped(Default, BooleanToString, StringToBoolean,
                   [&](const std::u16string& d, uint32_t n) { return ReadString(Section, Ident, d, n); });
}

bool TqvIni::WriteBoolean(const std::u16string& Section, const std::u16string& Ident, bool Value) const {
  return WriteTyped(Value, BooleanToString, [&](const std::u16string& v) { return WriteString(Section, Ident, v); });
}

double TqvIni::ReadFloat(const std::u16string& Section, const std::u16string& Ident, double Default) const {
  return ReadTyped(Default, FloatToString, StringToFloat,
                   [&](const std::u16string& d, uint32_t n) { return ReadString(Section, Ident, d, n); });
}

bool TqvIni::WriteFloat(const std::u16string& Section, const std::u16string& Ident, double Value) const {
  return WriteTyped(Value, FloatToString, [&](const std::u16string& v) { return WriteString(Section, Ident, v); });
}

// ---- Set C: the file and the section from the record ----

std::u16string TqvIni::ReadString(const std::u16string& Ident, const std::u16string& Default,
                                  uint32_t MaxLength) const {
  try {
    // Goes straight to set A rather than through set B, with both fields filled in here.
    return ReadString(FFileName, FSection, Ident, Default, MaxLength);
  } catch (...) {
    return CopyOrEmpty(Default);
  }
}

bool TqvIni::WriteString(const std::u16string& Ident, const std::u16string& Value) const {
  try {
    return WriteString(FFileName, FSection, Ident, Value);
  } catch (...) {
    return false;
  }
}

int32_t TqvIni::ReadInteger(const std::u16string& Ident, int32_t Default) const {
  return ReadTyped(Default, IntegerToString, StringToInteger,
                   [&](const std::u16string& d, uint32_t n) { return ReadString(Ident, d, n); });
}

bool TqvIni::WriteInteger(const std::u16string& Ident, int32_t Value) const {
  // Two arguments select set C's WriteString, which supplies file and section.
  return WriteTyped(Value, IntegerToString, [&](const std::u16string& v) { return WriteString(Ident, v); });
}

bool TqvIni::ReadBoolean(const std::u16string& Ident, bool Default) const {
  return ReadTyped(Default, BooleanToString, StringToBoolean,
                   [&](const std::u16string& d, uint32_t n) { return ReadString(Ident, d, n); });
}

bool TqvIni::WriteBoolean(const std::u16string& Ident, bool Value) const {
  return WriteTyped(Value, BooleanToString, [&](const std::u16string& v) { return WriteString(Ident, v); });
}

double TqvIni::ReadFloat(const std::u16string& Ident, double Default) const {
  return ReadTyped(Default, FloatToString, StringToFloat,
                   [&](const std::u16string& d, uint32_t n) { return ReadString(Ident, d, n); });
}

bool TqvIni::WriteFloat(const std::u16string& Ident, double Value) const {
  return WriteTyped(Value, FloatToString, [&](const std::u16string& v) { return WriteString(Ident, v); });
}

// ---- Set D: file, section and key from the record ----

std::u16string TqvIni::ReadString(const std::u16string& Default, uint32_t MaxLength) const {
  try {
    // All three names come from the object; the caller gives only the default and the length
    // limit.
    return ReadString(FFileName, FSection, FIdent, Default, MaxLength);
  } catch (...) {
    return CopyOrEmpty(Default);
  }
}

bool TqvIni::WriteString(const std::u16string& Value) const {
  try {
    return WriteString(FFileName, FSection, FIdent, Value);
  } catch (...) {
    return false;
  }
}

int32_t TqvIni::ReadInteger(int32_t Default) const {
  return ReadTyped(Default, IntegerToString, StringToInteger,
                   [&](const std::u16string& d, uint32_t n) { return ReadString(d, n); });
}

bool TqvIni::WriteInteger(int32_t Value) const {
  // WriteString with a single argument is set D's, so the value lands under the stored file,
  // section and key.
  return WriteTyped(Value, IntegerToString, [&](const std::u16string& v) { return WriteString(v); });
}

bool TqvIni::ReadBoolean(bool Default) const {
  return ReadTyped(Default, BooleanToString, StringToBoolean,
                   [&](const std::u16string& d, uint32_t n) { return ReadString(d, n); });
}

bool TqvIni::WriteBoolean(bool Value) const {
  return WriteTyped(Value, BooleanToString, [&](const std::u16string& v) { return WriteString(v); });
}

double TqvIni::ReadFloat(double Default) const {
  return ReadTyped(Default, FloatToString, StringToFloat,
                   [&](const std::u16string& d, uint32_t n) { return ReadString(d, n); });
}

bool TqvIni::WriteFloat(double Value) const {
  return WriteTyped(Value, FloatToString, [&](const std::u16string& v) { return WriteString(v); });
}

// ---- Conversions ----

std::u16string TqvIni::IntegerToString(int32_t Value) { return Widen(std::to_string(Value)); }

// Accepts leading spaces, one sign, an optional hexadecimal prefix and then digits up to the very
// end. Tabs, trailing spaces and any other leftover character give nullopt, which lets a caller
// tell bad text from a real 0.
std::optional<int32_t> ParseIniInteger(const std::u16string& Text) {
  const size_t n = Text.size();
  size_t i = 0;
  while (i < n && Text[i] == u' ') ++i;
  bool negative = false;
  // The index moves past either sign, but only '-' sets the flag.
  if (i < n && (Text[i] == u'+' || Text[i] == u'-')) negative = Text[i++] == u'-';

  bool hex = true;
  if (i < n && (Text[i] == u'$' || Text[i] == u'x' || Text[i] == u'X'))
    i += 1;
  else if (i + 1 < n && Text[i] == u'0' && (Text[i + 1] == u'x' || Text[i + 1] == u'X'))
    i += 2;
  else
    hex = false;
  // Catches empty text, a lone sign and a bare prefix such as "0x", none of which has a digit.
  if (i == n) return std::nullopt;

  // A hexadecimal number is a 32-bit pattern; a decimal one must fit the signed range.
  const uint64_t limit = hex ? 0xFFFFFFFFu : (negative ? 2147483648u : 2147483647u);
  const unsigned base = hex ? 16 : 10;
  // Checking the limit after each digit keeps the value below 2^32 before the next multiplication,
  // so 64 bits cannot overflow however long the text is.
  uint64_t magnitude = 0;
  for (; i < n; ++i) {
    const int digit = hex ? HexDigit(Text[i]) : (IsDigit(Text[i]) ? Text[i] - u'0' : -1);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * base + static_cast<unsigned>(digit);
    if (magnitude > limit) return std::nullopt;
  }
  // Negation is done unsigned because -2147483648 has no positive int32_t counterpart: its
  // magnitude 0x80000000 negates to itself and converts to the minimum. "0xFFFFFFFF" gives -1, and
  // "-0xFFFFFFFF" gives 1.
  const uint32_t pattern = static_cast<uint32_t>(magnitude);
  return static_cast<int32_t>(negative ? 0u - pattern : pattern);
}

int32_t TqvIni::StringToInteger(const std::u16string& Text) { return ParseIniInteger(Text).value_or(0); }

std::u16string TqvIni::BooleanToString(bool Value) { return IntegerToString(Value ? 1 : 0); }

// Any nonzero integer counts as true, so "2" and "-1" do. A word such as "true" does not parse,
// becomes 0 and reads as false.
bool TqvIni::StringToBoolean(const std::u16string& Text) { return StringToInteger(Text) != 0; }

// Each result is 23 characters wide: a space or minus, one digit, the point, 14 digits, 'E', a
// sign and four exponent digits. 1.5 becomes " 1.50000000000000E+0000".
std::u16string TqvIni::FloatToString(double Value) {
  // NaN and the infinities are padded to the same width. StringToFloat does not know these words
  // and reads them back as 0.
  if (std::isnan(Value)) return std::u16string(20, u' ') + u"Nan";
  if (std::isinf(Value)) return std::u16string(19, u' ') + (Value > 0 ? u"+Inf" : u"-Inf");
  // Negative zero compares equal to 0 and is written without its sign.
  if (Value == 0) return u" 0.00000000000000E+0000";

  // The exact decimal expansion (no double has more than 767 significant
  // digits), so that the 16th digit is the true one and not itself rounded.
  char exact[1024];
  // 800 digits after the point, the leading digit, the point and an exponent of at most five
  // characters come to 807, which fits the buffer.
  const std::to_chars_result r =
      std::to_chars(exact, exact + sizeof exact, std::fabs(Value), std::chars_format::scientific, 800);
  if (r.ec != std::errc()) return {};
  const std::string_view text(exact, static_cast<size_t>(r.ptr - exact));  // d.ddd...e±xx
  const size_t e = text.find('e');
  int exponent = 0;
  // from_chars takes a minus but not a leading plus, so a '+' is stepped over first.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);

  uint64_t digits = static_cast<uint64_t>(text[0] - '0');  // the first 15 significant digits
  // Index 1 is the point, so indexes 2 to 15 hold digits 2 to 15 and index 16 holds the one that
  // decides the rounding.
  for (size_t k = 2; k < 16; ++k) digits = digits * 10 + static_cast<uint64_t>(text[k] - '0');
  if (text[16] >= '5') ++digits;  // half-up on the 16th
  // Rounding up fifteen nines gives a sixteenth digit. 9.999999999999996 reaches 10^15 here, is
  // cut to 10^14 with the exponent raised to 1, and prints as 1.00000000000000E+0001.
  if (digits == 1'000'000'000'000'000) {
    digits /= 10;
    ++exponent;
  }

  const std::string mantissa = std::to_string(digits);
  const std::string exponentDigits = std::to_string(std::abs(exponent));
  std::string out;
  out += Value < 0 ? '-' : ' ';
  out += mantissa[0];
  out += '.';
  out += mantissa.substr(1);
  out += 'E';
  out += exponent < 0 ? '-' : '+';
  // A double's decimal exponent has at most three digits (308 or -324), so the padding count stays
  // positive.
  out += std::string(4 - exponentDigits.size(), '0') + exponentDigits;
  return Widen(out);
}

// Takes spaces, a sign, digits, an optional point with digits and an optional exponent. The pieces
// are collected first and then rebuilt in a form from_chars accepts. Text outside this grammar
// gives 0.0.
double TqvIni::StringToFloat(const std::u16string& Text) {
  const size_t n = Text.size();
  size_t i = 0;
  while (i < n && Text[i] == u' ') ++i;
  bool negative = false;
  if (i < n && (Text[i] == u'+' || Text[i] == u'-')) negative = Text[i++] == u'-';
  if (i == n) return 0.0;

  std::string whole, fraction, exponent;
  while (i < n && IsDigit(Text[i])) whole += static_cast<char>(Text[i++]);
  // Digits may be missing on either side of the point: ".5" is rebuilt as "0.5" and "5." as "5".
  if (i < n && Text[i] == u'.') {
    ++i;
    while (i < n && IsDigit(Text[i])) fraction += static_cast<char>(Text[i++]);
  }
  if (i < n && (Text[i] == u'E' || Text[i] == u'e')) {
    ++i;
    if (i < n && (Text[i] == u'+' || Text[i] == u'-')) exponent += static_cast<char>(Text[i++]);
    const size_t firstDigit = i;
    while (i < n && IsDigit(Text[i])) exponent += static_cast<char>(Text[i++]);
    // An exponent mark needs at least one digit, so "1E" and "1E+" give 0.0 rather than 1.
    if (i == firstDigit) return 0.0;
  }
  // Leftover characters reject the whole text: "1,5" and "12 " both give 0.0, not the part that
  // could be read.
  if (i != n) return 0.0;

  // from_chars rounds correctly to the nearest double and ignores the locale.
  const std::string normal = std::string(negative ? "-" : "") + (whole.empty() ? "0" : whole) +
                             (fraction.empty() ? "" : "." + fraction) + (exponent.empty() ? "" : "e" + exponent);
  double value = 0.0;
  const std::from_chars_result r = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the doubles: the largest double for a huge magnitude, so that the
    // text written for it (15 digits, rounded up past it) reads back; zero for
    // a tiny one.
    const std::string digits = whole + fraction;
    // The count of leading zeros places the first significant digit, so that the value is 0.ddd
    // times 10^scale. For "0.001E+400" the digits are "0001", lead is 3, and scale is 1 - 3 + 400
    // = 398.
    const size_t lead = digits.find_first_not_of('0');
    if (lead == std::string::npos) return negative ? -0.0 : 0.0;
    long long scale = static_cast<long long>(whole.size()) - static_cast<long long>(lead);
    long long power = 0;
    // The cap keeps an exponent of any length from overflowing, while still outweighing the digit
    // counts of any ordinary text.
    for (char c : exponent)
      if (c >= '0' && c <= '9') power = std::min(power * 10 + (c - '0'), 1'000'000'000'000LL);
    scale += exponent.empty() || exponent[0] != '-' ? power : -power;
    // The value is already known to be out of range, so the sign of scale is enough to tell huge
    // from tiny. "1.79769313486232E+0308", the text written for the largest double, has scale 309
    // and gives that double back.
    const double magnitude = scale > 0 ? std::numeric_limits<double>::max() : 0.0;
    return negative ? -magnitude : magnitude;
  }
  // Requires from_chars to have consumed the whole rebuilt text; a partial read counts as a
  // failure.
  if (r.ec != std::errc() || r.ptr != normal.data() + normal.size()) return 0.0;
  return value;
}
