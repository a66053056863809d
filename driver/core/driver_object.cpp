#include "driver/core/driver_object.h"

#include <array>
#include <new>

#include "driver/core/ansi.h"
#include "driver/core/driver_factory.h"
#include "driver/core/model_registry.h"
#include "driver/core/module.h"
#include "platform/com/module.h"

namespace vltq {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

template <class Map>
const typename Map::mapped_type* FindLower(const Map& map, std::string_view name) {
  auto it = map.find(Lower(name));
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// CObjectModelNode

CObjectModelNode::~CObjectModelNode() = default;

void CObjectModelNode::ResetObjectModel() {
  ResetDriverState();
  // This driver registers no child nodes.
}

bool CObjectModelNode::GetModelFamily() const {
  return IsInitialized() && GetModelFamilyRegistry().GetFamilyOfModel(GetInstrumentModel()).has_value();
}

bool CObjectModelNode::IsModelFamily(std::string_view family) const {
  return IsInitialized() && IsModelInFamily(GetInstrumentModel(), family);
}

bool CObjectModelNode::IsModel(std::string_view name) const { return IsInitialized() && GetInstrumentModel() == name; }

bool CObjectModelNode::IsModelInFamily(std::string_view model, std::string_view family) const {
  return GetModelFamilyRegistry().IsModelInFamily(model, family);
}

void CObjectModelNode::InitializeNode(CObjectModelNodeBase* root, CObjectModelNodeBase* parent) {
  ResetDriverState();
  name_ = kDriverIdentifier;
  SetRoot(root);
  SetParent(parent);
}

void CObjectModelNode::ReleaseNode() {
  // The root link may hold the last reference on this very object: drop it last.
  SetParent(nullptr);
  SetRoot(nullptr);
}

void CObjectModelNode::SetRoot(CObjectModelNodeBase* node) {
  if (node == root_) return;
  // A link from the driver object to itself holds a reference on it; a child node's
  // link to its root holds none.
  CObjectModelNodeBase* old = root_;
  const bool oldCounted = old && !IsChildNode();
  root_ = node;
  if (root_ && !IsChildNode()) root_->NodeAddRef();
  if (oldCounted) old->NodeRelease();
}

void CObjectModelNode::SetParent(CObjectModelNodeBase* node) {
  if (node == parent_) return;
  CObjectModelNodeBase* old = parent_;
  parent_ = node;
  if (parent_) parent_->NodeAddRef();
  if (old) old->NodeRelease();
}

// ---------------------------------------------------------------------------------------
// CObjectModelRootNodeBase

CObjectModelRootNodeBase::CObjectModelRootNodeBase() {
  std::string host = com::HostExecutableName();
  hostProcessName_ = host.empty() ? "Unknown.exe" : host;
}

std::string CObjectModelRootNodeBase::GetInitOption(std::string_view name) const {
  const std::string* v = FindLower(initOptions_, name);
  return v ? *v : std::string();
}

std::string CObjectModelRootNodeBase::GetDriverSetupOption(std::string_view name) const {
  const std::string* v = FindLower(driverSetupOptions_, name);
  return v ? *v : std::string();
}

bool CObjectModelRootNodeBase::GetInitialSetting(std::string_view name, VARIANT* out) const {
  const com::Variant* v = FindLower(initialSettings_, name);
  if (!v || !out) return false;
  return SUCCEEDED(VariantCopy(out, v));
}

namespace {
template <class T>
bool ConvertSetting(const com::Variant* v, VARTYPE vt, T* out, T VARIANT::*field) {
  if (!v || !out) return false;
  com::Variant converted;
  if (FAILED(VariantChangeType(&converted, v, 0, vt))) return false;
  *out = converted.*field;
  return true;
}
}  // namespace

bool CObjectModelRootNodeBase::GetInitialSettingBool(std::string_view name, VARIANT_BOOL* out) const {
  VARIANT_BOOL value = VARIANT_FALSE;
  if (!ConvertSetting(FindLower(initialSettings_, name), VT_BOOL, &value, &VARIANT::boolVal)) return false;
  *out = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return true;
}

bool CObjectModelRootNodeBase::GetInitialSettingDouble(std::string_view name, double* out) const {
  return ConvertSetting(FindLower(initialSettings_, name), VT_R8, out, &VARIANT::dblVal);
}

bool CObjectModelRootNodeBase::GetInitialSettingLong(std::string_view name, LONG* out) const {
  return ConvertSetting(FindLower(initialSettings_, name), VT_I4, out, &VARIANT::lVal);
}

bool CObjectModelRootNodeBase::GetInitialSettingString(std::string_view name, std::string* out) const {
  const com::Variant* v = FindLower(initialSettings_, name);
  if (!v || !out || v->vt != VT_BSTR) return false;
  *out = BstrToAnsi(v->bstrVal);
  return true;
}

std::string CObjectModelRootNodeBase::GetPhysicalName(std::string_view virtualName) const {
  const std::string* v = FindLower(virtualToPhysical_, virtualName);
  return v ? *v : std::string(virtualName);
}

std::string CObjectModelRootNodeBase::GetVirtualName(std::string_view physicalName) const {
  const std::string* v = FindLower(physicalToVirtual_, physicalName);
  return v ? *v : std::string(physicalName);
}

// ---------------------------------------------------------------------------------------
// VelmoraTQ482X

VelmoraTQ482X::VelmoraTQ482X(IUnknown* outer) : Aggregatable(outer) { Module().Lock(); }

VelmoraTQ482X::~VelmoraTQ482X() = default;

namespace {

using Entry = com::InterfaceEntry<VelmoraTQ482X>;
template <class I>
constexpr Entry Own() {
  return com::EntryFor<VelmoraTQ482X, I>();
}

// QueryInterface answers exactly these identifiers, in this order of lookup; IID_IUnknown
// is answered with the first entry. IIviDriver is served by the root interface and
// IIviComponentIdentity by IIviDriverIdentity, which extend them.
const std::array<Entry, 59>& InterfaceMap() {
  static const std::array<Entry, 59> map = {
      Own<ISupportErrorInfo>(),
      Own<IVelmoraTQ482X>(),
      com::EntryAs<VelmoraTQ482X, IVelmoraTQ482X>(IIviDriver::iid),
      Own<IIviRFSigGenRF>(),
      Own<IIviRFSigGenALC>(),
      Own<IIviRFSigGenLFGeneratorOutput>(),
      Own<IIviRFSigGenLFGenerator>(),
      Own<IIviRFSigGenPulseGeneratorDouble>(),
      Own<IIviRFSigGenPulseGeneratorOutput>(),
      Own<IIviRFSigGenPulseGenerator>(),
      Own<IIviRFSigGenFrequencySweep>(),
      Own<IIviRFSigGenPowerSweep>(),
      Own<IIviRFSigGenFrequencyStep>(),
      Own<IIviRFSigGenPowerStep>(),
      Own<IIviRFSigGenList>(),
      Own<IIviRFSigGenSweep>(),
      Own<IIviRFSigGenReferenceOscillator>(),
      Own<IIviRFSigGenAM>(),
      Own<IIviRFSigGenFM>(),
      Own<IIviRFSigGenPM>(),
      Own<IIviRFSigGenAnalogModulationSource>(),
      Own<IIviRFSigGenAnalogModulation>(),
      Own<IIviRFSigGenPulseModulation>(),
      Own<IIviRFSigGenArb>(),
      Own<IIviRFSigGenDigitalModulationBase>(),
      Own<IIviRFSigGenTDMA>(),
      Own<IIviRFSigGenCDMA>(),
      Own<IIviRFSigGenDigitalModulation>(),
      Own<IIviRFSigGenIQImpairment>(),
      Own<IIviRFSigGenIQ>(),
      Own<IIviRFSigGen>(),
      Own<IIviDriverOperation>(),
      Own<IIviDriverIdentity>(),
      com::EntryAs<VelmoraTQ482X, IIviDriverIdentity>(IIviComponentIdentity::iid),
      Own<IIviDriverUtility>(),
      Own<IIviClassWrapper>(),
      Own<IVelmoraTQ482XCalibration>(),
      Own<IVelmoraTQ482XConfiguration>(),
      Own<IVelmoraTQ482XCWFrequency>(),
      Own<IVelmoraTQ482XFastFrequencySwitch>(),
      Own<IVelmoraTQ482XFrequencySweep>(),
      Own<IVelmoraTQ482XListSweep>(),
      Own<IVelmoraTQ482XMarker>(),
      Own<IVelmoraTQ482XMasterSlave>(),
      Own<IVelmoraTQ482XMeasurement>(),
      Own<IVelmoraTQ482XModulateAM>(),
      Own<IVelmoraTQ482XModulateFM>(),
      Own<IVelmoraTQ482XModulatePM>(),
      Own<IVelmoraTQ482XModulatePulse>(),
      Own<IVelmoraTQ482XPowerLeveling>(),
      Own<IVelmoraTQ482XPowerOffsetTable>(),
      Own<IVelmoraTQ482XStatus>(),
      Own<IVelmoraTQ482XStoredSetup>(),
      Own<IVelmoraTQ482XSystem>(),
      Own<IVelmoraTQ482XTrigger>(),
      Own<IVelmoraTQ482XModulateScan>(),
      Own<IVelmoraTQ482XPower>(),
      Own<IVelmoraTQ482XPowerSweep>(),
      Own<IProvideClassInfo>(),
  };
  return map;
}

}  // namespace

HRESULT VelmoraTQ482X::InternalQueryInterface(REFIID riid, void** ppv) {
  const auto& map = InterfaceMap();
  return com::QueryInterfaceFromTable<VelmoraTQ482X>(this, std::span<const Entry>(map.data(), map.size()), riid,
                                                       ppv);
}

HRESULT VelmoraTQ482X::InterfaceSupportsErrorInfo(REFIID riid) {
  // Every interface of the map but the two that only describe the object itself.
  if (riid == ISupportErrorInfo::iid || riid == IProvideClassInfo::iid) return S_FALSE;
  for (const Entry& e : InterfaceMap()) {
    if (*e.iid == riid) return S_OK;
  }
  return S_FALSE;
}

HRESULT VelmoraTQ482X::GetClassInfo(ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  // The library is registered as version 2.1; asking for an older version could
  // never find it.
  com::ComPtr<ITypeLib> lib;
  HRESULT hr = LoadRegTypeLib(LIBID_VelmoraTQ482XLib, 2, 1, 0, lib.put());
  if (FAILED(hr)) return hr;
  return lib->GetTypeInfoOfGuid(CLSID_VelmoraTQ482X, info);
}

HRESULT VelmoraTQ482X::FinalConstruct() {
  com::Bstr identifier;
  HRESULT hr = IIviDriverIdentity_get_Identifier(identifier.put());
  if (FAILED(hr)) return hr;
  return StartEventServer(BstrToAnsi(identifier.get()));
}

void VelmoraTQ482X::FinalRelease() {
  StopEventServer();
  SetParent(nullptr);
  Module().Unlock();
}

HRESULT VelmoraTQ482X::HookNotImplemented(const char* hook) {
  std::string text = std::string("VelmoraTQ482X: ") + hook + " is not implemented.";
  return com::SetThreadError(E_NOTIMPL, text, "VelmoraTQ482X.VelmoraTQ482X.1", GetCurrentInterface());
}

// ---------------------------------------------------------------------------------------

HRESULT CreateDriverObject(IUnknown* outer, REFIID riid, void** ppv) noexcept {
  try {
    return com::CreateAggregatable<CObjectModelRootNode>(outer, riid, ppv);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace vltq
