// TqvIni: typed reads and writes of single values in a profile (INI) file.
//
// Every call is one complete request to the platform's profile service; the
// record caches nothing and opens nothing that outlives a call. No operation
// throws: a read gives its default when anything fails, a write gives false.
// Values cross the service as text; the six conversions below define that text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The number a value's text stands for as TqvIni reads integers: blanks, a
// sign, a hexadecimal mark ($, x, 0x), digits, within 32 bits; nothing when
// the text is no such number (TqvIni then reads 0).
std::optional<int32_t> ParseIniInteger(const std::u16string& Text);

class TqvIni {
 public:
  void SetFileName(const std::u16string& FileName) { FFileName = FileName; }
  void SetSection(const std::u16string& Section) { FSection = Section; }
  void SetIdent(const std::u16string& Ident) { FIdent = Ident; }
  const std::u16string& GetFileName() const { return FFileName; }
  const std::u16string& GetSection() const { return FSection; }
  const std::u16string& GetIdent() const { return FIdent; }

  // Set A: file, section and key as arguments; the record's fields are not used.
  std::u16string ReadString(const std::u16string& FileName, const std::u16string& Section, const std::u16string& Ident,
                            const std::u16string& Default, uint32_t MaxLength) const;
  bool WriteString(const std::u16string& FileName, const std::u16string& Section, const std::u16string& Ident,
                   const std::u16string& Value) const;
  int32_t ReadInteger(const std::u16string& FileName, const std::u16string& Section, const std::u16string& Ident,
                      int32_t Default) const;
  bool WriteInteger(const std::u16string& FileName, const std::u16string& Section, const std::u16string& Ident,
                    int32_t Value) const;
  bool ReadBoolean(const std::u16string& FileName, const std::u16string& Section, const std::u16string& Ident,
                   bool Default) const;
  bool WriteBoolean(const std::u16string& FileName, const std::u16string& Section, const std::u16string& Ident,
                    bool Value) const;
  double ReadFloat(const std::u16string& FileName, const std::u16string& Section, const std::u16string& Ident,
                   double Default) const;
  bool WriteFloat(const std::u16string& FileName, const std::u16string& Section, const std::u16string& Ident,
                  double Value) const;

  // Set B: the file from FFileName.
  std::u16string ReadString(const std::u16string& Section, const std::u16string& Ident, const std::u16string& Default,
                            uint32_t MaxLength) const;
  bool WriteString(const std::u16string& Section, const std::u16string& Ident, const std::u16string& Value) const;
  int32_t ReadInteger(const std::u16string& Section, const std::u16string& Ident, int32_t Default) const;
  bool WriteInteger(const std::u16string& Section, const std::u16string& Ident, int32_t Value) const;
  bool ReadBoolean(const std::u16string& Section, const std::u16string& Ident, bool Default) const;
  bool WriteBoolean(const std::u16string& Section, const std::u16string& Ident, bool Value) const;
  double ReadFloat(const std::u16string& Section, const std::u16string& Ident, double Default) const;
  bool WriteFloat(const std::u16string& Section, const std::u16string& Ident, double Value) const;

  // Set C: the file from FFileName, the section from FSection.
  std::u16string ReadString(const std::u16string& Ident, const std::u16string& Default, uint32_t MaxLength) const;
  bool WriteString(const std::u16string& Ident, const std::u16string& Value) const;
  int32_t ReadInteger(const std::u16string& Ident, int32_t Default) const;
  bool WriteInteger(const std::u16string& Ident, int32_t Value) const;
  bool ReadBoolean(const std::u16string& Ident, bool Default) const;
  bool WriteBoolean(const std::u16string& Ident, bool Value) const;
  double ReadFloat(const std::u16string& Ident, double Default) const;
  bool WriteFloat(const std::u16string& Ident, double Value) const;

  // Set D: file, section and key all from the record.
  std::u16string ReadString(const std::u16string& Default, uint32_t MaxLength) const;
  bool WriteString(const std::u16string& Value) const;
  int32_t ReadInteger(int32_t Default) const;
  bool WriteInteger(int32_t Value) const;
  bool ReadBoolean(bool Default) const;
  bool WriteBoolean(bool Value) const;
  double ReadFloat(double Default) const;
  bool WriteFloat(double Value) const;

 private:
  friend struct TqvIniTestAccess;

  static std::u16string IntegerToString(int32_t Value);
  static int32_t StringToInteger(const std::u16string& Text);
  static std::u16string BooleanToString(bool Value);
  static bool StringToBoolean(const std::u16string& Text);
  static std::u16string FloatToString(double Value);
  static double StringToFloat(const std::u16string& Text);

  std::u16string FFileName;
  std::u16string FSection;
  std::u16string FIdent;
};
