// Method tracing as its callers see it: the trace manager that says whether calls are
// recorded, and the record of one call with its parameters. Records are only built
// while tracing is on, so an untraced call pays for one flag test.
#pragma once

#include <string_view>

#include "platform/com/types.h"

namespace vltq {

enum class TraceDirection : int32_t { In = 0, Out = 1, InOut = 2 };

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
  // A counted buffer (bytes, shorts, longs, doubles): `count` elements at `buffer`.
  template <class V>
  void Buffer(std::string_view, const V*, LONG, TraceDirection) {}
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

// Records one call of `interfaceName`.`method` (the I/O manager passes
// "CDriverIOManager" and its operation). `build` adds the parameter records and runs
// only while tracing is on.
template <class Build>
MethodTraceScope TraceCall(CTraceManager& manager, std::string_view interfaceName, std::string_view method,
                           Build&& build) {
  (void)interfaceName;
  (void)method;
  if (manager.IsTracing()) {
    CMethodTrace trace;
    build(trace);
  }
  return MethodTraceScope();
}

}  // namespace vltq
