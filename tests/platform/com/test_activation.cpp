// Activation: the class table, creation through the registry's InprocServer32 entry
// with loading and unloading of the server library, ProgIDs, and per-thread init.
#include "platform/com/activation.h"
#include "platform/com/errorinfo.h"

#include <dlfcn.h>

#include <atomic>
#include <barrier>
#include <filesystem>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/com/registry.h"
#include "tests/platform/com/fixtures/component.h"
#include "tests/platform/com/fixtures/platform_root.h"

namespace reg = com::registry;
using com::ComPtr;

namespace {

// Registered only in the class table, never in the registry, so a request for it can succeed only
// through that table; TearDown revokes it after every test.
constexpr CLSID kLocalClass = com::MakeGuid("0E2B6A11-93C4-4D57-8F21-6A0B9C3D7E10");
// Never put in the class table; the registry cases give it an entry only where one is needed, and
// the component library does not serve it, answering CLASS_E_CLASSNOTAVAILABLE.
constexpr CLSID kUnknownClass = com::MakeGuid("0E2B6A12-93C4-4D57-8F21-6A0B9C3D7E10");
// A negative answer marks an object made by LocalFactory; objects from the server library answer
// with their live count, which is 1 in these tests.
constexpr LONG kLocalMark = -1;

// Counts LocalFactory instances still alive; TearDown expects zero after revoking, which shows the
// class table released the reference it took at registration.
std::atomic<int> g_localFactories{0};

// An object made in this process, told apart from the server library's by its answer.
class LocalCounter final : public com::ComObject<LocalCounter, ITestCounter> {
 public:
  LONG LiveObjects() override { return kLocalMark; }
};

// The factory handed to the class table: it refuses aggregation and otherwise queries a fresh
// LocalCounter, so an interface the counter lacks fails with that QueryInterface's own result.
class LocalFactory final : public com::ComObject<LocalFactory, IClassFactory> {
 public:
  LocalFactory() { ++g_localFactories; }
  ~LocalFactory() override { --g_localFactories; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    // A null out-pointer is refused before anything is written; past this point every failure
    // leaves *ppv null, which the tests check by presetting kGarbage.
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // ClassTableServesRegisteredClassesUntilRevoked expects this result to reach
    // CoCreateInstance's caller unchanged.
    if (outer) return CLASS_E_NOAGGREGATION;
    return LocalCounter::Make()->QueryInterface(riid, ppv);
  }
  // Locking is accepted and ignored; only the reference count decides how long the factory lives.
  HRESULT LockServer(BOOL) override { return S_OK; }
};

std::string ClassKey(REFCLSID clsid) { return reg::Join("HKEY_CLASSES_ROOT\\CLSID", com::FormatGuid(clsid)); }

void RegisterServer(REFCLSID clsid, const std::string& library) {
  // The path becomes the default value of the InprocServer32 subkey. A failing ASSERT here returns
  // only from this helper, so the calling test goes on.
  ASSERT_EQ(reg::SetValue(reg::Join(ClassKey(clsid), "InprocServer32"), "", library), S_OK);
}

// Whether the dynamic loader still has the library mapped.
bool IsLoaded(const char* path) {
  // RTLD_NOLOAD returns a handle only when the library is already mapped and never loads it, so
  // the check cannot keep it loaded; the extra reference is dropped at once.
  void* h = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (h) ::dlclose(h);
  return h != nullptr;
}

// A pointer value that a failing call must overwrite with NULL.
void* const kGarbage = reinterpret_cast<void*>(uintptr_t{0x1234});

class ActivationTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Both classes are revoked whether or not the test registered them, then idle libraries are
    // freed, so each test starts with an empty class table and no server loaded.
    com::RevokeClassObject(kLocalClass);
    com::RevokeClassObject(CLSID_TestCounter);
    CoFreeUnusedLibraries();
    EXPECT_EQ(g_localFactories.load(), 0) << "the class table kept a reference";
  }
  com::testing::TempPlatformRoot root_;
};

TEST_F(ActivationTest, ClassTableServesRegisteredClassesUntilRevoked) {
  {
    // The scope drops the test's own reference, so from here only the class table keeps the
    // factory alive.
    auto factory = LocalFactory::Make();
    ASSERT_EQ(com::RegisterClassObject(kLocalClass, factory.get()), S_OK);
  }
  ComPtr<ITestCounter> object;
  ASSERT_EQ(CoCreateInstance(kLocalClass, nullptr, CLSCTX_INPROC_SERVER, ITestCounter::iid, object.put_void()), S_OK);
  EXPECT_EQ(object->LiveObjects(), kLocalMark);

  ComPtr<IClassFactory> viaLookup, viaGet;
  EXPECT_EQ(com::LookupClassObject(kLocalClass, IID_IClassFactory, viaLookup.put_void()), S_OK);
  EXPECT_EQ(CoGetClassObject(kLocalClass, CLSCTX_ALL, nullptr, IID_IClassFactory, viaGet.put_void()), S_OK);
  // Both routes hand back the same registered factory, not a new object.
  EXPECT_EQ(viaLookup, viaGet);
  void* p = kGarbage;
  // The table hands out only what the factory itself supports; a factory is not a counter, so the
  // lookup fails and clears the out-pointer.
  EXPECT_EQ(com::LookupClassObject(kLocalClass, ITestCounter::iid, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  viaLookup = nullptr;
  viaGet = nullptr;

  // Only in-process contexts are served.
  p = kGarbage;
  // A local-server-only context finds nothing, while an in-process handler context is served.
  EXPECT_EQ(CoCreateInstance(kLocalClass, nullptr, CLSCTX_LOCAL_SERVER, ITestCounter::iid, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(CoCreateInstance(kLocalClass, nullptr, CLSCTX_INPROC_HANDLER, ITestCounter::iid, object.put_void()), S_OK);
  // Every entry point refuses a null out-pointer with E_POINTER.
  EXPECT_EQ(CoCreateInstance(kLocalClass, nullptr, CLSCTX_INPROC_SERVER, ITestCounter::iid, nullptr), E_POINTER);
  EXPECT_EQ(CoGetClassObject(kLocalClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, nullptr), E_POINTER);
  EXPECT_EQ(com::LookupClassObject(kLocalClass, IID_IClassFactory, nullptr), E_POINTER);

  // The factory's answer passes through unchanged.
  p = kGarbage;
  EXPECT_EQ(CoCreateInstance(kLocalClass, object.get(), CLSCTX_INPROC_SERVER, IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);

  EXPECT_EQ(com::RevokeClassObject(kLocalClass), S_OK);
  // Revoking releases the table's reference at once, so the last factory is gone before the next
  // lines run.
  EXPECT_EQ(g_localFactories.load(), 0);
  p = kGarbage;
  EXPECT_EQ(CoCreateInstance(kLocalClass, nullptr, CLSCTX_INPROC_SERVER, ITestCounter::iid, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(com::LookupClassObject(kLocalClass, IID_IClassFactory, &p), REGDB_E_CLASSNOTREG);
  // A second revoke reports S_FALSE, meaning nothing was registered.
  EXPECT_EQ(com::RevokeClassObject(kLocalClass), S_FALSE);
  EXPECT_EQ(com::RegisterClassObject(kLocalClass, nullptr), E_POINTER);
}

TEST_F(ActivationTest, RegistryServerIsLoadedOnDemandAndUnloadedWhenIdle) {
  RegisterServer(CLSID_TestCounter, VLTQ_TEST_COMPONENT);
  // The library is not mapped yet, so its being mapped later shows that activation loaded it.
  ASSERT_FALSE(IsLoaded(VLTQ_TEST_COMPONENT));

  ComPtr<ITestCounter> object;
  ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, ITestCounter::iid, object.put_void()), S_OK);
  EXPECT_EQ(object->LiveObjects(), 1);  // the object alone; the class object is gone
  EXPECT_TRUE(IsLoaded(VLTQ_TEST_COMPONENT));

  void* p = kGarbage;
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, object.get(), CLSCTX_INPROC_SERVER, IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);

  // A live object, then a held class object, keep the library loaded.
  CoFreeUnusedLibraries();
  EXPECT_TRUE(IsLoaded(VLTQ_TEST_COMPONENT));
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(CLSID_TestCounter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.put_void()), S_OK);
  object = nullptr;
  CoFreeUnusedLibraries();
  EXPECT_TRUE(IsLoaded(VLTQ_TEST_COMPONENT));

  factory = nullptr;
  CoFreeUnusedLibraries();
  EXPECT_FALSE(IsLoaded(VLTQ_TEST_COMPONENT));

  // And it comes back on the next request.
  ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, ITestCounter::iid, object.put_void()), S_OK);
  EXPECT_EQ(object->LiveObjects(), 1);
  object = nullptr;
  CoFreeUnusedLibraries();
  EXPECT_FALSE(IsLoaded(VLTQ_TEST_COMPONENT));
}

TEST_F(ActivationTest, ClassTableComesBeforeTheRegistry) {
  RegisterServer(CLSID_TestCounter, VLTQ_TEST_COMPONENT);
  // The temporary factory dies with this statement except for the table's reference. The local
  // factory wins over the registry entry, so the library is never loaded.
  com::RegisterClassObject(CLSID_TestCounter, LocalFactory::Make().get());
  ComPtr<ITestCounter> object;
  ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, ITestCounter::iid, object.put_void()), S_OK);
  EXPECT_EQ(object->LiveObjects(), kLocalMark);
  EXPECT_FALSE(IsLoaded(VLTQ_TEST_COMPONENT));

  com::RevokeClassObject(CLSID_TestCounter);
  // Once revoked, the class falls back to its registry entry and the library's object answers 1.
  ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, ITestCounter::iid, object.put_void()), S_OK);
  EXPECT_EQ(object->LiveObjects(), 1);
}

TEST_F(ActivationTest, RegistryFailuresAreReportedAsCom) {
  // The path points to an existing file but is relative; activation refuses it with
  // CO_E_DLLNOTFOUND and an error text about an absolute path.
  const std::string relative = "./" + std::filesystem::relative(VLTQ_TEST_COMPONENT).string();
  enum class Entry { None, KeyOnly, Path };
  struct Case {
    const char* what;
    CLSID clsid;
    Entry entry;
    const char* library;
    DWORD context;
    HRESULT expected;
    // A substring expected in the thread's error description; left empty where the text is not
    // checked.
    const char* why = "";  // in the error text of a library that cannot serve
  } cases[] = {
      {"no registry entry", kUnknownClass, Entry::None, "", CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
      {"key without a path", CLSID_TestCounter, Entry::KeyOnly, "", CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
      {"empty path", CLSID_TestCounter, Entry::Path, "", CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
      {"out-of-process only", CLSID_TestCounter, Entry::Path, VLTQ_TEST_COMPONENT, CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
      {"missing library", CLSID_TestCounter, Entry::Path, "/nonexistent/libnothing.so", CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND,
       "No such file"},
      {"relative path", CLSID_TestCounter, Entry::Path, relative.c_str(), CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND,
       "absolute path"},
      {"not a server library", CLSID_TestCounter, Entry::Path, VLTQ_COM_LIBRARY, CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL,
       "no DllGetClassObject"},
      {"server without the class", kUnknownClass, Entry::Path, VLTQ_TEST_COMPONENT, CLSCTX_INPROC_SERVER, CLASS_E_CLASSNOTAVAILABLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with no key, then writes only what its Entry asks for: nothing, an empty
    // InprocServer32 key, or a path value that may itself be empty.
    reg::DeleteTree(ClassKey(c.clsid));
    if (c.entry == Entry::KeyOnly) {
      ASSERT_EQ(reg::CreateKey(reg::Join(ClassKey(c.clsid), "InprocServer32")), S_OK);
    }
    if (c.entry == Entry::Path) RegisterServer(c.clsid, c.library);
    void* p = kGarbage;
    EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, c.context, ITestCounter::iid, &p), c.expected);
    EXPECT_EQ(p, nullptr);
    p = kGarbage;
    // Getting the class object must fail with the same HRESULT as creation, and also clear the
    // out-pointer.
    EXPECT_EQ(CoGetClassObject(c.clsid, c.context, nullptr, IID_IClassFactory, &p), c.expected);
    EXPECT_EQ(p, nullptr);
    // A library that is registered yet cannot serve says which and why.
    const std::string text = com::TakeThreadErrorDescription();
    // The quoted library path and the reason are checked only for load failures, where a library
    // was named but could not serve.
    if (c.expected == CO_E_DLLNOTFOUND || c.expected == CO_E_ERRORINDLL) {
      EXPECT_NE(text.find(std::string("\"") + c.library + "\""), std::string::npos) << text;
      EXPECT_NE(text.find(c.why), std::string::npos) << text;
    }
    reg::DeleteTree(ClassKey(c.clsid));
  }
  CoFreeUnusedLibraries();
  // No case may leave the component mapped, including the one where the server lacked the class.
  EXPECT_FALSE(IsLoaded(VLTQ_TEST_COMPONENT));
}

TEST_F(ActivationTest, ProgIdsMapToClassesBothWays) {
  // The ProgID maps to lower-case CLSID text and the class maps back to the ProgID; the broken
  // ProgID holds text that is not a GUID.
  const std::string clsidText = com::FormatGuid(CLSID_TestCounter, com::GuidCase::Lower);
  ASSERT_EQ(reg::SetValue("HKEY_CLASSES_ROOT\\Vendor.Counter.1\\CLSID", "", clsidText), S_OK);
  ASSERT_EQ(reg::SetValue("HKEY_CLASSES_ROOT\\Vendor.Broken\\CLSID", "", "not a guid"), S_OK);
  ASSERT_EQ(reg::SetValue(reg::Join(ClassKey(CLSID_TestCounter), "ProgID"), "", "Vendor.Counter.1"), S_OK);

  struct Case {
    const char16_t* progId;
    HRESULT expected;
  } cases[] = {
      {u"Vendor.Counter.1", S_OK},
      {u"vendor.counter.1", S_OK},
      {u"{5D8E2F32-7A44-4C1B-9E0A-3B6C1D2E4F50}", S_OK},
      {u"Vendor.Missing", CO_E_CLASSSTRING},
      {u"Vendor.Broken", CO_E_CLASSSTRING},
      {u"Vendor.Counter.1\\CLSID", CO_E_CLASSSTRING},
      {u"{not-a-guid}", CO_E_CLASSSTRING},
      {u"", CO_E_CLASSSTRING},
  };
  for (const Case& c : cases) {
    // Each lookup starts from a different CLSID, so a failure is seen to reset it to GUID_NULL.
    // Names match without regard to case, braced GUID text is accepted directly, and a name with a
    // backslash is not treated as a key path.
    CLSID clsid = kLocalClass;
    EXPECT_EQ(CLSIDFromProgID(c.progId, &clsid), c.expected);
    EXPECT_EQ(clsid, c.expected == S_OK ? CLSID_TestCounter : GUID_NULL);
  }
  EXPECT_EQ(CLSIDFromProgID(nullptr, nullptr), E_INVALIDARG);

  com::Bstr progId;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_TestCounter, progId.put()), S_OK);
  EXPECT_EQ(progId.view(), u"Vendor.Counter.1");
  // On failure the BSTR out-parameter must come back null, not keep its garbage value.
  BSTR none = reinterpret_cast<BSTR>(kGarbage);
  EXPECT_EQ(ProgIDFromCLSID(kUnknownClass, &none), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(ProgIDFromCLSID(kUnknownClass, nullptr), E_POINTER);
}

TEST(ThreadInit, EachThreadKeepsItsOwnModelAndCount) {
  // Both threads run the same script at the same time, starting with opposite models.
  std::barrier sync(2);
  // Per thread: the first init gives S_OK, a repeat with the same model gives S_FALSE and count 2,
  // and the other model gives RPC_E_CHANGED_MODE without raising the count. Three uninits stop at
  // 0 rather than going negative, after which the other model is accepted with S_OK.
  auto script = [&](DWORD model, DWORD other, std::vector<HRESULT>& results, std::vector<ULONG>& counts) {
    results.push_back(CoInitializeEx(nullptr, model));
    sync.arrive_and_wait();  // both initialized, each with its own model
    results.push_back(CoInitializeEx(nullptr, model));
    results.push_back(CoInitializeEx(nullptr, other));
    counts.push_back(com::ThreadInitCount());
    // Both threads read their counts before either uninitializes, so neither thread's teardown can
    // change what the other has seen.
    sync.arrive_and_wait();
    for (int i = 0; i < 3; ++i) CoUninitialize();  // one more than counted
    counts.push_back(com::ThreadInitCount());
    results.push_back(CoInitializeEx(nullptr, other));  // free to choose again
    counts.push_back(com::ThreadInitCount());
    CoUninitialize();
  };
  std::vector<HRESULT> resultsA, resultsB;
  std::vector<ULONG> countsA, countsB;
  std::thread a(script, COINIT_MULTITHREADED, COINIT_APARTMENTTHREADED, std::ref(resultsA), std::ref(countsA));
  std::thread b(script, COINIT_APARTMENTTHREADED, COINIT_MULTITHREADED, std::ref(resultsB), std::ref(countsB));
  a.join();
  b.join();
  const std::vector<HRESULT> expected{S_OK, S_FALSE, RPC_E_CHANGED_MODE, S_OK};
  EXPECT_EQ(resultsA, expected);
  EXPECT_EQ(resultsB, expected);
  EXPECT_EQ(countsA, (std::vector<ULONG>{2, 0, 1}));
  EXPECT_EQ(countsB, (std::vector<ULONG>{2, 0, 1}));
  // The main thread was never initialized; the worker threads' counts do not carry over into it.
  EXPECT_EQ(com::ThreadInitCount(), 0u);

  // CoInitialize counts as the apartment model, so the apartment init that follows is a repeat
  // (S_FALSE), not a mode change.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  EXPECT_EQ(com::ThreadInitCount(), 2u);
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(com::ThreadInitCount(), 0u);
}

}  // namespace
