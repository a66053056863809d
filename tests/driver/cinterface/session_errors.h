// What the C interface's tests share: a status from an HRESULT's bits, and the session's
// last error (code and text) taken through vltq482x_GetError.
#pragma once

#include <cstdint>
#include <string>

#include "driver/cinterface/vltq482x.h"

namespace vltq_ctest {

inline ViStatus V(uint32_t v) { return static_cast<ViStatus>(v); }

struct SessionError {
  ViStatus code = 0;
  std::string text;
};

inline SessionError TakeError(ViSession vi) {
  SessionError e;
  char buffer[256] = "";
  vltq482x_GetError(vi, &e.code, sizeof buffer, buffer);
  e.text = buffer;
  return e;
}

}  // namespace vltq_ctest
