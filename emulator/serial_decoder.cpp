// The serial code table and the decoder over it.
#include "emulator/serial_decoder.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iterator>

namespace tq482x {
namespace {

// What a code does: a command by itself, a command that a number and a unit follow, one
// that a count code follows, a download that a block follows, a unit ending a number,
// or one of the line's own codes.
enum class Role { kCommand, kValued, kCounted, kDownload, kUnit, kHighSpeed, kNormalSpeed, kEndSession };

struct CodeRow {
  uint32_t code;
  Role role;
  const char* text;  // the mnemonic (a valued command's ends in its blank)
};

constexpr CodeRow kCodes[] = {
    {1210, Role::kCommand, "SR1"},     {1209, Role::kCommand, "SR0"},
    {658, Role::kCommand, "SC1"},      {657, Role::kCommand, "SC0"},
    {1208, Role::kCommand, "WFS"},
    {1195, Role::kDownload, "FLW"},    {1197, Role::kDownload, "PLW"},
    {1193, Role::kDownload, "ALW"},
    {1205, Role::kCommand, "FR1"},     {1204, Role::kCommand, "FR0"},
    {1207, Role::kCommand, "PMR1"},    {1206, Role::kCommand, "PMR0"},
    {1203, Role::kCommand, "AR1"},     {1202, Role::kCommand, "AR0"},
    {629, Role::kCounted, "FWV"},      {1189, Role::kCounted, "PHV"},
    {613, Role::kCounted, "AMW"},
    {1175, Role::kCommand, "FMN"},     {626, Role::kCommand, "FM9"},
    {624, Role::kCommand, "FM7"},      {625, Role::kCommand, "FM8"},
    {1196, Role::kCommand, "FMO"},
    {627, Role::kValued, "FDV "},      {628, Role::kValued, "FMR "},
    {1174, Role::kCommand, "FM2"},     {407, Role::kCommand, "FML"},
    {405, Role::kCommand, "FM1"},      {411, Role::kCommand, "FMW"},
    {408, Role::kValued, "FMS "},
    {1183, Role::kCommand, "PH7"},     {1184, Role::kCommand, "PH8"},
    {1198, Role::kCommand, "PHO"},
    {1185, Role::kValued, "PHD "},     {1187, Role::kValued, "PHR "},
    {1177, Role::kCommand, "PH1"},     {1178, Role::kCommand, "PH2"},
    {1188, Role::kValued, "PHS "},
    {404, Role::kCommand, "FM0"},      {1176, Role::kCommand, "PH0"},
    {608, Role::kCommand, "AM7"},      {609, Role::kCommand, "AM8"},
    {1194, Role::kCommand, "AMO"},
    {610, Role::kValued, "ADP1 "},     {611, Role::kValued, "ADP2 "},
    {612, Role::kValued, "AMR "},
    {269, Role::kCommand, "AM1"},      {895, Role::kCommand, "AM2"},
    {273, Role::kValued, "AMS "},      {614, Role::kValued, "ASD "},
    {268, Role::kCommand, "AM0"},
    {533, Role::kCommand, "IP"},
    {651, Role::kCounted, "PMD"},      {652, Role::kCounted, "PTG"},
    {656, Role::kCommand, "PC4"},      {655, Role::kCommand, "PC1"},
    {800, Role::kValued, "PR "},       {786, Role::kValued, "PER "},
    {643, Role::kValued, "W1 "},       {644, Role::kValued, "W2 "},
    {645, Role::kValued, "W3 "},       {646, Role::kValued, "W4 "},
    {647, Role::kValued, "D1 "},       {648, Role::kValued, "D2 "},
    {649, Role::kValued, "D3 "},       {650, Role::kValued, "D4 "},
    {377, Role::kCommand, "EP1"},      {376, Role::kCommand, "EP0"},
    {653, Role::kCommand, "PTR"},      {654, Role::kCommand, "PTF"},
    {883, Role::kCommand, "XP"},       {640, Role::kCommand, "P0"},
    {816, Role::kCommand, "RST"},
    {325, Role::kUnit, " MH"},         {324, Role::kUnit, " KH"},
    {1191, Role::kUnit, " RD"},        {1192, Role::kUnit, " RV"},
    {330, Role::kUnit, " PCT"},        {320, Role::kUnit, " DB"},
    {774, Role::kUnit, " PCV"},        {329, Role::kUnit, " MS"},
    {326, Role::kUnit, " SEC"},
    {1201, Role::kHighSpeed, ""},      {1200, Role::kNormalSpeed, ""},
    {1199, Role::kEndSession, ""},
};

// The characters of a number, one code each from 304 on.
constexpr uint32_t kFirstDigitCode = 304;
constexpr std::string_view kDigitChars = "0123456789.-";

const CodeRow* RowOf(uint32_t code) {
  for (const CodeRow& row : kCodes)
    if (row.code == code) return &row;
  return nullptr;
}

std::optional<char> DigitOf(uint32_t code) {
  if (code < kFirstDigitCode || code >= kFirstDigitCode + kDigitChars.size()) return std::nullopt;
  return kDigitChars[code - kFirstDigitCode];
}

uint32_t CodeAt(std::string_view bytes) {
  uint32_t code = 0;
  for (size_t i = 0; i < 4; ++i) code = code << 8 | uint8_t(bytes[i]);
  return code;
}

// The number in the mnemonic set's general format: up to 15 significant digits, an
// exponent below 1e-4 and from 1e15 ("2.5E-08"). Characters that make no number stay as
// they came, so that no command matches them.
std::string GeneralNumber(const std::string& chars) {
  double value = 0;
  const char* end = chars.data() + chars.size();
  auto [stop, ec] = std::from_chars(chars.data(), end, value);
  if (chars.empty() || ec != std::errc() || stop != end) return chars;
  if (value == 0) value = 0;  // "-0" is 0
  char text[40];
  std::snprintf(text, sizeof text, "%.15G", value);
  return text;
}

}  // namespace

SerialItem SerialDecoder::Finish(std::string text) {
  await_ = Await::kCode;
  message_.clear();
  number_.clear();
  return SerialItem{SerialItem::Kind::kMessage, std::move(text)};
}

std::optional<SerialItem> SerialDecoder::Next(std::string& pending) {
  for (;;) {
    switch (await_) {
      case Await::kGreeting: {
        // Anything before the greeting is not the program's: skip up to where it starts.
        const size_t n = std::min(pending.size(), kSerialGreeting.size());
        if (n == 0) return std::nullopt;
        if (std::string_view(pending).substr(0, n) != kSerialGreeting.substr(0, n)) {
          pending.erase(0, 1);
          continue;
        }
        if (n < kSerialGreeting.size()) return std::nullopt;
        pending.erase(0, n);
        await_ = Await::kCode;
        return SerialItem{SerialItem::Kind::kGreeting, {}};
      }
      case Await::kBlock: {
        if (pending.size() < 2) return std::nullopt;
        const size_t points = size_t(uint8_t(pending[0])) * 256 + uint8_t(pending[1]) + 1;
        const size_t total = 2 + 2 * points;
        if (pending.size() < total) return std::nullopt;
        std::string message = message_ + pending.substr(0, total);
        pending.erase(0, total);
        return Finish(std::move(message));
      }
      default:
        return NextCode(pending);
    }
  }
}

std::optional<SerialItem> SerialDecoder::NextCode(std::string& pending) {
  if (await_ == Await::kCode && !pending.empty() && pending[0] != 0) {
    // Every code is below 65536, so its first byte is 0: this is a new session's
    // greeting after one that ended without its end code.
    await_ = Await::kGreeting;
    return Next(pending);
  }
  if (pending.size() < 4) return std::nullopt;
  const std::string bytes = pending.substr(0, 4);
  const uint32_t code = CodeAt(bytes);
  const CodeRow* row = RowOf(code);
  if (await_ == Await::kCount) {
    pending.erase(0, 4);
    return Finish(message_ + std::to_string(code));
  }
  if (await_ == Await::kNumber) {
    if (std::optional<char> c = DigitOf(code)) {
      pending.erase(0, 4);
      number_ += *c;
      return Next(pending);
    }
    if (row && row->role == Role::kUnit) {
      pending.erase(0, 4);
      return Finish(message_ + GeneralNumber(number_) + row->text);
    }
    // The value ended without its unit: the command goes as it stands (no command takes
    // it) and this code starts afresh.
    return Finish(message_ + number_);
  }
  pending.erase(0, 4);
  if (!row || row->role == Role::kUnit) return Finish(bytes);
  switch (row->role) {
    case Role::kCommand: return Finish(row->text);
    case Role::kValued: await_ = Await::kNumber; break;
    case Role::kCounted: await_ = Await::kCount; break;
    case Role::kDownload: await_ = Await::kBlock; break;
    case Role::kHighSpeed: return SerialItem{SerialItem::Kind::kHighSpeed, {}};
    case Role::kNormalSpeed: return SerialItem{SerialItem::Kind::kNormalSpeed, {}};
    case Role::kEndSession: await_ = Await::kGreeting; return SerialItem{SerialItem::Kind::kEndSession, {}};
    case Role::kUnit: break;
  }
  message_ = row->text;
  return Next(pending);
}

}  // namespace tq482x
