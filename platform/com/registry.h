// The registry: a tree of keys with string values (REG_SZ), the default value having
// the empty name, kept in one XML file "registry.xml" in the platform root directory.
// Key paths use '\' between key names and start with the hive, for example
// "HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32". Names compare without regard to case
// and keep the case they were created with. Keys nest at most 512 levels deep, the
// hive being the first: a longer path is E_INVALIDARG, a deeper file is malformed.
//
// Every change is written to a temporary file and renamed into place, so a crash never
// leaves a half-written registry. A missing file is an empty registry. A malformed file
// makes every operation fail with HRESULT_FROM_WIN32(ERROR_BADDB) and is never
// overwritten. Operations are serialised within the process; the file is re-read when
// it changed on disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"

namespace com::registry {

inline constexpr char kClassesRoot[] = "HKEY_CLASSES_ROOT";
inline constexpr char kLocalMachine[] = "HKEY_LOCAL_MACHINE";
inline constexpr char kPlatformRootVariable[] = "VLTQ_PLATFORM_ROOT";

// The platform root: $VLTQ_PLATFORM_ROOT, else ~/.vltq-platform (created on first write).
std::filesystem::path PlatformRoot();
std::filesystem::path RegistryFile();

// Creates the key and any missing parents. S_OK.
HRESULT CreateKey(std::string_view path);
bool KeyExists(std::string_view path);
// Sets a value (name "" is the default value), creating the key when missing.
HRESULT SetValue(std::string_view path, std::string_view name, std::string_view data);
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when the key or the value is missing.
HRESULT GetValue(std::string_view path, std::string_view name, std::string& data);
std::optional<std::string> ReadValue(std::string_view path, std::string_view name = {});
HRESULT DeleteValue(std::string_view path, std::string_view name);
// Deletes the key with its whole subtree. ERROR_FILE_NOT_FOUND when missing.
HRESULT DeleteTree(std::string_view path);
// Names of the direct subkeys, in creation order.
HRESULT EnumSubkeys(std::string_view path, std::vector<std::string>& names);
// Names of the key's values, in creation order ("" for the default value when set).
HRESULT EnumValues(std::string_view path, std::vector<std::string>& names);

// Joins key names with '\'.
std::string Join(std::string_view a, std::string_view b);

// Groups the changes made on this thread while it lives into one write of the file (one
// temporary file, one flush to disk, one rename), so a registration of many keys costs
// one write and readers see all of it or none. Other threads' registry calls wait until
// it ends; other processes' changes wait too. Without Commit nothing is written and the
// view goes back to the file. Transactions do not nest.
class Transaction {
 public:
  Transaction();
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  // Why the transaction could not begin (the directory lock), else S_OK.
  HRESULT result() const { return result_; }
  // Writes the changes; on failure the file keeps its old content whole.
  HRESULT Commit();

 private:
  HRESULT result_;
  bool done_ = false;
};

namespace testing {
// Replaces the rename that puts a new file in place (null: the system's); returns the
// previous one. Lets a test fail the last step of a write.
using RenameFunction = int (*)(const char* from, const char* to);
RenameFunction SetRename(RenameFunction rename);
}  // namespace testing

}  // namespace com::registry
