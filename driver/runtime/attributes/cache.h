// The per-object attribute cache that lets a simulating driver read back what was written,
// and the process-wide simulated defaults a property reads while nothing was written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "driver/runtime/attributes/model_registry.h"
#include "platform/com/bstr.h"
#include "platform/com/types.h"

namespace vltq {

// The value types a cache entry can hold. VARIANT_BOOL values use the short entry and
// enumerations the LONG entry.
template <class T>
concept CacheValue = std::is_same_v<T, double> || std::is_same_v<T, LONG> || std::is_same_v<T, short> ||
                     std::is_same_v<T, unsigned char> || std::is_same_v<T, BSTR>;

enum class CacheValueType : uint8_t { Double, Long, Short, UnsignedChar, Bstr };

template <CacheValue T>
constexpr CacheValueType CacheValueTypeOf() {
  if constexpr (std::is_same_v<T, double>) return CacheValueType::Double;
  else if constexpr (std::is_same_v<T, LONG>) return CacheValueType::Long;
  else if constexpr (std::is_same_v<T, short>) return CacheValueType::Short;
  else if constexpr (std::is_same_v<T, unsigned char>) return CacheValueType::UnsignedChar;
  else return CacheValueType::Bstr;
}

// One cached value: invalid until written, invalid again after InvalidateAll. An entry
// holds one value type for its whole life.
class CCacheEntryBase {
 public:
  explicit CCacheEntryBase(CacheValueType type) : type_(type) {}
  CCacheEntryBase(const CCacheEntryBase&) = delete;
  CCacheEntryBase& operator=(const CCacheEntryBase&) = delete;
  virtual ~CCacheEntryBase() = default;

  virtual void Invalidate() { valid_ = false; }
  virtual void Validate() { valid_ = true; }
  virtual bool IsValid() const { return valid_; }
  CacheValueType GetValueType() const { return type_; }

 private:
  bool valid_ = false;
  CacheValueType type_;
};

template <CacheValue T>
class CCacheEntry final : public CCacheEntryBase {
 public:
  CCacheEntry() : CCacheEntryBase(CacheValueTypeOf<T>()) {}

  // Copies the value out when the entry is valid; otherwise leaves *out as it was.
  bool TryGetValue(T* out) const {
    if (!IsValid()) return false;
    *out = value_;
    return true;
  }
  void SetValue(T value) {
    value_ = value;
    Validate();
  }

 private:
  T value_{};
};

// The text entry owns its string while valid; every read hands out a new copy.
template <>
class CCacheEntry<BSTR> final : public CCacheEntryBase {
 public:
  CCacheEntry() : CCacheEntryBase(CacheValueType::Bstr) {}

  void Invalidate() override;
  // *out receives a new string the caller frees.
  bool TryGetValue(BSTR* out) const;
  // Stores a copy; the caller keeps its own string.
  void SetValue(BSTR value);

 private:
  com::Bstr value_;
};

// A cache key fixed once per property: its text plus a small slot number the process
// assigns to each distinct key text, so a cache finds the entry by index instead of
// hashing the text on every access. Keep one per member (e.g. a function-level static).
class CCacheKey {
 public:
  explicit CCacheKey(std::string_view text);
  std::string_view GetText() const { return text_; }
  uint32_t GetSlot() const { return slot_; }

 private:
  std::string_view text_;  // owned by the process-wide key table
  uint32_t slot_;
};

// Key text ("Interface.Property", compared exactly) -> entry. One per driver object,
// filled on demand and never shrunk; used under the driver object's lock.
class CCacheManager {
 public:
  CCacheManager() = default;
  CCacheManager(const CCacheManager&) = delete;
  CCacheManager& operator=(const CCacheManager&) = delete;
  virtual ~CCacheManager() = default;

  // Named child nodes with caches of their own; this driver registers none.
  virtual CCacheManager* GetChildCacheManager(std::string_view childName, int32_t index);
  virtual CCacheManager* GetRootCacheManager() { return this; }
  virtual void InvalidateChildren() {}

  // The entry for the key, created invalid when the key is new. Null when the key
  // already holds a value of another type: that is a fault of the caller, never a
  // reinterpretation of the stored value. Allocates only when it creates the entry.
  template <CacheValue T>
  CCacheEntry<T>* GetCacheEntry(std::string_view key) {
    return Typed<T>(FindOrCreate(key, CacheValueTypeOf<T>()));
  }
  template <CacheValue T>
  CCacheEntry<T>* GetCacheEntry(const CCacheKey& key) {
    const uint32_t slot = key.GetSlot();
    CCacheEntryBase* entry = slot < slots_.size() ? slots_[slot] : nullptr;
    if (entry == nullptr) entry = BindSlot(key, CacheValueTypeOf<T>());
    return Typed<T>(entry);
  }

  // Every entry becomes invalid (and stays in the table), then the children's.
  void InvalidateAll();

 private:
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };

  template <CacheValue T>
  static CCacheEntry<T>* Typed(CCacheEntryBase* entry) {
    if (entry == nullptr || entry->GetValueType() != CacheValueTypeOf<T>()) return nullptr;
    return static_cast<CCacheEntry<T>*>(entry);
  }
  CCacheEntryBase* FindOrCreate(std::string_view key, CacheValueType type);
  CCacheEntryBase* BindSlot(const CCacheKey& key, CacheValueType type);

  std::unordered_map<std::string, std::unique_ptr<CCacheEntryBase>, KeyHash, std::equal_to<>> entries_;
  std::vector<CCacheEntryBase*> slots_;  // by CCacheKey slot; points into entries_
};

// A simulated default: the value a property reads in simulation while nothing was
// written, for one model (or family, or every model with the empty name).
template <CacheValue T>
class CSimulationInfo : public CModelBasedType {
 public:
  CSimulationInfo(std::string model, T value) : CModelBasedType(std::move(model)), value_(value) {}
  T GetValue() const { return value_; }

 private:
  T value_;
};

template <>
class CSimulationInfo<BSTR> : public CModelBasedType {
 public:
  CSimulationInfo(std::string model, std::u16string_view value) : CModelBasedType(std::move(model)), value_(value) {}
  std::u16string_view GetValue() const { return value_; }

 private:
  std::u16string value_;
};

template <CacheValue T>
using CSimulationDefaultMap = CModelBasedMap<CSimulationInfo<T>>;

// The argument type of a default value: text defaults are given as wide text.
template <CacheValue T>
using SimulationValueArg = std::conditional_t<std::is_same_v<T, BSTR>, std::u16string_view, T>;

// A property's default map: one entry for every model. Generated code keeps the result in
// a function-level static, so each map is built once on first use, even with two threads:
//   static const auto defaults = MakeSimulationDefaultMap<double>(0.0);
template <CacheValue T>
CSimulationDefaultMap<T> MakeSimulationDefaultMap(SimulationValueArg<T> value) {
  return CSimulationDefaultMap<T>{CSimulationInfo<T>(std::string(), value)};
}

// The simulated value for the model: its own entry, else the default entry, else zero.
template <CacheValue T>
  requires(!std::is_same_v<T, BSTR>)
T GetSimulationValue(const CSimulationDefaultMap<T>& map, std::string_view model) {
  const CSimulationInfo<T>* info = map.FindForModel(model);
  return info ? info->GetValue() : T{};
}
// Text: always a new string the caller owns (empty when no entry applies).
com::Bstr GetSimulationValue(const CSimulationDefaultMap<BSTR>& map, std::string_view model);

}  // namespace vltq
