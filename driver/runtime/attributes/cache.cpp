// The attribute cache: text entries, the process-wide key slots, and the per-object table.
#include "driver/runtime/attributes/cache.h"

#include <deque>
#include <mutex>

namespace vltq {

void CCacheEntry<BSTR>::Invalidate() {
  // Only a valid entry holds a string; an invalid one keeps nothing alive.
  if (IsValid()) value_ = com::Bstr();
  CCacheEntryBase::Invalidate();
}

bool CCacheEntry<BSTR>::TryGetValue(BSTR* out) const {
  if (!IsValid()) return false;
  *out = SysAllocStringLen(value_.get(), value_.size());
  return true;
}

void CCacheEntry<BSTR>::SetValue(BSTR value) {
  value_ = com::Bstr(com::BstrView(value));
  Validate();
}

namespace {

// Distinct key texts of the process, each with its slot number. Keys are registered once
// per member, so a lock here never lies on a property's read or write path.
class CacheKeyTable {
 public:
  std::pair<std::string_view, uint32_t> Intern(std::string_view text) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = slots_.find(text);
    if (it != slots_.end()) return {it->first, it->second};
    const std::string& stored = texts_.emplace_back(text);  // a deque never moves its strings
    const auto slot = static_cast<uint32_t>(texts_.size() - 1);
    slots_.emplace(std::string_view(stored), slot);
    return {std::string_view(stored), slot};
  }

 private:
  std::mutex mutex_;
  std::deque<std::string> texts_;
  std::unordered_map<std::string_view, uint32_t> slots_;
};

CacheKeyTable& KeyTable() {
  static CacheKeyTable table;
  return table;
}

}  // namespace

CCacheKey::CCacheKey(std::string_view text) {
  auto [stored, slot] = KeyTable().Intern(text);
  text_ = stored;
  slot_ = slot;
}

CCacheManager* CCacheManager::GetChildCacheManager(std::string_view /*childName*/, int32_t /*index*/) { return nullptr; }

void CCacheManager::InvalidateAll() {
  for (auto& [key, entry] : entries_) entry->Invalidate();
  InvalidateChildren();
}

CCacheEntryBase* CCacheManager::FindOrCreate(std::string_view key, CacheValueType type) {
  auto it = entries_.find(key);
  if (it != entries_.end()) return it->second.get();
  std::unique_ptr<CCacheEntryBase> entry;
  switch (type) {
    case CacheValueType::Double: entry = std::make_unique<CCacheEntry<double>>(); break;
    case CacheValueType::Long: entry = std::make_unique<CCacheEntry<LONG>>(); break;
    case CacheValueType::Short: entry = std::make_unique<CCacheEntry<short>>(); break;
    case CacheValueType::UnsignedChar: entry = std::make_unique<CCacheEntry<unsigned char>>(); break;
    case CacheValueType::Bstr: entry = std::make_unique<CCacheEntry<BSTR>>(); break;
  }
  return entries_.emplace(std::string(key), std::move(entry)).first->second.get();
}

CCacheEntryBase* CCacheManager::BindSlot(const CCacheKey& key, CacheValueType type) {
  CCacheEntryBase* entry = FindOrCreate(key.GetText(), type);
  const uint32_t slot = key.GetSlot();
  if (slot >= slots_.size()) slots_.resize(slot + 1, nullptr);
  slots_[slot] = entry;
  return entry;
}

com::Bstr GetSimulationValue(const CSimulationDefaultMap<BSTR>& map, std::string_view model) {
  const CSimulationInfo<BSTR>* info = map.FindForModel(model);
  return com::Bstr(info ? info->GetValue() : std::u16string_view());
}

}  // namespace vltq
