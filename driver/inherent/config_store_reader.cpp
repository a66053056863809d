// The driver's reading of the IVI Configuration Store during Initialize: the session's
// I/O resource, flags and DriverSetup, its virtual names, and the initial settings.
#include "driver/core/driver_class.h"

#include <cinttypes>
#include <cstdio>

#include "driver/inherent/option_string.h"
#include "driver/resources/messages.h"
#include "driver/runtime/ansi.h"
#include "platform/com/activation.h"
#include "platform/ivi/config_store.h"
#include "platform/text/ascii.h"

namespace vltq {
namespace {
// The data component whose initial settings are read; its name is matched without regard to ASCII
// case.
constexpr std::u16string_view kInitialSettingsItem = u"Configurable Initial Settings";

// Both sides are converted to ANSI and lowercased in ASCII, so only ASCII letters compare without
// case.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return text::AsciiLower(WideToAnsi(a)) == text::AsciiLower(WideToAnsi(b));
}

// Indexed("Chan", 3) gives "chan3": the base is lowercased and the decimal index appended, with a
// '-' sign for a negative index.
std::string Indexed(std::string_view base, int64_t index) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%" PRId64, index);
  return text::AsciiLower(base) + digits;
}

}  // namespace

// Any creation failure becomes E_POINTER. The process-default location is used, or the master
// location when that is empty. `store` is assigned only after a successful Deserialize, so a
// failure leaves the caller's pointer as it was.
HRESULT VelmoraTQ482X::OpenConfigStore(com::ComPtr<IIviConfigStore>& store) {
  com::ComPtr<IIviConfigStore> created;
  if (FAILED(CoCreateInstance(CLSID_IviConfigStore, nullptr, CLSCTX_ALL, IIviConfigStore::iid,
                              created.put_void()))) {
    return E_POINTER;
  }
  com::Bstr location;
  HRESULT hr = created->get_ProcessDefaultLocation(location.put());
  if (FAILED(hr)) return hr;
  if (SysStringLen(location.get()) == 0) {
    location = com::Bstr();
    hr = created->get_MasterLocation(location.put());
    if (FAILED(hr)) return hr;
  }
  hr = created->Deserialize(location.get());
  if (FAILED(hr)) return hr;
  store = std::move(created);
  return S_OK;
}

// Virtual names are loaded first, so a bad range fails before any flag is copied. The descriptor
// is empty when the session has no hardware asset, and the DriverSetup text is processed last.
HRESULT VelmoraTQ482X::LoadDriverConfiguration(const ivi::DriverSession& session) {
  HRESULT hr = LoadVirtualNames(session);
  if (FAILED(hr)) return hr;
  ioResourceDescriptor_ = session.hasHardwareAsset ? WideToAnsi(session.hardwareAsset.ioResourceDescriptor) : "";
  flags_.Cache = session.cache;
  flags_.InterchangeCheck = session.interchangeCheck;
  flags_.QueryInstrumentStatus = session.queryInstrumentStatus;
  flags_.RangeCheck = session.rangeCheck;
  flags_.RecordCoercions = session.recordCoercions;
  flags_.Simulate = session.simulate;
  return ProcessDriverSetup(WideToAnsi(session.driverSetup));
}

HRESULT VelmoraTQ482X::LoadVirtualNames(const ivi::DriverSession& session) {
  virtualToPhysical_.clear();
  physicalToVirtual_.clear();
  // Fills both directions; a later mapping of the same name overwrites the earlier one in either
  // map.
  auto add = [this](const std::string& v, const std::string& p) {
    virtualToPhysical_[v] = p;
    physicalToVirtual_[p] = v;
  };
  for (const ivi::VirtualName& name : session.virtualNames) {
    const std::string virtualName = WideToAnsi(name.name);
    const std::string physicalName = WideToAnsi(name.mapTo);
    // A name without ranges is one lowercased pair.
    if (name.ranges.empty()) {
      add(text::AsciiLower(virtualName), text::AsciiLower(physicalName));
      continue;
    }
    for (const ivi::VirtualRange& range : name.ranges) {
      // Checked before anything is added: a reversed or huge range is a configuration
      // fault, not something to expand name by name.
      const int64_t count = int64_t{range.max} - int64_t{range.min} + 1;
      // Example: min 1, max 4 gives count 4; min 5, max 2 gives -2 and the error, and nothing of
      // this range has been added yet.
      if (count < 1 || static_cast<uint64_t>(count) > kMaxVirtualNamesPerRange) {
        const std::string text = std::to_string(range.min) + "-" + std::to_string(range.max);
        return ReportError(kMessageBadRange, {text, virtualName});
      }
      // Example: "Chan" mapped to "Out" with min 1, max 4 and starting physical index 0 gives
      // offset -1, so chan1→out0 through chan4→out3.
      const int64_t offset = int64_t{range.startingPhysicalIndex} - int64_t{range.min};
      for (int64_t i = range.min; i <= range.max; ++i) {
        add(Indexed(virtualName, i), Indexed(physicalName, i + offset));
      }
      // The bare name is mapped as well; with several ranges it is mapped again after each one, to
      // the same physical name.
      add(text::AsciiLower(virtualName), text::AsciiLower(physicalName));
    }
  }
  return S_OK;
}

// Only the first component of that name is used; the loop returns as soon as it is found.
HRESULT VelmoraTQ482X::LoadSessionInitialSettings(const std::vector<ivi::DataComponent>& components) {
  for (const ivi::DataComponent& c : components) {
    if (!EqualsNoCase(c.name, kInitialSettingsItem)) continue;
    // An item of that name that is not a structure holds no settings.
    if (!EqualsNoCase(c.type, u"Structure")) return S_OK;
    return LoadConfigurableInitialSettings(&c);
  }
  return S_OK;
}

// A child is taken only when its declared type matches the variant alternative it holds. Names are
// trimmed and lowercased, and a later child with the same name overwrites an earlier one.
HRESULT VelmoraTQ482X::LoadConfigurableInitialSettings(const ivi::DataComponent* structure) {
  if (!structure) return ReportInvalidLong("LoadConfigurableInitialSettings", "spConfigSettings", 0);
  for (const ivi::DataComponent& c : structure->children) {
    const std::string name = text::AsciiLower(text::TrimAscii(WideToAnsi(c.name)));
    com::Variant value;
    if (const auto* s = std::get_if<std::u16string>(&c.value); s && EqualsNoCase(c.type, u"String")) {
      value.vt = VT_BSTR;
      value.bstrVal = com::Bstr(*s).Detach();
    } else if (const auto* n = std::get_if<int32_t>(&c.value); n && EqualsNoCase(c.type, u"Integer")) {
      value.vt = VT_I4;
      value.lVal = *n;
    } else if (const auto* d = std::get_if<double>(&c.value); d && EqualsNoCase(c.type, u"Real")) {
      value.vt = VT_R8;
      value.dblVal = *d;
    } else if (const auto* b = std::get_if<bool>(&c.value); b && EqualsNoCase(c.type, u"Boolean")) {
      // A Boolean is stored as a two-byte integer holding VARIANT_TRUE or VARIANT_FALSE.
      value.vt = VT_I2;
      value.iVal = *b ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
      continue;  // structures (not read nested), API references and other types
    }
    initialSettings_[name] = value;
  }
  return ApplyModelSetting();
}

// A "model" initial setting replaces the model name; without one the name is left as it was. It
// always succeeds.
HRESULT VelmoraTQ482X::ApplyModelSetting() {
  std::string model;
  if (GetInitialSettingString("model", &model)) instrumentModel_ = model;
  return S_OK;
}

}  // namespace vltq
