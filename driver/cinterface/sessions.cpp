// The session exports: init, attach, close, the native pointer, and the forwarders to
// the shared session table's error and lock operations.
#include <mutex>
#include <utility>
#include <set>

#include "driver/cinterface/conversions.h"
#include "driver/cinterface/export_frame.h"
#include "driver/core/server/exports.h"
#include "idl/IviDriverTypeLib.h"
#include "platform/com/activation.h"
#include "platform/com/errorinfo.h"
#include "platform/ivi/c_session.h"

namespace vltq::cinterface {
namespace {

// The sessions the init functions made: only their close undoes a COM initialization,
// the one their init kept.
class InitSessions {
 public:
  void Add(ViSession vi) {
    std::lock_guard lock(mutex_);
    sessions_.insert(vi);
  }
  bool Remove(ViSession vi) {
    std::lock_guard lock(mutex_);
    return sessions_.erase(vi) != 0;
  }

 private:
  std::mutex mutex_;
  std::set<ViSession> sessions_;
};

InitSessions& MadeByInit() {
  static InitSessions sessions;
  return sessions;
}

// A new session being set up: disposed again with the scope unless committed.
class PendingSession {
 public:
  ~PendingSession() {
    if (vi_ != VI_NULL) {
      MadeByInit().Remove(vi_);
      IviSession_Dispose(vi_);
    }
  }
  ViStatus Make() { return IviSession_New(&vi_); }
  ViSession Number() const { return vi_; }
  ViSession Commit() { return std::exchange(vi_, VI_NULL); }

 private:
  ViSession vi_ = VI_NULL;
};

// A new session whose data pointer is `driver`, holding one reference of its own. The
// table's status when it cannot be made; then no session is left.
ViStatus AttachDriverToNewSession(IUnknown* driver, bool madeByInit, ViSession& vi) {
  PendingSession session;
  if (const ViStatus status = session.Make(); status != VI_SUCCESS) return status;
  if (madeByInit) MadeByInit().Add(session.Number());
  if (const ViStatus status = IviSession_SetDataPtr(session.Number(), driver); status != VI_SUCCESS) return status;
  driver->AddRef();
  vi = session.Commit();
  return VI_SUCCESS;
}

// Ends an Initialize that must not stand: its result and error object are dropped, the
// caller's error is the one already recorded.
void CloseQuietly(IIviDriver& driver) {
  driver.Close();
  SetErrorInfo(0, nullptr);
}

ViStatus InitializeSession(const char* function, ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset,
                           ViConstString optionString, ViSession* vi) {
  if (!vi) return RefuseNullArgument(VI_NULL, function, "vi");
  *vi = VI_NULL;
  return Guarded(VI_NULL, [&]() -> ViStatus {
    ComApartment apartment;
    if (!apartment.Initialized()) return VI_ERROR;
    com::ComPtr<IUnknown> object;
    // The object cannot be made: the status with the text of why.
    SetErrorInfo(0, nullptr);
    if (HRESULT made = CreateDriverObject(object); FAILED(made)) return StatusFromHResult(VI_NULL, made);
    if (!object) return VI_ERROR;
    com::ComPtr<IIviDriver> driver;
    HRESULT hr = object->QueryInterface(IIviDriver::iid, driver.put_void());
    if (const ViStatus status = StatusFromHResult(VI_NULL, hr); FAILED(hr)) return status;
    if (!driver) return VI_ERROR;
    {
      const com::Bstr resource = InputText(resourceName);
      const com::Bstr options = InputText(optionString);
      hr = driver->Initialize(resource.get(), ToVariantBool(idQuery), ToVariantBool(reset), options.get());
    }
    if (FAILED(hr)) {
      // Some steps of Initialize fail after the object counts as initialized: close it,
      // or the object would outlive the failed init.
      const ViStatus status = StatusFromHResult(VI_NULL, hr);
      CloseQuietly(*driver);
      return status;
    }
    ViSession session = VI_NULL;
    if (const ViStatus status = AttachDriverToNewSession(driver.get(), true, session); status != VI_SUCCESS) {
      CloseQuietly(*driver);
      return status;
    }
    apartment.Keep();
    *vi = session;
    return StatusFromHResult(session, hr);
  });
}

ViStatus CloseSession(ViSession vi) {
  return Guarded(vi, [&]() -> ViStatus {
    com::ComPtr<IUnknown> unknown;
    if (const ViStatus status = GetSessionDriver(vi, unknown); status != VI_SUCCESS) return status;
    com::ComPtr<IIviDriver> driver;
    HRESULT hr = unknown->QueryInterface(IIviDriver::iid, driver.put_void());
    ViStatus status = StatusFromHResult(vi, hr);
    if (FAILED(hr)) return status;  // the session stays: it can still be read and closed
    if (!driver) return VI_ERROR;
    // The session ends whatever Close says: its warning or error, and the description
    // with it, are kept where they outlive the session, with the thread (where vi leads
    // once it is gone).
    const HRESULT closed = driver->Close();
    status = StatusFromHResult(closed == S_OK ? vi : VI_NULL, closed);
    // Out of the table first, then the session's reference given back: a call starting
    // on another thread either finds no session or holds a reference of its own.
    void* data = nullptr;
    ViStatus ended = IviSession_GetDataPtr(vi, &data);
    if (ended == VI_SUCCESS) {
      ended = IviSession_Dispose(vi);
      if (ended == VI_SUCCESS) {
        if (data) static_cast<IUnknown*>(data)->Release();
        if (MadeByInit().Remove(vi)) CoUninitialize();
      }
    }
    return status != VI_SUCCESS ? status : ended;
  });
}

}  // namespace
}  // namespace vltq::cinterface

using namespace vltq::cinterface;

extern "C" {

VLTQ_EXPORT ViStatus vltq482x_init(ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset, ViSession* vi) {
  return InitializeSession("vltq482x_init", resourceName, idQuery, reset, "", vi);
}

VLTQ_EXPORT ViStatus vltq482x_InitWithOptions(ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset,
                                              ViConstString optionString, ViSession* vi) {
  return InitializeSession("vltq482x_InitWithOptions", resourceName, idQuery, reset, optionString, vi);
}

VLTQ_EXPORT ViStatus vltq482x_close(ViSession vi) { return CloseSession(vi); }

VLTQ_EXPORT ViStatus vltq482x_AttachToExistingCOMSession(IUnknown* existingIviComSession, ViSession* vi) {
  if (!vi) return RefuseNullArgument(VI_NULL, "vltq482x_AttachToExistingCOMSession", "vi");
  if (!existingIviComSession) {
    return RefuseNullArgument(VI_NULL, "vltq482x_AttachToExistingCOMSession", "existingIviComSession");
  }
  *vi = VI_NULL;
  return Guarded(VI_NULL, [&] { return AttachDriverToNewSession(existingIviComSession, false, *vi); });
}

VLTQ_EXPORT ViStatus vltq482x_GetNativeIUnknownPtr(ViSession vi, IUnknown** nativeIUnknownPtr) {
  if (!nativeIUnknownPtr) return RefuseNullArgument(vi, "vltq482x_GetNativeIUnknownPtr", "nativeIUnknownPtr");
  *nativeIUnknownPtr = nullptr;
  return Guarded(vi, [&] {
    com::ComPtr<IUnknown> driver;
    const ViStatus status = GetSessionDriver(vi, driver);
    if (status == VI_SUCCESS) *nativeIUnknownPtr = driver.Detach();
    return status;
  });
}

VLTQ_EXPORT ViStatus vltq482x_GetError(ViSession vi, ViStatus* errorCode, ViInt32 bufferSize, ViChar description[]) {
  return Guarded(vi, [&] { return IviSession_GetError(vi, bufferSize, errorCode, description); });
}

VLTQ_EXPORT ViStatus vltq482x_ClearError(ViSession vi) {
  return Guarded(vi, [&] { return IviSession_ClearError(vi); });
}

VLTQ_EXPORT ViStatus vltq482x_LockSession(ViSession vi, ViBoolean* callerHasLock) {
  return Guarded(vi, [&] { return IviSession_Lock(vi, callerHasLock); });
}

VLTQ_EXPORT ViStatus vltq482x_UnlockSession(ViSession vi, ViBoolean* callerHasLock) {
  return Guarded(vi, [&] { return IviSession_Unlock(vi, callerHasLock); });
}

}  // extern "C"
