// The wrapper frame: the steps every interface member runs around its hook (lock,
// call context, error interface, initialized check, pointer checks, trace, simulated
// property access, prepared command). Generated forwarders pass each member's data.
#pragma once

#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

#include "driver/core/call_context.h"
#include "driver/io/command_manager.h"
#include "driver/resources/messages.h"
#include "driver/runtime/attributes/cache.h"
#include "driver/runtime/attributes/enum_commands.h"
#include "driver/runtime/errors/error_interface_scope.h"
#include "driver/runtime/trace/method_trace.h"
#include "platform/com/errorinfo.h"

namespace vltq {

enum class WrapperKind : uint8_t { SimulatedAccessor, Guarded, Unguarded };
enum class MemberAccess : uint8_t { None, Get, Put };

// What a wrapper knows of its member, fixed when the driver is built.
struct MemberInfo {
  std::string_view interfaceName;
  const IID& iid;
  std::string_view memberName;
  WrapperKind kind;
  MemberAccess access;
  std::string_view cacheKey;  // simulated accessors only
};

inline constexpr std::string_view kComponentName = "VelmoraTQ482X";

// The cache entry type that holds a value of a property's type: enumerations and
// 32-bit integers share the LONG entry, VARIANT_BOOL is a short.
template <class V>
using CacheTypeOf = std::conditional_t<std::is_enum_v<V>, LONG, V>;

// A property's simulated default map, built once per process on first use.
template <const MemberInfo* Info, class T>
const CSimulationDefaultMap<CacheTypeOf<T>>& DefaultMapFor(T value) {
  static const CSimulationDefaultMap<CacheTypeOf<T>> map = MakeSimulationDefaultMap<CacheTypeOf<T>>(value);
  return map;
}
template <const MemberInfo* Info>
const CSimulationDefaultMap<BSTR>& DefaultMapFor(std::u16string_view value) {
  static const CSimulationDefaultMap<BSTR> map = MakeSimulationDefaultMap<BSTR>(value);
  return map;
}

// A member's cache key, made once per process on the member's first simulated access.
template <const MemberInfo* Info>
const CCacheKey& CacheKeyFor() {
  static const CCacheKey key(Info->cacheKey);
  return key;
}

// The frame of one wrapper call. Construction takes the object lock, pushes the call
// context and makes the member's interface the error interface; destruction undoes
// them in reverse order. T is the driver object: it provides ObjectLock(),
// IsInitialized(), GetSimulate(), GetInstrumentModel(), HookFailed() and the
// managers as bases.
template <class T>
class CallFrame {
 public:
  CallFrame(T& object, const MemberInfo& info)
      : object_(object),
        info_(info),
        lock_(object.ObjectLock()),
        context_(object, kComponentName, info.interfaceName, info.memberName),
        errorScope_(object, info.iid) {}
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;

  HRESULT result() const { return result_; }

  // Simulated accessors and guarded members need an initialized driver.
  bool CheckInitialized() {
    if (object_.IsInitialized()) return true;
    result_ = object_.ReportError(kMessageNotInitialized);
    return false;
  }

  void ClearErrorInfo() { SetErrorInfo(0, nullptr); }

  template <class P>
  bool CheckPointer(const P* pointer, std::string_view parameter) {
    if (pointer) return true;
    result_ = object_.ReportError(kMessageNullPointer, {info_.memberName, parameter});
    return false;
  }

  // Records the call's parameters when tracing is on; the returned scope ends the
  // record when the wrapper returns.
  template <class Build>
  MethodTraceScope Trace(Build&& build) {
    return TraceCall(object_, info_.interfaceName, info_.memberName, std::forward<Build>(build));
  }

  bool Simulating() const { return object_.GetSimulate(); }

  // A simulated read: the value last written, else the property's default for the
  // current model. The default is not stored.
  template <class V, class Map>
  HRESULT SimulatedGet(V* out, const Map& defaults, const CCacheKey& key) {
    using C = CacheTypeOf<V>;
    auto* entry = object_.template GetCacheEntry<C>(key);
    if (!entry) return object_.ReportError(kMessageUnexpected);
    if constexpr (std::is_same_v<C, BSTR>) {
      if (!entry->TryGetValue(out)) *out = GetSimulationValue(defaults, object_.GetInstrumentModel()).Detach();
    } else {
      C value{};
      if (!entry->TryGetValue(&value)) value = GetSimulationValue(defaults, object_.GetInstrumentModel());
      *out = static_cast<V>(value);
    }
    return S_OK;
  }

  // A simulated write: stores the value unchecked.
  template <class V>
  HRESULT SimulatedPut(V value, const CCacheKey& key) {
    using C = CacheTypeOf<V>;
    auto* entry = object_.template GetCacheEntry<C>(key);
    if (!entry) return object_.ReportError(kMessageUnexpected);
    entry->SetValue(static_cast<C>(value));
    return S_OK;
  }

  // A table-driven setter's value must have a row in its enum-to-command table: the
  // instrument would take an empty command as a bare terminator and the hook would
  // record a setting it never made. Simulation stores values unchecked.
  bool CheckEnumCommand(EnumTable table, int32_t value, std::string_view parameter) {
    if (Simulating()) return true;
    std::string_view text;
    if (object_.LookupEnumCommand(table, value, text)) return true;
    result_ = object_.ReportInvalidLong(info_.memberName, parameter, value);
    return false;
  }

  // Pushes the prepared command, calls the hook, pops the command whatever happened.
  template <class Command, class Hook>
  HRESULT CallHook(Command&& command, Hook&& hook) {
    PreparedCommandScope prepared(object_, command());
    return hook();
  }
  template <class Hook>
  HRESULT CallHook(Hook&& hook) {
    PreparedCommandScope prepared(object_, std::string());
    return hook();
  }

 private:
  T& object_;
  const MemberInfo& info_;
  std::lock_guard<std::recursive_mutex> lock_;
  CCallContext context_;
  CErrorInterfaceScope errorScope_;
  HRESULT result_ = S_OK;
};

}  // namespace vltq
