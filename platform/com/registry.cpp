// The registry store: an in-memory tree mirrored from one XML file, re-read only when
// the file changed on disk, and written back whole through a temporary file.
#include "platform/com/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

#include <pugixml.hpp>

#include "platform/text/ascii.h"

namespace com::registry {
namespace {

constexpr char kFileName[] = "registry.xml";
constexpr char kDefaultRootName[] = ".vltq-platform";

// The predefined keys a path may start with; they always exist and cannot be removed.
constexpr std::array<std::string_view, 4> kHives = {
    kClassesRoot, "HKEY_CURRENT_USER", kLocalMachine, "HKEY_USERS"};

bool HasNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// Keys nest at most this deep, the hive counting as the first level (the limit Windows
// keeps too). Reading, writing and freeing the tree go one call per level, so this
// bound is what keeps a damaged or hostile file, or a long path, off the stack's end.
constexpr size_t kMaxKeyDepth = 512;

struct Value {
  std::string name;
  std::string data;
};

// One key: values and subkeys in creation order. Lookups are linear; a key holds a
// handful of entries (CLSID a few hundred at most) and lookups are rare.
struct Key {
  std::string name;
  std::vector<Value> values;
  std::vector<Key> subkeys;

  Key* FindSubkey(std::string_view n) {
    for (Key& k : subkeys) {
      if (text::EqualsIgnoreAsciiCase(k.name, n)) return &k;
    }
    return nullptr;
  }
  Value* FindValue(std::string_view n) {
    for (Value& v : values) {
      if (text::EqualsIgnoreAsciiCase(v.name, n)) return &v;
    }
    return nullptr;
  }
};

// A validated key path: the hive's own spelling, then the key names below it.
using KeyPath = std::vector<std::string_view>;

std::optional<KeyPath> ParsePath(std::string_view path) {
  if (path.empty() || HasNul(path)) return std::nullopt;
  KeyPath parts;
  size_t start = 0;
  for (;;) {
    size_t end = path.find('\\', start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty()) return std::nullopt;
    parts.push_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (parts.size() > kMaxKeyDepth) return std::nullopt;
  for (std::string_view hive : kHives) {
    if (text::EqualsIgnoreAsciiCase(hive, parts.front())) {
      parts.front() = hive;
      return parts;
    }
  }
  return std::nullopt;
}

// ---- the file --------------------------------------------------------------------

HRESULT FromErrno(int err, DWORD fallback) {
  if (err == EACCES || err == EPERM || err == EROFS) return E_ACCESSDENIED;
  return HRESULT_FROM_WIN32(fallback);
}

// What identifies one version of the file: a rename brings a new inode and ctime, an
// in-place edit a new mtime or size.
struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};

  static FileStamp Of(const struct stat& st) {
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  }
  bool operator==(const FileStamp& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
           ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  ~FileDescriptor() { Close(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now and reports the failure a delayed write error would cause.
  bool Close() {
    if (fd_ < 0) return true;
    return ::close(std::exchange(fd_, -1)) == 0;
  }

 private:
  int fd_ = -1;
};

// Exclusive lock on the platform root directory: writers in other processes (a
// registration tool, another client) wait, so no read-modify-write loses a change.
// Readers need none because the file is only ever replaced by rename.
class DirectoryLock {
 public:
  HRESULT Acquire(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return FromErrno(ec.value(), ERROR_CANTWRITE);
    fd_ = FileDescriptor(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd_) return FromErrno(errno, ERROR_CANTWRITE);
    while (::flock(fd_.get(), LOCK_EX) != 0) {
      if (errno != EINTR) return FromErrno(errno, ERROR_CANTWRITE);
    }
    return S_OK;
  }
  int fd() const { return fd_.get(); }

 private:
  FileDescriptor fd_;  // closing the descriptor releases the lock
};

testing::RenameFunction g_rename = &::rename;

// A temporary file beside the registry that is removed unless it was renamed into place.
class TempFile {
 public:
  HRESULT Create(const std::filesystem::path& target) {
    std::string pattern = target.string() + ".XXXXXX";
    fd_ = FileDescriptor(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd_) return FromErrno(errno, ERROR_CANTWRITE);
    path_ = pattern;
    return S_OK;
  }
  ~TempFile() {
    fd_.Close();
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  int fd() const { return fd_.get(); }
  bool Close() { return fd_.Close(); }
  bool RenameTo(const std::filesystem::path& target) {
    if (g_rename(path_.c_str(), target.c_str()) != 0) return false;
    path_.clear();
    return true;
  }

 private:
  FileDescriptor fd_;
  std::string path_;
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool ReadAll(int fd, std::string& out) {
  out.clear();
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.append(buffer, static_cast<size_t>(n));
  }
}

// ---- XML form --------------------------------------------------------------------
//   <registry>
//     <key name="HKEY_CLASSES_ROOT">
//       <key name="CLSID"> <key name="{...}"> <value name="" data="..."/> ...

bool ValidKeyName(std::string_view n) { return !n.empty() && n.find('\\') == std::string_view::npos; }

// `depth` is the level of `key`: 0 for the <registry> element, 1 for a hive.
bool ReadKeyContent(const pugi::xml_node& node, Key& key, size_t depth) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) return false;
    std::string_view element = child.name();
    if (element == "key") {
      pugi::xml_attribute name = child.attribute("name");
      if (depth >= kMaxKeyDepth) return false;
      if (!name || !ValidKeyName(name.value()) || key.FindSubkey(name.value())) return false;
      key.subkeys.push_back(Key{name.value(), {}, {}});
      if (!ReadKeyContent(child, key.subkeys.back(), depth + 1)) return false;
    } else if (element == "value") {
      pugi::xml_attribute name = child.attribute("name");
      pugi::xml_attribute data = child.attribute("data");
      if (!data || child.first_child() || key.FindValue(name.value())) return false;
      key.values.push_back(Value{name.value(), data.value()});
    } else {
      return false;
    }
  }
  return true;
}

// Builds the tree from the file's text; false when it is not a registry this code wrote
// or could have written.
bool ParseRegistry(const std::string& bytes, Key& root) {
  pugi::xml_document doc;
  // No whitespace conversion in attributes: data keeps its line breaks and tabs.
  if (!doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_escapes, pugi::encoding_utf8)) return false;
  pugi::xml_node top;
  for (pugi::xml_node n : doc.children()) {
    if (n.type() != pugi::node_element || top) return false;
    top = n;
  }
  if (!top || std::string_view(top.name()) != "registry") return false;
  Key parsed;
  if (!ReadKeyContent(top, parsed, 0) || !parsed.values.empty()) return false;
  for (Key& hive : parsed.subkeys) {
    auto known = ParsePath(hive.name);
    if (!known || known->size() != 1) return false;
    hive.name = known->front();
  }
  root = std::move(parsed);
  return true;
}

void WriteKeyContent(const Key& key, pugi::xml_node node) {
  for (const Value& v : key.values) {
    pugi::xml_node e = node.append_child("value");
    e.append_attribute("name").set_value(v.name.c_str());
    e.append_attribute("data").set_value(v.data.c_str());
  }
  for (const Key& k : key.subkeys) {
    pugi::xml_node e = node.append_child("key");
    e.append_attribute("name").set_value(k.name.c_str());
    WriteKeyContent(k, e);
  }
}

std::string SerializeRegistry(const Key& root) {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version").set_value("1.0");
  decl.append_attribute("encoding").set_value("UTF-8");
  WriteKeyContent(root, doc.append_child("registry"));
  struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
  } writer;
  doc.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
  return std::move(writer.text);
}

// ---- the process's view ----------------------------------------------------------

class Store {
 public:
  // Runs `read` on the current tree.
  template <class Fn>
  HRESULT Read(std::string_view path, Fn&& read) {
    auto parts = ParsePath(path);
    if (!parts) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    HRESULT hr = Refresh(RegistryFile());
    if (FAILED(hr)) return hr;
    return read(*parts);
  }

  // Runs `edit` on the current tree and writes the result when it says it changed
  // something (sets its bool). On a failed write the view is dropped, so the next call
  // re-reads what is really on disk.
  template <class Fn>
  HRESULT Change(std::string_view path, Fn&& edit) {
    auto parts = ParsePath(path);
    if (!parts) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    DirectoryLock ownLock;
    if (!transaction_) {
      HRESULT locked = ownLock.Acquire(RegistryFile().parent_path());
      if (FAILED(locked)) return locked;
    }
    HRESULT hr = Refresh(RegistryFile());
    if (FAILED(hr)) return hr;
    bool changed = false;
    hr = edit(*parts, changed);
    if (!changed) return hr;
    if (transaction_) {
      pending_ = true;  // written once, by Commit
      return hr;
    }
    HRESULT saved = Save(ownLock.fd());
    if (FAILED(saved)) valid_ = false;  // the next call re-reads what is really on disk
    return FAILED(saved) ? saved : hr;
  }

  // A transaction holds the process's lock and the directory's from Begin to its end, so
  // nobody else changes the file meanwhile and its changes can be written together.
  HRESULT Begin() {
    mutex_.lock();
    if (transaction_) {
      mutex_.unlock();
      return E_UNEXPECTED;  // one at a time: they do not nest
    }
    auto lock = std::make_unique<DirectoryLock>();
    HRESULT hr = lock->Acquire(RegistryFile().parent_path());
    if (FAILED(hr)) {
      mutex_.unlock();
      return hr;
    }
    transaction_ = std::move(lock);
    pending_ = false;
    return S_OK;
  }
  // Writes what changed since Begin (when anything did) and ends the transaction.
  HRESULT Commit() {
    HRESULT hr = pending_ ? Save(transaction_->fd()) : S_OK;
    if (FAILED(hr)) valid_ = false;
    End();
    return hr;
  }
  // Ends the transaction without writing: the view is re-read from the file.
  void Abandon() {
    if (pending_) valid_ = false;
    End();
  }

  Key* FindKey(const KeyPath& parts) {
    Key* key = &root_;
    for (std::string_view part : parts) {
      key = key->FindSubkey(part);
      if (!key) return nullptr;
    }
    return key;
  }

  // The key, with any missing keys on the way created; `created` tells whether any was.
  Key& MakeKey(const KeyPath& parts, bool& created) {
    Key* key = &root_;
    for (std::string_view part : parts) {
      Key* next = key->FindSubkey(part);
      if (!next) {
        key->subkeys.push_back(Key{std::string(part), {}, {}});
        next = &key->subkeys.back();
        created = true;
      }
      key = next;
    }
    return *key;
  }

  // Removes the key below its parent; a hive only loses its content.
  void RemoveKey(const KeyPath& parts) {
    if (parts.size() == 1) {
      if (Key* hive = FindKey(parts)) *hive = Key{hive->name, {}, {}};
      return;
    }
    Key* parent = FindKey(KeyPath(parts.begin(), parts.end() - 1));
    auto& list = parent->subkeys;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (text::EqualsIgnoreAsciiCase(it->name, parts.back())) {
        list.erase(it);
        return;
      }
    }
  }

 private:
  // Brings the view up to date with the file; re-parses only when the file changed.
  HRESULT Refresh(const std::filesystem::path& file) {
    if (file != file_) {
      file_ = file;
      valid_ = false;
    }
    struct stat st;
    FileStamp now;
    if (::stat(file.c_str(), &st) == 0) {
      now = FileStamp::Of(st);
    } else if (errno != ENOENT && errno != ENOTDIR) {
      return FromErrno(errno, ERROR_READ_FAULT);
    }
    if (valid_ && now == stamp_) return malformed_ ? HRESULT_FROM_WIN32(ERROR_BADDB) : S_OK;
    valid_ = false;
    if (!now.exists) {
      root_ = Key{};
      malformed_ = false;
    } else {
      FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
      if (!fd) return FromErrno(errno, ERROR_READ_FAULT);
      std::string bytes;
      if (::fstat(fd.get(), &st) != 0 || !ReadAll(fd.get(), bytes)) return FromErrno(errno, ERROR_READ_FAULT);
      now = FileStamp::Of(st);
      Key parsed;
      malformed_ = !ParseRegistry(bytes, parsed);
      root_ = malformed_ ? Key{} : std::move(parsed);
    }
    stamp_ = now;
    valid_ = true;
    return malformed_ ? HRESULT_FROM_WIN32(ERROR_BADDB) : S_OK;
  }

  // Writes the whole tree to a temporary file, flushes it to the disk and renames it
  // over the registry file, so readers see the old file or the new one, never a part.
  HRESULT Save(int dirFd) {
    std::string text = SerializeRegistry(root_);
    TempFile temp;
    HRESULT hr = temp.Create(file_);
    if (FAILED(hr)) {
      valid_ = false;
      return hr;
    }
    struct stat old;
    mode_t mode = ::stat(file_.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    if (!WriteAll(temp.fd(), text) || ::fchmod(temp.fd(), mode) != 0 || ::fsync(temp.fd()) != 0 || !temp.Close()) {
      valid_ = false;
      return FromErrno(errno, ERROR_CANTWRITE);
    }
    if (!temp.RenameTo(file_)) {
      valid_ = false;  // the view no longer matches the file
      return FromErrno(errno, ERROR_CANTWRITE);
    }
    ::fsync(dirFd);  // makes the rename itself durable; the data is already safe
    struct stat st;
    if (::stat(file_.c_str(), &st) != 0) return FromErrno(errno, ERROR_READ_FAULT);
    stamp_ = FileStamp::Of(st);
    return S_OK;
  }

  void End() {
    transaction_.reset();
    pending_ = false;
    mutex_.unlock();
  }

  std::recursive_mutex mutex_;  // a transaction holds it across the calls it groups
  std::unique_ptr<DirectoryLock> transaction_;  // the open transaction's lock, if any
  bool pending_ = false;                        // the transaction changed the tree
  std::filesystem::path file_;
  bool valid_ = false;      // root_/malformed_ describe the file as of stamp_
  bool malformed_ = false;
  FileStamp stamp_;
  Key root_;                // hives as subkeys; a hive absent here is empty
};

Store& TheStore() {
  static Store store;
  return store;
}

const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

}  // namespace

Transaction::Transaction() : result_(TheStore().Begin()) {}

Transaction::~Transaction() {
  if (SUCCEEDED(result_) && !done_) TheStore().Abandon();
}

HRESULT Transaction::Commit() {
  if (FAILED(result_)) return result_;
  if (done_) return E_UNEXPECTED;
  done_ = true;
  return TheStore().Commit();
}

namespace testing {
RenameFunction SetRename(RenameFunction rename) { return std::exchange(g_rename, rename ? rename : &::rename); }
}  // namespace testing

std::filesystem::path PlatformRoot() {
  if (const char* root = std::getenv(kPlatformRootVariable); root && *root) return root;
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / kDefaultRootName;
  struct passwd pw;
  struct passwd* found = nullptr;
  std::array<char, 4096> buffer;
  if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
    return std::filesystem::path(found->pw_dir) / kDefaultRootName;
  }
  return std::filesystem::path("/tmp") / kDefaultRootName;
}

std::filesystem::path RegistryFile() { return PlatformRoot() / kFileName; }

HRESULT CreateKey(std::string_view path) {
  Store& s = TheStore();
  return s.Change(path, [&](const KeyPath& parts, bool& changed) {
    s.MakeKey(parts, changed);
    return S_OK;
  });
}

bool KeyExists(std::string_view path) {
  Store& s = TheStore();
  HRESULT hr = s.Read(path, [&](const KeyPath& parts) {
    return parts.size() == 1 || s.FindKey(parts) ? S_OK : kNotFound;
  });
  return hr == S_OK;
}

HRESULT SetValue(std::string_view path, std::string_view name, std::string_view data) {
  if (HasNul(name) || HasNul(data)) return E_INVALIDARG;
  Store& s = TheStore();
  return s.Change(path, [&](const KeyPath& parts, bool& changed) {
    Key& key = s.MakeKey(parts, changed);
    if (Value* v = key.FindValue(name)) {
      if (v->data != data) {
        v->data = data;
        changed = true;
      }
    } else {
      key.values.push_back(Value{std::string(name), std::string(data)});
      changed = true;
    }
    return S_OK;
  });
}

HRESULT GetValue(std::string_view path, std::string_view name, std::string& data) {
  Store& s = TheStore();
  return s.Read(path, [&](const KeyPath& parts) {
    Key* key = s.FindKey(parts);
    Value* v = key ? key->FindValue(name) : nullptr;
    if (!v) return kNotFound;
    data = v->data;
    return S_OK;
  });
}

std::optional<std::string> ReadValue(std::string_view path, std::string_view name) {
  std::string data;
  if (FAILED(GetValue(path, name, data))) return std::nullopt;
  return data;
}

HRESULT DeleteValue(std::string_view path, std::string_view name) {
  Store& s = TheStore();
  return s.Change(path, [&](const KeyPath& parts, bool& changed) {
    Key* key = s.FindKey(parts);
    if (!key) return kNotFound;
    for (auto it = key->values.begin(); it != key->values.end(); ++it) {
      if (text::EqualsIgnoreAsciiCase(it->name, name)) {
        key->values.erase(it);
        changed = true;
        return S_OK;
      }
    }
    return kNotFound;
  });
}

HRESULT DeleteTree(std::string_view path) {
  Store& s = TheStore();
  return s.Change(path, [&](const KeyPath& parts, bool& changed) {
    Key* key = s.FindKey(parts);
    if (!key) return parts.size() == 1 ? S_OK : kNotFound;
    changed = !key->values.empty() || !key->subkeys.empty() || parts.size() > 1;
    s.RemoveKey(parts);
    return S_OK;
  });
}

HRESULT EnumSubkeys(std::string_view path, std::vector<std::string>& names) {
  names.clear();
  Store& s = TheStore();
  return s.Read(path, [&](const KeyPath& parts) {
    Key* key = s.FindKey(parts);
    if (!key) return parts.size() == 1 ? S_OK : kNotFound;
    for (const Key& k : key->subkeys) names.push_back(k.name);
    return S_OK;
  });
}

HRESULT EnumValues(std::string_view path, std::vector<std::string>& names) {
  names.clear();
  Store& s = TheStore();
  return s.Read(path, [&](const KeyPath& parts) {
    Key* key = s.FindKey(parts);
    if (!key) return parts.size() == 1 ? S_OK : kNotFound;
    for (const Value& v : key->values) names.push_back(v.name);
    return S_OK;
  });
}

std::string Join(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  std::string r;
  r.reserve(a.size() + 1 + b.size());
  r.append(a).append(1, '\\').append(b);
  return r;
}

}  // namespace com::registry
