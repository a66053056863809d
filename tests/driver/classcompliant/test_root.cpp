// The class root's and the sweep's sub-interface getters: they hand out the driver
// object's own interfaces before Initialize, and refuse a null output.
#include <functional>
#include <string>

#include "tests/driver/classcompliant/class_fixture.h"

namespace vltq::testing {
namespace {

using RootTest = ClassTest;

// A getter, the interface it hands out, and the driver object's own pointer to that
// interface, as plain unknown pointers (the getters' outputs differ only in type).
struct Getter {
  std::string name;
  std::function<HRESULT(IUnknown**)> call;
  IID iid;
};

template <class Owner, class I>
Getter Of(const char* name, const com::ComPtr<Owner>& owner, HRESULT (Owner::*getter)(I**)) {
  return {name, [owner, getter](IUnknown** out) { return (owner.get()->*getter)(reinterpret_cast<I**>(out)); },
          I::iid};
}

TEST_F(RootTest, GettersHandOutTheObjectsOwnInterfacesBeforeInitialize) {
  auto root = Get<IIviRFSigGen>();
  auto sweep = Get<IIviRFSigGenSweep>();
  const Getter getters[] = {
      Of("get_RF", root, &IIviRFSigGen::get_RF),
      Of("get_ALC", root, &IIviRFSigGen::get_ALC),
      Of("get_LFGenerator", root, &IIviRFSigGen::get_LFGenerator),
      Of("get_PulseGenerator", root, &IIviRFSigGen::get_PulseGenerator),
      Of("get_Sweep", root, &IIviRFSigGen::get_Sweep),
      Of("get_ReferenceOscillator", root, &IIviRFSigGen::get_ReferenceOscillator),
      Of("get_AnalogModulation", root, &IIviRFSigGen::get_AnalogModulation),
      Of("get_PulseModulation", root, &IIviRFSigGen::get_PulseModulation),
      Of("get_DigitalModulation", root, &IIviRFSigGen::get_DigitalModulation),
      Of("get_IQ", root, &IIviRFSigGen::get_IQ),
      Of("get_FrequencySweep", sweep, &IIviRFSigGenSweep::get_FrequencySweep),
      Of("get_PowerSweep", sweep, &IIviRFSigGenSweep::get_PowerSweep),
      Of("get_FrequencyStep", sweep, &IIviRFSigGenSweep::get_FrequencyStep),
      Of("get_PowerStep", sweep, &IIviRFSigGenSweep::get_PowerStep),
      Of("get_List", sweep, &IIviRFSigGenSweep::get_List),
  };
  for (const Getter& g : getters) {
    com::ComPtr<IUnknown> got;
    ASSERT_EQ(g.call(got.put()), S_OK) << g.name;
    void* own = nullptr;
    ASSERT_EQ(unknown_->QueryInterface(g.iid, &own), S_OK) << g.name;
    EXPECT_EQ(got.get(), own) << g.name;
    static_cast<IUnknown*>(own)->Release();

    EXPECT_EQ(g.call(nullptr), kNullPointer) << g.name;
    EXPECT_EQ(ErrorText(), "VelmoraTQ482X: Null pointer passed for method " + g.name + ", parameter val.");
  }
}

}  // namespace
}  // namespace vltq::testing
