// The walk over a registration script: expansion of the replacements, then the registry
// writes (registration) or removals (unregistration), key by key.
#include "driver/core/server/registry_script.h"

#include "platform/com/registry.h"

namespace vltq {
namespace {

// Both walks compare failures against this value, so a key that is already absent counts as done;
// any other failure stops the walk.
const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// The full path of a script key under `parent`; false when the name does not expand to
// one key name.
bool KeyPath(std::string_view parent, const RegistryScriptKey& key, const RegistryReplacements& replacements,
             std::string& path) {
  // Only a name that expands to exactly one non-empty key name is accepted. A name expanding to
  // "A\B" would place the key two levels under `parent` instead of one, so it is refused as well.
  std::string name;
  if (!replacements.Expand(key.name, name)) return false;
  if (name.empty() || name.find('\\') != std::string::npos) return false;
  path = com::registry::Join(parent, name);
  return true;
}

// Values are set in table order; the first value that does not expand gives E_INVALIDARG, and the
// first failing SetValue is returned. Values set before either failure stay in the registry.
HRESULT WriteValues(const std::string& path, const RegistryScriptKey& key, const RegistryReplacements& replacements) {
  for (const RegistryScriptValue& value : key.values) {
    std::string name, data;
    if (!replacements.Expand(value.name, name) || !replacements.Expand(value.data, data)) return E_INVALIDARG;
    HRESULT hr = com::registry::SetValue(path, name, data);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace

// A linear scan keeps each name once, and a repeated name is replaced where it stands.
void RegistryReplacements::Add(std::string_view name, std::string_view text) {
  for (auto& [n, t] : entries_) {
    if (n == name) {
      t = text;
      return;
    }
  }
  entries_.emplace_back(std::string(name), std::string(text));
}

// Left-to-right scan for '%' pairs. Example with X="1": "a%X%b" appends "a", finds the name "X",
// appends "1", resumes after the second '%' and appends "b", giving "a1b". "50%" has no closing
// '%' and fails.
bool RegistryReplacements::Expand(std::string_view in, std::string& out) const {
  out.clear();
  size_t pos = 0;
  while (pos < in.size()) {
    const size_t open = in.find('%', pos);
    if (open == std::string_view::npos) {
      out.append(in.substr(pos));
      break;
    }
    out.append(in.substr(pos, open - pos));
    const size_t close = in.find('%', open + 1);
    if (close == std::string_view::npos) return false;
    const std::string_view name = in.substr(open + 1, close - open - 1);
    if (name.empty()) {
      out.push_back('%');
    } else {
      const std::pair<std::string, std::string>* found = nullptr;
      // Add keeps names unique, so at most one entry matches.
      for (const auto& entry : entries_) {
        if (entry.first == name) found = &entry;
      }
      if (!found) return false;
      out.append(found->second);
    }
    pos = close + 1;
  }
  return true;
}

// Depth-first: a key is deleted (if flagged), created and given its values, and its subkeys are
// completed before the next sibling is started.
HRESULT RegisterScript(std::string_view root, std::span<const RegistryScriptKey> keys,
                       const RegistryReplacements& replacements) {
  for (const RegistryScriptKey& key : keys) {
    std::string path;
    if (!KeyPath(root, key, replacements, path)) return E_INVALIDARG;
    HRESULT hr = S_OK;
    if (key.flags & kKeyDeleteFirst) {
      hr = com::registry::DeleteTree(path);
      // Removing a key that is not there yet, as on a first registration, is not a failure.
      if (FAILED(hr) && hr != kNotFound) return hr;
    }
    hr = com::registry::CreateKey(path);
    if (SUCCEEDED(hr)) hr = WriteValues(path, key, replacements);
    if (SUCCEEDED(hr)) hr = RegisterScript(path, key.subkeys, replacements);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Flagged keys are descended into; any other key is removed as a whole tree, so its listed subkeys
// need no separate visit.
HRESULT UnregisterScript(std::string_view root, std::span<const RegistryScriptKey> keys,
                         const RegistryReplacements& replacements) {
  for (const RegistryScriptKey& key : keys) {
    std::string path;
    // Keys earlier in the table have already been removed when a later name fails to expand.
    if (!KeyPath(root, key, replacements, path)) return E_INVALIDARG;
    HRESULT hr = (key.flags & kKeyKeepOnUnregister) ? UnregisterScript(path, key.subkeys, replacements)
                                                    : com::registry::DeleteTree(path);
    if (FAILED(hr) && hr != kNotFound) return hr;
  }
  return S_OK;
}

}  // namespace vltq
