// The instrument models the driver knows and their families, built once per process.
#include "driver/runtime/attributes/model_registry.h"

#include <algorithm>

namespace vltq {

// Builds in two passes. The first fills each family's member list without duplicates, in table
// order, and maps each model to its family, with a later pair replacing an earlier family. The
// second lays out models_ in the enumeration order, keeping only names the model table defines.
CModelFamilyRegistry::CModelFamilyRegistry() {
  for (const ModelFamily& pair : KnownModelFamilies()) {
    std::vector<std::string>& members = families_[pair.family];
    if (std::find(members.begin(), members.end(), pair.model) == members.end()) members.emplace_back(pair.model);
    modelFamily_.insert_or_assign(pair.model, pair.family);
  }
  models_.reserve(modelFamily_.size());
  for (const char* model : ModelEnumerationOrder()) {
    if (modelFamily_.count(std::string_view(model)) != 0) models_.emplace_back(model);
  }
}

bool CModelFamilyRegistry::IsKnownModel(std::string_view model) const { return modelFamily_.find(model) != modelFamily_.end(); }

bool CModelFamilyRegistry::IsKnownFamily(std::string_view family) const { return families_.find(family) != families_.end(); }

std::optional<std::string_view> CModelFamilyRegistry::GetFamilyOfModel(std::string_view model) const {
  auto it = modelFamily_.find(model);
  if (it == modelFamily_.end()) return std::nullopt;
  return std::string_view(it->second);
}

bool CModelFamilyRegistry::IsModelInFamily(std::string_view model, std::string_view family) const {
  const std::vector<std::string>* members = GetFamilyModels(family);
  return members != nullptr && std::find(members->begin(), members->end(), model) != members->end();
}

// The pointer stays valid as long as the registry, since families_ is not changed after
// construction.
const std::vector<std::string>* CModelFamilyRegistry::GetFamilyModels(std::string_view family) const {
  auto it = families_.find(family);
  return it == families_.end() ? nullptr : &it->second;
}

// A function-local static, initialised once on the first call even when threads race, and
// read-only afterwards, so callers may keep the reference for the life of the program.
const CModelFamilyRegistry& GetModelFamilyRegistry() {
  static const CModelFamilyRegistry registry;
  return registry;
}

bool IsKnownModel(std::string_view model) { return GetModelFamilyRegistry().IsKnownModel(model); }

}  // namespace vltq
