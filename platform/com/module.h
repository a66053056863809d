// Facts about the running module and process: the file of the shared library that
// holds a given address, and the host process's executable.
#pragma once

#include <filesystem>
#include <string>

namespace com {

// Full path of the shared library (or executable) containing `address` (dladdr).
std::filesystem::path ModulePath(const void* address);
// Full path of the process's executable (/proc/self/exe) and its file name.
std::filesystem::path HostExecutablePath();
std::string HostExecutableName();

}  // namespace com
