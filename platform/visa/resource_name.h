// Resource names: parses "TCPIP0::host::port::SOCKET", "TCPIP0::host[::device]::INSTR" and
// "GPIB0::primary[::secondary][::INSTR]" (letters in any case) into their parts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace visa {

enum class InterfaceType { Tcpip, Gpib, Other };
enum class ResourceClass { Instr, Socket, Other };

struct ResourceName {
  InterfaceType interface_type = InterfaceType::Other;
  std::string interface_name;    // upper case: "TCPIP", "GPIB", or the unknown prefix
  uint32_t board = 0;            // the number after the interface name, 0 when absent
  ResourceClass resource_class = ResourceClass::Instr;
  std::string class_name;        // upper case: "INSTR", "SOCKET", ...
  std::string host;              // TCPIP: name or address (an IPv6 address without its brackets)
  uint16_t port = 0;             // TCPIP SOCKET
  std::string device;            // TCPIP INSTR: "inst0" when absent
  int32_t primary = -1;          // GPIB: 0 to 30
  std::optional<int32_t> secondary;  // GPIB: 0 to 30

  // "TCPIP SOCKET", "GPIB INSTR", ... as error descriptions name the kind.
  std::string Kind() const;
  // The full name with every default written out, e.g. "TCPIP0::10.1.2.3::inst0::INSTR".
  std::string Canonical() const;
};

struct ParsedResourceName {
  enum class Status { Ok, Malformed, UnknownInterface };
  Status status = Status::Malformed;
  ResourceName name;      // valid when Ok; interface_name is set for UnknownInterface
  std::string error;      // a description of what is wrong, quoting the name
  bool ok() const { return status == Status::Ok; }
};

ParsedResourceName ParseResourceName(std::string_view text);

}  // namespace visa
