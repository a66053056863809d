/*
 * Parses resource names in one pass. SplitParts cuts the text at "::" outside brackets, then
 * Parser reads the interface name and board from the first part and hands the remaining parts to
 * the TCPIP or GPIB rules, filling one ParsedResourceName as it goes. Every rule that fails goes
 * through Parser::Fail, which marks the result Malformed and quotes the whole name; an interface
 * other than TCPIP or GPIB ends as UnknownInterface with its upper-cased name kept. Kind and
 * Canonical turn the parsed parts back into text: one for error descriptions, one for the full
 * name with defaults written out.
 */
#include "platform/visa/resource_name.h"

#include <vector>

namespace visa {
namespace {

// ASCII letters only, by plain comparison, so the current locale plays no part.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string ToUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

// Decimal digits only, no sign, at most `max`.
std::optional<uint32_t> ParseNumber(std::string_view s, uint32_t max) {
  // More than ten digits is refused before the loop, so v stays below 10^10 and cannot overflow 64
  // bits; max then decides, e.g. "65536" with max 65535 gives nullopt, while "007" gives 7.
  if (s.empty() || s.size() > 10) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (!IsDigit(c)) return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > max) return std::nullopt;
  return static_cast<uint32_t>(v);
}

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// What may stand between the brackets: an IPv6 address (hex groups, colons, a dotted
// IPv4 tail), optionally followed by "%zone" naming the link. Anything else there
// would make a host that the canonical name no longer carries intact.
bool IsIpv6Literal(std::string_view s) {
  // The zone starts at the first '%'; without one the whole text is the address. For
  // "fe80::1%eth0" the address is "fe80::1" and the zone "eth0".
  size_t percent = s.find('%');
  std::string_view address = s.substr(0, percent);
  if (address.find(':') == std::string_view::npos) return false;
  for (char c : address) {
    if (!IsHexDigit(c) && c != ':' && c != '.') return false;
  }
  if (percent == std::string_view::npos) return true;
  std::string_view zone = s.substr(percent + 1);
  // A '%' with nothing after it is refused.
  if (zone.empty()) return false;
  for (char c : zone) {
    if (!IsDigit(c) && !IsLetter(c) && c != '-' && c != '_' && c != '.') return false;
  }
  return true;
}

bool HasBlankOrControl(std::string_view s) {
  for (char c : s) {
    // The cast makes bytes above 0x7F (non-ASCII UTF-8) pass, while space, control bytes and DEL
    // are caught.
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return true;
  }
  return false;
}

// Splits at "::", except inside "[...]" (an IPv6 address). Nullopt on an unclosed '['.
std::optional<std::vector<std::string_view>> SplitParts(std::string_view s) {
  // For "TCPIP0::[fe80::1]::5025::SOCKET" the parts are "TCPIP0", "[fe80::1]", "5025" and
  // "SOCKET". A trailing "::" leaves an empty last part, which Run refuses.
  std::vector<std::string_view> parts;
  size_t start = 0;
  bool bracket = false;
  for (size_t i = 0; i < s.size(); ++i) {
    // Brackets do not nest: the first ']' closes, and a ']' with no '[' before it changes nothing.
    if (s[i] == '[') bracket = true;
    if (s[i] == ']') bracket = false;
    if (!bracket && s[i] == ':' && i + 1 < s.size() && s[i + 1] == ':') {
      parts.push_back(s.substr(start, i - start));
      start = i + 2;
      // Skips the second colon of the pair, so the next part starts right after it.
      ++i;
    }
  }
  if (bracket) return std::nullopt;
  parts.push_back(s.substr(start));
  return parts;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  ParsedResourceName Run() {
    auto parts = SplitParts(text_);
    if (!parts) return Fail("an opening '[' has no closing ']'");
    parts_ = std::move(*parts);
    for (std::string_view p : parts_) {
      // An empty part comes, e.g., from "GPIB0::::5" or a trailing "::".
      if (p.empty()) return Fail("it has an empty part");
    }

    // Interface name and board: letters, then optional digits.
    std::string_view head = parts_[0];
    // The interface name is the leading letters and '-'; the rest of the first part must be the
    // board's digits, so "gpib2" gives "GPIB" and board 2, while "TCPIP0x" fails on board "0x".
    size_t letters = 0;
    while (letters < head.size() && (IsLetter(head[letters]) || head[letters] == '-')) ++letters;
    result_.name.interface_name = ToUpper(head.substr(0, letters));
    std::string_view board = head.substr(letters);
    if (letters == 0) return Fail("it does not start with an interface name such as TCPIP or GPIB");
    if (!board.empty()) {
      auto n = ParseNumber(board, 0xFFFF);
      if (!n) return Fail("the board number '" + std::string(board) + "' is not a number");
      result_.name.board = *n;
    }
    // interface_type stays Other unless Tcpip or Gpib sets it. An unknown interface with one part
    // is Malformed; with more it is UnknownInterface, keeping its name.
    if (result_.name.interface_name == "TCPIP") return Tcpip();
    if (result_.name.interface_name == "GPIB") return Gpib();
    if (parts_.size() < 2) return Fail("it has no '::' between its parts");
    result_.status = ParsedResourceName::Status::UnknownInterface;
    result_.error = "resource name \"" + std::string(text_) + "\": interface " + result_.name.interface_name +
                    " is not supported";
    return result_;
  }

 private:
  ParsedResourceName Fail(const std::string& why) {
    result_.status = ParsedResourceName::Status::Malformed;
    result_.error = "invalid resource name \"" + std::string(text_) + "\": " + why;
    return result_;
  }

  ParsedResourceName Ok() {
    result_.status = ParsedResourceName::Status::Ok;
    return result_;
  }

  // The upper-cased word is stored even when it is not a known class; only INSTR and SOCKET set
  // the class and return true.
  bool SetClass(std::string_view word) {
    ResourceName& n = result_.name;
    n.class_name = ToUpper(word);
    if (n.class_name == "INSTR") n.resource_class = ResourceClass::Instr;
    else if (n.class_name == "SOCKET") n.resource_class = ResourceClass::Socket;
    else return false;
    return true;
  }

  ParsedResourceName Tcpip() {
    ResourceName& n = result_.name;
    n.interface_type = InterfaceType::Tcpip;
    // Three parts are host and class; four add a port or device between them.
    if (parts_.size() < 3) return Fail("a TCPIP name needs a host and ::SOCKET or ::INSTR");
    if (parts_.size() > 4) return Fail("it has too many parts");
    std::string_view host = parts_[1];
    if (host.front() == '[') {
      if (host.back() != ']' || !IsIpv6Literal(host.substr(1, host.size() - 2))) {
        return Fail("the host '" + std::string(host) + "' is not an IPv6 address in brackets");
      }
      host = host.substr(1, host.size() - 2);
    } else if (host.find_first_of(":[]") != std::string_view::npos) {
      return Fail("the host '" + std::string(host) + "' is malformed (write an IPv6 address in brackets)");
    }
    if (HasBlankOrControl(host)) return Fail("the host contains a blank or a control character");
    n.host = std::string(host);
    // The class is always the last part.
    if (!SetClass(parts_.back())) {
      return Fail("'" + std::string(parts_.back()) + "' is not a TCPIP resource class (SOCKET or INSTR)");
    }
    if (n.resource_class == ResourceClass::Socket) {
      if (parts_.size() != 4) return Fail("a SOCKET name is TCPIP[board]::host::port::SOCKET");
      auto port = ParseNumber(parts_[2], 65535);
      // Port 0 is refused along with non-numbers and values above 65535.
      if (!port || *port == 0) return Fail("the port '" + std::string(parts_[2]) + "' is not a number from 1 to 65535");
      n.port = static_cast<uint16_t>(*port);
      return Ok();
    }
    // With three parts the device defaults to "inst0"; beyond blanks and control bytes its text is
    // taken as it stands.
    n.device = parts_.size() == 4 ? std::string(parts_[2]) : "inst0";
    if (HasBlankOrControl(n.device)) return Fail("the device name contains a blank or a control character");
    return Ok();
  }

  ParsedResourceName Gpib() {
    ResourceName& n = result_.name;
    n.interface_type = InterfaceType::Gpib;
    std::vector<std::string_view> numbers(parts_.begin() + 1, parts_.end());
    // Run has refused empty parts, so front() has a byte. A last part not starting with a digit
    // must be INSTR: "GPIB0::5::INSTR" leaves {"5"}, while "GPIB0::5::SOCKET" fails. Without it
    // the class defaults to INSTR.
    if (!numbers.empty() && !IsDigit(numbers.back().front())) {
      if (!SetClass(numbers.back()) || n.resource_class != ResourceClass::Instr) {
        return Fail("'" + std::string(numbers.back()) + "' is not a GPIB resource class (INSTR)");
      }
      numbers.pop_back();
    } else {
      SetClass("INSTR");
    }
    // "GPIB0" alone has no numbers and fails here.
    if (numbers.empty()) return Fail("a GPIB name needs a primary address");
    if (numbers.size() > 2) return Fail("it has too many parts");
    auto primary = ParseNumber(numbers[0], 30);
    if (!primary) return Fail("the primary address '" + std::string(numbers[0]) + "' is not a number from 0 to 30");
    n.primary = static_cast<int32_t>(*primary);
    if (numbers.size() == 2) {
      auto secondary = ParseNumber(numbers[1], 30);
      if (!secondary) {
        return Fail("the secondary address '" + std::string(numbers[1]) + "' is not a number from 0 to 30");
      }
      n.secondary = static_cast<int32_t>(*secondary);
    }
    return Ok();
  }

  std::string_view text_;
  std::vector<std::string_view> parts_;
  ParsedResourceName result_;
};

}  // namespace

std::string ResourceName::Kind() const {
  std::string kind = interface_name;
  // An unknown interface has no class to name, so its kind is the interface name alone.
  if (interface_type != InterfaceType::Other) kind += " " + class_name;
  return kind;
}

std::string ResourceName::Canonical() const {
  // The board is always written, so "tcpip::h::INSTR" becomes "TCPIP0::h::inst0::INSTR".
  std::string out = interface_name + std::to_string(board) + "::";
  switch (interface_type) {
    case InterfaceType::Tcpip:
      out += host.find(':') != std::string::npos ? "[" + host + "]" : host;
      out += resource_class == ResourceClass::Socket ? "::" + std::to_string(port) : "::" + device;
      break;
    case InterfaceType::Gpib:
      out += std::to_string(primary);
      if (secondary) out += "::" + std::to_string(*secondary);
      break;
    case InterfaceType::Other:
      return interface_name + std::to_string(board);
  }
  return out + "::" + class_name;
}

ParsedResourceName ParseResourceName(std::string_view text) {
  // The status stays the default Malformed; this gives a message naming the empty name instead of
  // Parser's empty-part one.
  if (text.empty()) {
    ParsedResourceName r;
    r.error = "invalid resource name \"\": the name is empty";
    return r;
  }
  return Parser(text).Run();
}

}  // namespace visa
