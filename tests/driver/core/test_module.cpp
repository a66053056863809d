// The module object and the class object as the exports hand them out in this process:
// the lock count, the class object's reference rule, LockServer, DllCanUnloadNow, and
// driver objects created through the class object (plain, aggregated, failing).
#include "driver/core/server/module.h"

#include <gtest/gtest.h>

#include <thread>

#include "driver/core/server/exports.h"
#include "idl/VelmoraTQ482X.h"
#include "platform/eventserver/component.h"
#include "tests/platform/com/fixtures/platform_root.h"

namespace vltq {
namespace {

com::ComPtr<IClassFactory> GetFactory() {
  com::ComPtr<IClassFactory> factory;
  EXPECT_EQ(DllGetClassObject(CLSID_VelmoraTQ482X, IID_IClassFactory, factory.put_void()), S_OK);
  return factory;
}

// An outer object that aggregates the driver: it answers IUnknown itself and hands every
// other request to the inner object. It lives on the stack; its count only shows that
// the inner object's interfaces count their references on it.
class Outer final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown) {
      AddRef();
      *ppv = static_cast<IUnknown*>(this);
      return S_OK;
    }
    return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }

  ULONG refs = 1;
  com::ComPtr<IUnknown> inner;
};

// Every test starts and ends with nothing holding the library.
class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eventserver::RegisterComponent();
    ASSERT_EQ(Module().GetLockCount(), 0);
  }
  void TearDown() override {
    EXPECT_EQ(Module().GetLockCount(), 0);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
  }

  com::testing::TempPlatformRoot root_;
};

TEST_F(ModuleTest, ClientReferencesOnTheClassObjectCountAsOneLock) {
  IClassFactory* first = nullptr;
  ASSERT_EQ(DllGetClassObject(CLSID_VelmoraTQ482X, IID_IClassFactory, reinterpret_cast<void**>(&first)), S_OK);
  EXPECT_EQ(Module().GetLockCount(), 1);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);

  // The same cached object again, as IUnknown: one more reference, still one lock.
  IUnknown* second = nullptr;
  ASSERT_EQ(DllGetClassObject(CLSID_VelmoraTQ482X, IID_IUnknown, reinterpret_cast<void**>(&second)), S_OK);
  EXPECT_EQ(static_cast<IUnknown*>(first), second);
  EXPECT_EQ(first->AddRef(), 4u);  // the module's own reference and three of the client's
  EXPECT_EQ(Module().GetLockCount(), 1);

  EXPECT_EQ(first->Release(), 3u);
  EXPECT_EQ(second->Release(), 2u);
  EXPECT_EQ(Module().GetLockCount(), 1);
  EXPECT_EQ(first->Release(), 1u);  // back to the module's own reference
  EXPECT_EQ(Module().GetLockCount(), 0);

  // Asked for again, it is the same object: the module kept it.
  com::ComPtr<IClassFactory> again = GetFactory();
  EXPECT_EQ(again.get(), first);
}

TEST_F(ModuleTest, LockServerHoldsTheLibraryUntilUndone) {
  com::ComPtr<IClassFactory> factory = GetFactory();
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory = nullptr;
  EXPECT_EQ(Module().GetLockCount(), 2);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);

  factory = GetFactory();
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory = nullptr;
}

TEST_F(ModuleTest, GetClassObjectRefusesWhatItCannotServe) {
  struct Case {
    const char* what;
    CLSID clsid;
    IID iid;
    HRESULT expected;
  } cases[] = {
      {"another class", com::MakeGuid("5D8E2F32-7A44-4C1B-9E0A-3B6C1D2E4F50"), IID_IClassFactory,
       CLASS_E_CLASSNOTAVAILABLE},
      {"no class at all", GUID_NULL, IID_IUnknown, CLASS_E_CLASSNOTAVAILABLE},
      {"an interface the class object lacks", CLSID_VelmoraTQ482X, IVelmoraTQ482X::iid, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(DllGetClassObject(c.clsid, c.iid, &p), c.expected);
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_EQ(DllGetClassObject(CLSID_VelmoraTQ482X, IID_IClassFactory, nullptr), E_POINTER);
}

TEST_F(ModuleTest, TwoThreadsAskingAtOnceGetTheOneClassObject) {
  IClassFactory* seen[2] = {};
  auto ask = [&seen](int i) {
    DllGetClassObject(CLSID_VelmoraTQ482X, IID_IClassFactory, reinterpret_cast<void**>(&seen[i]));
  };
  std::thread a(ask, 0), b(ask, 1);
  a.join();
  b.join();
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(Module().GetLockCount(), 1);
  seen[0]->Release();
  seen[1]->Release();
}

TEST_F(ModuleTest, ALiveDriverObjectHoldsTheLibrary) {
  com::ComPtr<IClassFactory> factory = GetFactory();
  com::ComPtr<IVelmoraTQ482X> driver;
  ASSERT_EQ(factory->CreateInstance(nullptr, IVelmoraTQ482X::iid, driver.put_void()), S_OK);
  factory = nullptr;
  EXPECT_EQ(Module().GetLockCount(), 1);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  driver = nullptr;
}

TEST_F(ModuleTest, CreateInstanceRefusals) {
  com::ComPtr<IClassFactory> factory = GetFactory();
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);

  Outer outer;  // never asked: the refusal comes first
  struct Case {
    const char* what;
    IUnknown* outer;
    IID iid;
    HRESULT expected;
  } cases[] = {
      {"aggregated, asking for an interface", &outer, IVelmoraTQ482X::iid, CLASS_E_NOAGGREGATION},
      {"aggregated, asking for the class object", &outer, IID_IClassFactory, CLASS_E_NOAGGREGATION},
      {"plain, asking for what the object lacks", nullptr, IID_IClassFactory, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(c.outer, c.iid, &p), c.expected);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(Module().GetLockCount(), 1);  // only the factory reference: nothing left behind
  }
}

TEST_F(ModuleTest, WithoutTheEventServerCreationFailsAndTheCountStays) {
  com::ComPtr<IClassFactory> factory = GetFactory();
  eventserver::RevokeComponent();
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &p), E_FAIL);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(Module().GetLockCount(), 1);
  eventserver::RegisterComponent();
}

TEST_F(ModuleTest, AnAggregatedDriverSharesTheOuterIdentity) {
  com::ComPtr<IClassFactory> factory = GetFactory();
  Outer outer;
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, outer.inner.put_void()), S_OK);
  factory = nullptr;
  EXPECT_EQ(Module().GetLockCount(), 1);  // the driver object

  {
    com::ComPtr<IIviDriver> driver;
    ASSERT_EQ(outer.QueryInterface(IIviDriver::iid, driver.put_void()), S_OK);
    EXPECT_EQ(outer.refs, 2u);  // counted on the outer object
    com::ComPtr<IUnknown> identity;
    ASSERT_EQ(driver->QueryInterface(IID_IUnknown, identity.put_void()), S_OK);
    EXPECT_EQ(identity.get(), static_cast<IUnknown*>(&outer));
  }
  EXPECT_EQ(outer.refs, 1u);

  outer.inner = nullptr;  // the outer object lets go: the driver object is destroyed
  EXPECT_EQ(Module().GetLockCount(), 0);
}

}  // namespace
}  // namespace vltq
