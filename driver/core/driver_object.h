// The driver object: one COM object per driver session, exposing 59 interfaces. The
// session class with its hooks below, the generated forwarders and the interface map
// above; compiled in one source, where the forwarders are instantiated.
#pragma once

#include "driver/VelmoraTQ482X.forwarders.h"
#include "driver/core/driver_class.h"
#include "platform/com/errorinfo.h"
#include "platform/com/typelib.h"

namespace vltq {

// The most-derived class: the session with its interfaces, reference count and error
// and class info.
class CObjectModelRootNode : public VelmoraTQ482X, public DriverInterfaces<CObjectModelRootNode> {
 public:
  explicit CObjectModelRootNode(IUnknown* outer);
  ~CObjectModelRootNode() override;

  // ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
  // IProvideClassInfo
  HRESULT GetClassInfo(ITypeInfo** info) override;

  ULONG NodeAddRef() override { return OuterAddRef(); }
  ULONG NodeRelease() override { return OuterRelease(); }

 protected:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  HRESULT FinalConstruct() override;
  void FinalRelease() override;
  HRESULT HookNotImplemented(const char* hook) override;
  HRESULT QuerySelf(REFIID riid, void** ppv) override { return OuterQueryInterface(riid, ppv); }
};

}  // namespace vltq
