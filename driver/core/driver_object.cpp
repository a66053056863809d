/*
 * Builds the driver's COM object and ties its lifetime to the module: the constructor takes a
 * module lock that FinalRelease gives back, so the module stays locked while any object lives.
 * After construction, FinalConstruct reads the driver identifier and starts the event server under
 * it. FinalRelease stops that server and detaches the parent before unlocking. Interface lookup
 * goes through the shared interface table, and failures and unimplemented hooks are reported
 * through the thread's error info. CreateDriverObject is the entry point and turns any exception
 * into an HRESULT.
 */
#include "driver/core/driver_object.h"

#include <new>

#include "driver/VelmoraTQ482X.forwarders.inl"
#include "driver/core/server/driver_factory.h"
#include "driver/core/server/module.h"
#include "driver/runtime/ansi.h"
#include "platform/com/module.h"
#include "platform/com/no_throw.h"

namespace vltq {

CObjectModelRootNode::CObjectModelRootNode(IUnknown* outer) : DriverInterfaces<CObjectModelRootNode>(outer) { Module().Lock(); }

CObjectModelRootNode::~CObjectModelRootNode() = default;


HRESULT CObjectModelRootNode::InternalQueryInterface(REFIID riid, void** ppv) {
  return com::QueryInterfaceFromTable<CObjectModelRootNode>(this, DriverInterfaceMap(), riid, ppv);
}

HRESULT CObjectModelRootNode::InterfaceSupportsErrorInfo(REFIID riid) {
  return DriverInterfaceSupportsErrorInfo(riid) ? S_OK : S_FALSE;
}

HRESULT CObjectModelRootNode::GetClassInfo(ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  // The library is registered as version 2.1; asking for an older version could
  // never find it.
  com::ComPtr<ITypeLib> lib;
  HRESULT hr = LoadRegTypeLib(LIBID_VelmoraTQ482XLib, 2, 1, 0, lib.put());
  if (FAILED(hr)) return hr;
  return lib->GetTypeInfoOfGuid(CLSID_VelmoraTQ482X, info);
}

HRESULT CObjectModelRootNode::FinalConstruct() {
  com::Bstr identifier;
  HRESULT hr = IIviDriverIdentity_get_Identifier(identifier.put());
  if (FAILED(hr)) return hr;
  hr = StartEventServer(BstrToAnsi(identifier.get()));
  // The creator has nothing else to tell its caller why the object could not be made.
  if (FAILED(hr)) {
    return com::SetThreadError(hr, "VelmoraTQ482X: The driver object could not connect to the event server.",
                               "VelmoraTQ482X.VelmoraTQ482X.1");
  }
  return S_OK;
}

// The reverse of construction: stop the event server FinalConstruct started, drop the parent, then
// release the module lock the constructor took.
void CObjectModelRootNode::FinalRelease() {
  StopEventServer();
  SetParent(nullptr);
  Module().Unlock();
}

// For a hook named Foo this gives "VelmoraTQ482X: Foo is not implemented." with E_NOTIMPL, tagged
// with the interface currently being called.
HRESULT CObjectModelRootNode::HookNotImplemented(const char* hook) {
  std::string text = std::string("VelmoraTQ482X: ") + hook + " is not implemented.";
  return com::SetThreadError(E_NOTIMPL, text, "VelmoraTQ482X.VelmoraTQ482X.1", GetCurrentInterface());
}

// ---------------------------------------------------------------------------------------

HRESULT CreateDriverObject(IUnknown* outer, REFIID riid, void** ppv) noexcept {
  return com::NoThrow([&] { return com::CreateAggregatable<CObjectModelRootNode>(outer, riid, ppv); });
}

}  // namespace vltq
