// COM error objects: CreateErrorInfo with its setters, and the calling thread's one
// error slot (SetErrorInfo / GetErrorInfo; GetErrorInfo takes the object out).
#pragma once

#include <string>
#include <string_view>

#include "platform/com/unknown.h"

struct IErrorInfo : IUnknown {
  static constexpr IID iid = com::MakeGuid("1CF2B120-547D-101B-8E65-08002B2BD119");
  virtual HRESULT GetGUID(GUID* guid) = 0;
  virtual HRESULT GetSource(BSTR* source) = 0;
  virtual HRESULT GetDescription(BSTR* description) = 0;
  virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
  virtual HRESULT GetHelpContext(DWORD* helpContext) = 0;
};

struct ICreateErrorInfo : IUnknown {
  static constexpr IID iid = com::MakeGuid("22F03340-547D-101B-8E65-08002B2BD119");
  virtual HRESULT SetGUID(REFGUID guid) = 0;
  virtual HRESULT SetSource(LPCOLESTR source) = 0;
  virtual HRESULT SetDescription(LPCOLESTR description) = 0;
  virtual HRESULT SetHelpFile(LPCOLESTR helpFile) = 0;
  virtual HRESULT SetHelpContext(DWORD helpContext) = 0;
};

struct ISupportErrorInfo : IUnknown {
  static constexpr IID iid = com::MakeGuid("DF0B3D60-548F-101B-8E65-08002B2BD119");
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

inline constexpr IID IID_IErrorInfo = IErrorInfo::iid;
inline constexpr IID IID_ICreateErrorInfo = ICreateErrorInfo::iid;
inline constexpr IID IID_ISupportErrorInfo = ISupportErrorInfo::iid;

// A new, empty error object (its ICreateErrorInfo; QueryInterface gives IErrorInfo).
HRESULT CreateErrorInfo(ICreateErrorInfo** out);
// Replaces the thread's error object (NULL clears it). reserved must be 0.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Takes the thread's error object out: S_FALSE and *out = NULL when there is none.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** out);

namespace com {
// Convenience for components: sets the thread's error object with a description and
// source (UTF-8 text) and the interface identifier; returns `hr` unchanged.
HRESULT SetThreadError(HRESULT hr, std::string_view description, std::string_view source = {},
                       const GUID& iid = GUID_NULL);
// The description of the thread's error object, taken out of the slot ("" when none).
std::string TakeThreadErrorDescription();
}  // namespace com
