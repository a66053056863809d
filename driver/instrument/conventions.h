// The native command conventions the instrument hooks share: parameter names, the
// boolean digit, byte-block appenders and the checks of an array argument.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/safearray.h"
#include "platform/com/types.h"

namespace vltq {

class CErrorManagerBase;

// The instrument's stored frequency named by a frequency-parameter value: 1..10 are
// "F0".."F9", 11..20 "M0".."M9"; empty for any other value.
std::string FrequencyParameterName(LONG value);
// The stored level named by a level-parameter value: 1..10 are "L0".."L9"; else empty.
std::string LevelParameterName(LONG value);

// The last digit of a boolean command: any non-zero value counts as true ("1").
inline char BooleanDigit(VARIANT_BOOL value) { return value != 0 ? '1' : '0'; }

// Byte blocks carry their multi-byte fields in a fixed byte order, whatever the host's.
template <class T>
void AppendBigEndian(std::vector<BYTE>& bytes, T value) {
  unsigned char raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  if constexpr (std::endian::native == std::endian::little) {
    for (size_t i = sizeof(T); i-- > 0;) bytes.push_back(raw[i]);
  } else {
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
  }
}
template <class T>
void AppendLittleEndian(std::vector<BYTE>& bytes, T value) {
  unsigned char raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  if constexpr (std::endian::native == std::endian::little) {
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
  } else {
    for (size_t i = sizeof(T); i-- > 0;) bytes.push_back(raw[i]);
  }
}

// Why an array argument cannot be used. Which report a refusal gets is the member's
// choice (most say "The ... array cannot be empty.").
enum class ArrayRefusal { None, Missing, WrongType, NotOneDimension, Empty };

// An array argument of a binary-table member: checked for its element type, its
// presence and its single dimension, counted in 64 bits (a bound pair can span more
// than a LONG), then locked for reading with a checked unlock.
class ArrayArgument {
 public:
  ArrayArgument(SAFEARRAY* const* array, VARTYPE elementType);
  ~ArrayArgument();
  ArrayArgument(const ArrayArgument&) = delete;
  ArrayArgument& operator=(const ArrayArgument&) = delete;

  ArrayRefusal refusal() const { return refusal_; }
  int64_t count() const { return count_; }

  // Message 1 "Failed to lock SAFEARRAY '<parameter>' for data access." on failure.
  HRESULT Lock(CErrorManagerBase& errors, std::string_view parameter);
  template <class T>
  const T* data() const { return static_cast<const T*>(data_); }
  // Message 1 "Failed to unlock SAFEARRAY '<parameter>' after data access." on
  // failure; the destructor unlocks a still-locked array without a report.
  HRESULT Unlock(CErrorManagerBase& errors, std::string_view parameter);

 private:
  SAFEARRAY* array_ = nullptr;
  ArrayRefusal refusal_ = ArrayRefusal::None;
  int64_t count_ = 0;
  void* data_ = nullptr;
  bool locked_ = false;
};

// Message 23 for an array refused for its element type (the type code is the value) or
// its dimensions (their count is the value); `refusal` is one of those two.
HRESULT ReportArrayShape(CErrorManagerBase& errors, std::string_view method, std::string_view parameter,
                         SAFEARRAY* array, ArrayRefusal refusal);

// Appends `head` and every value as "%lf" with its unit, separated by ", ", to `line`
// ("LF 1000000000.000000 HZ, 2000000000.000000 HZ"). Lists run to thousands of values,
// so the text is written in place, the line grown once for all of them.
void AppendListText(std::string& line, std::string_view head, std::string_view unit, const double* values,
                    size_t count);

// "The <what> array cannot be empty." (what: "frequency data", "setup data", ...).
std::string EmptyArrayText(std::string_view what);

}  // namespace vltq
