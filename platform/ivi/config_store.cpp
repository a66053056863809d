// The Configuration Store component: its file format, the component object, its class
// factory and its registration in the class table when the library is loaded.
#include "platform/ivi/config_store.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/registry.h"
#include "platform/text/ascii.h"
#include "platform/text/encoding.h"
#include "platform/text/number.h"
#include "platform/xml/document.h"

namespace ivi {
namespace {

// A store file larger than this is refused rather than read into memory.
constexpr std::uintmax_t kMaxStoreFileBytes = 16u * 1024u * 1024u;
// Structures nest at most this deep; deeper text is malformed (and never a stack hazard).
constexpr int kMaxNesting = 32;

// Attribute text comes from the XML as UTF-8; every string in the records is stored as UTF-16.
std::u16string Wide(std::string_view utf8) { return text::Utf8ToUtf16(utf8); }

// Reads the file's elements into StoreContent; the first fault ends the reading.
class Reader {
 public:
  // The reader writes into the caller's string by reference, so that string must outlive the
  // reader.
  explicit Reader(std::string& error) : error_(error) {}

  // Only the first message is kept. Because it always returns false, callers can write `return
  // Fail(...)` and the fault unwinds without being overwritten.
  bool Fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return false;
  }

  bool Required(const xml::Element& e, std::string_view name, std::string& out) {
    auto v = e.Attribute(name);
    if (!v) return Fail("<" + e.Name() + "> lacks the attribute " + std::string(name));
    out = *v;
    return true;
  }

  // A missing attribute leaves `out` at its default, e.g. DriverSession::cache stays true. Only
  // the exact words "true", "1", "false" and "0" are accepted, with case counting.
  bool Bool(const xml::Element& e, std::string_view name, bool& out) {
    auto v = e.Attribute(name);
    if (!v) return true;  // keeps the default
    if (*v == "true" || *v == "1") {
      out = true;
    } else if (*v == "false" || *v == "0") {
      out = false;
    } else {
      return Fail("attribute " + std::string(name) + " is not a boolean: " + *v);
    }
    return true;
  }

  // The whole text must be consumed and must fit 32 bits: "12x" fails because 2 of 3 bytes were
  // consumed, and "3000000000" fails because it exceeds INT32_MAX.
  bool Int32(const xml::Element& e, std::string_view name, int32_t& out) {
    std::string v;
    if (!Required(e, name, v)) return false;
    text::ParsedInteger p = text::ParseInteger(v);
    if (!p.ok() || p.consumed != v.size() || p.overflow || p.value < INT32_MIN || p.value > INT32_MAX) {
      return Fail("attribute " + std::string(name) + " is not a 32-bit integer: " + v);
    }
    out = static_cast<int32_t>(p.value);
    return true;
  }

  // Components starts depth at 0, so a top-level component plus 32 nested structure levels pass; a
  // child at depth 33 fails. Types compare without ASCII case. A structure's children must all be
  // DataComponents, and its value attribute is ignored.
  bool Component(const xml::Element& e, int depth, DataComponent& out) {
    if (depth > kMaxNesting) return Fail("data components nest too deeply");
    std::string name, type;
    if (!Required(e, "name", name) || !Required(e, "type", type)) return false;
    out.name = Wide(name);
    out.type = Wide(type);
    if (text::EqualsIgnoreAsciiCase(out.type, u"Structure")) {
      for (const xml::Element& child : e.ChildElements()) {
        if (child.Name() != "DataComponent") return Fail("unexpected <" + child.Name() + "> in a structure");
        DataComponent c;
        if (!Component(child, depth + 1, c)) return false;
        out.children.push_back(std::move(c));
      }
      return true;
    }
    auto value = e.Attribute("value");
    if (text::EqualsIgnoreAsciiCase(out.type, u"String")) {
      // A String without a value attribute becomes an empty string, not an error.
      out.value = Wide(value.value_or(""));
    } else if (text::EqualsIgnoreAsciiCase(out.type, u"Integer")) {
      int32_t n = 0;
      // Integer and Real require the value attribute, so a missing one is reported as a fault.
      if (!Int32(e, "value", n)) return false;
      out.value = n;
    } else if (text::EqualsIgnoreAsciiCase(out.type, u"Real")) {
      std::string v;
      if (!Required(e, "value", v)) return false;
      text::ParsedNumber p = text::ParseDouble(v);
      if (!p.ok() || p.consumed != v.size() || p.overflow) return Fail("value is not a real number: " + v);
      out.value = p.value;
    } else if (text::EqualsIgnoreAsciiCase(out.type, u"Boolean")) {
      bool b = false;
      // Bool treats a missing attribute as "keep the default", so its presence is checked here
      // first.
      if (!value) return Fail("boolean data component without a value");
      if (!Bool(e, "value", b)) return false;
      out.value = b;
    }
    // Other types ("APIReference" and the like) carry nothing the readers use.
    return true;
  }

  // Children that are not DataComponent are skipped, unlike inside a structure; this lets a
  // session's VirtualName elements pass through here.
  bool Components(const xml::Element& parent, std::vector<DataComponent>& out) {
    for (const xml::Element& e : parent.ChildElements()) {
      if (e.Name() != "DataComponent") continue;
      DataComponent c;
      if (!Component(e, 0, c)) return false;
      out.push_back(std::move(c));
    }
    return true;
  }

  // Every child must be a Range with min and max. startingPhysicalIndex is optional and otherwise
  // stays 0.
  bool Virtual(const xml::Element& e, VirtualName& out) {
    std::string name, mapTo;
    if (!Required(e, "name", name) || !Required(e, "mapTo", mapTo)) return false;
    out.name = Wide(name);
    out.mapTo = Wide(mapTo);
    for (const xml::Element& r : e.ChildElements()) {
      if (r.Name() != "Range") return Fail("unexpected <" + r.Name() + "> in a virtual name");
      VirtualRange range;
      if (!Int32(r, "min", range.min) || !Int32(r, "max", range.max)) return false;
      if (r.Attribute("startingPhysicalIndex") && !Int32(r, "startingPhysicalIndex", range.startingPhysicalIndex)) {
        return false;
      }
      out.ranges.push_back(range);
    }
    return true;
  }

  // The named asset is found by case-insensitive name, and the first match is copied by value into
  // the session. `assets` must already hold every asset, which Store ensures by reading them
  // first.
  bool Session(const xml::Element& e, const std::vector<HardwareAsset>& assets, DriverSession& out) {
    std::string name;
    if (!Required(e, "name", name)) return false;
    out.name = Wide(name);
    if (auto asset = e.Attribute("hardwareAsset")) {
      const std::u16string wanted = Wide(*asset);
      bool found = false;
      for (const HardwareAsset& a : assets) {
        if (text::EqualsIgnoreAsciiCase(a.name, wanted)) {
          out.hasHardwareAsset = true;
          out.hardwareAsset = a;
          found = true;
          break;
        }
      }
      if (!found) return Fail("driver session " + name + " names an unknown hardware asset " + *asset);
    }
    // The first flag that fails stops the chain; flags not yet read keep their defaults, though
    // the session is discarded anyway.
    if (!Bool(e, "cache", out.cache) || !Bool(e, "interchangeCheck", out.interchangeCheck) ||
        !Bool(e, "queryInstrumentStatus", out.queryInstrumentStatus) || !Bool(e, "rangeCheck", out.rangeCheck) ||
        !Bool(e, "recordCoercions", out.recordCoercions) || !Bool(e, "simulate", out.simulate)) {
      return false;
    }
    out.driverSetup = Wide(e.Attribute("driverSetup").value_or(""));
    // Child elements of other names are ignored here; DataComponents are picked up by the
    // Components pass that follows.
    for (const xml::Element& v : e.ChildElements()) {
      if (v.Name() != "VirtualName") continue;
      VirtualName vn;
      if (!Virtual(v, vn)) return false;
      out.virtualNames.push_back(std::move(vn));
    }
    return Components(e, out.dataComponents);
  }

  // Two passes over the children: assets, then sessions and modules. A session may therefore name
  // an asset that appears after it in the file.
  bool Store(const xml::Element& root, StoreContent& out) {
    if (root.Name() != "IviConfigStore") return Fail("the document element is not <IviConfigStore>");
    // Assets first: sessions refer to them by name wherever they stand in the file.
    for (const xml::Element& e : root.ChildElements()) {
      if (e.Name() != "HardwareAsset") continue;
      HardwareAsset a;
      std::string name, descriptor;
      if (!Required(e, "name", name) || !Required(e, "ioResourceDescriptor", descriptor)) return false;
      a.name = Wide(name);
      a.ioResourceDescriptor = Wide(descriptor);
      out.hardwareAssets.push_back(std::move(a));
    }
    for (const xml::Element& e : root.ChildElements()) {
      if (e.Name() == "DriverSession") {
        DriverSession s;
        if (!Session(e, out.hardwareAssets, s)) return false;
        out.driverSessions.push_back(std::move(s));
      } else if (e.Name() == "SoftwareModule") {
        SoftwareModule m;
        std::string name;
        if (!Required(e, "name", name)) return false;
        m.name = Wide(name);
        if (!Components(e, m.dataComponents)) return false;
        out.softwareModules.push_back(std::move(m));
      } else if (e.Name() != "HardwareAsset") {
        return Fail("unexpected <" + e.Name() + "> in the store");
      }
    }
    return true;
  }

 private:
  std::string& error_;
};

// mutex_ guards content_, so a lookup never sees a half-replaced store during Deserialize.
class ConfigStore final : public com::ComObject<ConfigStore, IIviConfigStore> {
 public:
  HRESULT get_ProcessDefaultLocation(BSTR* location) override {
    if (!location) return E_POINTER;
    // When the variable is unset, the result is an empty BSTR rather than an error.
    const char* named = std::getenv(kProcessStoreVariable);
    *location = com::Bstr::FromUtf8(named ? named : "").Detach();
    return S_OK;
  }

  HRESULT get_MasterLocation(BSTR* location) override {
    if (!location) return E_POINTER;
    std::filesystem::path master = com::registry::PlatformRoot() / "IVI" / "IviConfigurationStore.xml";
    *location = com::Bstr::FromUtf8(master.string()).Detach();
    return S_OK;
  }

  HRESULT Deserialize(BSTR location) override {
    std::lock_guard lock(mutex_);
    // The content is emptied first, so every failure return below leaves the store empty.
    content_ = StoreContent();
    const std::filesystem::path path = text::Utf16ToUtf8(com::BstrView(location));
    if (path.empty()) return E_INVALIDARG;
    std::error_code ec;
    // A directory, a missing path and a stat error all report file-not-found.
    if (!std::filesystem::is_regular_file(path, ec)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // A size error or a file over 16 MiB gives E_FAIL; a file of exactly 16 MiB is accepted.
    if (ec || size > kMaxStoreFileBytes) return E_FAIL;
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only a stream fault that is not end-of-file counts as a read failure.
    if (!in && !in.eof()) return E_FAIL;
    StoreContent parsed;
    std::string error;
    // The text is parsed into a separate object and moved in only on success. The parser's message
    // is discarded; the caller sees only E_FAIL.
    if (!ParseStore(text, parsed, error)) return E_FAIL;
    content_ = std::move(parsed);
    return S_OK;
  }

  HRESULT GetDriverSession(BSTR name, DriverSession* session) override {
    if (!session) return E_POINTER;
    if (!name) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    for (const DriverSession& s : content_.driverSessions) {
      // The first session whose name matches without regard to case wins; a later duplicate is
      // never returned.
      if (text::EqualsIgnoreAsciiCase(s.name, com::BstrView(name))) {
        *session = s;
        return S_OK;
      }
    }
    return E_INVALIDARG;
  }

  // Uses the same rules as GetDriverSession: first case-insensitive match, copied out;
  // E_INVALIDARG when nothing matches.
  HRESULT GetSoftwareModule(BSTR name, SoftwareModule* module) override {
    if (!module) return E_POINTER;
    if (!name) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    for (const SoftwareModule& m : content_.softwareModules) {
      if (text::EqualsIgnoreAsciiCase(m.name, com::BstrView(name))) {
        *module = m;
        return S_OK;
      }
    }
    return E_INVALIDARG;
  }

 private:
  std::mutex mutex_;
  StoreContent content_;
};

// Loading the library makes the component available, as installing it would.
const HRESULT registered_at_load = RegisterConfigStoreComponent();

}  // namespace

// `error` is cleared on entry. `out` is assigned only after the whole document has been read, so
// on failure it keeps whatever it held before.
bool ParseStore(std::string_view xmlText, StoreContent& out, std::string& error) {
  error.clear();
  xml::Document doc;
  if (!doc.Parse(xmlText)) {
    // A document that is not well-formed XML reports the XML parser's own message.
    error = doc.LoadError();
    return false;
  }
  StoreContent content;
  Reader reader(error);
  // On a structural fault, the Reader has already written the first fault into `error` through its
  // reference.
  if (!reader.Store(doc.DocumentElement(), content)) return false;
  out = std::move(content);
  return true;
}

// Registers the factory that creates ConfigStore objects for CLSID_IviConfigStore in the process's
// class table.
HRESULT RegisterConfigStoreComponent() {
  return com::RegisterSimpleClassFactory<ConfigStore>(CLSID_IviConfigStore);
}

HRESULT RevokeConfigStoreComponent() { return com::RevokeSimpleClassFactory(CLSID_IviConfigStore); }

}  // namespace ivi
