// SAFEARRAY arguments for the block members' tests: byte and 16-bit arrays built from
// values, arrays of the wrong shape, and the bytes an array holds.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/com/safearray.h"

namespace vltq::testing {

template <class T>
com::SafeArrayPtr MakeArray(VARTYPE vt, const std::vector<T>& values, LONG lowerBound = 0) {
  com::SafeArrayPtr a(SafeArrayCreateVector(vt, lowerBound, static_cast<ULONG>(values.size())));
  if (!values.empty()) {
    com::SafeArrayAccess access(a.get());
    std::memcpy(access.data<T>(), values.data(), values.size() * sizeof(T));
  }
  return a;
}

inline com::SafeArrayPtr MakeBytes(const std::string& bytes) {
  return MakeArray(VT_UI1, std::vector<char>(bytes.begin(), bytes.end()));
}

// Two dimensions of two elements each.
inline com::SafeArrayPtr MakeTwoDimensional(VARTYPE vt) {
  const SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  return com::SafeArrayPtr(SafeArrayCreate(vt, 2, bounds));
}

inline std::string BytesOf(SAFEARRAY* a) {
  if (!a) return "<null>";
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(a, 1, &lower);
  SafeArrayGetUBound(a, 1, &upper);
  com::SafeArrayAccess access(a);
  return std::string(access.data<const char>(), static_cast<size_t>(upper - lower + 1) * SafeArrayGetElemsize(a));
}

}  // namespace vltq::testing
