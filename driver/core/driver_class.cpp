// The session classes below the driver object: the node and the root's lookups.
#include "driver/core/driver_class.h"

#include "driver/runtime/ansi.h"
#include "driver/runtime/attributes/model_registry.h"
#include "platform/com/module.h"
#include "platform/text/ascii.h"

namespace vltq {

namespace {

// Lowers the name before the lookup, so every map it searches must be keyed in lower case; for
// example, "Simulate" finds the key "simulate". It returns a pointer into the map, or null when
// the name is absent.
template <class Map>
const typename Map::mapped_type* FindLower(const Map& map, std::string_view name) {
  auto it = map.find(text::AsciiLower(name));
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
  // True only when a session is initialized and the registry knows a family for its model. It
  // reports that a family exists, not which one.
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
  // Clears the driver state before the node takes its name and links, so a node that is
  // initialized again starts from reset values.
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
  // Worked out before root_ changes, because IsChildNode compares root_ with this. A release is
  // due only if the old link was the driver object's link to itself.
  const bool oldCounted = old && !IsChildNode();
  root_ = node;
  // The new root is counted before the old one is released, so the root link always holds its
  // reference while it is being swapped.
  if (root_ && !IsChildNode()) root_->NodeAddRef();
  // Release comes last, since it may drop the last reference on this very object.
  if (oldCounted) old->NodeRelease();
}

void CObjectModelNode::SetParent(CObjectModelNodeBase* node) {
  // Returning early on the same node stops a repeat call from adding a second reference.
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
  // An empty host name falls back to a fixed name, so the process name is never empty.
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
  // False when the name is absent, out is null, or the copy fails.
  return SUCCEEDED(VariantCopy(out, v));
}

namespace {
template <class T>
bool ConvertSetting(const com::Variant* v, VARTYPE vt, T* out, T VARIANT::*field) {
  if (!v || !out) return false;
  com::Variant converted;
  // Converts a copy, so the stored setting keeps its own type. The member pointer picks the union
  // field that matches vt, and *out is left untouched on failure.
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
  // Only a setting stored as a BSTR is accepted here; unlike the other typed getters, no
  // conversion is tried.
  if (!v || !out || v->vt != VT_BSTR) return false;
  *out = BstrToAnsi(v->bstrVal);
  return true;
}

std::string CObjectModelRootNodeBase::GetPhysicalName(std::string_view virtualName) const {
  const std::string* v = FindLower(virtualToPhysical_, virtualName);
  // A name with no mapping comes back unchanged, in its original case.
  return v ? *v : std::string(virtualName);
}

std::string CObjectModelRootNodeBase::GetVirtualName(std::string_view physicalName) const {
  const std::string* v = FindLower(physicalToVirtual_, physicalName);
  return v ? *v : std::string(physicalName);
}

}  // namespace vltq
