// The type-library run time over a small fixture library: reading types, members and
// references, loading from a data file and from a module, registration with the
// version rule, and refusal of broken type data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "idl/IdlFixture.h"
#include "platform/com/bstr.h"
#include "platform/com/module.h"
#include "platform/com/registry.h"
#include "platform/com/typelib.h"
#include "tests/tools/idl/typeinfo_reading.h"
#include "platform/text/encoding.h"

namespace {

namespace fs = std::filesystem;
namespace reg = com::registry;
using com::Bstr;
using com::ComPtr;
using typeinfo_reading::Attr;
using typeinfo_reading::Doc;
using typeinfo_reading::Name;

// The fixture's library id. It is compared against the library attributes and also forms the
// TypeLib registry key.
constexpr GUID kLibId = LIBID_IdlFixtureLib;
// The fixture library carries text under this id. IFixture answers it with an empty variant, so
// custom data is read per type and is not inherited from the library.
constexpr GUID kCustomText = com::MakeGuid("5E1F0000-0000-4000-8000-0000000000C0");
// IFixture carries the number 42 (VT_I4) under this id.
constexpr GUID kCustomNumber = com::MakeGuid("5E1F0000-0000-4000-8000-0000000000C1");
// IFixture carries the text "library_block" under this id.
constexpr GUID kLibraryBlock = com::MakeGuid("8AFCDA7F-33B7-3120-86A8-754D2C0C0578");

// The type-library entry points take UTF-16 paths, so the UTF-8 fixture paths are converted first.
std::u16string U16(const std::string& s) { return text::Utf8ToUtf16(s); }

// Returns a member's name followed by its parameter names. At most eight are requested, which
// covers every fixture member, and only the `count` entries actually written are read back.
std::vector<std::string> Names(ITypeInfo* info, MEMBERID memid) {
  BSTR names[8] = {};
  UINT count = 0;
  EXPECT_EQ(info->GetNames(memid, names, 8, &count), S_OK);
  std::vector<std::string> out;
  // Adopting each BSTR hands it to a temporary Bstr, which frees it once it has been converted.
  for (UINT i = 0; i < count; ++i) out.push_back(Bstr::Adopt(names[i]).ToUtf8());
  return out;
}

// On failure this records a test failure but still returns, so the result is then an empty
// pointer.
ComPtr<ITypeInfo> Info(ITypeLib* lib, UINT index) {
  ComPtr<ITypeInfo> info;
  EXPECT_EQ(lib->GetTypeInfo(index, info.put()), S_OK);
  return info;
}

// Resolves an HREFTYPE, taken from a parameter type or an implemented-type slot, to the type it
// names.
ComPtr<ITypeInfo> Referenced(ITypeInfo* from, HREFTYPE ref) {
  ComPtr<ITypeInfo> info;
  EXPECT_EQ(from->GetRefTypeInfo(ref, info.put()), S_OK);
  return info;
}

// `hr` comes from a GetCustData call in the argument list, so `v` is already filled when this body
// runs. A BSTR is adopted and freed; any other kind is cleared. Setting VT_EMPTY afterwards lets
// callers reuse `v` without it pointing at a freed string.
std::string CustomText(HRESULT hr, VARIANT& v) {
  EXPECT_EQ(hr, S_OK);
  std::string s = v.vt == VT_BSTR ? Bstr::Adopt(v.bstrVal).ToUtf8() : "<not text>";
  if (v.vt != VT_BSTR) VariantClear(&v);
  v.vt = VT_EMPTY;
  return s;
}

// Each test runs against a fresh temporary directory. The directory is exported through
// reg::kPlatformRootVariable and deleted with its contents afterwards.
class TypeLibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so it needs the writable buffer from data().
    std::string pattern = (fs::temp_directory_path() / "vltq-typelib-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // root_ is set only after mkdtemp has written the real name into the buffer.
    root_ = pattern;
    ::setenv(reg::kPlatformRootVariable, root_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv(reg::kPlatformRootVariable);
    fs::remove_all(root_);
  }

  // Loads the data file named by FIXTURE_TYPEDATA. On failure it flags the error and returns an
  // empty pointer, so callers that dereference it ASSERT first.
  static ComPtr<ITypeLib> LoadFixture() {
    ComPtr<ITypeLib> lib;
    EXPECT_EQ(LoadTypeLib(U16(FIXTURE_TYPEDATA).c_str(), lib.put()), S_OK);
    return lib;
  }

  // The temporary directory created in SetUp and removed in TearDown.
  fs::path root_;
};

TEST_F(TypeLibTest, LibraryListsItsTypesInDeclarationOrder) {
  ComPtr<ITypeLib> lib = LoadFixture();
  ASSERT_TRUE(lib);
  // ASSERT rather than EXPECT, because the loop below reads exactly four entries.
  ASSERT_EQ(lib->GetTypeInfoCount(), 4u);
  const std::pair<const char*, TYPEKIND> expected[] = {
      {"FixtureModeEnum", TKIND_ENUM}, {"IFixture", TKIND_INTERFACE}, {"INotAutomation", TKIND_INTERFACE}, {"Fixture", TKIND_COCLASS}};
  for (UINT i = 0; i < 4; ++i) {
    TYPEKIND kind{};
    EXPECT_EQ(lib->GetTypeInfoType(i, &kind), S_OK);
    EXPECT_EQ(kind, expected[i].second);
    EXPECT_EQ(Name(Info(lib.get(), i).get()), expected[i].first);
  }

  // The attribute block belongs to the library and must be handed back through ReleaseTLibAttr.
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, kLibId);
  EXPECT_EQ(attr->lcid, 0x409u);
  EXPECT_EQ(attr->syskind, SYS_WIN32);
  EXPECT_EQ(attr->wMajorVerNum, 2);
  EXPECT_EQ(attr->wMinorVerNum, 3);
  lib->ReleaseTLibAttr(attr);

  Bstr name, doc, file;
  // 99 is a sentinel value, so the check shows the call really writes the library's help context
  // of 0.
  DWORD context = 99;
  // Index -1 asks for the library's own name, docstring, help context and help file.
  ASSERT_EQ(lib->GetDocumentation(-1, name.put(), doc.put(), &context, file.put()), S_OK);
  EXPECT_EQ(name.ToUtf8(), "IdlFixtureLib");
  EXPECT_EQ(doc.ToUtf8(), "Fixture library");
  EXPECT_EQ(file.ToUtf8(), "Fixture.chm");
  EXPECT_EQ(context, 0u);
  // The context and help-file outputs are optional, so passing nullptr for them is accepted.
  ASSERT_EQ(lib->GetDocumentation(3, name.put(), doc.put(), nullptr, nullptr), S_OK);
  EXPECT_EQ(name.ToUtf8(), "Fixture");
  EXPECT_EQ(doc.ToUtf8(), "Fixture class");

  VARIANT v;
  EXPECT_EQ(CustomText(lib->GetCustData(kCustomText, &v), v), "library value");

  // Looks the type up by its GUID instead of its position.
  ComPtr<ITypeInfo> byGuid;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_INotAutomation, byGuid.put()), S_OK);
  EXPECT_EQ(Name(byGuid.get()), "INotAutomation");
}

TEST_F(TypeLibTest, InterfaceDescribesItsFunctionsAndParameters) {
  ComPtr<ITypeLib> lib = LoadFixture();
  ComPtr<ITypeInfo> itf = Info(lib.get(), 1);
  TYPEATTR a = Attr(itf.get());
  EXPECT_EQ(a.guid, IID_IFixture);
  EXPECT_EQ(a.typekind, TKIND_INTERFACE);
  // cFuncs counts only IFixture's own five functions. cbSizeVft also covers the five inherited
  // slots: 5 + 5 = 10 pointers.
  EXPECT_EQ(a.cFuncs, 5);
  EXPECT_EQ(a.cVars, 0);
  // One implemented type: the base interface from the imported library.
  EXPECT_EQ(a.cImplTypes, 1);
  EXPECT_EQ(a.wTypeFlags, TYPEFLAG_FOLEAUTOMATION);
  EXPECT_EQ(a.cbSizeVft, 10 * sizeof(void*));
  EXPECT_EQ(a.wMajorVerNum, 0);
  EXPECT_EQ(a.lcid, 0x409u);

  // (memid, invoke kind, parameters, slot): the two accessors share one id.
  const struct { MEMBERID memid; INVOKEKIND kind; SHORT params; SHORT optional; } funcs[] = {
      {0x60020000, INVOKE_PROPERTYGET, 1, 0}, {0x60020000, INVOKE_PROPERTYPUT, 1, 0},
      {0x60020001, INVOKE_FUNC, 4, 0},        {0x60020002, INVOKE_PROPERTYGET, 2, 0},
      {0x60020003, INVOKE_FUNC, 2, 1}};
  // Functions are returned in declaration order, the get and put of Frequency first.
  for (UINT i = 0; i < 5; ++i) {
    FUNCDESC* f = nullptr;
    ASSERT_EQ(itf->GetFuncDesc(i, &f), S_OK);
    EXPECT_EQ(f->memid, funcs[i].memid) << i;
    EXPECT_EQ(f->invkind, funcs[i].kind) << i;
    EXPECT_EQ(f->cParams, funcs[i].params) << i;
    EXPECT_EQ(f->cParamsOpt, funcs[i].optional) << i;
    // Own functions start after the base's five slots. For example, i = 2 on a 64-bit build gives
    // (5 + 2) * 8 = 56.
    EXPECT_EQ(f->oVft, static_cast<SHORT>((5 + i) * sizeof(void*))) << i;
    EXPECT_EQ(f->funckind, FUNC_PUREVIRTUAL);
    EXPECT_EQ(f->elemdescFunc.tdesc.vt, VT_HRESULT);
    itf->ReleaseFuncDesc(f);
  }
  FUNCDESC* f = nullptr;
  // Index 5 is one past the last function.
  EXPECT_EQ(itf->GetFuncDesc(5, &f), TYPE_E_ELEMENTNOTFOUND);

  // Configure([in] FixtureModeEnum, [in] SAFEARRAY(double)*, [in, out] VARIANT*, [out, retval] IFixtureBase**)
  ASSERT_EQ(itf->GetFuncDesc(2, &f), S_OK);
  // cParams element descriptors, owned by f and valid only until ReleaseFuncDesc.
  const ELEMDESC* p = f->lprgelemdescParam;
  EXPECT_EQ(p[0].tdesc.vt, VT_USERDEFINED);
  // An enumeration-typed parameter is VT_USERDEFINED, and its hreftype resolves to the enum's own
  // type info.
  EXPECT_EQ(Name(Referenced(itf.get(), p[0].tdesc.hreftype).get()), "FixtureModeEnum");
  EXPECT_EQ(p[0].paramdesc.wParamFlags, PARAMFLAG_FIN);
  // The ASSERTs guard each lptdesc dereference, so a wrong shape stops the test before a bad
  // pointer is followed.
  ASSERT_EQ(p[1].tdesc.vt, VT_PTR);
  ASSERT_EQ(p[1].tdesc.lptdesc->vt, VT_SAFEARRAY);
  EXPECT_EQ(p[1].tdesc.lptdesc->lptdesc->vt, VT_R8);
  ASSERT_EQ(p[2].tdesc.vt, VT_PTR);
  EXPECT_EQ(p[2].tdesc.lptdesc->vt, VT_VARIANT);
  EXPECT_EQ(p[2].paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOUT);
  // IFixtureBase** is encoded as PTR -> PTR -> USERDEFINED.
  ASSERT_EQ(p[3].tdesc.vt, VT_PTR);
  ASSERT_EQ(p[3].tdesc.lptdesc->vt, VT_PTR);
  ASSERT_EQ(p[3].tdesc.lptdesc->lptdesc->vt, VT_USERDEFINED);
  EXPECT_EQ(Name(Referenced(itf.get(), p[3].tdesc.lptdesc->lptdesc->hreftype).get()), "IFixtureBase");
  EXPECT_EQ(p[3].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
  itf->ReleaseFuncDesc(f);
  ASSERT_EQ(itf->GetFuncDesc(4, &f), S_OK);
  // The fifth function's first parameter is the optional one counted by cParamsOpt, and it has a
  // default value.
  EXPECT_EQ(f->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT);
  itf->ReleaseFuncDesc(f);

  // Names: the member, then its named parameters (a put value has none).
  EXPECT_EQ(Names(itf.get(), 0x60020001), (std::vector<std::string>{"Configure", "Mode", "Data", "Extra", "val"}));
  EXPECT_EQ(Names(itf.get(), 0x60020000), (std::vector<std::string>{"Frequency", "val"}));
  // With room for only one name, only the member's name comes back and count is 1.
  BSTR one[1] = {};
  UINT count = 0;
  EXPECT_EQ(itf->GetNames(0x60020001, one, 1, &count), S_OK);
  EXPECT_EQ(count, 1u);
  // Adopting the single name frees it.
  Bstr::Adopt(one[0]);
  // Asking for an unknown member id fails rather than returning zero names.
  EXPECT_EQ(itf->GetNames(0x12345, one, 1, &count), TYPE_E_ELEMENTNOTFOUND);

  EXPECT_EQ(Name(itf.get(), 0x60020001), "Configure");
  EXPECT_EQ(Doc(itf.get(), 0x60020001), "Configures.");
  // Without a member id, the documentation is the interface's own.
  EXPECT_EQ(Doc(itf.get()), "Derived interface");
  Bstr file;
  // A member's help file is the one the library declares.
  ASSERT_EQ(itf->GetDocumentation(0x60020000, nullptr, nullptr, nullptr, file.put()), S_OK);
  EXPECT_EQ(file.ToUtf8(), "Fixture.chm");
  EXPECT_EQ(itf->GetDocumentation(0x777, nullptr, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);

  VARIANT v;
  // The block text and the number are both stored on the interface itself.
  EXPECT_EQ(CustomText(itf->GetCustData(kLibraryBlock, &v), v), "library_block");
  ASSERT_EQ(itf->GetCustData(kCustomNumber, &v), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 42);
  // `v` was left VT_EMPTY by CustomText and holds only an integer since then, so it can be reused
  // without clearing.
  ASSERT_EQ(itf->GetCustData(kCustomText, &v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST_F(TypeLibTest, BaseInterfaceComesFromTheImportedLibrary) {
  ComPtr<ITypeLib> lib = LoadFixture();
  ComPtr<ITypeInfo> itf = Info(lib.get(), 1);
  HREFTYPE ref = 0;
  ASSERT_EQ(itf->GetRefTypeOfImplType(0, &ref), S_OK);
  // The failed call may have written to `ref`, so the base reference is read again before it is
  // used.
  EXPECT_EQ(itf->GetRefTypeOfImplType(1, &ref), TYPE_E_ELEMENTNOTFOUND);
  ASSERT_EQ(itf->GetRefTypeOfImplType(0, &ref), S_OK);
  ComPtr<ITypeInfo> base = Referenced(itf.get(), ref);
  EXPECT_EQ(Name(base.get()), "IFixtureBase");
  EXPECT_EQ(Attr(base.get()).guid, IID_IFixtureBase);
  // The base has five slots: IUnknown's three plus two of its own.
  EXPECT_EQ(Attr(base.get()).cbSizeVft, 5 * sizeof(void*));

  ComPtr<ITypeLib> owner;
  // 9 is a sentinel, so the check shows the index is really written.
  UINT index = 9;
  ASSERT_EQ(base->GetContainingTypeLib(owner.put(), &index), S_OK);
  EXPECT_EQ(index, 0u);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(owner->GetLibAttr(&attr), S_OK);
  // The base's owner is the imported base library at version 1, not the fixture library.
  EXPECT_EQ(attr->guid, LIBID_IdlFixtureBaseLib);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  owner->ReleaseTLibAttr(attr);

  // The derived interface answers for its base's members too; the base's base is IUnknown.
  EXPECT_EQ(Names(itf.get(), 1), (std::vector<std::string>{"Name", "val"}));
  EXPECT_EQ(Doc(itf.get(), 1), "Name of the thing.");
  ASSERT_EQ(base->GetRefTypeOfImplType(0, &ref), S_OK);
  ComPtr<ITypeInfo> unknown = Referenced(base.get(), ref);
  EXPECT_EQ(Name(unknown.get()), "IUnknown");
  // IUnknown sits at the root: it has no implemented types, so slot 0 is not found.
  EXPECT_EQ(Attr(unknown.get()).cImplTypes, 0);
  EXPECT_EQ(unknown->GetRefTypeOfImplType(0, &ref), TYPE_E_ELEMENTNOTFOUND);

  ComPtr<ITypeInfo> bogus;
  // A reference value that no descriptor handed out is rejected.
  EXPECT_EQ(itf->GetRefTypeInfo(0xFFFF0000u, bogus.put()), TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(TypeLibTest, EnumerationAndCoclass) {
  ComPtr<ITypeLib> lib = LoadFixture();
  ComPtr<ITypeInfo> e = Info(lib.get(), 0);
  TYPEATTR a = Attr(e.get());
  EXPECT_EQ(a.typekind, TKIND_ENUM);
  // ASSERT, because the loop reads three constants.
  ASSERT_EQ(a.cVars, 3);
  const std::pair<const char*, int32_t> values[] = {
      {"FixtureModeOff", 0}, {"FixtureModeOn", 1}, {"FixtureModeError", static_cast<int32_t>(0x80044210u)}};
  for (UINT i = 0; i < 3; ++i) {
    VARDESC* v = nullptr;
    ASSERT_EQ(e->GetVarDesc(i, &v), S_OK);
    EXPECT_EQ(v->varkind, VAR_CONST);
    EXPECT_EQ(v->lpvarValue->vt, VT_I4);
    EXPECT_EQ(v->lpvarValue->lVal, values[i].second);
    // Each constant has exactly one name and no parameters.
    EXPECT_EQ(Names(e.get(), v->memid), std::vector<std::string>{values[i].first});
    e->ReleaseVarDesc(v);
  }
  VARDESC* v = nullptr;
  ASSERT_EQ(e->GetVarDesc(1, &v), S_OK);
  EXPECT_EQ(Doc(e.get(), v->memid), "Switched on.");
  EXPECT_EQ(Doc(e.get()), "Modes.");

  // The coclass is the fourth type in declaration order.
  ComPtr<ITypeInfo> c = Info(lib.get(), 3);
  a = Attr(c.get());
  EXPECT_EQ(a.typekind, TKIND_COCLASS);
  EXPECT_EQ(a.guid, CLSID_Fixture);
  EXPECT_EQ(a.wTypeFlags, TYPEFLAG_FCANCREATE);
  // Comparing as a pair makes a failure print both version numbers together.
  EXPECT_EQ((std::pair<int, int>(a.wMajorVerNum, a.wMinorVerNum)), (std::pair<int, int>(1, 0)));
  ASSERT_EQ(a.cImplTypes, 3);
  // Only the first implemented interface carries the default flag; the others have no flags.
  const std::pair<const char*, INT> impls[] = {{"IFixture", IMPLTYPEFLAG_FDEFAULT}, {"IFixtureBase", 0}, {"INotAutomation", 0}};
  for (UINT i = 0; i < 3; ++i) {
    HREFTYPE ref = 0;
    // -1 is a sentinel, so a flags value of 0 is proven to have been written.
    INT flags = -1;
    ASSERT_EQ(c->GetRefTypeOfImplType(i, &ref), S_OK);
    ASSERT_EQ(c->GetImplTypeFlags(i, &flags), S_OK);
    EXPECT_EQ(Name(Referenced(c.get(), ref).get()), impls[i].first);
    EXPECT_EQ(flags, impls[i].second);
  }
  INT flags = 0;
  // Index 3 is one past the coclass's three implemented types.
  EXPECT_EQ(c->GetImplTypeFlags(3, &flags), TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(TypeLibTest, ModuleCarriesItsTypeDataAsResource) {
  ComPtr<ITypeLib> lib;
  // The same four types load from a module that carries the type data as a resource.
  ASSERT_EQ(LoadTypeLib(U16(FIXTURE_MODULE).c_str(), lib.put()), S_OK);
  EXPECT_EQ(lib->GetTypeInfoCount(), 4u);
  ComPtr<ITypeInfo> c;
  EXPECT_EQ(lib->GetTypeInfoOfGuid(CLSID_Fixture, c.put()), S_OK);

  // A module without type data, a missing file and a file that is not type data.
  std::string runtime = com::ModulePath(reinterpret_cast<const void*>(&LoadTypeLib)).string();
  EXPECT_EQ(LoadTypeLib(U16(runtime).c_str(), lib.put()), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(LoadTypeLib(u"/nonexistent/lib.xml", lib.put()), TYPE_E_CANTLOADLIBRARY);
  // After the failed loads, `lib` holds nothing, so a failed load leaves no library in its output.
  EXPECT_FALSE(lib);
  // The temporary stream is written and closed at the end of this statement, before the load reads
  // the file.
  std::ofstream((root_ / "junk.tlb").string()) << "not type data";
  EXPECT_EQ(LoadTypeLib(U16((root_ / "junk.tlb").string()).c_str(), lib.put()), TYPE_E_CANTLOADLIBRARY);
  // A null path is reported as an invalid argument, distinct from a file that cannot be loaded.
  EXPECT_EQ(LoadTypeLib(nullptr, lib.put()), E_INVALIDARG);
}

TEST_F(TypeLibTest, BrokenTypeDataIsRefused) {
  // The library element is left open so each case can append children and the closing tags.
  const std::string lib = R"(<library name="L" uuid="{5E1F0000-0000-4000-8000-000000000099}" major="1" minor="0" lcid="0" syskind="1" flags="0">)";
  // The interface start tag is left unclosed so a case can add a base attribute or close it and
  // add children.
  const std::string itf = R"(<interface name="I" uuid="{5E1F0000-0000-4000-8000-000000000098}" major="0" minor="0" flags="0" vtable="4")";
  const struct { const char* what; std::string data; } cases[] = {
      {"not XML", "<typedata format=\"1\"><library"},
      {"another format", "<typedata format=\"2\">" + lib + "</library></typedata>"},
      {"no library", "<typedata format=\"1\"></typedata>"},
      {"bad GUID", "<typedata format=\"1\"><library name=\"L\" uuid=\"{nope}\" major=\"1\" minor=\"0\" lcid=\"0\" syskind=\"1\" flags=\"0\"/></typedata>"},
      {"version out of range", "<typedata format=\"1\"><library name=\"L\" uuid=\"{5E1F0000-0000-4000-8000-000000000099}\" major=\"70000\" minor=\"0\" lcid=\"0\" syskind=\"1\" flags=\"0\"/></typedata>"},
      {"unknown element", "<typedata format=\"1\">" + lib + "<struct name=\"S\"/></library></typedata>"},
      {"unknown type", "<typedata format=\"1\">" + lib + itf + "><func name=\"F\" memid=\"1\" invkind=\"1\" flags=\"0\"><param type=\"user:Nowhere\" flags=\"1\"/></func></interface></library></typedata>"},
      {"bad type code", "<typedata format=\"1\">" + lib + itf + "><func name=\"F\" memid=\"1\" invkind=\"1\" flags=\"0\"><param type=\"ptr(r8\" flags=\"1\"/></func></interface></library></typedata>"},
      {"type nested too deep", "<typedata format=\"1\">" + lib + itf + "><func name=\"F\" memid=\"1\" invkind=\"1\" flags=\"0\"><param type=\"ptr(ptr(ptr(ptr(ptr(ptr(ptr(ptr(ptr(ptr(r8))))))))))\" flags=\"1\"/></func></interface></library></typedata>"},
      {"bad invoke kind", "<typedata format=\"1\">" + lib + itf + "><func name=\"F\" memid=\"1\" invkind=\"3\" flags=\"0\"/></interface></library></typedata>"},
      {"more functions than slots", "<typedata format=\"1\">" + lib + R"(<interface name="I" uuid="{5E1F0000-0000-4000-8000-000000000098}" major="0" minor="0" flags="0" vtable="0"><func name="F" memid="1" invkind="1" flags="0"/></interface></library></typedata>)"},
      {"base loop", "<typedata format=\"1\">" + lib + itf + " base=\"J\"/>" + R"(<interface name="J" major="0" minor="0" flags="0" vtable="4" base="I"/></library></typedata>)"},
      {"coclass of an enumeration", "<typedata format=\"1\">" + lib + R"(<enum name="E" major="0" minor="0" flags="0"/><coclass name="C" major="0" minor="0" flags="0"><impl ref="E" flags="0"/></coclass></library></typedata>)"},
      {"two types of one name", "<typedata format=\"1\">" + lib + R"(<enum name="E" major="0" minor="0" flags="0"/><enum name="E" major="0" minor="0" flags="0"/></library></typedata>)"},
      {"number with junk", "<typedata format=\"1\">" + lib + R"(<enum name="E" major="0" minor="0" flags="0"><const name="A" memid="1" value="12abc"/></enum></library></typedata>)"},
  };
  // Every broken input must fail with TYPE_E_CANTLOADLIBRARY and leave the output empty.
  for (const auto& c : cases) {
    ComPtr<ITypeLib> out;
    EXPECT_EQ(com::LoadTypeLibFromData(c.data, out.put()), TYPE_E_CANTLOADLIBRARY) << c.what;
    EXPECT_FALSE(out) << c.what;
  }
  ComPtr<ITypeLib> ok;
  // The shared prefix on its own loads with zero types, so each case above fails only because of
  // its own defect.
  EXPECT_EQ(com::LoadTypeLibFromData("<typedata format=\"1\">" + lib + "</library></typedata>", ok.put()), S_OK);
  EXPECT_EQ(ok->GetTypeInfoCount(), 0u);
}

TEST_F(TypeLibTest, RegistrationWritesTheKeysAndUnregistrationRemovesThem) {
  ComPtr<ITypeLib> lib = LoadFixture();
  const std::string path = FIXTURE_TYPEDATA;
  ASSERT_EQ(RegisterTypeLib(lib.get(), U16(path).c_str(), u"/opt/help"), S_OK);
  // Registration keys are TypeLib\{library id}\major.minor, here 2.3 from the library's
  // attributes.
  const std::string key = "HKEY_CLASSES_ROOT\\TypeLib\\" + com::FormatGuid(kLibId) + "\\2.3";
  EXPECT_EQ(reg::ReadValue(key), "Fixture library");
  EXPECT_EQ(reg::ReadValue(key + "\\FLAGS"), "0");
  EXPECT_EQ(reg::ReadValue(key + "\\HELPDIR"), "/opt/help");
  // The data-file path is stored under the 0\win32 subkey.
  EXPECT_EQ(reg::ReadValue(key + "\\0\\win32"), path);

  // Each oleautomation interface of this library gets an Interface key pointing back to the
  // library id and version.
  const std::string itf = "HKEY_CLASSES_ROOT\\Interface\\" + com::FormatGuid(IID_IFixture);
  EXPECT_EQ(reg::ReadValue(itf), "IFixture");
  EXPECT_EQ(reg::ReadValue(itf + "\\ProxyStubClsid32"), "{00020424-0000-0000-C000-000000000046}");
  EXPECT_EQ(reg::ReadValue(itf + "\\ProxyStubClsid"), "{00020424-0000-0000-C000-000000000046}");
  EXPECT_EQ(reg::ReadValue(itf + "\\TypeLib"), com::FormatGuid(kLibId));
  EXPECT_EQ(reg::ReadValue(itf + "\\TypeLib", "Version"), "2.3");
  // Not oleautomation, and not this library's: no keys.
  EXPECT_FALSE(reg::KeyExists("HKEY_CLASSES_ROOT\\Interface\\" + com::FormatGuid(IID_INotAutomation)));
  EXPECT_FALSE(reg::KeyExists("HKEY_CLASSES_ROOT\\Interface\\" + com::FormatGuid(IID_IFixtureBase)));

  // Without a help folder the file's folder is the help folder.
  ASSERT_EQ(RegisterTypeLib(lib.get(), u"/some/where/fixture.xml", nullptr), S_OK);
  EXPECT_EQ(reg::ReadValue(key + "\\HELPDIR"), "/some/where");
  // Registering again with the real path leaves the fixture loadable for the checks below.
  ASSERT_EQ(RegisterTypeLib(lib.get(), U16(path).c_str(), nullptr), S_OK);

  // Someone else's interface key stays.
  const std::string other = "HKEY_CLASSES_ROOT\\Interface\\{5E1F0000-0000-4000-8000-0000000000FF}";
  ASSERT_EQ(reg::SetValue(other + "\\TypeLib", "", "{5E1F0000-0000-4000-8000-0000000000FE}"), S_OK);
  ASSERT_EQ(reg::SetValue(other + "\\TypeLib", "Version", "2.3"), S_OK);

  // 2.3 was the only version, so the whole TypeLib\{library id} key goes, along with IFixture's
  // Interface key.
  EXPECT_EQ(UnRegisterTypeLib(kLibId, 2, 3, 0x409, SYS_WIN32), S_OK);
  EXPECT_FALSE(reg::KeyExists("HKEY_CLASSES_ROOT\\TypeLib\\" + com::FormatGuid(kLibId)));
  EXPECT_FALSE(reg::KeyExists(itf));
  EXPECT_TRUE(reg::KeyExists(other));
  ComPtr<ITypeLib> none;
  EXPECT_EQ(LoadRegTypeLib(kLibId, 2, 3, 0, none.put()), TYPE_E_LIBNOTREGISTERED);
  // A second unregistration finds nothing left to remove.
  EXPECT_EQ(UnRegisterTypeLib(kLibId, 2, 3, 0, SYS_WIN32), TYPE_E_LIBNOTREGISTERED);
  EXPECT_EQ(RegisterTypeLib(nullptr, u"/x", nullptr), E_INVALIDARG);
}

TEST_F(TypeLibTest, LoadRegTypeLibKeepsTheVersionRule) {
  ComPtr<ITypeLib> lib = LoadFixture();
  ASSERT_EQ(RegisterTypeLib(lib.get(), U16(FIXTURE_TYPEDATA).c_str(), nullptr), S_OK);
  // A second minor version of the same major, registered by hand at another path.
  const std::string lib25 = "HKEY_CLASSES_ROOT\\TypeLib\\" + com::FormatGuid(kLibId) + "\\2.5\\0\\win32";
  ASSERT_EQ(reg::SetValue(lib25, "", "/elsewhere/fixture25.xml"), S_OK);

  // A request is answered by the greatest registered minor of the same major, provided it is at
  // least the one asked for. For example, 2.0 -> 2.5, while 2.6 -> not registered.
  const struct { USHORT major, minor; HRESULT hr; const char* path; } cases[] = {
      {2, 0, S_OK, "/elsewhere/fixture25.xml"},  // the greatest minor of major 2
      {2, 3, S_OK, "/elsewhere/fixture25.xml"},
      {2, 5, S_OK, "/elsewhere/fixture25.xml"},
      {2, 6, TYPE_E_LIBNOTREGISTERED, nullptr},
      {1, 0, TYPE_E_LIBNOTREGISTERED, nullptr},  // another major never answers
      {3, 0, TYPE_E_LIBNOTREGISTERED, nullptr},
  };
  for (const auto& c : cases) {
    Bstr path;
    EXPECT_EQ(QueryPathOfRegTypeLib(kLibId, c.major, c.minor, 0, path.put()), c.hr) << c.major << "." << c.minor;
    if (c.path) {
      EXPECT_EQ(path.ToUtf8(), c.path) << c.major << "." << c.minor;
    }
  }

  // Remove 2.5 again: 2.0 now loads the registered 2.3, in any locale.
  ASSERT_EQ(reg::DeleteTree("HKEY_CLASSES_ROOT\\TypeLib\\" + com::FormatGuid(kLibId) + "\\2.5"), S_OK);
  // The registration sits under 0\win32, yet every locale tried here finds it.
  for (LCID lcid : {0u, 0x409u, 0x809u}) {
    ComPtr<ITypeLib> loaded;
    ASSERT_EQ(LoadRegTypeLib(kLibId, 2, 0, lcid, loaded.put()), S_OK) << lcid;
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(loaded->GetLibAttr(&attr), S_OK);
    EXPECT_EQ(attr->wMinorVerNum, 3);
    loaded->ReleaseTLibAttr(attr);
  }
  ComPtr<ITypeLib> unknown;
  // An id that was never registered is not found.
  EXPECT_EQ(LoadRegTypeLib(com::MakeGuid("5E1F0000-0000-4000-8000-0000000000EE"), 1, 0, 0, unknown.put()),
            TYPE_E_LIBNOTREGISTERED);
}

TEST_F(TypeLibTest, UnregisteringOneVersionLeavesAnother) {
  ComPtr<ITypeLib> lib = LoadFixture();
  ASSERT_EQ(RegisterTypeLib(lib.get(), U16(FIXTURE_TYPEDATA).c_str(), nullptr), S_OK);
  const std::string base = "HKEY_CLASSES_ROOT\\TypeLib\\" + com::FormatGuid(kLibId);
  // 2.7 is registered by hand and points at the same data file.
  ASSERT_EQ(reg::SetValue(base + "\\2.7\\0\\win32", "", FIXTURE_TYPEDATA), S_OK);
  // Unregistering 2.3 must remove only that version key.
  EXPECT_EQ(UnRegisterTypeLib(kLibId, 2, 3, 0, SYS_WIN32), S_OK);
  EXPECT_FALSE(reg::KeyExists(base + "\\2.3"));
  EXPECT_TRUE(reg::KeyExists(base + "\\2.7"));
  ComPtr<ITypeLib> loaded;
  // Major 2 now resolves through 2.7.
  EXPECT_EQ(LoadRegTypeLib(kLibId, 2, 0, 0, loaded.put()), S_OK);
}

TEST_F(TypeLibTest, ClientKnowingOnlyTheLibraryIdReadsItBack) {
  {
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(LoadTypeLib(U16(FIXTURE_MODULE).c_str(), lib.put()), S_OK);
    // The module path is what gets registered, so the load by id reads the module.
    ASSERT_EQ(RegisterTypeLib(lib.get(), U16(FIXTURE_MODULE).c_str(), nullptr), S_OK);
  }
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadRegTypeLib(kLibId, 2, 0, 0, lib.put()), S_OK);
  ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(CLSID_Fixture, coclass.put()), S_OK);
  HREFTYPE ref = 0;
  ASSERT_EQ(coclass->GetRefTypeOfImplType(0, &ref), S_OK);
  ComPtr<ITypeInfo> def = Referenced(coclass.get(), ref);
  EXPECT_EQ(Name(def.get()), "IFixture");
  // 0x60020000 is the id shared by the Frequency accessors.
  EXPECT_EQ(Doc(def.get(), 0x60020000), "Frequency in hertz.");
  // Descriptors stay valid while the type info lives, after the library is released.
  lib = nullptr;
  // `def` is now the only reference still held into the loaded types.
  coclass = nullptr;
  FUNCDESC* f = nullptr;
  ASSERT_EQ(def->GetFuncDesc(2, &f), S_OK);
  // Configure's second parameter is still readable: PTR -> SAFEARRAY -> R8.
  EXPECT_EQ(f->lprgelemdescParam[1].tdesc.lptdesc->lptdesc->vt, VT_R8);
  def->ReleaseFuncDesc(f);
}

}  // namespace
