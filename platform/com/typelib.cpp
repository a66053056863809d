// Type libraries over tools/idl's type data: the loader that turns the XML document into
// an immutable model, and the ITypeLib / ITypeInfo objects that read it.
#include "platform/com/typelib.h"

#include <dlfcn.h>

#include <charconv>
#include <cstring>
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "platform/com/bstr.h"
#include "platform/com/no_throw.h"
#include "platform/com/registry.h"
#include "platform/text/ascii.h"
#include "platform/text/encoding.h"

namespace com {
namespace {

// Anything wrong with the type data; turned into TYPE_E_CANTLOADLIBRARY at the edge.
struct BadData {};

// Larger type data than this is not ours.
constexpr std::uintmax_t kMaxDataSize = 64u << 20;
// Limit on nested ptr( and safearray( types in Parse. The parameter's own type is depth 0 and
// depth 9 throws, so "ptr(ptr(i4))" reaches only depth 2.
constexpr int kMaxTypeDepth = 8;
// Longest interface base chain that CheckBases accepts and that GetNames and GetDocumentation will
// climb.
constexpr int kMaxBaseDepth = 64;

// One custom attribute. text is used when isText is set, number otherwise.
struct Custom {
  GUID guid;
  bool isText;
  std::u16string text;
  int32_t number;
};

// A function of an interface. desc.lprgelemdescParam points into params only after Finish runs.
struct Func {
  std::u16string name;
  std::u16string help;
  DWORD helpContext = 0;
  // Only parameters with a name attribute appear here, so this list can be shorter than params.
  // GetNames reports these names after the function name.
  std::vector<std::u16string> paramNames;  // named parameters only, in order
  std::vector<ELEMDESC> params;
  FUNCDESC desc{};
};

// An enum constant. value holds the VT_I4 number, and Finish points desc.lpvarValue at it.
struct Var {
  std::u16string name;
  std::u16string help;
  DWORD helpContext = 0;
  VARIANT value{};
  VARDESC desc{};
};

// A reference to an interface plus the flags recorded for that implementation entry.
struct Impl {
  HREFTYPE ref;
  INT flags;
};

// One type of a library. attr carries the counts and sizes that LoadType computes from the vectors
// below.
struct Type {
  std::u16string name;
  std::u16string help;
  DWORD helpContext = 0;
  std::vector<Custom> custom;
  // Set only for interfaces that have a base attribute. base is then a reference packed by
  // MakeRef.
  bool hasBase = false;
  HREFTYPE base = 0;
  std::vector<Func> funcs;
  std::vector<Var> vars;
  std::vector<Impl> impls;  // a coclass's interfaces; an interface's base
  TYPEATTR attr{};
};

// One library element of the document, with its types in document order.
struct Library {
  std::u16string name;
  std::u16string help;
  std::u16string helpFile;
  DWORD helpContext = 0;
  std::vector<Custom> custom;
  std::vector<Type> types;
  TLIBATTR attr{};
};

// Every library of one document: the loaded one first, then its imports. Immutable
// once built; objects share it.
struct Model {
  std::vector<Library> libs;
  // A deque never moves existing elements on push_back, so the pointers that TYPEDESCs hold into
  // it stay valid while Parse keeps adding.
  std::deque<TYPEDESC> inner;  // pointed-to and element types, stable addresses
};

// The library index goes in the high bits and the type index in the low 16: library 1, type 3
// gives 0x10003. The loader keeps both indices at or below 0xFFFF.
HREFTYPE MakeRef(size_t lib, size_t type) { return static_cast<HREFTYPE>((lib << 16) | type); }

// -- reading the document ------------------------------------------------------------

std::u16string Text(const pugi::xml_node& n, const char* name) {
  // A missing attribute yields an empty string.
  return text::Utf8ToUtf16(n.attribute(name).as_string(""));
}

template <class T>
T Number(const pugi::xml_node& n, const char* name, bool required = true, T fallback = 0) {
  // A missing attribute throws when it is required; otherwise the fallback is returned.
  pugi::xml_attribute a = n.attribute(name);
  if (!a) {
    if (required) throw BadData{};
    return fallback;
  }
  std::string_view s = a.value();
  int64_t v = 0;
  // The whole value must parse as a decimal integer; trailing characters throw.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) throw BadData{};
  // Unsigned 32-bit fields (ids, lcids) may be written either way round.
  if constexpr (std::is_signed_v<T>) {
    // Example: Number<int32_t> of "4294967295" lies between INT32_MAX and UINT32_MAX, so 2^32 is
    // subtracted and -1 results. A memid written as unsigned hex-range decimal thus loads the same
    // as its signed form.
    if (v > std::numeric_limits<T>::max() && v <= static_cast<int64_t>(std::numeric_limits<std::make_unsigned_t<T>>::max())) {
      v -= static_cast<int64_t>(std::numeric_limits<std::make_unsigned_t<T>>::max()) + 1;
    }
  }
  // Anything still outside the range of T throws; for example, "70000" is refused for a uint16_t.
  if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) || v > static_cast<int64_t>(std::numeric_limits<T>::max())) {
    throw BadData{};
  }
  return static_cast<T>(v);
}

GUID Guid(const pugi::xml_node& n, const char* name) {
  std::optional<GUID> g = ParseGuid(n.attribute(name).as_string(""));
  if (!g) throw BadData{};
  return *g;
}

std::vector<Custom> Customs(const pugi::xml_node& n) {
  std::vector<Custom> out;
  for (pugi::xml_node c : n.children("custom")) {
    // An item starts as number 0 and is then filled according to its type attribute; an unknown
    // type throws.
    Custom item{Guid(c, "guid"), false, {}, 0};
    std::string_view type = c.attribute("type").as_string("");
    if (type == "bstr") {
      item.isText = true;
      item.text = Text(c, "value");
    } else if (type == "i4") {
      item.number = Number<int32_t>(c, "value");
    } else {
      throw BadData{};
    }
    out.push_back(std::move(item));
  }
  return out;
}

class Loader {
 public:
  explicit Loader(Model& m) : m_(m) {}

  void Load(const pugi::xml_document& doc) {
    pugi::xml_node root = doc.child("typedata");
    if (!root || std::string_view(root.attribute("format").as_string("")) != "1") throw BadData{};
    // First the names, so that references in any direction resolve.
    for (pugi::xml_node lib : root.children("library")) {
      size_t li = m_.libs.size();
      m_.libs.emplace_back();
      size_t ti = 0;
      // Every child element except custom and import counts as a type, in document order.
      // LoadLibrary filters the same way, so index ti here matches lib.types[ti] later.
      for (pugi::xml_node t : lib.children()) {
        std::string_view kind = t.name();
        if (kind == "custom" || kind == "import") continue;
        if (kind != "enum" && kind != "interface" && kind != "coclass") throw BadData{};
        std::string name = t.attribute("name").as_string("");
        // Names are looked up across every library of the document, so the same name in two
        // libraries also throws. Because ti stays at or below 0xFFFF, MakeRef fits it in 16 bits.
        if (name.empty() || ti > 0xFFFF || !names_.emplace(name, MakeRef(li, ti)).second) throw BadData{};
        // kinds_ lets Ref and Parse check what sort of type a name refers to before the types
        // themselves are loaded.
        kinds_[MakeRef(li, ti)] = kind == "enum" ? TKIND_ENUM : kind == "interface" ? TKIND_INTERFACE : TKIND_COCLASS;
        ++ti;
      }
    }
    // A document with no library, or with more libraries than 16 bits can index, is refused.
    if (m_.libs.empty() || m_.libs.size() > 0xFFFF) throw BadData{};
    size_t li = 0;
    // The second pass walks the libraries in the same order, filling the entries the first pass
    // created.
    for (pugi::xml_node lib : root.children("library")) LoadLibrary(lib, m_.libs[li++]);
    CheckBases();
  }

 private:
  void LoadLibrary(const pugi::xml_node& n, Library& lib) {
    lib.name = Text(n, "name");
    lib.help = Text(n, "helpstring");
    lib.helpFile = Text(n, "helpfile");
    lib.helpContext = Number<DWORD>(n, "helpcontext", false);
    lib.custom = Customs(n);
    lib.attr.guid = Guid(n, "uuid");
    lib.attr.lcid = Number<LCID>(n, "lcid");
    // syskind is stored unchecked here. RegisterTypeLib and UnRegisterTypeLib refuse values that
    // SyskindName does not know.
    lib.attr.syskind = static_cast<SYSKIND>(Number<int32_t>(n, "syskind"));
    lib.attr.wMajorVerNum = Number<uint16_t>(n, "major");
    lib.attr.wMinorVerNum = Number<uint16_t>(n, "minor");
    lib.attr.wLibFlags = Number<uint16_t>(n, "flags");
    for (pugi::xml_node t : n.children()) {
      std::string_view kind = t.name();
      if (kind == "custom" || kind == "import") continue;
      Type& type = lib.types.emplace_back();
      LoadType(t, type, lib);
    }
  }

  void LoadType(const pugi::xml_node& n, Type& t, const Library& lib) {
    std::string_view kind = n.name();
    t.name = Text(n, "name");
    t.help = Text(n, "helpstring");
    t.helpContext = Number<DWORD>(n, "helpcontext", false);
    t.custom = Customs(n);
    TYPEATTR& a = t.attr;
    // uuid is optional on types. Without it the type gets GUID_NULL, which GetTypeInfoOfGuid never
    // matches.
    a.guid = n.attribute("uuid") ? Guid(n, "uuid") : GUID_NULL;
    // Every type takes the library's lcid.
    a.lcid = lib.attr.lcid;
    a.memidConstructor = MEMBERID_NIL;
    a.memidDestructor = MEMBERID_NIL;
    a.wTypeFlags = Number<uint16_t>(n, "flags");
    a.wMajorVerNum = Number<uint16_t>(n, "major");
    a.wMinorVerNum = Number<uint16_t>(n, "minor");
    // Enums have a 4-byte instance, and each const becomes a VAR_CONST of type VT_I4.
    if (kind == "enum") {
      a.typekind = TKIND_ENUM;
      a.cbSizeInstance = 4;
      a.cbAlignment = 4;
      for (pugi::xml_node c : n.children("const")) {
        Var& v = t.vars.emplace_back();
        v.name = Text(c, "name");
        v.help = Text(c, "helpstring");
        v.helpContext = Number<DWORD>(c, "helpcontext", false);
        v.value.vt = VT_I4;
        v.value.lVal = Number<int32_t>(c, "value");
        v.desc.memid = Number<MEMBERID>(c, "memid");
        v.desc.varkind = VAR_CONST;
        v.desc.wVarFlags = Number<uint16_t>(c, "flags", false);
        v.desc.elemdescVar.tdesc = {VT_I4, nullptr, 0};
      }
    } else if (kind == "interface") {
      a.typekind = TKIND_INTERFACE;
      a.cbSizeInstance = sizeof(void*);
      a.cbAlignment = alignof(void*);
      // vtable is the total slot count, inherited slots included. The listed functions occupy the
      // last slots.
      uint16_t vtable = Number<uint16_t>(n, "vtable");
      if (pugi::xml_attribute base = n.attribute("base")) {
        t.hasBase = true;
        // base must name an interface. It is also recorded as implementation entry 0, so
        // GetRefTypeOfImplType(0) returns it.
        t.base = Ref(base.value(), TKIND_INTERFACE);
        t.impls.push_back({t.base, 0});
      }
      for (pugi::xml_node f : n.children("func")) LoadFunc(f, t.funcs.emplace_back());
      // The functions must fit in the vtable, and the vtable's byte size must fit the 16-bit
      // cbSizeVft.
      if (t.funcs.size() > vtable || vtable > 0xFFFF / sizeof(void*)) throw BadData{};
      a.cbSizeVft = static_cast<uint16_t>(vtable * sizeof(void*));
      for (size_t i = 0; i < t.funcs.size(); ++i) {
        // Example: vtable 7, two functions and 8-byte pointers give oVft offsets (7 - 2 + 0) * 8 =
        // 40 and 48.
        t.funcs[i].desc.oVft = static_cast<SHORT>((vtable - t.funcs.size() + i) * sizeof(void*));
      }
    } else {
      a.typekind = TKIND_COCLASS;
      a.cbSizeInstance = sizeof(void*);
      a.cbAlignment = alignof(void*);
      for (pugi::xml_node i : n.children("impl")) {
        // Each impl must name an interface, and its flags attribute is required.
        t.impls.push_back({Ref(i.attribute("ref").as_string(""), TKIND_INTERFACE), Number<INT>(i, "flags")});
      }
    }
    // The counts are stored in 16-bit TYPEATTR fields.
    if (t.funcs.size() > 0xFFFF || t.vars.size() > 0xFFFF || t.impls.size() > 0xFFFF) throw BadData{};
    a.cFuncs = static_cast<uint16_t>(t.funcs.size());
    a.cVars = static_cast<uint16_t>(t.vars.size());
    a.cImplTypes = static_cast<uint16_t>(t.impls.size());
  }

  void LoadFunc(const pugi::xml_node& n, Func& f) {
    f.name = Text(n, "name");
    f.help = Text(n, "helpstring");
    f.helpContext = Number<DWORD>(n, "helpcontext", false);
    f.desc.memid = Number<MEMBERID>(n, "memid");
    // Only the four INVOKEKIND values are accepted.
    int32_t invkind = Number<int32_t>(n, "invkind");
    if (invkind != INVOKE_FUNC && invkind != INVOKE_PROPERTYGET && invkind != INVOKE_PROPERTYPUT &&
        invkind != INVOKE_PROPERTYPUTREF) {
      throw BadData{};
    }
    f.desc.invkind = static_cast<INVOKEKIND>(invkind);
    f.desc.funckind = FUNC_PUREVIRTUAL;
    f.desc.callconv = CC_STDCALL;
    f.desc.wFuncFlags = Number<uint16_t>(n, "flags");
    // Every function is described as returning an HRESULT.
    f.desc.elemdescFunc.tdesc = {VT_HRESULT, nullptr, 0};
    SHORT optional = 0;
    for (pugi::xml_node p : n.children("param")) {
      ELEMDESC e{};
      // Each parameter type is parsed from depth 0.
      e.tdesc = Parse(p.attribute("type").as_string(""), 0);
      e.paramdesc.wParamFlags = Number<uint16_t>(p, "flags");
      if (e.paramdesc.wParamFlags & PARAMFLAG_FOPT) ++optional;
      if (pugi::xml_attribute name = p.attribute("name")) f.paramNames.push_back(text::Utf8ToUtf16(name.value()));
      f.params.push_back(e);
    }
    // cParams is a SHORT.
    if (f.params.size() > 0x7FFF) throw BadData{};
    f.desc.cParams = static_cast<SHORT>(f.params.size());
    f.desc.cParamsOpt = optional;
    f.desc.lprgelemdescParam = nullptr;  // set once the vector no longer moves
  }

  // Accepts a base name, "user:Name" for an enum or interface, or ptr(...) and safearray(...)
  // wrapping another code. Example: "ptr(user:IFoo)" pushes a VT_USERDEFINED for IFoo into
  // m_.inner and returns a VT_PTR pointing at it.
  TYPEDESC Parse(std::string_view code, int depth) {
    static const std::pair<std::string_view, VARTYPE> kBase[] = {
        {"r8", VT_R8},     {"r4", VT_R4},         {"i4", VT_I4},           {"int", VT_INT},
        {"i2", VT_I2},     {"ui4", VT_UI4},       {"uint", VT_UINT},       {"ui2", VT_UI2},
        {"ui1", VT_UI1},   {"bool", VT_BOOL},     {"bstr", VT_BSTR},       {"variant", VT_VARIANT},
        {"hresult", VT_HRESULT}, {"error", VT_ERROR}, {"unknown", VT_UNKNOWN}, {"dispatch", VT_DISPATCH},
    };
    if (depth > kMaxTypeDepth) throw BadData{};
    for (const auto& [name, vt] : kBase) {
      if (code == name) return {vt, nullptr, 0};
    }
    if (code.starts_with("user:")) {
      auto it = names_.find(std::string(code.substr(5)));
      // Coclasses cannot be used as parameter types.
      if (it == names_.end() || kinds_[it->second] == TKIND_COCLASS) throw BadData{};
      return {VT_USERDEFINED, nullptr, it->second};
    }
    for (auto [prefix, vt] : {std::pair<std::string_view, VARTYPE>{"ptr(", VT_PTR}, {"safearray(", VT_SAFEARRAY}}) {
      if (code.starts_with(prefix) && code.ends_with(")")) {
        // The inner type is stored in the deque before the outer TYPEDESC is built, so back() is
        // the inner type's address.
        m_.inner.push_back(Parse(code.substr(prefix.size(), code.size() - prefix.size() - 1), depth + 1));
        return {vt, &m_.inner.back(), 0};
      }
    }
    // Any other text throws, including extra spaces.
    throw BadData{};
  }

  // The name must exist and be of the requested kind.
  HREFTYPE Ref(const std::string& name, TYPEKIND kind) {
    auto it = names_.find(name);
    if (it == names_.end() || kinds_[it->second] != kind) throw BadData{};
    return it->second;
  }

  // An interface's base chain ends (no loops).
  void CheckBases() {
    // Each type's chain is walked from that type. Passing kMaxBaseDepth throws, which catches
    // loops as well as overly long chains. Every base was resolved by Ref, so the indices are
    // valid.
    for (const Library& lib : m_.libs) {
      for (const Type& t : lib.types) {
        const Type* cur = &t;
        for (int depth = 0; cur->hasBase; ++depth) {
          if (depth > kMaxBaseDepth) throw BadData{};
          cur = &m_.libs[cur->base >> 16].types[cur->base & 0xFFFF];
        }
      }
    }
  }

  Model& m_;
  std::map<std::string, HREFTYPE> names_;
  std::map<HREFTYPE, TYPEKIND> kinds_;
};

// Points the descriptors at their final storage.
void Finish(Model& m) {
  for (Library& lib : m.libs) {
    for (Type& t : lib.types) {
      for (Func& f : t.funcs) f.desc.lprgelemdescParam = f.params.empty() ? nullptr : f.params.data();
      for (Var& v : t.vars) v.desc.lpvarValue = &v.value;
    }
  }
}

// -- the objects ----------------------------------------------------------------------------

HRESULT Put(BSTR* out, const std::u16string& s) {
  // A null destination is skipped with success, so callers can ask for any subset of the outputs.
  if (!out) return S_OK;
  *out = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT Documentation(const Library& lib, const std::u16string& name, const std::u16string& help, DWORD context,
                      BSTR* nameOut, BSTR* docOut, DWORD* contextOut, BSTR* fileOut) {
  // Outputs are nulled first so the failure path below frees only strings that were really
  // written.
  if (nameOut) *nameOut = nullptr;
  if (docOut) *docOut = nullptr;
  if (fileOut) *fileOut = nullptr;
  if (contextOut) *contextOut = context;
  HRESULT hr = Put(nameOut, name);
  // An empty help string or help file leaves its output null rather than an empty BSTR.
  if (SUCCEEDED(hr) && !help.empty()) hr = Put(docOut, help);
  if (SUCCEEDED(hr) && !lib.helpFile.empty()) hr = Put(fileOut, lib.helpFile);
  // On failure every requested string is freed, so the caller never gets a partial result.
  if (FAILED(hr)) {
    for (BSTR* b : {nameOut, docOut, fileOut}) {
      if (b) {
        SysFreeString(*b);
        *b = nullptr;
      }
    }
  }
  return hr;
}

// The first item with a matching GUID wins. No match still returns S_OK, with value left VT_EMPTY.
HRESULT CustData(const std::vector<Custom>& items, REFGUID guid, VARIANT* value) {
  if (!value) return E_INVALIDARG;
  VariantInit(value);
  for (const Custom& c : items) {
    if (c.guid != guid) continue;
    if (!c.isText) {
      value->vt = VT_I4;
      value->lVal = c.number;
      return S_OK;
    }
    BSTR b = SysAllocStringLen(c.text.data(), static_cast<UINT>(c.text.size()));
    if (!b) return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    value->bstrVal = b;
    return S_OK;
  }
  return S_OK;
}

class TypeLibObject;

// One type of the shared model, addressed by a packed reference. The descriptors it hands out
// point into the model, which is why the Release methods do nothing.
class TypeInfoObject : public ComObject<TypeInfoObject, ITypeInfo> {
 public:
  TypeInfoObject(std::shared_ptr<const Model> model, HREFTYPE ref) : model_(std::move(model)), ref_(ref) {}

  // A null result from Make is reported as E_OUTOFMEMORY. On success the caller owns the single
  // reference.
  static HRESULT Create(const std::shared_ptr<const Model>& model, HREFTYPE ref, ITypeInfo** out) {
    ComPtr<TypeInfoObject> p = Make(model, ref);
    if (!p) return E_OUTOFMEMORY;
    *out = p.Detach();
    return S_OK;
  }

  HRESULT GetTypeAttr(TYPEATTR** attr) override {
    if (!attr) return E_INVALIDARG;
    *attr = const_cast<TYPEATTR*>(&type().attr);
    return S_OK;
  }

  HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) override {
    if (!desc) return E_INVALIDARG;
    *desc = nullptr;
    if (index >= type().funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
    *desc = const_cast<FUNCDESC*>(&type().funcs[index].desc);
    return S_OK;
  }

  HRESULT GetVarDesc(UINT index, VARDESC** desc) override {
    if (!desc) return E_INVALIDARG;
    *desc = nullptr;
    if (index >= type().vars.size()) return TYPE_E_ELEMENTNOTFOUND;
    *desc = const_cast<VARDESC*>(&type().vars[index].desc);
    return S_OK;
  }

  // Searches this type and then, for interfaces, its bases. The first type with a function
  // matching memid wins, and it yields the function name followed by its named parameters. A const
  // is used only if no function matched. Results are cut at maxNames.
  HRESULT GetNames(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count) override {
    if (!names || !count) return E_INVALIDARG;
    *count = 0;
    std::vector<const std::u16string*> found;
    HREFTYPE r = ref_;
    for (int depth = 0;; ++depth) {
      const Type& t = At(r);
      for (const Func& f : t.funcs) {
        if (f.desc.memid != memid) continue;
        found.push_back(&f.name);
        for (const std::u16string& p : f.paramNames) found.push_back(&p);
        break;
      }
      if (found.empty()) {
        for (const Var& v : t.vars) {
          if (v.desc.memid == memid) {
            found.push_back(&v.name);
            break;
          }
        }
      }
      if (!found.empty() || !t.hasBase || t.attr.typekind != TKIND_INTERFACE || depth > kMaxBaseDepth) break;
      r = t.base;
    }
    if (found.empty()) return TYPE_E_ELEMENTNOTFOUND;
    UINT n = 0;
    // Example: a function with three named parameters and maxNames 2 yields the function name and
    // the first parameter, with count 2.
    for (; n < found.size() && n < maxNames; ++n) {
      if (FAILED(Put(&names[n], *found[n]))) {
        // Strings already written are freed and nulled, so a failure leaves names empty.
        while (n > 0) {
          SysFreeString(names[--n]);
          names[n] = nullptr;
        }
        return E_OUTOFMEMORY;
      }
    }
    *count = n;
    return S_OK;
  }

  HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) override {
    if (!ref) return E_INVALIDARG;
    if (index >= type().impls.size()) return TYPE_E_ELEMENTNOTFOUND;
    *ref = type().impls[index].ref;
    return S_OK;
  }

  HRESULT GetImplTypeFlags(UINT index, INT* flags) override {
    if (!flags) return E_INVALIDARG;
    if (index >= type().impls.size()) return TYPE_E_ELEMENTNOTFOUND;
    *flags = type().impls[index].flags;
    return S_OK;
  }

  // MEMBERID_NIL means the type itself. Otherwise functions and then vars are searched up the base
  // chain, and the help file comes from the library that holds the member found.
  HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) override {
    if (memid == MEMBERID_NIL) {
      const Type& t = type();
      return Documentation(lib(), t.name, t.help, t.helpContext, name, docString, helpContext, helpFile);
    }
    HREFTYPE r = ref_;
    for (int depth = 0;; ++depth) {
      const Type& t = At(r);
      const Library& l = model_->libs[r >> 16];
      for (const Func& f : t.funcs) {
        if (f.desc.memid == memid) return Documentation(l, f.name, f.help, f.helpContext, name, docString, helpContext, helpFile);
      }
      for (const Var& v : t.vars) {
        if (v.desc.memid == memid) return Documentation(l, v.name, v.help, v.helpContext, name, docString, helpContext, helpFile);
      }
      if (!t.hasBase || t.attr.typekind != TKIND_INTERFACE || depth > kMaxBaseDepth) return TYPE_E_ELEMENTNOTFOUND;
      r = t.base;
    }
  }

  HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    // The reference may point into any library of the model, imports included, but it must lie
    // within it.
    if ((ref >> 16) >= model_->libs.size() || (ref & 0xFFFF) >= model_->libs[ref >> 16].types.size()) {
      return TYPE_E_ELEMENTNOTFOUND;
    }
    return Create(model_, ref, info);
  }

  HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) override;

  // Nothing to free, because the descriptors belong to the model.
  void ReleaseTypeAttr(TYPEATTR*) override {}
  void ReleaseFuncDesc(FUNCDESC*) override {}
  void ReleaseVarDesc(VARDESC*) override {}

  HRESULT GetCustData(REFGUID guid, VARIANT* value) override { return CustData(type().custom, guid, value); }

 private:
  // Decodes the MakeRef packing. Every stored reference was checked when it was loaded.
  const Type& At(HREFTYPE r) const { return model_->libs[r >> 16].types[r & 0xFFFF]; }
  const Type& type() const { return At(ref_); }
  const Library& lib() const { return model_->libs[ref_ >> 16]; }

  std::shared_ptr<const Model> model_;
  HREFTYPE ref_;
};

// One library of the shared model. Index 0 is the loaded library, and higher indices are the ones
// it imports.
class TypeLibObject : public ComObject<TypeLibObject, ITypeLib> {
 public:
  TypeLibObject(std::shared_ptr<const Model> model, size_t index) : model_(std::move(model)), index_(index) {}

  static HRESULT Create(const std::shared_ptr<const Model>& model, size_t index, ITypeLib** out) {
    ComPtr<TypeLibObject> p = Make(model, index);
    if (!p) return E_OUTOFMEMORY;
    *out = p.Detach();
    return S_OK;
  }

  UINT GetTypeInfoCount() override { return static_cast<UINT>(lib().types.size()); }

  HRESULT GetTypeInfo(UINT index, ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    if (index >= lib().types.size()) return TYPE_E_ELEMENTNOTFOUND;
    return TypeInfoObject::Create(model_, MakeRef(index_, index), info);
  }

  HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override {
    if (!kind) return E_INVALIDARG;
    if (index >= lib().types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *kind = lib().types[index].attr.typekind;
    return S_OK;
  }

  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    for (size_t i = 0; i < lib().types.size(); ++i) {
      // GUID_NULL never matches, so types without a uuid cannot be found this way.
      if (lib().types[i].attr.guid == guid && guid != GUID_NULL) return TypeInfoObject::Create(model_, MakeRef(index_, i), info);
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }

  HRESULT GetLibAttr(TLIBATTR** attr) override {
    if (!attr) return E_INVALIDARG;
    *attr = const_cast<TLIBATTR*>(&lib().attr);
    return S_OK;
  }

  HRESULT GetDocumentation(INT index, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) override {
    const Library& l = lib();
    // An index of -1 asks for the library's own documentation.
    if (index == -1) return Documentation(l, l.name, l.help, l.helpContext, name, docString, helpContext, helpFile);
    if (index < 0 || static_cast<size_t>(index) >= l.types.size()) return TYPE_E_ELEMENTNOTFOUND;
    const Type& t = l.types[index];
    return Documentation(l, t.name, t.help, t.helpContext, name, docString, helpContext, helpFile);
  }

  void ReleaseTLibAttr(TLIBATTR*) override {}

  HRESULT GetCustData(REFGUID guid, VARIANT* value) override { return CustData(lib().custom, guid, value); }

 private:
  const Library& lib() const { return model_->libs[index_]; }

  std::shared_ptr<const Model> model_;
  size_t index_;
};

HRESULT TypeInfoObject::GetContainingTypeLib(ITypeLib** lib, UINT* index) {
  if (!lib) return E_INVALIDARG;
  *lib = nullptr;
  // The reference's low half is the type's index in its library, and the high half picks the
  // library. A new library object is made on each call.
  if (index) *index = ref_ & 0xFFFF;
  return TypeLibObject::Create(model_, ref_ >> 16, lib);
}

// -- files -----------------------------------------------------------------------------

// Closes a dlopen handle on every exit.
struct ModuleHandle {
  void* h;
  ~ModuleHandle() {
    if (h) dlclose(h);
  }
};

// The size is checked before reading. A short read fails.
bool ReadFile(const std::filesystem::path& path, std::string& out) {
  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxDataSize) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.resize(static_cast<size_t>(size));
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  return static_cast<size_t>(in.gcount()) == out.size();
}

// The type data a shared library carries as its resource 1.
bool ReadModuleResource(const std::filesystem::path& path, std::string& out) {
  // The handle is closed on every return, after out has copied the data, since the data may point
  // into the module.
  ModuleHandle module{dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)};
  if (!module.h) return false;
  void* symbol = dlsym(module.h, kTypeLibResourceSymbol);
  if (!symbol) return false;
  auto get = reinterpret_cast<TypeLibResourceFunction>(symbol);
  size_t size = 0;
  // Resource 1 is requested. A null result or an oversized one fails the read.
  const char* data = get(1, &size);
  if (!data || size > kMaxDataSize) return false;
  out.assign(data, size);
  return true;
}

}  // namespace

// Parses the XML, loads and finishes the model, then returns library 0. Any BadData or XML failure
// becomes TYPE_E_CANTLOADLIBRARY, and other exceptions pass through CurrentExceptionResult.
HRESULT LoadTypeLibFromData(std::string_view data, ITypeLib** lib) {
  if (!lib) return E_INVALIDARG;
  *lib = nullptr;
  try {
    pugi::xml_document doc;
    if (!doc.load_buffer(data.data(), data.size(), pugi::parse_default, pugi::encoding_utf8)) return TYPE_E_CANTLOADLIBRARY;
    auto model = std::make_shared<Model>();
    Loader(*model).Load(doc);
    Finish(*model);
    return TypeLibObject::Create(std::move(model), 0, lib);
  } catch (const BadData&) {
    return TYPE_E_CANTLOADLIBRARY;
  } catch (...) {
    return CurrentExceptionResult();
  }
}

}  // namespace com

HRESULT LoadTypeLib(LPCOLESTR path, ITypeLib** lib) {
  if (!lib) return E_INVALIDARG;
  *lib = nullptr;
  if (!path || !*path) return E_INVALIDARG;
  std::error_code ec;
  std::filesystem::path file = std::filesystem::absolute(text::Utf16ToUtf8(path), ec);
  if (ec) return TYPE_E_CANTLOADLIBRARY;
  std::string data;
  char magic[4] = {};
  {
    std::ifstream in(file, std::ios::binary);
    // A file shorter than four bytes cannot be loaded.
    if (!in || !in.read(magic, sizeof magic)) return TYPE_E_CANTLOADLIBRARY;
  }
  // Files starting with the ELF magic are treated as shared libraries and read through their
  // resource. Any other file is read as type data itself.
  bool isModule = std::memcmp(magic, "\x7f" "ELF", 4) == 0;
  if (!(isModule ? com::ReadModuleResource(file, data) : com::ReadFile(file, data))) return TYPE_E_CANTLOADLIBRARY;
  return com::LoadTypeLibFromData(data, lib);
}

// -- registration ---------------------------------------------------------------------------

namespace com {
namespace {

// The automation marshaler that oleautomation interfaces name as their proxy/stub.
constexpr char kAutomationMarshaler[] = "{00020424-0000-0000-C000-000000000046}";
// This and HELPDIR are value subkeys of a version key. UnRegisterTypeLib ignores them when
// deciding whether registrations remain.
constexpr char kFlagsKey[] = "FLAGS";
constexpr char kHelpDirKey[] = "HELPDIR";

// Lowercase hex without a prefix: 0x409 becomes "409".
std::string Hex(uint32_t v) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, 16);
  return std::string(buf, end);
}

// Example: version 1.10 is named "1.a".
std::string VersionName(USHORT major, USHORT minor) { return Hex(major) + "." + Hex(minor); }

// Inverse of VersionName: "1.a" gives (1, 10). An empty part, a part above 0xFFFF, or "1.2.3"
// (whose second part "2.3" has trailing text) gives no value.
std::optional<std::pair<USHORT, USHORT>> ParseVersionName(std::string_view s) {
  size_t dot = s.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  uint32_t parts[2];
  std::string_view texts[2] = {s.substr(0, dot), s.substr(dot + 1)};
  for (int i = 0; i < 2; ++i) {
    auto [end, ec] = std::from_chars(texts[i].data(), texts[i].data() + texts[i].size(), parts[i], 16);
    if (texts[i].empty() || ec != std::errc() || end != texts[i].data() + texts[i].size() || parts[i] > 0xFFFF) {
      return std::nullopt;
    }
  }
  return std::make_pair(static_cast<USHORT>(parts[0]), static_cast<USHORT>(parts[1]));
}

std::string LibraryKey(REFGUID libid) {
  return registry::Join(registry::Join(registry::kClassesRoot, "TypeLib"), FormatGuid(libid));
}

std::string InterfacesKey() { return registry::Join(registry::kClassesRoot, "Interface"); }

// An unknown value gives null, which both registration functions report as E_INVALIDARG.
const char* SyskindName(SYSKIND s) {
  switch (s) {
    case SYS_WIN16: return "win16";
    case SYS_WIN32: return "win32";
    case SYS_MAC: return "mac";
    case SYS_WIN64: return "win64";
  }
  return nullptr;
}

// The registered version with the asked major number and the greatest minor number that
// is at least the asked one.
std::optional<std::string> FindVersion(REFGUID libid, USHORT major, USHORT minor) {
  // Example: with 1.0, 1.3, 1.5 and 2.0 registered, asking for 1.2 picks 1.5. A libid that is not
  // registered gives no value.
  std::vector<std::string> names;
  if (FAILED(registry::EnumSubkeys(LibraryKey(libid), names))) return std::nullopt;
  std::optional<std::string> best;
  int bestMinor = -1;
  for (const std::string& name : names) {
    auto v = ParseVersionName(name);
    // Subkey names that do not parse as versions are skipped.
    if (v && v->first == major && v->second >= minor && v->second > bestMinor) {
      bestMinor = v->second;
      best = registry::Join(LibraryKey(libid), name);
    }
  }
  return best;
}

// The locale subkey that serves `lcid`: its own, its primary language's, or the neutral one.
std::optional<std::string> FindLocale(const std::string& versionKey, LCID lcid) {
  // Example: lcid 0x0409 tries subkeys "409", then "9", then "0".
  for (LCID candidate : {lcid, lcid & 0x3FFu, 0u}) {
    std::string key = registry::Join(versionKey, Hex(candidate));
    if (registry::KeyExists(key)) return key;
  }
  return std::nullopt;
}

// Names are compared with ignoring case-insensitively. A key that cannot be enumerated counts as
// having no subkeys.
bool HasSubkeys(const std::string& key, std::initializer_list<std::string_view> ignoring = {}) {
  std::vector<std::string> names;
  if (FAILED(registry::EnumSubkeys(key, names))) return false;
  for (const std::string& n : names) {
    bool ignored = false;
    for (std::string_view i : ignoring) {
      ignored = ignored || text::EqualsIgnoreAsciiCase(n, i);
    }
    if (!ignored) return true;
  }
  return false;
}

// Interface\{IID} keys that name this library version.
HRESULT RemoveInterfaceKeys(REFGUID libid, const std::string& version) {
  std::vector<std::string> iids;
  if (FAILED(registry::EnumSubkeys(InterfacesKey(), iids))) return S_OK;  // no Interface key at all
  for (const std::string& iid : iids) {
    std::string key = registry::Join(InterfacesKey(), iid);
    std::string typelibKey = registry::Join(key, "TypeLib");
    std::optional<std::string> owner = registry::ReadValue(typelibKey);
    std::optional<std::string> ownerVersion = registry::ReadValue(typelibKey, "Version");
    std::optional<GUID> ownerId = owner ? ParseGuid(*owner) : std::nullopt;
    // The owner libid is compared after parsing, not as text, and the Version value must equal
    // this version's name exactly.
    if (ownerId && *ownerId == libid && ownerVersion && *ownerVersion == version) {
      HRESULT hr = registry::DeleteTree(key);
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

// Only dispinterfaces and interfaces flagged oleautomation or dual get keys; other types return
// S_OK untouched.
HRESULT RegisterInterface(ITypeInfo* info, const std::string& libid, const std::string& version) {
  TYPEATTR* attr = nullptr;
  HRESULT hr = info->GetTypeAttr(&attr);
  if (FAILED(hr)) return hr;
  // The attributes are copied and released at once, so nothing stays borrowed during the calls
  // that follow.
  TYPEATTR a = *attr;
  info->ReleaseTypeAttr(attr);
  bool automation = a.typekind == TKIND_DISPATCH ||
                    (a.typekind == TKIND_INTERFACE && (a.wTypeFlags & (TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDUAL)));
  if (!automation) return S_OK;
  Bstr name;
  hr = info->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  std::string key = registry::Join(InterfacesKey(), FormatGuid(a.guid));
  // The four default values are written first, then the Version value under the TypeLib key.
  const std::pair<std::string, std::string> values[] = {
      {key, name.ToUtf8()},
      {registry::Join(key, "ProxyStubClsid"), kAutomationMarshaler},
      {registry::Join(key, "ProxyStubClsid32"), kAutomationMarshaler},
      {registry::Join(key, "TypeLib"), libid},
  };
  for (const auto& [path, data] : values) {
    hr = registry::SetValue(path, "", data);
    if (FAILED(hr)) return hr;
  }
  return registry::SetValue(registry::Join(key, "TypeLib"), "Version", version);
}

}  // namespace
}  // namespace com

HRESULT RegisterTypeLib(ITypeLib* lib, LPCOLESTR fullPath, LPCOLESTR helpDir) {
  using namespace com;
  if (!lib || !fullPath || !*fullPath) return E_INVALIDARG;
  TLIBATTR* attrPtr = nullptr;
  HRESULT hr = lib->GetLibAttr(&attrPtr);
  if (FAILED(hr)) return hr;
  TLIBATTR attr = *attrPtr;
  lib->ReleaseTLibAttr(attrPtr);
  const char* sys = SyskindName(attr.syskind);
  if (!sys) return E_INVALIDARG;
  Bstr name, doc;
  hr = lib->GetDocumentation(-1, name.put(), doc.put(), nullptr, nullptr);
  if (FAILED(hr)) return hr;

  std::string path = text::Utf16ToUtf8(fullPath);
  // Without helpDir, the help directory is the folder that holds fullPath.
  std::string help = helpDir ? text::Utf16ToUtf8(helpDir) : std::filesystem::path(path).parent_path().string();
  std::string version = VersionName(attr.wMajorVerNum, attr.wMinorVerNum);
  std::string versionKey = registry::Join(LibraryKey(attr.guid), version);
  // The version key's default value is the doc string, or the name when the doc string is empty.
  // The path always goes under locale 0.
  const std::pair<std::string, std::string> values[] = {
      {versionKey, doc.empty() ? name.ToUtf8() : doc.ToUtf8()},
      {registry::Join(versionKey, kFlagsKey), Hex(attr.wLibFlags)},
      {registry::Join(versionKey, kHelpDirKey), help},
      {registry::Join(registry::Join(versionKey, "0"), sys), path},
  };
  for (const auto& [key, data] : values) {
    hr = registry::SetValue(key, "", data);
    if (FAILED(hr)) return hr;
  }
  std::string libid = FormatGuid(attr.guid);
  // Types are registered in order, and the first failure stops the loop, leaving earlier keys in
  // place.
  for (UINT i = 0, n = lib->GetTypeInfoCount(); i < n; ++i) {
    ComPtr<ITypeInfo> info;
    hr = lib->GetTypeInfo(i, info.put());
    if (SUCCEEDED(hr)) hr = RegisterInterface(info.get(), libid, version);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT UnRegisterTypeLib(REFGUID libid, USHORT major, USHORT minor, LCID lcid, SYSKIND syskind) {
  using namespace com;
  const char* sys = SyskindName(syskind);
  if (!sys) return E_INVALIDARG;
  std::string version = VersionName(major, minor);
  std::string versionKey = registry::Join(LibraryKey(libid), version);
  if (!registry::KeyExists(versionKey)) return TYPE_E_LIBNOTREGISTERED;
  std::optional<std::string> localeKey = FindLocale(versionKey, lcid);
  // The version, a locale serving lcid, and the syskind entry under it must all exist.
  if (!localeKey || !registry::KeyExists(registry::Join(*localeKey, sys))) return TYPE_E_LIBNOTREGISTERED;

  HRESULT hr = registry::DeleteTree(registry::Join(*localeKey, sys));
  // The locale key is removed once its last syskind entry is gone.
  if (SUCCEEDED(hr) && !HasSubkeys(*localeKey)) hr = registry::DeleteTree(*localeKey);
  // The interfaces and the version key go with the last registration of this version.
  if (SUCCEEDED(hr) && !HasSubkeys(versionKey, {kFlagsKey, kHelpDirKey})) {
    // Interfaces are matched by libid and version name, so interfaces registered by other versions
    // keep their keys.
    hr = RemoveInterfaceKeys(libid, version);
    if (SUCCEEDED(hr)) hr = registry::DeleteTree(versionKey);
    // The libid key itself goes once no version remains under it.
    if (SUCCEEDED(hr) && !HasSubkeys(LibraryKey(libid))) hr = registry::DeleteTree(LibraryKey(libid));
  }
  return hr;
}

HRESULT QueryPathOfRegTypeLib(REFGUID libid, USHORT major, USHORT minor, LCID lcid, BSTR* path) {
  using namespace com;
  if (!path) return E_INVALIDARG;
  *path = nullptr;
  std::optional<std::string> versionKey = FindVersion(libid, major, minor);
  if (!versionKey) return TYPE_E_LIBNOTREGISTERED;
  std::optional<std::string> localeKey = FindLocale(*versionKey, lcid);
  if (!localeKey) return TYPE_E_LIBNOTREGISTERED;
  // Only the win32 entry is read, whatever syskind was registered.
  std::optional<std::string> file = registry::ReadValue(registry::Join(*localeKey, SyskindName(SYS_WIN32)));
  if (!file || file->empty()) return TYPE_E_LIBNOTREGISTERED;
  *path = Bstr::FromUtf8(*file).Detach();
  return *path ? S_OK : E_OUTOFMEMORY;
}

HRESULT LoadRegTypeLib(REFGUID libid, USHORT major, USHORT minor, LCID lcid, ITypeLib** lib) {
  if (!lib) return E_INVALIDARG;
  *lib = nullptr;
  com::Bstr path;
  // The path is looked up first and loaded as a file. The Bstr frees it on return.
  HRESULT hr = QueryPathOfRegTypeLib(libid, major, minor, lcid, path.put());
  if (FAILED(hr)) return hr;
  return LoadTypeLib(path.get(), lib);
}
