// A stand-in for the driver's coclass in the class table: its IIviDriver answers
// scripted results and descriptions, and get_Initialized can be held until released.
#pragma once

#include <atomic>
#include <future>
#include <string>

#include "idl/VelmoraTQ482X.h"
#include "idl/IviDriverTypeLib.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/errorinfo.h"

namespace vltq::testing {

struct DriverScript {
  HRESULT initialize = S_OK;
  HRESULT close = S_OK;
  HRESULT initialized = S_OK;
  bool refuseDriver = false;  // QueryInterface(IIviDriver) fails
  std::string description;    // set with every failure or warning
  // When set, get_Initialized tells `entered` and waits for `release`.
  bool hold = false;
  std::promise<void> entered;
  std::shared_future<void> release;
};

class DriverDouble : public com::ComObject<DriverDouble, IIviDriver> {
 public:
  static inline DriverScript* script = nullptr;
  static inline std::atomic<int> live{0};
  static inline std::atomic<int> initializeCalls{0};
  static inline std::atomic<int> closeCalls{0};
  static inline std::atomic<int> initializedCalls{0};
  static inline std::string lastResource, lastOptions;
  static inline VARIANT_BOOL lastIdQuery = 0, lastReset = 0;

  DriverDouble() { ++live; }
  ~DriverDouble() override { --live; }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IIviDriver::iid && script->refuseDriver) {
      *ppv = nullptr;
      return Answer(E_NOINTERFACE);
    }
    return ComObject::QueryInterface(riid, ppv);
  }

  HRESULT Initialize(BSTR resource, VARIANT_BOOL idQuery, VARIANT_BOOL reset, BSTR options) override {
    ++initializeCalls;
    lastResource = com::Bstr(com::BstrView(resource)).ToUtf8();
    lastOptions = com::Bstr(com::BstrView(options)).ToUtf8();
    lastIdQuery = idQuery;
    lastReset = reset;
    return Answer(script->initialize);
  }
  HRESULT Close() override {
    ++closeCalls;
    return Answer(script->close);
  }
  HRESULT get_DriverOperation(IIviDriverOperation**) override { return E_NOTIMPL; }
  HRESULT get_Identity(IIviDriverIdentity**) override { return E_NOTIMPL; }
  HRESULT get_Utility(IIviDriverUtility**) override { return E_NOTIMPL; }
  HRESULT get_Initialized(VARIANT_BOOL* val) override {
    ++initializedCalls;
    if (script->hold) {
      script->entered.set_value();
      script->release.wait();
    }
    *val = VARIANT_TRUE;
    return Answer(script->initialized);
  }

 private:
  static HRESULT Answer(HRESULT hr) {
    if (hr != S_OK && !script->description.empty()) com::SetThreadError(hr, script->description);
    return hr;
  }
};

// Puts the double in the class table for the scope, in place of the driver's coclass.
class DoubleInClassTable {
 public:
  explicit DoubleInClassTable(DriverScript& s) {
    DriverDouble::script = &s;
    DriverDouble::initializeCalls = DriverDouble::closeCalls = DriverDouble::initializedCalls = 0;
    com::RegisterSimpleClassFactory<DriverDouble>(::CLSID_VelmoraTQ482X);
  }
  ~DoubleInClassTable() { com::RevokeSimpleClassFactory(::CLSID_VelmoraTQ482X); }
};

}  // namespace vltq::testing
