// The device error codes of VXI-11 responses and what each means, in one table.
#pragma once

#include <cstdint>
#include <string>

namespace vxi11 {

// The meaning of a device error code, e.g. "I/O timeout" for 15.
std::string DeviceErrorText(int32_t code);

// "VXI-11 device_read: I/O timeout (error 15)"
std::string DescribeDeviceError(const char* operation, int32_t code);

}  // namespace vxi11
