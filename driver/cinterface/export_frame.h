// The shape every export follows: nothing thrown reaches C; the session's driver is
// borrowed for one call, the member called and translated, its outputs delivered.
#pragma once

#include "driver/cinterface/status.h"
#include "driver/cinterface/vltq482x.h"
#include "platform/com/unknown.h"

namespace vltq::cinterface {

// COM on the calling thread: apartment-threaded when the thread allows it, else
// multithreaded. The initialization is undone with the scope unless kept.
class ComApartment {
 public:
  ComApartment();
  ~ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  bool Initialized() const { return initialized_; }
  void Keep() { keep_ = true; }

 private:
  bool initialized_ = false;
  bool keep_ = false;
};

// A new, uninitialized driver object of the coclass (asked for IUnknown): from a class
// object this process put into its class table, else from this library's own class
// object. The registry is never asked, so a C client needs no registration and no entry
// there (broken, stale, or naming another copy of the library) breaks or replaces the
// object. On failure the thread's error object says why.
HRESULT CreateDriverObject(com::ComPtr<IUnknown>& object);

// The session's driver with a reference of the caller's, taken while the session table
// is locked: a close on another thread cannot free it under the call. The table's
// status for a session it does not know.
ViStatus GetSessionDriver(ViSession vi, com::ComPtr<IUnknown>& driver);

// The outputs of a member without any: the translated status stands.
struct NoOutputs {
  ViStatus operator()(ViStatus status) const { return status; }
};

// Steps from the interface on: `call(Interface&)` converts the inputs (throwing
// std::bad_alloc when one cannot be had) and returns the member's HRESULT;
// `deliver(status)` runs only after a member that did not fail and gives the result.
template <class Interface, class Call, class Deliver>
ViStatus CallMember(ViSession vi, IUnknown& driver, Call& call, Deliver& deliver) {
  com::ComPtr<Interface> member;
  HRESULT hr = driver.QueryInterface(Interface::iid, member.put_void());
  ViStatus status = StatusFromHResult(vi, hr);
  if (FAILED(hr)) return status;
  if (!member) return VI_ERROR;
  hr = call(*member);
  status = StatusFromHResult(vi, hr);
  if (FAILED(hr)) return status;
  return deliver(status);
}

// An export on a session's driver.
template <class Interface, class Call, class Deliver = NoOutputs>
ViStatus ExportFrame(ViSession vi, Call&& call, Deliver&& deliver = NoOutputs{}) noexcept {
  return Guarded(vi, [&]() -> ViStatus {
    com::ComPtr<IUnknown> driver;
    if (const ViStatus status = GetSessionDriver(vi, driver); status != VI_SUCCESS) return status;
    return CallMember<Interface>(vi, *driver, call, deliver);
  });
}

// An export that also answers VI_NULL, from a temporary driver object that is gone,
// with the thread's COM initialization it made, when the call ends.
template <class Interface, class Call, class Deliver = NoOutputs>
ViStatus ExportFrameAcceptingNull(ViSession vi, Call&& call, Deliver&& deliver = NoOutputs{}) noexcept {
  if (vi != VI_NULL) return ExportFrame<Interface>(vi, call, deliver);
  return Guarded(vi, [&]() -> ViStatus {
    ComApartment apartment;
    if (!apartment.Initialized()) return VI_ERROR;
    com::ComPtr<IUnknown> driver;
    if (const HRESULT made = CreateDriverObject(driver); FAILED(made)) return StatusFromHResult(VI_NULL, made);
    if (!driver) return VI_ERROR;
    return CallMember<Interface>(VI_NULL, *driver, call, deliver);
  });
}

}  // namespace vltq::cinterface
