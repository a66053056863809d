// The instrument's side of the program's serial protocol: takes the greeting and the
// numeric codes off the byte stream and turns them into the mnemonic messages they mean.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tq482x {

// The handshake as the instrument knows it: the program's greeting and the answer to it.
// The program keeps its own copy; each side checks the other.
inline constexpr std::string_view kSerialGreeting = "WAVORIN";
inline constexpr std::string_view kSerialAnswer = "TQ482XOK";

// One thing the program said on the line.
struct SerialItem {
  enum class Kind { kGreeting, kMessage, kHighSpeed, kNormalSpeed, kEndSession };
  Kind kind = Kind::kMessage;
  // kMessage: the message as the mnemonic command set writes it ("FDV 1.5 MH", "FWV8"); a
  // download carries its block after the mnemonic. A code the instrument does not know
  // is its four bytes as they came, which no command matches.
  std::string message;
};

// Reads one session after another: the greeting, then codes until the end-of-session
// code. A value is its command's code, one code per character of the number and the
// unit's code; it becomes the command with the number in the general format ("5E-05").
class SerialDecoder {
 public:
  // Takes the next item off the head of `pending`; nullopt while more bytes are needed.
  std::optional<SerialItem> Next(std::string& pending);

 private:
  enum class Await { kGreeting, kCode, kCount, kNumber, kBlock };
  std::optional<SerialItem> NextCode(std::string& pending);
  SerialItem Finish(std::string text);

  Await await_ = Await::kGreeting;
  std::string message_;  // the command being gathered
  std::string number_;   // its number's characters so far
};

}  // namespace tq482x
