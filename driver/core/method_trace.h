// Method tracing as the wrappers see it: a trace manager that says whether calls are
// recorded, and the record of one call. Records are only built while tracing is on,
// so an untraced call pays for one flag test.
#pragma once

#include <string_view>

#include "platform/com/types.h"

namespace vltq {

// The record of one call in progress: its parameters in declaration order.
// Inputs are recorded by value, outputs by reference so that their final value is
// seen when the call ends.
class CMethodTrace {
 public:
  template <class V>
  void In(std::string_view, const V&) {}
  template <class V>
  void Out(std::string_view, V*) {}
  template <class V>
  void InOut(std::string_view, V*) {}
  // An array recorded by value under a name of its own.
  template <class V>
  void InByValue(std::string_view, const V&) {}
};

class CTraceManager {
 public:
  virtual ~CTraceManager() = default;
  virtual bool IsTracing() const { return false; }
};

// The scope of one traced call: begins the record when tracing is on and ends it on
// every exit, before the rest of the call's scopes unwind.
class MethodTraceScope {
 public:
  MethodTraceScope() = default;
  ~MethodTraceScope() {}
  MethodTraceScope(const MethodTraceScope&) = delete;
  MethodTraceScope& operator=(const MethodTraceScope&) = delete;
};

}  // namespace vltq
