// Registration scripts: a registry subtree written down as a table of keys and values with
// %NAME% replacements, walked by one routine to register it and to unregister it again.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/types.h"

namespace vltq {

// One REG_SZ value; the empty name is the key's default value. Name and data may hold
// %NAME% replacements.
struct RegistryScriptValue {
  std::string_view name;
  std::string_view data;
};

enum RegistryKeyFlags : uint32_t {
  kKeyPlain = 0,
  // Registration removes the key with its whole subtree before writing it again, so no
  // stale subkey or value of an earlier registration survives.
  kKeyDeleteFirst = 1u << 0,
  // Unregistration never removes the key itself (it is shared with other servers); it
  // only visits the subkeys listed under it.
  kKeyKeepOnUnregister = 1u << 1,
};

// A key, its values (written in this order) and its subkeys. The name may hold
// replacements but must not expand to a text with '\'.
struct RegistryScriptKey {
  std::string_view name;
  std::span<const RegistryScriptValue> values = {};
  std::span<const RegistryScriptKey> subkeys = {};
  uint32_t flags = kKeyPlain;
};

// The replacement texts a script is expanded with, by name (without the percent signs;
// names compare exactly). A replacement text is inserted as it is, never expanded again.
class RegistryReplacements {
 public:
  // A name given twice keeps the later text.
  void Add(std::string_view name, std::string_view text);
  // Expands each %NAME% of `in`; "%%" gives one '%'. False, with `out` unspecified, for
  // an unknown name or a '%' that is not closed.
  bool Expand(std::string_view in, std::string& out) const;

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// Writes the keys under `root` (a key path such as "HKEY_CLASSES_ROOT"): each key is
// created (after its removal when marked kKeyDeleteFirst), its values set, then its
// subkeys follow. Stops at the first failure and returns it; what was written before
// stays. A script that does not expand, or names a key with '\', gives E_INVALIDARG.
HRESULT RegisterScript(std::string_view root, std::span<const RegistryScriptKey> keys,
                       const RegistryReplacements& replacements);

// Removes each key of the script with its whole subtree, except the keys marked
// kKeyKeepOnUnregister, whose listed subkeys are visited instead. A key that is not
// there is nothing to remove. Stops at the first failure and returns it.
HRESULT UnregisterScript(std::string_view root, std::span<const RegistryScriptKey> keys,
                         const RegistryReplacements& replacements);

}  // namespace vltq
