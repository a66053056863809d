// IIviRFSigGenList: named lists downloaded to the instrument's four lists, the checks
// that refuse a list before anything is sent, selecting by name, single stepping, dwell,
// reset and clear, on the emulator and in simulation.
#include <vector>

#include "tests/driver/instrument/block_arrays.h"
#include "tests/driver/instrument/instrument_fixture.h"

namespace vltq::testing {
namespace {

// Builds a VT_R8 safe array through MakeArray; the lower bound defaults to 0 and is varied to show
// that elements are read from whatever bound the array declares.
com::SafeArrayPtr Doubles(const std::vector<double>& values, LONG lower = 0) {
  return MakeArray(VT_R8, values, lower);
}

// Each helper wraps its values in a safe array and passes the address of a local pointer, because
// the list interface takes SAFEARRAY**; the SafeArrayPtr releases the array when the helper
// returns.
class ListTest : public InstrumentTest {
 protected:
  // Every test calls this first, since list_ is set only here; `simulated` chooses between the
  // emulator link and simulation.
  void Open(bool simulated) {
    InitLiveOrSimulated(simulated);
    list_ = Get<IIviRFSigGenList>();
  }
  HRESULT CreateFrequency(std::string_view name, const std::vector<double>& f, LONG lower = 0) {
    com::SafeArrayPtr a = Doubles(f, lower);
    SAFEARRAY* p = a.get();
    return list_->CreateFrequency(com::Bstr::FromUtf8(name).get(), &p);
  }
  HRESULT CreatePower(std::string_view name, const std::vector<double>& l) {
    com::SafeArrayPtr a = Doubles(l);
    SAFEARRAY* p = a.get();
    return list_->CreatePower(com::Bstr::FromUtf8(name).get(), &p);
  }
  // Both arrays get the same lower bound, so one value shifts the frequencies and the levels
  // together.
  HRESULT CreateFrequencyPower(std::string_view name, const std::vector<double>& f, const std::vector<double>& l,
                               LONG lower = 0) {
    com::SafeArrayPtr fa = Doubles(f, lower);
    com::SafeArrayPtr la = Doubles(l, lower);
    SAFEARRAY* fp = fa.get();
    SAFEARRAY* lp = la.get();
    return list_->CreateFrequencyPower(com::Bstr::FromUtf8(name).get(), &fp, &lp);
  }
  // The selected name, "<null>" for none.
  std::string SelectedName() {
    com::Bstr name;
    EXPECT_EQ(list_->get_SelectedName(name.put()), S_OK);
    // A null BSTR means nothing is selected, and it maps to "<null>" so that it differs from an
    // empty name.
    return name.get() ? Text(name.get()) : "<null>";
  }
  // The text message 1 appended to its entry.
  static std::string AddedText() {
    const std::string d = com::TakeThreadErrorDescription();
    const size_t at = d.find("\r\n");
    return at == std::string::npos ? "<none: " + d + ">" : d.substr(at + 2);
  }

  com::ComPtr<IIviRFSigGenList> list_;
};

// Each create takes the next free list number, so A, B, C and D go out as ELN0 to ELN3. The LIE
// index is the stop, the element count minus one: B has two elements and sends LIE0001. A
// frequency-only list sends no LOG line; lists with levels send one.
TEST_F(ListTest, CreatesDownloadToTheFreeListsInTurn) {
  Open(false);
  ASSERT_EQ(CreateFrequency("A", {1e9}), S_OK);
  EXPECT_EQ(Received(),
            Lines("LST\n", "ELN0\n", "ELI0000\n", "LIB0000\n", "LF 1000000000.000000 HZ\n", "LIE0000\n"));
  EXPECT_EQ(SelectedName(), "A");

  ASSERT_EQ(CreateFrequencyPower("B", {1e9, 2e9}, {-10, 0}), S_OK);
  EXPECT_EQ(Received(), Lines("LST\n", "ELN1\n", "ELI0000\n", "LIB0000\n", "LOG\n",
                              "LF 1000000000.000000 HZ, 2000000000.000000 HZ LP -10.000000 DM, 0.000000 DM\n",
                              "LIE0001\n"));
  EXPECT_EQ(SelectedName(), "B");
  const tq482x::InstrumentState s = emu_.State();
  EXPECT_EQ(s.settings.list_frequencies[1], (std::map<int64_t, double>{{0, 1e9}, {1, 2e9}}));
  EXPECT_EQ(s.settings.list_levels[1], (std::map<int64_t, double>{{0, -10.0}, {1, 0.0}}));
  EXPECT_EQ(s.settings.list_stop, 1);
  EXPECT_EQ(s.status.primary, 0);

  // The lengths are not compared: the stop index follows the levels.
  ASSERT_EQ(CreateFrequencyPower("C", {1e9, 2e9, 3e9}, {-3}), S_OK);
  const std::vector<std::string> sent = Received();
  // The seven lines are LST, ELN, ELI, LIB, LOG, the LF/LP line and LIE. For C the level count of
  // one gives LIE0000, even though there are three frequencies.
  ASSERT_EQ(sent.size(), 7u);
  EXPECT_EQ(sent[1], "ELN2\n");
  EXPECT_EQ(sent[5], "LF 1000000000.000000 HZ, 2000000000.000000 HZ, 3000000000.000000 HZ LP -3.000000 DM\n");
  EXPECT_EQ(sent[6], "LIE0000\n");

  ASSERT_EQ(CreatePower("D", {-5, -6}), S_OK);
  EXPECT_EQ(Received(), Lines("LST\n", "ELN3\n", "ELI0000\n", "LIB0000\n", "LOG\n", "LP -5.000000 DM, -6.000000 DM\n",
                              "LIE0001\n"));
  // The shadow records the number of the last download (3, which matches ELN3) and the mode values
  // that this download left.
  const InstrumentShadowState& shadow = driver_->Shadow();
  EXPECT_EQ(shadow.ListNumber, 3);
  EXPECT_EQ(shadow.FrequencyMode, 4);
  EXPECT_EQ(shadow.PowerMode, 2);
  EXPECT_EQ(shadow.PowerScaling, 1);
}

// Elements go from the lower bound to the upper, whatever the lower bound.
TEST_F(ListTest, ArraysAreReadFromTheirLowerBound) {
  Open(false);
  // ClearAll at the start of each pass frees the names X and Y and every list number, so both
  // passes send the same lines. Y has three elements and ends in LIE0002.
  for (LONG lower : {1, -3}) {
    ASSERT_EQ(list_->ClearAll(), S_OK);
    ASSERT_EQ(CreateFrequencyPower("X", {1e9, 2e9}, {-1, -2}, lower), S_OK) << lower;
    const std::vector<std::string> sent = Received();
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_EQ(sent[5], "LF 1000000000.000000 HZ, 2000000000.000000 HZ LP -1.000000 DM, -2.000000 DM\n") << lower;
    EXPECT_EQ(sent[6], "LIE0001\n") << lower;
    ASSERT_EQ(CreateFrequency("Y", {5e8, 6e8, 7e8}, lower), S_OK) << lower;
    const std::vector<std::string> more = Received();
    // A frequency-only download sends six lines, one fewer than with levels, because there is no
    // LOG line.
    ASSERT_EQ(more.size(), 6u);
    EXPECT_EQ(more[4], "LF 500000000.000000 HZ, 600000000.000000 HZ, 700000000.000000 HZ\n") << lower;
    EXPECT_EQ(more[5], "LIE0002\n") << lower;
  }
}

TEST_F(ListTest, RefusedListsSendNothing) {
  Open(false);
  // A zero-length VT_R8 vector, a two-element VT_I4 vector, a two-dimensional VT_R8 array and a
  // null pointer cover emptiness, the wrong element type and the wrong shape.
  com::SafeArrayPtr empty(SafeArrayCreateVector(VT_R8, 0, 0));
  com::SafeArrayPtr one = Doubles({1e9});
  com::SafeArrayPtr longs(SafeArrayCreateVector(VT_I4, 0, 2));
  com::SafeArrayPtr square = MakeTwoDimensional(VT_R8);
  SAFEARRAY* none = nullptr;
  const com::Bstr name = com::Bstr::FromUtf8("L");
  const com::Bstr emptyName = com::Bstr::FromUtf8("");
  struct Case {
    const char* what;
    std::function<HRESULT()> create;
    HRESULT hr;
    std::string text;  // message 1's added text, or a part of message 23
  };
  auto freq = [&](BSTR n, SAFEARRAY* f) {
    // Capturing by value and making the lambda mutable gives each call its own pointer copy whose
    // address can be passed as SAFEARRAY**. The arrays and names are locals of the test and
    // outlive every call.
    return [=, this]() mutable { return list_->CreateFrequency(n, &f); };
  };
  auto power = [&](BSTR n, SAFEARRAY* l) {
    return [=, this]() mutable { return list_->CreatePower(n, &l); };
  };
  auto both = [&](BSTR n, SAFEARRAY* f, SAFEARRAY* l) {
    return [=, this]() mutable { return list_->CreateFrequencyPower(n, &f, &l); };
  };
  const Case cases[] = {
      {"empty frequencies", freq(name.get(), empty.get()), kUnexpected, "The frequency list cannot be empty."},
      {"no frequency array", freq(name.get(), none), kUnexpected, "The frequency list cannot be empty."},
      {"empty levels", power(name.get(), empty.get()), kUnexpected, "The power level list cannot be empty."},
      {"both empty", both(name.get(), empty.get(), empty.get()), kUnexpected,
       "The frequency level list cannot be empty."},
      {"levels empty", both(name.get(), one.get(), none), kUnexpected, "The power level list cannot be empty."},
      {"empty name", freq(emptyName.get(), one.get()), kUnexpected,
       "Sweep list name cannot be an empty string."},
      {"null name", freq(nullptr, one.get()), kUnexpected, "Sweep list name cannot be an empty string."},
      {"longs", freq(name.get(), longs.get()), kInvalidValue, "(3) for method CreateFrequency, parameter Frequency."},
      {"two dimensions", power(name.get(), square.get()), kInvalidValue,
       "(2) for method CreatePower, parameter Power."},
      // The frequency array is looked at first.
      {"both refused", both(name.get(), square.get(), longs.get()), kInvalidValue,
       "(2) for method CreateFrequencyPower, parameter Frequency."},
      {"longs for levels", both(name.get(), one.get(), longs.get()), kInvalidValue,
       "(3) for method CreateFrequencyPower, parameter Power."},
      // An empty array is refused before the shape of the other is.
      {"empty before shape", both(name.get(), empty.get(), square.get()), kUnexpected,
       "The frequency level list cannot be empty."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.create(), c.hr) << c.what;
    // Refusals that return kUnexpected are compared by their exact added text. kInvalidValue
    // descriptions are only searched for the fragment, because their start is not pinned down
    // here.
    if (c.hr == kUnexpected) {
      EXPECT_EQ(AddedText(), c.text) << c.what;
    } else {
      EXPECT_NE(com::TakeThreadErrorDescription().find(c.text), std::string::npos) << c.what;
    }
    // A refusal must come before any line is sent and before any name is recorded.
    EXPECT_TRUE(Received().empty()) << c.what;
    EXPECT_EQ(driver_->NamedLists().Count(), 0u) << c.what;
  }
}

// Names are kept as given and compared without the case of ASCII and Latin-1 letters;
// the one refused is named in the report as the client gave it.
TEST_F(ListTest, NamesInUse) {
  Open(false);
  ASSERT_EQ(CreateFrequency("Alpha", {1e9}), S_OK);
  ASSERT_EQ(CreateFrequency("été", {1e9}), S_OK);
  // A name with format-like characters must come back literally in the refusal text.
  ASSERT_EQ(CreateFrequency("%s%1", {1e9}), S_OK);
  EXPECT_EQ(SelectedName(), "%s%1");
  // Drains the transcript so that the later emptiness checks see only the refused calls.
  Received();
  for (const char* taken : {"alpha", "ÉTÉ", "%S%1"}) {
    EXPECT_EQ(CreatePower(taken, {-5}), kUnexpected) << taken;
    EXPECT_EQ(AddedText(), std::string("Sweep list name '") + taken + "' is already in use.");
    EXPECT_TRUE(Received().empty()) << taken;
  }
  // A spelling with different case still finds été, the second list created (ELN1). The getter
  // returns the spelling that was stored.
  ASSERT_EQ(list_->put_SelectedName(com::Bstr::FromUtf8("ÉtÉ").get()), S_OK);
  EXPECT_EQ(Received(), Lines("ELN1\n"));
  EXPECT_EQ(SelectedName(), "été");

  // A fifth list is refused for the number of lists, whatever else is wrong with it.
  ASSERT_EQ(CreateFrequency("Delta", {2e9}), S_OK);
  Received();
  com::SafeArrayPtr empty(SafeArrayCreateVector(VT_R8, 0, 0));
  SAFEARRAY* e = empty.get();
  for (const char* name : {"Epsilon", "Alpha"}) {
    EXPECT_EQ(CreateFrequency(name, {1e9}), kUnexpected) << name;
    EXPECT_EQ(AddedText(), "Only four lists may be downloaded to the instrument at a time.") << name;
  }
  EXPECT_EQ(list_->CreateFrequency(com::Bstr::FromUtf8("Zeta").get(), &e), kUnexpected);
  EXPECT_EQ(AddedText(), "Only four lists may be downloaded to the instrument at a time.");
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(driver_->NamedLists().Count(), 4u);
}

TEST_F(ListTest, SelectingByName) {
  Open(false);
  ASSERT_EQ(CreateFrequency("A", {1e9}), S_OK);
  ASSERT_EQ(CreatePower("B", {-5}), S_OK);
  Received();
  // The lookup ignores case: "a" selects A, list 0.
  ASSERT_EQ(list_->put_SelectedName(com::Bstr::FromUtf8("a").get()), S_OK);
  EXPECT_EQ(Received(), Lines("ELN0\n"));
  EXPECT_EQ(SelectedName(), "A");

  // An unknown name fails with kListNotDefined and sends nothing.
  EXPECT_EQ(list_->put_SelectedName(com::Bstr::FromUtf8("C").get()), kListNotDefined);
  EXPECT_EQ(com::TakeThreadErrorDescription(), "VelmoraTQ482X: The selected list is not defined.");
  EXPECT_TRUE(Received().empty());

  // The instrument interface selects a list that holds no name.
  ASSERT_EQ(Get<IVelmoraTQ482XListSweep>()->put_ListNumber(VelmoraTQ482XListNumber3), S_OK);
  EXPECT_EQ(SelectedName(), "<null>");
  driver_->Shadow().ListNumber = ShadowUnknown;
  EXPECT_EQ(SelectedName(), "<null>");
}

// Before any dwell is configured, single stepping reads off and dwell reads -2.0. The first Reset
// sends nothing.
TEST_F(ListTest, SingleSteppingDwellAndReset) {
  Open(false);
  VARIANT_BOOL on = VARIANT_TRUE;
  EXPECT_EQ(list_->get_SingleStepEnabled(&on), S_OK);
  EXPECT_EQ(on, VARIANT_FALSE);
  double dwell = 0;
  EXPECT_EQ(list_->get_Dwell(&dwell), S_OK);
  EXPECT_EQ(dwell, -2.0);  // none set since Initialize

  EXPECT_EQ(list_->Reset(), S_OK);
  EXPECT_TRUE(Received().empty());

  // Enabling single step with a dwell sends MNT and then LDT. Reset then sends ELI0000. With
  // single step off, Reset sends AUT, and the emulator's trigger mode becomes AUT.
  EXPECT_EQ(list_->ConfigureDwell(VARIANT_TRUE, 0.5), S_OK);
  EXPECT_EQ(Received(), Lines("MNT\n", "LDT 0.5 SEC\n"));
  EXPECT_EQ(list_->get_SingleStepEnabled(&on), S_OK);
  EXPECT_EQ(on, VARIANT_TRUE);
  EXPECT_EQ(list_->get_Dwell(&dwell), S_OK);
  EXPECT_EQ(dwell, 0.5);
  EXPECT_EQ(list_->Reset(), S_OK);
  EXPECT_EQ(Received(), Lines("ELI0000\n"));

  EXPECT_EQ(list_->put_SingleStepEnabled(VARIANT_FALSE), S_OK);
  EXPECT_EQ(list_->Reset(), S_OK);
  EXPECT_EQ(Received(), Lines("AUT\n"));
  EXPECT_EQ(emu_.State().settings.trigger_mode, "AUT");
}

// ClearAll frees both the names and the numbers, so A can be created again and goes out as ELN0.
TEST_F(ListTest, ClearAllFreesTheListNumbers) {
  Open(false);
  ASSERT_EQ(CreateFrequency("A", {1e9}), S_OK);
  ASSERT_EQ(CreateFrequency("B", {1e9}), S_OK);
  ASSERT_EQ(list_->ClearAll(), S_OK);
  Received();
  EXPECT_EQ(driver_->NamedLists().Count(), 0u);
  ASSERT_EQ(CreatePower("A", {-5}), S_OK);
  EXPECT_EQ(Received(),
            Lines("LST\n", "ELN0\n", "ELI0000\n", "LIB0000\n", "LOG\n", "LP -5.000000 DM\n", "LIE0000\n"));
}

// A failed download appends nothing: the same name can be created once the link works.
TEST_F(ListTest, AFailedDownloadKeepsNoName) {
  Open(false);
  // The write of exactly this line fails. The lines before it were already sent and LIE never is.
  // failWriteOf is cleared before the retry, so the second create of A succeeds.
  driver_->failWriteOf = "LF 1000000000.000000 HZ LP -1.000000 DM\n";
  EXPECT_EQ(CreateFrequencyPower("A", {1e9}, {-1}), kIOError);
  driver_->failWriteOf.clear();
  const std::vector<std::string> sent = Received();
  EXPECT_EQ(sent, Lines("LST\n", "ELN0\n", "ELI0000\n", "LIB0000\n", "LOG\n"));
  EXPECT_EQ(driver_->NamedLists().Count(), 0u);
  EXPECT_EQ(CreateFrequencyPower("A", {1e9}, {-1}), S_OK);
}

// In simulation the dwell reads 0.0 rather than -2.0, and the four-list limit still holds. The
// empty emulator transcript shows that none of these calls reached the emulator.
TEST_F(ListTest, SimulationSendsNothingAndKeepsTheNames) {
  Open(true);
  VARIANT_BOOL on = VARIANT_TRUE;
  double dwell = -1;
  EXPECT_EQ(list_->get_SingleStepEnabled(&on), S_OK);
  EXPECT_EQ(on, VARIANT_FALSE);
  EXPECT_EQ(list_->get_Dwell(&dwell), S_OK);
  EXPECT_EQ(dwell, 0.0);
  for (const char* name : {"A", "B", "C", "D"}) EXPECT_EQ(CreateFrequencyPower(name, {1e9, 2e9}, {-1, -2}), S_OK);
  EXPECT_EQ(CreateFrequency("E", {1e9}), kUnexpected);
  EXPECT_EQ(AddedText(), "Only four lists may be downloaded to the instrument at a time.");
  EXPECT_EQ(driver_->NamedLists().Count(), 4u);
  EXPECT_EQ(list_->ConfigureDwell(VARIANT_TRUE, 0.25), S_OK);
  EXPECT_EQ(list_->get_Dwell(&dwell), S_OK);
  EXPECT_EQ(dwell, 0.25);
  EXPECT_EQ(list_->Reset(), S_OK);
  // The selected name is a plain store here.
  EXPECT_EQ(list_->put_SelectedName(com::Bstr::FromUtf8("never made").get()), S_OK);
  EXPECT_EQ(SelectedName(), "never made");
  EXPECT_TRUE(emu_.Transcript().empty());
}

}  // namespace
}  // namespace vltq::testing
