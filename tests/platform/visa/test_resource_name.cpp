// Resource-name parsing: the accepted forms with their defaults, letter case, and the
// descriptions given for malformed names and unknown interfaces.
#include <gtest/gtest.h>

#include "platform/visa/resource_name.h"

namespace visa {
namespace {

// One accepted name: the input text, the canonical form it must print as, and the Kind string it
// must report.
struct Good {
  const char* text;
  const char* canonical;
  const char* kind;
};

// A missing board becomes 0 and a missing class INSTR: "gpib::30" gives "GPIB0::30::INSTR". A
// TCPIP INSTR name without a device part gets "inst0", and leading zeros go: "GPIB12::05" gives
// "GPIB12::5".
TEST(ResourceName, AcceptedFormsGiveTheirParts) {
  // Interface and class are upper-cased, while a host, a bracketed IPv6 address with its zone, and
  // a device part such as "gpib0,7" keep their letters as written.
  const Good cases[] = {
      {"TCPIP0::127.0.0.1::5025::SOCKET", "TCPIP0::127.0.0.1::5025::SOCKET", "TCPIP SOCKET"},
      {"tcpip::127.0.0.1::5025::socket", "TCPIP0::127.0.0.1::5025::SOCKET", "TCPIP SOCKET"},
      {"TcpIp3::gen.lab::1::Socket", "TCPIP3::gen.lab::1::SOCKET", "TCPIP SOCKET"},
      {"TCPIP::[::1]::65535::SOCKET", "TCPIP0::[::1]::65535::SOCKET", "TCPIP SOCKET"},
      {"TCPIP::[fe80::1%eth0]::INSTR", "TCPIP0::[fe80::1%eth0]::inst0::INSTR", "TCPIP INSTR"},
      {"TCPIP::[::FFFF:10.1.2.3]::5025::SOCKET", "TCPIP0::[::FFFF:10.1.2.3]::5025::SOCKET", "TCPIP SOCKET"},
      {"TCPIP0::10.1.2.3::INSTR", "TCPIP0::10.1.2.3::inst0::INSTR", "TCPIP INSTR"},
      {"tcpip1::host::gpib0,7::instr", "TCPIP1::host::gpib0,7::INSTR", "TCPIP INSTR"},
      {"GPIB0::7::INSTR", "GPIB0::7::INSTR", "GPIB INSTR"},
      {"gpib::30", "GPIB0::30::INSTR", "GPIB INSTR"},
      {"GPIB2::7::0", "GPIB2::7::0::INSTR", "GPIB INSTR"},
      {"Gpib1::0::30::instr", "GPIB1::0::30::INSTR", "GPIB INSTR"},
      {"GPIB12::05::INSTR", "GPIB12::5::INSTR", "GPIB INSTR"},
      {"GPIB::0::0", "GPIB0::0::0::INSTR", "GPIB INSTR"},
  };
  // Parsing the canonical text again must give the same canonical text, so the printed form never
  // drifts on a second pass.
  for (const Good& c : cases) {
    SCOPED_TRACE(c.text);
    ParsedResourceName p = ParseResourceName(c.text);
    ASSERT_TRUE(p.ok()) << p.error;
    EXPECT_EQ(p.name.Canonical(), c.canonical);
    EXPECT_EQ(p.name.Kind(), c.kind);
    // The canonical name is a name too, of the same resource.
    EXPECT_EQ(ParseResourceName(c.canonical).name.Canonical(), c.canonical);
  }
}

// Reads the parsed fields directly rather than through Canonical, so a name that prints right but
// stores a wrong part still fails.
TEST(ResourceName, PartsOfASocketAndAGpibName) {
  ParsedResourceName s = ParseResourceName("tcpip4::Gen-01.example::5025::socket");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s.name.interface_type, InterfaceType::Tcpip);
  EXPECT_EQ(s.name.resource_class, ResourceClass::Socket);
  // The board is compared as unsigned: "tcpip4" yields 4.
  EXPECT_EQ(s.name.board, 4u);
  EXPECT_EQ(s.name.host, "Gen-01.example");  // the host keeps its case
  EXPECT_EQ(s.name.port, 5025);

  // Three address parts for GPIB mean primary 19 and secondary 3; the class INSTR is given here
  // but may be left out.
  ParsedResourceName g = ParseResourceName("GPIB0::19::3::INSTR");
  ASSERT_TRUE(g.ok());
  EXPECT_EQ(g.name.interface_type, InterfaceType::Gpib);
  EXPECT_EQ(g.name.primary, 19);
  EXPECT_EQ(g.name.secondary, 3);
}

// One refused name and a piece of text its description must contain.
struct Bad {
  const char* text;
  const char* says;  // part of the description
};

// Each case must come back Malformed, not UnknownInterface, and its description must quote the
// whole input.
TEST(ResourceName, MalformedNamesAreRefusedWithTheReason) {
  // Ports 0, 65536, "50x5" and "-1" all give the same range message, so a port that is not a
  // number is reported by its range. The same holds for GPIB addresses such as "x" and 96.
  const Bad cases[] = {
      {"", "empty"},
      {"::127.0.0.1::5025::SOCKET", "empty part"},
      {"7::INSTR", "interface name"},
      {"TCPIP1x::host::5025::SOCKET", "board number"},
      {"TCPIP0::host::5025", "resource class"},
      {"TCPIP0::host", "needs a host"},
      {"TCPIP0::::5025::SOCKET", "empty part"},
      {"TCPIP0::host::0::SOCKET", "1 to 65535"},
      {"TCPIP0::host::65536::SOCKET", "1 to 65535"},
      {"TCPIP0::host::50x5::SOCKET", "1 to 65535"},
      {"TCPIP0::host::-1::SOCKET", "1 to 65535"},
      {"TCPIP0::host::SOCKET", "host::port::SOCKET"},
      {"TCPIP0::host::5025::RAW", "not a TCPIP resource class"},
      {"TCPIP0::a b::5025::SOCKET", "blank"},
      {"TCPIP0::[::1::5025::SOCKET", "no closing"},
      {"TCPIP0::fe80:1::5025::SOCKET", "brackets"},
      {"TCPIP::[a[b]::INSTR", "not an IPv6 address"},
      {"TCPIP::[]::INSTR", "not an IPv6 address"},
      {"TCPIP::[gen.lab]::INSTR", "not an IPv6 address"},
      {"TCPIP::[::1]x::INSTR", "not an IPv6 address"},
      {"TCPIP::[::1%]::INSTR", "not an IPv6 address"},
      {"TCPIP::[::1 ]::INSTR", "not an IPv6 address"},
      {"TCPIP0::h::inst0::x::INSTR", "too many parts"},
      {"GPIB0::31::INSTR", "0 to 30"},
      {"GPIB0::7::31::INSTR", "0 to 30"},
      {"GPIB0::INSTR", "primary address"},
      {"GPIB0::7::SOCKET", "not a GPIB resource class"},
      {"GPIB0::1::2::3", "too many parts"},
      {"GPIB0::-1::INSTR", "0 to 30"},
      {"GPIB0::5::96::INSTR", "0 to 30"},
      {"GPIB0::5::x::INSTR", "0 to 30"},
      {"GPIB1x::5::INSTR", "board number"},
      {"justtext", "no '::'"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.text);
    ParsedResourceName p = ParseResourceName(c.text);
    EXPECT_EQ(p.status, ParsedResourceName::Status::Malformed);
    EXPECT_NE(p.error.find(c.says), std::string::npos) << p.error;
    // Even the empty input must appear, as a pair of double quotes.
    EXPECT_NE(p.error.find(std::string("\"") + c.text + "\""), std::string::npos) << p.error;
  }
}

// These interfaces are recognised but not handled, so they get UnknownInterface rather than
// Malformed.
TEST(ResourceName, OtherInterfacesAreNamedAsUnsupported) {
  for (const char* text : {"ASRL1::INSTR", "usb0::0x1234::0x5678::SN1::INSTR", "PXI0::3::INSTR"}) {
    SCOPED_TRACE(text);
    ParsedResourceName p = ParseResourceName(text);
    EXPECT_EQ(p.status, ParsedResourceName::Status::UnknownInterface);
    EXPECT_NE(p.error.find("not supported"), std::string::npos) << p.error;
  }
  // The trailing space checks that the description names the interface upper-cased and without its
  // board digits: "usb0" is reported as "USB".
  EXPECT_NE(ParseResourceName("usb0::1::INSTR").error.find("interface USB "), std::string::npos);
}

}  // namespace
}  // namespace visa
