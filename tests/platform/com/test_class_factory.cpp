// com::SimpleClassFactory: what it refuses before building anything, what it hands out,
// and its entry in the class table.
#include "platform/com/class_factory.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Thing's class identifier is registered and looked up in the class table only by the last test.
constexpr CLSID kThingClass = com::MakeGuid("6C1D0E52-2B7A-4F1E-9A43-5D8E0F7B3C21");

struct IThing : IUnknown {
  static constexpr IID iid = com::MakeGuid("6C1D0E53-2B7A-4F1E-9A43-5D8E0F7B3C21");
  virtual int Serial() = 0;
};
struct IOther : IUnknown {
  static constexpr IID iid = com::MakeGuid("6C1D0E54-2B7A-4F1E-9A43-5D8E0F7B3C21");
};

// Each Thing takes the incremented count as its serial, so resetting this to zero before building
// makes the first object report 1 and the second 2, and a zero after a call proves nothing was
// built.
int g_built = 0;

class Thing final : public com::ComObject<Thing, IThing> {
 public:
  Thing() : serial_(++g_built) {}
  int Serial() override { return serial_; }

 private:
  int serial_;
};

// Stands for a component whose construction ran out of memory.
struct NoMemory {
  // A null pointer here is what the factory is expected to turn into E_OUTOFMEMORY.
  static com::ComPtr<IUnknown> Make() { return nullptr; }
};

// Exists only to give CreateInstance a real, non-null outer unknown.
struct DummyOuter final : com::ComObject<DummyOuter, IOther> {};

struct RefusalCase {
  const char* what;
  bool withPpv;
  bool withOuter;
  IID riid;
  HRESULT expected;
};

// The rows fix the order of checks: a missing out pointer gives E_POINTER even when an outer is
// also passed, and an outer is refused even for IID_IUnknown.
const std::vector<RefusalCase> kRefusals = {
    {"no out pointer", false, false, IThing::iid, E_POINTER},
    {"no out pointer, with outer", false, true, IThing::iid, E_POINTER},
    {"outer object", true, true, IThing::iid, CLASS_E_NOAGGREGATION},
    {"outer object asking IUnknown", true, true, IID_IUnknown, CLASS_E_NOAGGREGATION},
};

TEST(SimpleClassFactory, RefusesBeforeBuilding) {
  auto factory = com::SimpleClassFactory<Thing>::Make();
  auto outer = DummyOuter::Make();
  for (const RefusalCase& c : kRefusals) {
    SCOPED_TRACE(c.what);
    g_built = 0;
    // The out pointer can only be checked for clearing when the call was given it.
    void* out = &g_built;  // not null, to see it cleared
    IUnknown* outerUnknown = c.withOuter ? static_cast<IUnknown*>(outer.get()) : nullptr;
    EXPECT_EQ(factory->CreateInstance(outerUnknown, c.riid, c.withPpv ? &out : nullptr), c.expected);
    if (c.withPpv) {
      EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(g_built, 0);
  }
}

TEST(SimpleClassFactory, BuildsANewObjectEachTime) {
  auto factory = com::SimpleClassFactory<Thing>::Make();
  g_built = 0;
  com::ComPtr<IThing> first, second;
  ASSERT_EQ(factory->CreateInstance(nullptr, IThing::iid, first.put_void()), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IThing::iid, second.put_void()), S_OK);
  EXPECT_EQ(first->Serial(), 1);
  EXPECT_EQ(second->Serial(), 2);

  void* out = &g_built;
  // Thing does not implement IOther, so the call fails and must leave the out pointer null rather
  // than untouched.
  EXPECT_EQ(factory->CreateInstance(nullptr, IOther::iid, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

TEST(SimpleClassFactory, ReportsAnObjectNotBuiltAsOutOfMemory) {
  auto factory = com::SimpleClassFactory<NoMemory>::Make();
  void* out = &g_built;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &out), E_OUTOFMEMORY);
  EXPECT_EQ(out, nullptr);
}

TEST(SimpleClassFactory, RegistersAndRevokesInTheClassTable) {
  ASSERT_EQ(com::RegisterSimpleClassFactory<Thing>(kThingClass), S_OK);
  com::ComPtr<IClassFactory> factory;
  ASSERT_EQ(com::LookupClassObject(kThingClass, IClassFactory::iid, factory.put_void()), S_OK);
  com::ComPtr<IThing> thing;
  EXPECT_EQ(factory->CreateInstance(nullptr, IThing::iid, thing.put_void()), S_OK);

  EXPECT_EQ(com::RevokeSimpleClassFactory(kThingClass), S_OK);
  // After revoking, the lookup fails as for a class never registered.
  EXPECT_EQ(com::LookupClassObject(kThingClass, IClassFactory::iid, factory.put_void()), REGDB_E_CLASSNOTREG);
  // Revoking what is not there is no failure: the component is gone either way.
  EXPECT_EQ(com::RevokeSimpleClassFactory(kThingClass), S_OK);
}

}  // namespace
