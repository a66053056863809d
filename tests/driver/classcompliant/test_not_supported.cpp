// The class capabilities the instruments do not have (arbitrary waveforms, digital
// modulation with TDMA and CDMA, IQ with its impairment) and the odd not-supported member
// of a supported interface: every member answers the same way, through one table, and
// none of them reaches the instrument.
#include <gmock/gmock.h>

#include <set>
#include <sstream>
#include <tuple>

#include "idl/IviRfSigGenTypeLib.slots.h"
#include "platform/com/safearray.h"
#include "tests/driver/instrument/instrument_fixture.h"
#include "tests/driver/runtime/trace_fixture.h"

namespace vltq::testing {
namespace {

using ::testing::ElementsAre;

// The member counts of the seven interfaces, as the class defines them.
static_assert(idl::Slots<IIviRFSigGenArb>::kNames.size() == 18);
static_assert(idl::Slots<IIviRFSigGenDigitalModulation>::kNames.size() == 4);
static_assert(idl::Slots<IIviRFSigGenDigitalModulationBase>::kNames.size() == 17);
static_assert(idl::Slots<IIviRFSigGenTDMA>::kNames.size() == 17);
static_assert(idl::Slots<IIviRFSigGenCDMA>::kNames.size() == 14);
static_assert(idl::Slots<IIviRFSigGenIQ>::kNames.size() == 10);
static_assert(idl::Slots<IIviRFSigGenIQImpairment>::kNames.size() == 11);

// What a call gave back.
struct Outcome {
  HRESULT hr = S_OK;
  std::string description;
  GUID source = GUID_NULL;
  std::vector<std::string> outputs;  // each output parameter as the caller reads it afterwards
  char kind = 0;                     // the last output's type: l(ong), d(ouble), b(ool), s(tring), i(nterface)
  bool subInterface = false;
};

// The values a call passes in.
struct CallValues {
  LONG l = 7;
  double d = 2.5;
  VARIANT_BOOL b = VARIANT_TRUE;
  const char* text = "stored";
};

// What an output holds before the call, so that a write shows.
constexpr LONG kCallerLong = 4242;
constexpr double kCallerDouble = 42.5;
constexpr VARIANT_BOOL kCallerBool = 0x1234;

std::string Render(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// One argument of a call, by parameter type: its storage, and for an output what the
// caller reads afterwards. Constructed in place, never moved.
template <class T>
struct Arg;

template <>
struct Arg<LONG> {
  static constexpr bool kOut = false;
  explicit Arg(const CallValues& c) : v(c.l) {}
  LONG get() { return v; }
  LONG v;
};
template <>
struct Arg<double> {
  static constexpr bool kOut = false;
  explicit Arg(const CallValues& c) : v(c.d) {}
  double get() { return v; }
  double v;
};
template <>
struct Arg<VARIANT_BOOL> {
  static constexpr bool kOut = false;
  explicit Arg(const CallValues& c) : v(c.b) {}
  VARIANT_BOOL get() { return v; }
  VARIANT_BOOL v;
};
template <>
struct Arg<BSTR> {
  static constexpr bool kOut = false;
  explicit Arg(const CallValues& c) : v(com::Bstr::FromUtf8(c.text)) {}
  BSTR get() { return v.get(); }
  com::Bstr v;
};
template <>
struct Arg<SAFEARRAY**> {
  static constexpr bool kOut = false;
  explicit Arg(const CallValues& c) {
    SAFEARRAYBOUND bound{1, 0};
    array.reset(SafeArrayCreate(VT_R8, 1, &bound));
    LONG i = 0;
    double v = c.d;
    SafeArrayPutElement(array.get(), &i, &v);
    p = array.get();
  }
  SAFEARRAY** get() { return &p; }
  com::SafeArrayPtr array;
  SAFEARRAY* p = nullptr;
};
template <>
struct Arg<LONG*> {
  static constexpr bool kOut = true;
  static constexpr char kKind = 'l';
  explicit Arg(const CallValues&) {}
  LONG* get() { return &v; }
  std::string Read() const { return std::to_string(v); }
  LONG v = kCallerLong;
};
template <>
struct Arg<double*> {
  static constexpr bool kOut = true;
  static constexpr char kKind = 'd';
  explicit Arg(const CallValues&) {}
  double* get() { return &v; }
  std::string Read() const { return Render(v); }
  double v = kCallerDouble;
};
template <>
struct Arg<VARIANT_BOOL*> {
  static constexpr bool kOut = true;
  static constexpr char kKind = 'b';
  explicit Arg(const CallValues&) {}
  VARIANT_BOOL* get() { return &v; }
  std::string Read() const { return v == VARIANT_TRUE ? "true" : v == VARIANT_FALSE ? "false" : "untouched"; }
  VARIANT_BOOL v = kCallerBool;
};
template <>
struct Arg<BSTR*> {
  static constexpr bool kOut = true;
  static constexpr char kKind = 's';
  explicit Arg(const CallValues&) : caller(com::Bstr::FromUtf8("caller")), v(caller.get()) {}
  ~Arg() {
    if (v != caller.get()) SysFreeString(v);
  }
  Arg(const Arg&) = delete;
  BSTR* get() { return &v; }
  std::string Read() const {
    if (v == caller.get()) return "untouched";
    return v ? "\"" + Text(v) + "\"" : "null";
  }
  com::Bstr caller;
  BSTR v;
};
// A sub-interface getter's output: the interface of the same object, or nothing.
template <class I>
struct Arg<I**> {
  static constexpr bool kOut = true;
  static constexpr char kKind = 'i';
  explicit Arg(const CallValues&) {}
  ~Arg() {
    if (v) v->Release();
  }
  Arg(const Arg&) = delete;
  I** get() { return &v; }
  std::string Read() const { return v ? "object" : "null"; }
  I* v = nullptr;
};

template <class T>
constexpr bool kIsInterfaceOut = false;
template <class I>
constexpr bool kIsInterfaceOut<I**> = std::is_base_of_v<IUnknown, I>;

void TakeError(Outcome& o) {
  com::ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put()) != S_OK) return;
  info->GetGUID(&o.source);
  BSTR d = nullptr;
  if (info->GetDescription(&d) == S_OK) {
    o.description = Text(d);
    SysFreeString(d);
  }
}

template <class T>
void Collect(Outcome& o, const Arg<T>& a) {
  if constexpr (Arg<T>::kOut) {
    o.outputs.push_back(a.Read());
    o.kind = Arg<T>::kKind;
  }
}

template <class I, class... A>
Outcome Call(I* p, HRESULT (I::*member)(A...), const CallValues& c) {
  SetErrorInfo(0, nullptr);
  std::tuple<Arg<A>...> args(((void)sizeof(A), c)...);
  Outcome o;
  o.hr = std::apply([&](auto&... a) { return (p->*member)(a.get()...); }, args);
  TakeError(o);
  std::apply([&](auto&... a) { (Collect(o, a), ...); }, args);
  o.subInterface = (kIsInterfaceOut<A> || ...);
  return o;
}

// Every member of I in slot order, as the interface compiler lists them.
template <class I, class F>
void ForEachMember(F&& f) {
  std::size_t i = 0;
  std::apply([&](auto... members) { (f(idl::Slots<I>::kNames[i++], members), ...); }, idl::Slots<I>::kPointers);
}

template <class... I>
struct InterfaceList {};
using NotSupportedInterfaces =
    InterfaceList<IIviRFSigGenArb, IIviRFSigGenDigitalModulation, IIviRFSigGenDigitalModulationBase, IIviRFSigGenTDMA,
                  IIviRFSigGenCDMA, IIviRFSigGenIQ, IIviRFSigGenIQImpairment>;

bool IsProperty(std::string_view name) { return name.starts_with("get_") || name.starts_with("put_"); }
std::string_view Bare(std::string_view name) { return IsProperty(name) ? name.substr(4) : name; }

std::string NotSupportedText(std::string_view name) {
  return IsProperty(name) ? "VelmoraTQ482X: Does not support this class-compliant feature: property " +
                                std::string(Bare(name)) + "."
                          : "VelmoraTQ482X: Does not support this class-compliant feature: method " + std::string(name);
}

class NotSupportedTest : public InstrumentTest {
 protected:
  // Calls every member of the seven interfaces with `values` and hands each outcome to
  // `check` with the interface's identifier and the member's name.
  template <class F>
  void CallAll(const CallValues& values, F&& check) {
    CallAllOf(values, check, NotSupportedInterfaces{});
  }
  template <class F, class... I>
  void CallAllOf(const CallValues& values, F& check, InterfaceList<I...>) {
    (CallEach<I>(values, check), ...);
  }
  template <class I, class F>
  void CallEach(const CallValues& values, F& check) {
    com::ComPtr<I> p = Get<I>();
    ForEachMember<I>([&](std::string_view name, auto member) {
      SCOPED_TRACE(std::string(name));
      check(I::iid, name, Call(p.get(), member, values));
    });
  }
};

// What a getter's output reads, by its type: after a refusal outside simulation (the
// wrapper's preset), after the setter of the same interface stored CallValues{} in
// simulation, and when nothing was stored there (the simulated default).
std::string Refused(char kind) { return kind == 'l' || kind == 'd' ? "0" : kind == 'b' ? "true" : "null"; }
std::string Stored(char kind) { return kind == 'l' ? "7" : kind == 'd' ? "2.5" : kind == 'b' ? "true" : "\"stored\""; }
std::string Default(char kind) { return kind == 'l' || kind == 'd' ? "0" : kind == 'b' ? "false" : "\"\""; }

TEST_F(NotSupportedTest, EveryMemberAnswersTheSameWayBeforeInitializeLiveAndSimulated) {
  // Before Initialize only the sub-interface getters work.
  int members = 0;
  CallAll(CallValues{}, [&](const GUID& iid, std::string_view, const Outcome& o) {
    ++members;
    if (o.subInterface) {
      EXPECT_EQ(o.hr, S_OK);
      EXPECT_THAT(o.outputs, ElementsAre("object"));
      return;
    }
    EXPECT_EQ(o.hr, kNotInitialized);
    EXPECT_EQ(o.source, iid);
  });
  EXPECT_EQ(members, 91);

  // Outside simulation: message 24 or 25 naming the member, from its own interface; a
  // getter's output holds the wrapper's preset; a method's outputs are the caller's.
  InitLive();
  CallAll(CallValues{}, [&](const GUID& iid, std::string_view name, const Outcome& o) {
    if (o.subInterface) {
      EXPECT_EQ(o.hr, S_OK);
      EXPECT_THAT(o.outputs, ElementsAre("object"));
      return;
    }
    EXPECT_EQ(o.hr, IsProperty(name) ? kUnsupportedProperty : kUnsupportedMethod);
    EXPECT_EQ(o.description, NotSupportedText(name));
    EXPECT_EQ(o.source, iid);
    if (!IsProperty(name)) {
      for (const std::string& out : o.outputs) EXPECT_EQ(out, std::to_string(kCallerLong));
    } else if (name.starts_with("get_")) {
      EXPECT_THAT(o.outputs, ElementsAre(Refused(o.kind)));
    }
  });
  EXPECT_THAT(Received(), ElementsAre());

  // In simulation methods still refuse; every setter stores, and a getter reads what its
  // own interface's setter stored, or its default.
  ASSERT_EQ(session_->Close(), S_OK);
  InitSimulated();
  std::set<std::pair<GUID, std::string>> hasSetter;
  CallAll(CallValues{}, [&](const GUID& iid, std::string_view name, const Outcome& o) {
    if (name.starts_with("put_")) {
      EXPECT_EQ(o.hr, S_OK);
      hasSetter.insert({iid, std::string(Bare(name))});
    } else if (!IsProperty(name)) {
      EXPECT_EQ(o.hr, kUnsupportedMethod);
      EXPECT_EQ(o.description, NotSupportedText(name));
    }
  });
  CallAll(CallValues{}, [&](const GUID& iid, std::string_view name, const Outcome& o) {
    if (!name.starts_with("get_") || o.subInterface) return;
    EXPECT_EQ(o.hr, S_OK);
    const bool stored = hasSetter.count({iid, std::string(Bare(name))}) != 0;
    EXPECT_THAT(o.outputs, ElementsAre(stored ? Stored(o.kind) : Default(o.kind)));
  });
  EXPECT_THAT(Received(), ElementsAre());
}

// Each interface keeps its own values in simulation, whatever another interface with the
// same property stored, and InvalidateAllAttributes forgets them.
TEST_F(NotSupportedTest, SimulatedValuesAreKeptPerInterface) {
  InitSimulated();
  auto base = Get<IIviRFSigGenDigitalModulationBase>();
  auto tdma = Get<IIviRFSigGenTDMA>();
  auto cdma = Get<IIviRFSigGenCDMA>();
  auto arb = Get<IIviRFSigGenArb>();
  auto iq = Get<IIviRFSigGenIQ>();
  auto impairment = Get<IIviRFSigGenIQImpairment>();

  com::Bstr standard = com::Bstr::FromUtf8("GSM");
  ASSERT_EQ(base->put_SelectedStandard(standard.get()), S_OK);
  com::Bstr read;
  ASSERT_EQ(tdma->get_SelectedStandard(read.put()), S_OK);
  EXPECT_EQ(Text(read.get()), "");
  ASSERT_EQ(base->get_SelectedStandard(read.put()), S_OK);
  EXPECT_EQ(Text(read.get()), "GSM");

  LONG value = -1;
  ASSERT_EQ(tdma->put_ClockSource(7), S_OK);
  ASSERT_EQ(base->get_ClockSource(&value), S_OK);
  EXPECT_EQ(value, 0);
  ASSERT_EQ(tdma->put_TriggerSource(5), S_OK);
  ASSERT_EQ(arb->put_TriggerSource(2), S_OK);
  ASSERT_EQ(tdma->get_TriggerSource(&value), S_OK);
  EXPECT_EQ(value, 5);
  ASSERT_EQ(cdma->put_TriggerSource(99), S_OK);
  ASSERT_EQ(cdma->get_TriggerSource(&value), S_OK);
  EXPECT_EQ(value, 99);

  VARIANT_BOOL on = VARIANT_TRUE;
  ASSERT_EQ(iq->put_Enabled(VARIANT_TRUE), S_OK);
  ASSERT_EQ(impairment->get_Enabled(&on), S_OK);
  EXPECT_EQ(on, VARIANT_FALSE);
  double offset = -1.0;
  ASSERT_EQ(impairment->put_IOffset(2.5), S_OK);
  ASSERT_EQ(impairment->get_QOffset(&offset), S_OK);
  EXPECT_EQ(offset, 0.0);
  ASSERT_EQ(arb->put_ClockFrequency(-5.0), S_OK);
  ASSERT_EQ(arb->get_ClockFrequency(&offset), S_OK);
  EXPECT_EQ(offset, -5.0);

  // An indexed getter has one value for every index and checks none.
  for (LONG index : {0, 1, -5, 1000}) {
    SCOPED_TRACE(index);
    ASSERT_EQ(base->get_StandardName(index, read.put()), S_OK);
    EXPECT_EQ(Text(read.get()), "");
  }

  ASSERT_EQ(base->put_PRBSType(3), S_OK);
  ASSERT_EQ(Get<IIviDriverOperation>()->InvalidateAllAttributes(), S_OK);
  ASSERT_EQ(base->get_PRBSType(&value), S_OK);
  EXPECT_EQ(value, 0);
}

// The methods' several parameters: null array pointers are refused before the refusal
// of the method (and nothing is traced), a null name or a null array is not, and outputs
// stay as the caller left them.
TEST_F(NotSupportedTest, MethodParametersAreCheckedInTheirOrder) {
  TempCurrentDirectory cwd;
  for (bool simulate : {false, true}) {
    SCOPED_TRACE(simulate ? "simulated" : "live");
    // The trace settings are driver-setup options; the second session goes on in the
    // first one's file.
    ASSERT_EQ(Initialize(std::string(simulate ? "Simulate=true,DriverSetup=Model=TQ4821A," : "DriverSetup=") +
                         "Trace=true,TraceName=params,TraceSaveInterval=0"),
              S_OK)
        << com::TakeThreadErrorDescription();
    Received();
    auto arb = Get<IIviRFSigGenArb>();
    auto base = Get<IIviRFSigGenDigitalModulationBase>();
    auto iq = Get<IIviRFSigGenIQ>();
    com::Bstr name = com::Bstr::FromUtf8("wave");
    SAFEARRAYBOUND bound{2, 0};
    com::SafeArrayPtr data(SafeArrayCreate(VT_R8, 1, &bound));
    SAFEARRAY* i = data.get();

    Outcome o;
    EXPECT_EQ(arb->WriteWaveform(name.get(), &i, nullptr, VARIANT_FALSE), kNullPointer);
    TakeError(o);
    EXPECT_EQ(o.description, "VelmoraTQ482X: Null pointer passed for method WriteWaveform, parameter QData.");
    EXPECT_EQ(base->WriteBitSequence(name.get(), 8, nullptr, VARIANT_FALSE), kNullPointer);
    EXPECT_EQ(iq->get_Impairment(nullptr), kNullPointer);

    SAFEARRAY* none = nullptr;
    EXPECT_EQ(base->WriteBitSequence(nullptr, 8, &i, VARIANT_FALSE), kUnsupportedMethod);
    EXPECT_EQ(base->WriteBitSequence(name.get(), 8, &none, VARIANT_TRUE), kUnsupportedMethod);

    LONG caps[4] = {7, 8, 9, 10};
    EXPECT_EQ(arb->QueryWaveformCapabilities(&caps[0], &caps[1], &caps[2], &caps[3]), kUnsupportedMethod);
    EXPECT_THAT(caps, ElementsAre(7, 8, 9, 10));
    EXPECT_THAT(Received(), ElementsAre());
    ASSERT_EQ(session_->Close(), S_OK);
  }
  // Only the calls that got past the null checks are in the trace.
  xml::Document doc;
  ASSERT_TRUE(doc.Load(cwd.path() / "params.xml")) << doc.LoadError();
  std::vector<std::string> names;
  for (const xml::Element& m : Methods(doc.DocumentElement()))
    if (Attr(m, "Interface") != "CDriverIOManager" && Attr(m, "Name") != "Initialize") names.push_back(Attr(m, "Name"));
  EXPECT_THAT(names, ElementsAre("WriteBitSequence", "WriteBitSequence", "QueryWaveformCapabilities", "Close",
                                 "WriteBitSequence", "WriteBitSequence", "QueryWaveformCapabilities", "Close"));
}

// The trace records what the refused methods were given, arrays by reference included:
// a pointer to a null array, an array of strings, and plain values.
TEST_F(NotSupportedTest, TracedArgumentsOfRefusedMethods) {
  TempCurrentDirectory cwd;
  InitSimulated();
  ASSERT_EQ(session_->Close(), S_OK);
  ASSERT_EQ(Initialize("Simulate=true,DriverSetup=Model=TQ4821A,Trace=true,TraceName=args,TraceArray=1,"
                       "TraceSaveInterval=0"),
            S_OK);
  auto base = Get<IIviRFSigGenDigitalModulationBase>();
  com::Bstr name = com::Bstr::FromUtf8("bits");
  SAFEARRAY* none = nullptr;
  EXPECT_EQ(base->WriteBitSequence(name.get(), 4, &none, VARIANT_FALSE), kUnsupportedMethod);
  SAFEARRAYBOUND bound{2, 0};
  com::SafeArrayPtr strings(SafeArrayCreate(VT_BSTR, 1, &bound));
  for (LONG i = 0; i < 2; ++i) {
    com::Bstr s = com::Bstr::FromUtf8(i == 0 ? "10" : "01");
    ASSERT_EQ(SafeArrayPutElement(strings.get(), &i, s.get()), S_OK);
  }
  SAFEARRAY* foreign = strings.get();
  EXPECT_EQ(base->WriteBitSequence(name.get(), 4, &foreign, VARIANT_TRUE), kUnsupportedMethod);
  EXPECT_EQ(Get<IIviRFSigGenIQImpairment>()->Configure(0.1, 0.2, 1.0, 0.0), kUnsupportedMethod);
  ASSERT_EQ(session_->Close(), S_OK);

  xml::Document doc;
  ASSERT_TRUE(doc.Load(cwd.path() / "args.xml")) << doc.LoadError();
  std::vector<xml::Element> calls;
  for (const xml::Element& m : Methods(doc.DocumentElement()))
    if (Attr(m, "Interface") != "CDriverIOManager") calls.push_back(m);
  ASSERT_EQ(calls.size(), 4u);
  std::vector<std::string> nullArray = Children(calls[0]);
  // The array goes in and out by reference: recorded as the call found it and as it left it.
  EXPECT_THAT(nullArray, ElementsAre("Name/In=bits", "BitCount/In=4", "Sequence/InOut=<null array>",
                                     "MoreDataPending/In=0", "Sequence/InOut=<null array>"));
  EXPECT_THAT(Children(calls[1]), ElementsAre("Name/In=bits", "BitCount/In=4", "Sequence/InOut[1;2] 10 01",
                                              "MoreDataPending/In=-1", "Sequence/InOut[1;2] 10 01"));
  EXPECT_EQ(Attr(calls[2], "Interface"), "IIviRFSigGenIQImpairment");
  EXPECT_THAT(Children(calls[2]), ElementsAre("IOffset/In=0.1", "QOffset/In=0.2", "Ratio/In=1", "Skew/In=0"));
}

// Members of supported interfaces answered by the same table.
TEST_F(NotSupportedTest, NotSupportedMembersOfSupportedInterfaces) {
  InitLive();
  double voltage = 9.0;
  Outcome o;
  EXPECT_EQ(Get<IIviRFSigGenAM>()->get_NominalVoltage(&voltage), kUnsupportedProperty);
  TakeError(o);
  EXPECT_EQ(o.description, NotSupportedText("get_NominalVoltage"));
  EXPECT_EQ(o.source, IIviRFSigGenAM::iid);
  EXPECT_EQ(voltage, 0.0);
  EXPECT_EQ(Get<IIviRFSigGenReferenceOscillator>()->put_Source(1), kUnsupportedProperty);
  TakeError(o);
  EXPECT_EQ(o.description, NotSupportedText("put_Source"));
  EXPECT_EQ(o.source, IIviRFSigGenReferenceOscillator::iid);
  EXPECT_EQ(Get<IIviRFSigGenALC>()->Configure(static_cast<IviRFSigGenALCSourceEnum>(0), 1.0), kUnsupportedMethod);
  EXPECT_EQ(Get<IIviRFSigGenALC>()->put_Bandwidth(1.0), kUnsupportedProperty);
  EXPECT_EQ(Get<IIviRFSigGenPowerSweep>()->ConfigureStartStop(-10.0, 0.0), kUnsupportedMethod);
  EXPECT_THAT(Received(), ElementsAre());
}

// The way to the unsupported interfaces works before Initialize and leads back to the
// same object.
TEST_F(NotSupportedTest, NavigationBeforeInitialize) {
  auto root = Get<IIviRFSigGen>();
  com::ComPtr<IIviRFSigGenDigitalModulation> digital;
  ASSERT_EQ(root->get_DigitalModulation(digital.put()), S_OK);
  com::ComPtr<IIviRFSigGenArb> arb;
  com::ComPtr<IIviRFSigGenTDMA> tdma;
  com::ComPtr<IIviRFSigGenCDMA> cdma;
  ASSERT_EQ(digital->get_Arb(arb.put()), S_OK);
  ASSERT_EQ(digital->get_TDMA(tdma.put()), S_OK);
  ASSERT_EQ(digital->get_CDMA(cdma.put()), S_OK);
  com::ComPtr<IIviRFSigGenIQ> iq;
  ASSERT_EQ(root->get_IQ(iq.put()), S_OK);
  com::ComPtr<IIviRFSigGenIQImpairment> impairment;
  ASSERT_EQ(iq->get_Impairment(impairment.put()), S_OK);

  auto identity = [](auto& p) {
    com::ComPtr<IUnknown> u;
    EXPECT_EQ(p.As(u), S_OK);
    return u.get();
  };
  for (IUnknown* u : {identity(digital), identity(arb), identity(tdma), identity(cdma), identity(iq),
                      identity(impairment)})
    EXPECT_EQ(u, unknown_.get());
  com::ComPtr<IIviRFSigGenIQ> back;
  ASSERT_EQ(impairment.As(back), S_OK);
  EXPECT_EQ(back.get(), iq.get());
}

}  // namespace
}  // namespace vltq::testing
