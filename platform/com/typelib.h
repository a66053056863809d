// Type libraries: read-only ITypeLib / ITypeInfo over the type data that tools/idl
// emits, and their registration under HKEY_CLASSES_ROOT\TypeLib as the system keeps it.
//
// Type data is an XML document (see tools/idl/idl/emit_typedata.py): the library first,
// then a copy of every library it imports, so references into imported libraries
// resolve without those being registered. LoadTypeLib takes either such a data file or
// a shared library that carries the data as its type-library resource 1: the module
// exports `extern "C" const char* vltq_typelib_resource(uint32_t id, size_t* size)`
// (tools/idl generates it; CMake's vltq_idl_embed_typelib adds it to a target).
//
// Registration (RegisterTypeLib) writes, with the version in hex as "major.minor":
//   TypeLib\{LIBID}\<ver>              default = help string (the name when there is none)
//   TypeLib\{LIBID}\<ver>\FLAGS        default = library flags in hex ("0")
//   TypeLib\{LIBID}\<ver>\HELPDIR      default = help folder (the file's folder when none given)
//   TypeLib\{LIBID}\<ver>\0\win32      default = the path given
//   Interface\{IID} for each oleautomation or dual interface of the library: default =
//   name, ProxyStubClsid and ProxyStubClsid32 = the automation marshaler's CLSID,
//   TypeLib = {LIBID} with the value Version = "<ver>".
// The locale subkey is always "0": our type data has no per-language variants, so one
// registration serves every locale. LoadRegTypeLib and UnRegisterTypeLib look for the
// asked locale, then its primary language, then "0".
//
// Type descriptions are created on each request (two requests give two objects over the
// same data); the descriptors handed out (TYPEATTR, FUNCDESC, ...) stay valid until
// released and at most as long as the object that gave them.
#pragma once

#include <string_view>

#include "platform/com/guid.h"
#include "platform/com/types.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

// VARTYPE codes that appear only in type descriptions.
constexpr VARTYPE VT_VOID = 24;
constexpr VARTYPE VT_HRESULT = 25;
constexpr VARTYPE VT_PTR = 26;
constexpr VARTYPE VT_SAFEARRAY = 27;
constexpr VARTYPE VT_USERDEFINED = 29;

using HREFTYPE = DWORD;
constexpr MEMBERID MEMBERID_NIL = -1;

enum TYPEKIND : int32_t {
  TKIND_ENUM = 0,
  TKIND_RECORD = 1,
  TKIND_MODULE = 2,
  TKIND_INTERFACE = 3,
  TKIND_DISPATCH = 4,
  TKIND_COCLASS = 5,
  TKIND_ALIAS = 6,
  TKIND_UNION = 7,
};

enum SYSKIND : int32_t { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };

enum INVOKEKIND : int32_t {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8,
};

enum FUNCKIND : int32_t { FUNC_VIRTUAL = 0, FUNC_PUREVIRTUAL = 1, FUNC_NONVIRTUAL = 2, FUNC_STATIC = 3, FUNC_DISPATCH = 4 };
enum CALLCONV : int32_t { CC_CDECL = 1, CC_STDCALL = 4 };
enum VARKIND : int32_t { VAR_PERINSTANCE = 0, VAR_STATIC = 1, VAR_CONST = 2, VAR_DISPATCH = 3 };

enum : uint16_t {
  TYPEFLAG_FAPPOBJECT = 0x1,
  TYPEFLAG_FCANCREATE = 0x2,
  TYPEFLAG_FLICENSED = 0x4,
  TYPEFLAG_FHIDDEN = 0x10,
  TYPEFLAG_FCONTROL = 0x20,
  TYPEFLAG_FDUAL = 0x40,
  TYPEFLAG_FNONEXTENSIBLE = 0x80,
  TYPEFLAG_FOLEAUTOMATION = 0x100,
  TYPEFLAG_FRESTRICTED = 0x200,
  TYPEFLAG_FAGGREGATABLE = 0x400,
};

enum : int32_t {
  IMPLTYPEFLAG_FDEFAULT = 0x1,
  IMPLTYPEFLAG_FSOURCE = 0x2,
  IMPLTYPEFLAG_FRESTRICTED = 0x4,
  IMPLTYPEFLAG_FDEFAULTVTABLE = 0x8,
};

enum : uint16_t {
  PARAMFLAG_NONE = 0,
  PARAMFLAG_FIN = 0x1,
  PARAMFLAG_FOUT = 0x2,
  PARAMFLAG_FLCID = 0x4,
  PARAMFLAG_FRETVAL = 0x8,
  PARAMFLAG_FOPT = 0x10,
  PARAMFLAG_FHASDEFAULT = 0x20,
};

enum : uint16_t {
  FUNCFLAG_FRESTRICTED = 0x1,
  FUNCFLAG_FSOURCE = 0x2,
  FUNCFLAG_FHIDDEN = 0x40,
  FUNCFLAG_FNONBROWSABLE = 0x400,
};

enum : uint16_t { LIBFLAG_FRESTRICTED = 0x1, LIBFLAG_FCONTROL = 0x2, LIBFLAG_FHIDDEN = 0x4 };

// A type: a base VARTYPE, VT_PTR / VT_SAFEARRAY with the pointed-to or element type in
// lptdesc, or VT_USERDEFINED with the referenced description in hreftype.
struct TYPEDESC {
  VARTYPE vt;
  const TYPEDESC* lptdesc;
  HREFTYPE hreftype;
};

struct PARAMDESC {
  uint16_t wParamFlags;
};

struct ELEMDESC {
  TYPEDESC tdesc;
  PARAMDESC paramdesc;
};

struct FUNCDESC {
  MEMBERID memid;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  SHORT cParams;
  SHORT cParamsOpt;
  SHORT oVft;          // byte offset of the slot in the vtable
  uint16_t wFuncFlags;
  ELEMDESC elemdescFunc;
  const ELEMDESC* lprgelemdescParam;
};

struct VARDESC {
  MEMBERID memid;
  VARKIND varkind;
  const VARIANT* lpvarValue;  // VT_I4 for an enumerator
  uint16_t wVarFlags;
  ELEMDESC elemdescVar;
};

struct TYPEATTR {
  GUID guid;
  LCID lcid;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  uint16_t cFuncs;
  uint16_t cVars;
  uint16_t cImplTypes;
  uint16_t cbSizeVft;
  uint16_t cbAlignment;
  uint16_t wTypeFlags;
  uint16_t wMajorVerNum;
  uint16_t wMinorVerNum;
};

struct TLIBATTR {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  uint16_t wMajorVerNum;
  uint16_t wMinorVerNum;
  uint16_t wLibFlags;
};

struct ITypeLib;

// One type description: an enumeration, an interface or a coclass.
struct ITypeInfo : IUnknown {
  static constexpr IID iid = com::MakeGuid("00020401-0000-0000-C000-000000000046");
  virtual HRESULT GetTypeAttr(TYPEATTR** attr) = 0;
  // Functions of an interface in declaration (slot) order; each accessor is one.
  virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) = 0;
  // Enumerators of an enumeration, in declaration order.
  virtual HRESULT GetVarDesc(UINT index, VARDESC** desc) = 0;
  // The member's name, then the names of its named parameters. An interface also
  // searches its base interfaces.
  virtual HRESULT GetNames(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count) = 0;
  // A coclass's implemented interfaces, in order; an interface's base at index 0.
  virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) = 0;
  virtual HRESULT GetImplTypeFlags(UINT index, INT* flags) = 0;
  // MEMBERID_NIL describes the type itself. Any output may be null.
  virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* docString, DWORD* helpContext,
                                   BSTR* helpFile) = 0;
  virtual HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) = 0;
  virtual HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) = 0;
  virtual void ReleaseTypeAttr(TYPEATTR* attr) = 0;
  virtual void ReleaseFuncDesc(FUNCDESC* desc) = 0;
  virtual void ReleaseVarDesc(VARDESC* desc) = 0;
  // custom(guid, value) of the type: VT_BSTR or VT_I4; VT_EMPTY (and S_OK) when absent.
  virtual HRESULT GetCustData(REFGUID guid, VARIANT* value) = 0;
};
inline constexpr IID IID_ITypeInfo = ITypeInfo::iid;

// A loaded type library.
struct ITypeLib : IUnknown {
  static constexpr IID iid = com::MakeGuid("00020402-0000-0000-C000-000000000046");
  virtual UINT GetTypeInfoCount() = 0;
  virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** info) = 0;
  virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) = 0;
  virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) = 0;
  virtual HRESULT GetLibAttr(TLIBATTR** attr) = 0;
  // index -1 describes the library itself. Any output may be null.
  virtual HRESULT GetDocumentation(INT index, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) = 0;
  virtual void ReleaseTLibAttr(TLIBATTR* attr) = 0;
  virtual HRESULT GetCustData(REFGUID guid, VARIANT* value) = 0;
};
inline constexpr IID IID_ITypeLib = ITypeLib::iid;

// Loads a type-data file or a shared library carrying type-library resource 1. Does not
// register. TYPE_E_CANTLOADLIBRARY when the file cannot be read or holds no valid data.
// Hands out the type information of an object's class.
struct IProvideClassInfo : IUnknown {
  static constexpr IID iid = com::MakeGuid("B196B283-BAB4-101A-B69C-00AA00341D07");
  virtual HRESULT GetClassInfo(ITypeInfo** info) = 0;
};
inline constexpr IID IID_IProvideClassInfo = IProvideClassInfo::iid;

HRESULT LoadTypeLib(LPCOLESTR path, ITypeLib** lib);
HRESULT RegisterTypeLib(ITypeLib* lib, LPCOLESTR fullPath, LPCOLESTR helpDir);
// TYPE_E_LIBNOTREGISTERED when that version and locale are not registered.
HRESULT UnRegisterTypeLib(REFGUID libid, USHORT major, USHORT minor, LCID lcid, SYSKIND syskind);
// The registered path for the same major version and the greatest minor version at
// least `minor`; TYPE_E_LIBNOTREGISTERED when there is none.
HRESULT QueryPathOfRegTypeLib(REFGUID libid, USHORT major, USHORT minor, LCID lcid, BSTR* path);
HRESULT LoadRegTypeLib(REFGUID libid, USHORT major, USHORT minor, LCID lcid, ITypeLib** lib);

namespace com {

// Name of the symbol through which a shared library hands out its type data.
inline constexpr char kTypeLibResourceSymbol[] = "vltq_typelib_resource";
using TypeLibResourceFunction = const char* (*)(uint32_t id, size_t* size);

// Loads type data held in memory (the XML document).
HRESULT LoadTypeLibFromData(std::string_view data, ITypeLib** lib);

}  // namespace com
