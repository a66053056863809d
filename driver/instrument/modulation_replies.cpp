// The word and input-impedance replies of the modulation interfaces, and their
// hand-mapped setters.
#include "driver/instrument/modulation_replies.h"

#include <iterator>
#include <string>

#include "driver/core/driver_class.h"
#include "driver/resources/messages.h"
#include "platform/text/ascii.h"
#include "platform/text/format.h"

namespace vltq {

namespace {

constexpr LONG kKeepIoTimeout = -2;
constexpr LONG kWordReplyLength = 20;  // the longest word, "GAUSSIAN NOISE", has 14

// VelmoraTQ482XFunctionShapeEnum 1..7 in order; the first equal word decides.
constexpr std::string_view kFunctionShapeWords[] = {"SINE",           "SQUARE",        "RAMP UP", "RAMP DOWN",
                                                    "GAUSSIAN NOISE", "UNIFORM NOISE", "TRIANGLE"};

// Maps the impedance reply in ohms to its enumeration value; only these two numbers are
// recognized.
struct ImpedanceRow {
  LONG ohms;
  LONG value;  // VelmoraTQ482XInputImpedanceEnum
};
constexpr ImpedanceRow kImpedances[] = {{50, 1}, {600, 2}};

}  // namespace

HRESULT QueryWord(VelmoraTQ482X& driver, std::string_view query, std::span<const std::string_view> words,
                  std::string_view detail, LONG* value) {
  std::string reply;
  // The reply is capped at the 20-character length and trimmed before comparison. With the
  // function-shape words, a reply such as " ramp up " matches "RAMP UP" and stores 3.
  const HRESULT hr = driver.InstrQuery(query, &reply, kWordReplyLength, kKeepIoTimeout);
  if (FAILED(hr)) return hr;
  const std::string_view word = text::TrimAscii(reply);
  for (size_t i = 0; i < words.size(); ++i) {
    if (text::EqualsIgnoreAsciiCase(word, words[i])) {
      *value = static_cast<LONG>(i + 1);
      return hr;
    }
  }
  // With an empty detail only the generic unexpected-response error is reported; in both cases the
  // output keeps its earlier value.
  if (detail.empty()) return driver.ReportError(kMessageUnexpectedResponse);
  // The reply is an argument, never the template: a '%' in it is printed as it is.
  return driver.ReportErrorWithText(kMessageUnexpectedResponse, text::Format(detail, word));
}

HRESULT QueryFunctionShape(VelmoraTQ482X& driver, std::string_view query, LONG* shape) {
  return QueryWord(driver, query, kFunctionShapeWords, "Waveform shape of %s is not expected.", shape);
}

HRESULT QueryInputImpedance(VelmoraTQ482X& driver, std::string_view query, LONG* impedance) {
  LONG ohms = 0;
  // The reply is read as a whole number and compared exactly: 600 stores 2, while 75 reports
  // "Input impedance value of 75 is not expected."
  const HRESULT hr = driver.InstrQuery(query, &ohms, kKeepIoTimeout);
  if (FAILED(hr)) return hr;
  for (const ImpedanceRow& row : kImpedances) {
    if (row.ohms == ohms) {
      *impedance = row.value;
      return hr;
    }
  }
  return driver.ReportErrorWithText(kMessageUnexpectedResponse,
                                    text::Format("Input impedance value of %d is not expected.", ohms));
}

HRESULT WriteMappedCommand(VelmoraTQ482X& driver, std::string_view member, LONG value,
                           std::span<const char* const> commands) {
  // The range check comes before indexing, so a value of 0, a negative value or one past the table
  // sends nothing. With a two-command table, 2 writes commands[1] and 3 is reported as an invalid
  // "val".
  if (value < 1 || static_cast<size_t>(value) > commands.size()) {
    return driver.ReportInvalidLong(member, "val", value);
  }
  return driver.InstrWrite(commands[static_cast<size_t>(value) - 1], kKeepIoTimeout);
}

}  // namespace vltq
