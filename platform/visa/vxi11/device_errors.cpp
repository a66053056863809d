/*
 * Turns a VXI-11 device error code into text by searching a fixed table of the core channel's
 * codes, then formats that text with an operation name and the number into a message.
 */
#include "platform/visa/vxi11/device_errors.h"

#include <iterator>

namespace vxi11 {
namespace {

struct ErrorRow {
  int32_t code;
  const char* text;
};

// The codes the core channel defines.
constexpr ErrorRow kErrors[] = {
    {0, "no error"},
    {1, "syntax error"},
    {3, "device not accessible"},
    {4, "invalid link identifier"},
    {5, "parameter error"},
    {6, "channel not established"},
    {8, "operation not supported"},
    {9, "out of resources"},
    {11, "device locked by another link"},
    {12, "no lock held by this link"},
    {15, "I/O timeout"},
    {17, "I/O error"},
    {21, "invalid address"},
    {23, "abort"},
    {29, "channel already established"},
};

}  // namespace

std::string DeviceErrorText(int32_t code) {
  // Linear search; a code missing from the table gives "unknown error".
  for (const ErrorRow& row : kErrors) {
    if (row.code == code) return row.text;
  }
  return "unknown error";
}

std::string DescribeDeviceError(const char* operation, int32_t code) {
  // Example: operation "device_write" and code 4 give "VXI-11 device_write: invalid link
  // identifier (error 4)".
  return std::string("VXI-11 ") + operation + ": " + DeviceErrorText(code) + " (error " + std::to_string(code) + ")";
}

}  // namespace vxi11
