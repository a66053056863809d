// IIviRFSigGenList: named frequency, power and frequency-power lists on the instrument's
// four numbered lists. The instrument knows no names, so the driver keeps them in its
// named-list table; single stepping is the manual trigger mode, the dwell the list's.
#include <string>

#include "driver/classcompliant/class_support.h"
#include "driver/instrument/conventions.h"
#include "driver/resources/messages.h"
#include "driver/runtime/ansi.h"

namespace vltq {

namespace {
constexpr LONG kKeepTimeout = -2;

com::ComPtr<IVelmoraTQ482XListSweep> InstrumentList(VelmoraTQ482X& self) {
  return SelfInterface<IVelmoraTQ482XListSweep>(self);
}

std::string NameOf(BSTR name) { return text::Utf16ToUtf8(com::BstrView(name)); }

HRESULT SelectInstrumentList(VelmoraTQ482X& self, int32_t number) {
  if (number < 0 || number > 3) {
    return self.ReportErrorWithText(kMessageUnexpected, "List number must be between 0 and 3.");
  }
  return InstrumentList(self)->put_ListNumber(static_cast<VelmoraTQ482XListNumberEnum>(number + 1));
}

// One array of a create, with what its emptiness is called in the report.
struct ListArray {
  SAFEARRAY** array;
  std::string_view parameter;  // "Frequency" or "Power"
  std::string_view emptyText;
};

// A new list to download: its kind is told by which arrays it has.
struct NewList {
  std::string_view method;
  BSTR name;
  ListArray* frequency = nullptr;
  ListArray* power = nullptr;
};

// The checks of a create, in order; each refusal sends nothing. A fifth list is refused
// for the number of lists before anything else is looked at.
HRESULT CheckNewList(VelmoraTQ482X& self, const NewList& list, const std::string& name) {
  const NamedListTable& table = self.NamedLists();
  if (table.FindFreeListNumber() < 0) {
    return self.ReportErrorWithText(kMessageUnexpected,
                                    "Only four lists may be downloaded to the instrument at a time.");
  }
  for (const ListArray* a : {list.frequency, list.power}) {
    if (!a) continue;
    const ArrayArgument argument(a->array, VT_R8);
    switch (argument.refusal()) {
      case ArrayRefusal::None:
        break;
      case ArrayRefusal::Missing:
      case ArrayRefusal::Empty:
        return self.ReportErrorWithText(kMessageUnexpected, a->emptyText);
      case ArrayRefusal::WrongType:
      case ArrayRefusal::NotOneDimension:
        return ReportArrayShape(self, list.method, a->parameter, *a->array, argument.refusal());
    }
  }
  if (table.Find(name)) {
    // The name is the client's, in the report's own narrow text; never a format.
    return self.ReportErrorWithText(kMessageUnexpected,
                                    "Sweep list name '" + BstrToAnsi(list.name) + "' is already in use.");
  }
  if (name.empty()) return self.ReportErrorWithText(kMessageUnexpected, "Sweep list name cannot be an empty string.");
  return S_OK;
}

// "LF <frequencies> LP <levels>" written whole, so that the instrument fills both lists
// from one message; in simulation nothing is written.
HRESULT WriteFrequencyPowerLine(VelmoraTQ482X& self, const ListArray& frequency, const ListArray& power,
                                int64_t* powerCount) {
  ArrayArgument f(frequency.array, VT_R8);
  ArrayArgument p(power.array, VT_R8);
  *powerCount = p.count();
  if (self.GetSimulate()) return S_OK;
  if (HRESULT hr = f.Lock(self, frequency.parameter); FAILED(hr)) return hr;
  if (HRESULT hr = p.Lock(self, power.parameter); FAILED(hr)) return hr;
  std::string line;
  AppendListText(line, "LF ", " HZ", f.data<double>(), static_cast<size_t>(f.count()));
  AppendListText(line, " LP ", " DM", p.data<double>(), static_cast<size_t>(p.count()));
  if (HRESULT hr = f.Unlock(self, frequency.parameter); FAILED(hr)) return hr;
  if (HRESULT hr = p.Unlock(self, power.parameter); FAILED(hr)) return hr;
  return self.InstrWrite(line, kKeepTimeout);
}

// List sweep on, the list selected, index and start index 0, the values from index 0,
// the stop index at the last value (of the levels where there are levels).
HRESULT DownloadList(VelmoraTQ482X& self, const NewList& list, int32_t number) {
  const com::ComPtr<IVelmoraTQ482XListSweep> instrument = InstrumentList(self);
  if (HRESULT hr = instrument->Enable(); FAILED(hr)) return hr;
  if (HRESULT hr = SelectInstrumentList(self, number); FAILED(hr)) return hr;
  if (HRESULT hr = instrument->put_ListIndex(0); FAILED(hr)) return hr;
  if (HRESULT hr = instrument->put_ListStartIndex(0); FAILED(hr)) return hr;
  if (list.power) {
    // List levels are sent in dBm.
    HRESULT hr = SelfInterface<IVelmoraTQ482XPower>(self)->put_Scaling(VelmoraTQ482XPowerScalingLogarithmic);
    if (FAILED(hr)) return hr;
  }
  int64_t count = 0;
  if (list.frequency && list.power) {
    if (HRESULT hr = WriteFrequencyPowerLine(self, *list.frequency, *list.power, &count); FAILED(hr)) return hr;
  } else if (list.frequency) {
    count = ArrayArgument(list.frequency->array, VT_R8).count();
    if (HRESULT hr = instrument->SetListFrequencies(list.frequency->array); FAILED(hr)) return hr;
  } else {
    count = ArrayArgument(list.power->array, VT_R8).count();
    if (HRESULT hr = instrument->SetListPower(list.power->array); FAILED(hr)) return hr;
  }
  return instrument->put_ListStopIndex(static_cast<LONG>(count - 1));
}

HRESULT CreateList(VelmoraTQ482X& self, const NewList& list) {
  const std::string name = NameOf(list.name);
  if (HRESULT hr = CheckNewList(self, list, name); FAILED(hr)) return hr;
  const int32_t number = self.NamedLists().FindFreeListNumber();
  const HRESULT hr = DownloadList(self, list, number);
  // A failed download leaves the table as it was, whatever the instrument received.
  if (SUCCEEDED(hr)) self.NamedLists().Append(name, number);
  return hr;
}
}  // namespace

HRESULT VelmoraTQ482X::IIviRFSigGenList_Reset() {
  if (GetSimulate()) return S_OK;
  VARIANT_BOOL singleStep = VARIANT_FALSE;
  if (HRESULT hr = SelfInterface<IIviRFSigGenList>(*this)->get_SingleStepEnabled(&singleStep); FAILED(hr)) return hr;
  // Back to the first point: only a list stepped by hand stands anywhere else.
  if (singleStep) return InstrPrintCommand();
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviRFSigGenList_CreateFrequencyPower(BSTR Name, SAFEARRAY** Frequency, SAFEARRAY** Power) {
  ListArray frequency{Frequency, "Frequency", "The frequency level list cannot be empty."};
  ListArray power{Power, "Power", "The power level list cannot be empty."};
  return CreateList(*this, NewList{"CreateFrequencyPower", Name, &frequency, &power});
}

HRESULT VelmoraTQ482X::IIviRFSigGenList_CreatePower(BSTR Name, SAFEARRAY** Power) {
  ListArray power{Power, "Power", "The power level list cannot be empty."};
  return CreateList(*this, NewList{"CreatePower", Name, nullptr, &power});
}

HRESULT VelmoraTQ482X::IIviRFSigGenList_CreateFrequency(BSTR Name, SAFEARRAY** Frequency) {
  ListArray frequency{Frequency, "Frequency", "The frequency list cannot be empty."};
  return CreateList(*this, NewList{"CreateFrequency", Name, &frequency, nullptr});
}

HRESULT VelmoraTQ482X::IIviRFSigGenList_ClearAll() {
  // The instrument keeps the values; only the names and their list numbers go.
  NamedLists().ClearAll();
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviRFSigGenList_ConfigureDwell(VARIANT_BOOL SingleStepEnabled, double Dwell) {
  const com::ComPtr<IIviRFSigGenList> list = SelfInterface<IIviRFSigGenList>(*this);
  return CallInOrder([&] { return list->put_SingleStepEnabled(SingleStepEnabled); },
                     [&] { return list->put_Dwell(Dwell); });
}

HRESULT VelmoraTQ482X::IIviRFSigGenList_get_SingleStepEnabled(VARIANT_BOOL* val) {
  *val = shadow_.TriggerMode == VelmoraTQ482XTriggerModeManual ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviRFSigGenList_put_SingleStepEnabled(VARIANT_BOOL val) {
  return SelfInterface<IVelmoraTQ482XTrigger>(*this)->put_Mode(val != 0 ? VelmoraTQ482XTriggerModeManual
                                                                         : VelmoraTQ482XTriggerModeAuto);
}

HRESULT VelmoraTQ482X::IIviRFSigGenList_get_Dwell(double* val) {
  // Unknown (-2.0) until a dwell has been set since the last reset.
  *val = shadow_.ListDwellTime;
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviRFSigGenList_put_Dwell(double val) { return InstrumentList(*this)->put_DwellTime(val); }

HRESULT VelmoraTQ482X::IIviRFSigGenList_get_SelectedName(BSTR* val) {
  for (const NamedListEntry& e : NamedLists().Entries()) {
    if (e.InstrumentListNumber != shadow_.ListNumber) continue;
    *val = com::Bstr::FromUtf8(e.Name).Detach();
    return *val ? S_OK : E_OUTOFMEMORY;
  }
  // The list selected last holds no named list, or none has been selected.
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviRFSigGenList_put_SelectedName(BSTR val) {
  const NamedListEntry* entry = NamedLists().Find(NameOf(val));
  if (!entry) return ReportError(kMessageListNotDefined);
  return SelectInstrumentList(*this, entry->InstrumentListNumber);
}

}  // namespace vltq
