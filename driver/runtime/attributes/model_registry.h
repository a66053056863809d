// The instrument models the driver knows, their families, and the model-based map that
// holds per-model table entries (simulated defaults, enum commands) and answers per model.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vltq {

// One row of the model table: a model and its family.
struct ModelFamily {
  const char* model;
  const char* family;
};
// The instrument's model table, in the order the registry is built from, and the order
// in which the models are handed out; defined with the instrument's data.
std::span<const ModelFamily> KnownModelFamilies();
std::span<const char* const> ModelEnumerationOrder();

// Process-wide and read-only once built. Model and family names are narrow text compared
// byte for byte; the empty name is the default model and is never a model itself.
class CModelFamilyRegistry {
 public:
  CModelFamilyRegistry();
  CModelFamilyRegistry(const CModelFamilyRegistry&) = delete;
  CModelFamilyRegistry& operator=(const CModelFamilyRegistry&) = delete;

  // Every model, in the fixed order in which the driver hands them out (the supported
  // models list); it is not the order in which the registry was built.
  const std::vector<std::string>& GetModels() const { return models_; }

  bool IsKnownModel(std::string_view model) const;
  bool IsKnownFamily(std::string_view family) const;
  // The family of a model; none when the model is unknown.
  std::optional<std::string_view> GetFamilyOfModel(std::string_view model) const;
  bool IsModelInFamily(std::string_view model, std::string_view family) const;
  // The models of a family in the order they joined it; null when there is no such family.
  const std::vector<std::string>* GetFamilyModels(std::string_view family) const;

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> families_;
  std::map<std::string, std::string, std::less<>> modelFamily_;
  std::vector<std::string> models_;
};

// Builds the registry on the first call (once, even with several threads arriving).
const CModelFamilyRegistry& GetModelFamilyRegistry();
bool IsKnownModel(std::string_view model);

// Base of every entry a model-based map holds: the model (or family, or the empty name
// for every model) the entry is written for.
class CModelBasedType {
 public:
  explicit CModelBasedType(std::string model) : model_(std::move(model)) {}
  CModelBasedType(const CModelBasedType&) = default;
  CModelBasedType& operator=(const CModelBasedType&) = default;
  virtual ~CModelBasedType() = default;

  const std::string& GetModel() const { return model_; }

  // Whether this entry, spread over a family's models, gives way to an entry a model
  // already has. Every entry kind of this driver gives way.
  virtual bool IsOverriddenBy(const CModelBasedType& /*existing*/) const { return true; }

 private:
  std::string model_;
};

// Model name -> entry. Several names may share one entry (a family entry spread over its
// models); the map owns each entry it keeps. Read-only once built, so lookups from many
// threads are safe and allocate nothing.
template <class T>
class CModelBasedMap {
 public:
  CModelBasedMap() = default;
  explicit CModelBasedMap(std::vector<std::unique_ptr<T>> entries) { AddModelEntries(std::move(entries)); }
  // Entries given by value (the usual way to write a table).
  CModelBasedMap(std::initializer_list<T> entries) {
    std::vector<std::unique_ptr<T>> owned;
    owned.reserve(entries.size());
    for (const T& e : entries) owned.push_back(std::make_unique<T>(e));
    AddModelEntries(std::move(owned));
  }
  CModelBasedMap(CModelBasedMap&&) noexcept = default;
  CModelBasedMap& operator=(CModelBasedMap&&) noexcept = default;
  CModelBasedMap(const CModelBasedMap&) = delete;
  CModelBasedMap& operator=(const CModelBasedMap&) = delete;
  virtual ~CModelBasedMap() = default;

  // In list order: the empty name or a model stores the entry under that name (a later
  // entry for the same name wins); a family fills each of its models that has no entry
  // the new one gives way to; any other name drops the entry.
  void AddModelEntries(std::vector<std::unique_ptr<T>> entries) {
    const CModelFamilyRegistry& registry = GetModelFamilyRegistry();
    for (std::unique_ptr<T>& entry : entries) {
      if (!entry) continue;
      const std::string& name = entry->GetModel();
      if (name.empty() || registry.IsKnownModel(name)) {
        byModel_.insert_or_assign(name, entry.get());
        owned_.push_back(std::move(entry));
      } else if (const std::vector<std::string>* models = registry.GetFamilyModels(name)) {
        for (const std::string& model : *models) {
          auto it = byModel_.find(model);
          if (it != byModel_.end() && entry->IsOverriddenBy(*it->second)) continue;
          byModel_.insert_or_assign(model, entry.get());
        }
        owned_.push_back(std::move(entry));
      }
      // Anything else names nothing the driver knows: the entry is dropped here.
    }
  }

  // The model's own entry, else the default (empty name) entry, else null.
  const T* FindForModel(std::string_view model) const {
    auto it = byModel_.find(model);
    if (it == byModel_.end()) it = byModel_.find(std::string_view());
    return it == byModel_.end() ? nullptr : it->second;
  }

 private:
  std::map<std::string, const T*, std::less<>> byModel_;
  std::vector<std::unique_ptr<T>> owned_;
};

}  // namespace vltq
