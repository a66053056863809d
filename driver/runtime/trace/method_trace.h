// Method tracing as its callers see it: the trace manager that says whether calls are
// recorded, and the record of one call with its parameters. Records are only built
// while tracing is on, so an untraced call pays for one pointer and one state test.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "driver/runtime/trace/trace_owner.h"
#include "platform/com/safearray.h"
#include "platform/com/types.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace vltq {

enum class TraceDirection : int32_t { In = 0, Out = 1, InOut = 2 };

// One parameter of a traced call. Inputs hold a copy of their value; outputs hold a
// reference (VT_BYREF) to the caller's variable, read when the end of the call is
// written. `elementCount` is -1 for a single value or an array, the number of elements
// for a counted buffer. `fixedText`, when set, is written instead of the value (a
// value the record cannot or must not read, such as an interface pointer).
struct CMethodTraceParameter {
  std::string name;
  com::Variant value;
  TraceDirection direction = TraceDirection::In;
  LONG elementCount = -1;
  // For an output buffer: the caller's count of elements actually transferred, read
  // when the end of the call is written (at most elementCount of them are recorded).
  const LONG* transferredCount = nullptr;
  std::string fixedText;

  // The number of elements the record holds when it is written.
  LONG RecordedElements() const {
    if (!transferredCount) return elementCount;
    const LONG n = *transferredCount;
    return n < 0 ? 0 : std::min(n, elementCount);
  }
};

class CTraceManager;

// Text as the trace file writes it: UTF-8, with what XML cannot carry escaped visibly.
std::string TraceText(std::u16string_view s);
// The text of a value (read through its reference when held by reference).
std::string TraceValueText(const VARIANT& v);

// The record of one call in progress: its parameters in declaration order, at most
// kMaxParameters (later ones are dropped). Start writes the "Method" element with
// the inputs and makes it the current element; End writes the end time and the
// outputs and restores the parent.
class CMethodTrace {
 public:
  static constexpr size_t kMaxParameters = 25;

  CMethodTrace(CTraceManager& manager, std::string_view interfaceName, std::string_view method);
  ~CMethodTrace();
  CMethodTrace(const CMethodTrace&) = delete;
  CMethodTrace& operator=(const CMethodTrace&) = delete;

  template <class V>
  void In(std::string_view name, const V& value) {
    AddValue(name, TraceDirection::In, value);
  }
  template <class V>
  void Out(std::string_view name, V* target) {
    AddReference(name, TraceDirection::Out, target);
  }
  template <class V>
  void InOut(std::string_view name, V* target) {
    AddReference(name, TraceDirection::InOut, target);
  }
  // An array parameter passed by reference but recorded by value (its content at the
  // start of the call).
  void InByValue(std::string_view name, SAFEARRAY* const* array) { AddArrayCopy(name, array ? *array : nullptr); }
  void InByValue(std::string_view name, SAFEARRAY* array) { AddArrayCopy(name, array); }
  // A counted buffer (bytes, shorts, longs, doubles): `count` elements at `buffer`,
  // read when the record of its direction is written.
  template <class V>
  void Buffer(std::string_view name, const V* buffer, LONG count, TraceDirection direction) {
    using E = std::remove_cv_t<V>;
    if constexpr (sizeof(E) == 1 && std::is_integral_v<E>) {
      AddBuffer(name, direction, VT_UI1, buffer, count);
    } else if constexpr (std::is_same_v<E, int16_t>) {
      AddBuffer(name, direction, VT_I2, buffer, count);
    } else if constexpr (std::is_same_v<E, int32_t>) {
      AddBuffer(name, direction, VT_I4, buffer, count);
    } else if constexpr (std::is_same_v<E, double>) {
      AddBuffer(name, direction, VT_R8, buffer, count);
    } else {
      AddFixed(name, direction, "<unknown>");
    }
  }

  // An output buffer of at most `capacity` elements of which the call reports the
  // number transferred in *transferred: only those are recorded.
  template <class V>
  void Buffer(std::string_view name, const V* buffer, LONG capacity, const LONG* transferred,
              TraceDirection direction) {
    const size_t before = parameters_.size();
    Buffer(name, buffer, capacity, direction);
    if (parameters_.size() > before && parameters_.back().elementCount >= 0) {
      parameters_.back().transferredCount = transferred;
    }
  }

  // Writes the start of the record; false when nothing could be written.
  bool Start();
  // Writes the end of the record; false when it could not be written.
  bool End();
  size_t ParameterCount() const { return parameters_.size(); }
  CTraceManager& Manager() const { return manager_; }

 private:
  template <class V>
  void AddValue(std::string_view name, TraceDirection direction, const V& value) {
    using E = std::remove_cvref_t<V>;
    if constexpr (std::is_enum_v<E>) {
      AddLong(name, direction, static_cast<int32_t>(value));
    } else if constexpr (std::is_same_v<E, bool>) {
      VARIANT v{};
      v.vt = VT_BOOL;
      v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
      AddVariant(name, direction, v);
    } else if constexpr (std::is_same_v<E, int32_t>) {
      AddLong(name, direction, value);
    } else if constexpr (std::is_same_v<E, int16_t>) {
      VARIANT v{};
      v.vt = VT_I2;
      v.iVal = value;
      AddVariant(name, direction, v);
    } else if constexpr (std::is_same_v<E, uint8_t> || std::is_same_v<E, char>) {
      VARIANT v{};
      v.vt = VT_UI1;
      v.bVal = static_cast<uint8_t>(value);
      AddVariant(name, direction, v);
    } else if constexpr (std::is_same_v<E, float>) {
      VARIANT v{};
      v.vt = VT_R4;
      v.fltVal = value;
      AddVariant(name, direction, v);
    } else if constexpr (std::is_same_v<E, double>) {
      VARIANT v{};
      v.vt = VT_R8;
      v.dblVal = value;
      AddVariant(name, direction, v);
    } else if constexpr (std::is_same_v<E, BSTR> || std::is_same_v<E, const OLECHAR*>) {
      AddWide(name, direction, value);
    } else if constexpr (std::is_same_v<E, std::u16string> || std::is_same_v<E, std::u16string_view>) {
      AddWide(name, direction, std::u16string_view(value));
    } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
      AddNarrow(name, direction, std::string_view(value));
    } else if constexpr (std::is_same_v<E, SAFEARRAY*>) {
      AddArrayCopy(name, value);
    } else if constexpr (std::is_same_v<E, SAFEARRAY**>) {
      AddArrayCopy(name, value ? *value : nullptr);
    } else if constexpr (std::is_same_v<E, VARIANT> || std::is_same_v<E, com::Variant>) {
      AddVariantCopy(name, direction, value);
    } else if constexpr (std::is_pointer_v<E> && std::is_base_of_v<IUnknown, std::remove_pointer_t<E>>) {
      AddFixed(name, direction, "<interface>");
    } else {
      AddFixed(name, direction, "<unknown>");
    }
  }

  template <class V>
  void AddReference(std::string_view name, TraceDirection direction, V* target) {
    using E = std::remove_cv_t<V>;
    if (!target) return AddFixed(name, direction, "<null pointer>");
    void* p = const_cast<E*>(target);
    if constexpr (std::is_enum_v<E>) {
      static_assert(sizeof(E) == sizeof(int32_t), "enumerations are traced as 32-bit integers");
      AddByRef(name, direction, VT_I4, p);
    } else if constexpr (std::is_same_v<E, int32_t>) {
      AddByRef(name, direction, VT_I4, p);
    } else if constexpr (std::is_same_v<E, int16_t>) {
      AddByRef(name, direction, VT_I2, p);
    } else if constexpr (std::is_same_v<E, uint8_t>) {
      AddByRef(name, direction, VT_UI1, p);
    } else if constexpr (std::is_same_v<E, float>) {
      AddByRef(name, direction, VT_R4, p);
    } else if constexpr (std::is_same_v<E, double>) {
      AddByRef(name, direction, VT_R8, p);
    } else if constexpr (std::is_same_v<E, BSTR>) {
      AddByRef(name, direction, VT_BSTR, p);
    } else if constexpr (std::is_same_v<E, SAFEARRAY*>) {
      AddByRef(name, direction, VT_ARRAY, p);
    } else if constexpr (std::is_same_v<E, VARIANT>) {
      AddByRef(name, direction, VT_VARIANT, p);
    } else if constexpr (std::is_pointer_v<E> && std::is_base_of_v<IUnknown, std::remove_pointer_t<E>>) {
      AddFixed(name, direction, "<interface>");
    } else {
      AddFixed(name, direction, "<unknown>");
    }
  }

  CMethodTraceParameter* NewParameter(std::string_view name, TraceDirection direction);
  void AddVariant(std::string_view name, TraceDirection direction, const VARIANT& plain);
  void AddVariantCopy(std::string_view name, TraceDirection direction, const VARIANT& value);
  void AddLong(std::string_view name, TraceDirection direction, int32_t value);
  void AddWide(std::string_view name, TraceDirection direction, std::u16string_view value);
  void AddWide(std::string_view name, TraceDirection direction, const OLECHAR* value);
  void AddNarrow(std::string_view name, TraceDirection direction, std::string_view value);
  void AddArrayCopy(std::string_view name, SAFEARRAY* array);
  void AddByRef(std::string_view name, TraceDirection direction, VARTYPE vt, void* target);
  void AddBuffer(std::string_view name, TraceDirection direction, VARTYPE vt, const void* buffer, LONG count);
  void AddFixed(std::string_view name, TraceDirection direction, std::string_view text);
  void WriteParameters(bool atEnd);

  CTraceManager& manager_;
  CTraceOwner* tracer_;
  std::string interfaceName_;
  std::string methodName_;
  std::vector<CMethodTraceParameter> parameters_;
  xml::Element method_;
  xml::Element parent_;
  uint64_t documentGeneration_ = 0;
  std::chrono::steady_clock::time_point started_{};
};

// The manager part of the driver object that reaches its trace owner.
class CTraceManager {
 public:
  virtual ~CTraceManager() = default;

  CTraceOwner* GetTracer() const { return tracer_; }
  // Whether a call starting now is recorded.
  bool IsTracing() const { return tracer_ && tracer_->IsOpen(); }
  xml::Element GetCurrentElement() const { return tracer_ ? tracer_->GetCurrentElement() : xml::Element(); }
  void SetCurrentElement(const xml::Element& e) {
    if (tracer_) tracer_->SetCurrentElement(e);
  }
  HRESULT SaveIfDue() { return tracer_ ? tracer_->SaveIfDue() : S_OK; }

 protected:
  void AttachTracer(CTraceOwner* tracer) { tracer_ = tracer; }

 private:
  CTraceOwner* tracer_ = nullptr;
};

// The scope of one traced call: holds the record while tracing is on and ends it on
// every exit, before the rest of the call's scopes unwind; then runs the save check.
class MethodTraceScope {
 public:
  MethodTraceScope() = default;
  explicit MethodTraceScope(std::unique_ptr<CMethodTrace> trace) : trace_(std::move(trace)) {}
  ~MethodTraceScope();
  MethodTraceScope(const MethodTraceScope&) = delete;
  MethodTraceScope& operator=(const MethodTraceScope&) = delete;

  bool Recording() const { return trace_ != nullptr; }

 private:
  std::unique_ptr<CMethodTrace> trace_;
};

// Records one call of `interfaceName`.`method` (the I/O manager passes
// "CDriverIOManager" and its operation). `build` adds the parameter records and runs
// only while tracing is on. A failure while recording never reaches the call.
template <class Build>
MethodTraceScope TraceCall(CTraceManager& manager, std::string_view interfaceName, std::string_view method,
                           Build&& build) {
  if (!manager.IsTracing()) [[likely]]
    return MethodTraceScope();
  try {
    auto trace = std::make_unique<CMethodTrace>(manager, interfaceName, method);
    build(*trace);
    if (!trace->Start()) return MethodTraceScope();
    return MethodTraceScope(std::move(trace));
  } catch (...) {
    return MethodTraceScope();
  }
}

}  // namespace vltq
