// The class reference oscillator: 10 MHz is the one external reference, read and
// written without instrument traffic; in simulation the property lives in the cache.
#include <limits>

#include "tests/driver/classcompliant/class_fixture.h"

namespace vltq::testing {
namespace {

// Each test gets the reference oscillator interface from the same object the base fixture set up,
// then chooses a live or simulated session itself.
class ReferenceOscillatorTest : public ClassTest {
 protected:
  void SetUp() override {
    ClassTest::SetUp();
    // This runs after ClassTest::SetUp, so the base fixture's setup is finished before the
    // interface is asked for.
    reference_ = Get<IIviRFSigGenReferenceOscillator>();
  }
  com::ComPtr<IIviRFSigGenReferenceOscillator> reference_;
};

TEST_F(ReferenceOscillatorTest, OnlyTenMegahertzIsTaken) {
  InitLive();
  // The value starts at 0.0, so the check below proves the getter itself wrote 10 MHz.
  double hz = 0.0;
  EXPECT_EQ(reference_->get_ExternalFrequency(&hz), S_OK);
  EXPECT_EQ(hz, 1e7);
  EXPECT_EQ(reference_->put_ExternalFrequency(1e7), S_OK);
  // Three kinds of refused value: another round frequency, a value half a hertz off 10 MHz, and
  // NaN. NaN compares unequal to every number, so it can never pass an equality test against 1e7.
  for (double refused : {1e6, 10000000.5, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(reference_->put_ExternalFrequency(refused), kUnsupportedValue) << refused;
    EXPECT_EQ(ErrorText(),
              "VelmoraTQ482X: Does not support this class-compliant feature:  (enumeration) value "
              "IIviRFSigGenReferenceOscillator passed as the value for parameter val in method put_ExternalFrequency.\r\n"
              "Only 10 MHz is supported.");
  }
  // None of the reads, the accepted put or the refused puts sent anything to the instrument.
  EXPECT_TRUE(Received().empty());
}

TEST_F(ReferenceOscillatorTest, InSimulationAnyFrequencyIsStored) {
  InitSimulated();
  // The value starts at -1, so reading 0.0 shows the cache answered with its default.
  double hz = -1.0;
  EXPECT_EQ(reference_->get_ExternalFrequency(&hz), S_OK);
  EXPECT_EQ(hz, 0.0);
  // In simulation this value is stored even though a live session refuses anything but 1e7.
  EXPECT_EQ(reference_->put_ExternalFrequency(5e6), S_OK);
  EXPECT_EQ(reference_->get_ExternalFrequency(&hz), S_OK);
  EXPECT_EQ(hz, 5e6);
}

}  // namespace
}  // namespace vltq::testing
