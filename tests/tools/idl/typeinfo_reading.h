// Small readers of type information for the type-library tests: a type's or member's
// name and documentation, and a copy of a type's attributes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/com/bstr.h"
#include "platform/com/typelib.h"

namespace typeinfo_reading {

inline std::string Name(ITypeInfo* info, MEMBERID memid = MEMBERID_NIL) {
  com::Bstr name;
  EXPECT_EQ(info->GetDocumentation(memid, name.put(), nullptr, nullptr, nullptr), S_OK);
  return name.ToUtf8();
}

inline std::string Doc(ITypeInfo* info, MEMBERID memid = MEMBERID_NIL) {
  com::Bstr doc;
  EXPECT_EQ(info->GetDocumentation(memid, nullptr, doc.put(), nullptr, nullptr), S_OK);
  return doc.ToUtf8();
}

inline TYPEATTR Attr(ITypeInfo* info) {
  TYPEATTR* a = nullptr;
  EXPECT_EQ(info->GetTypeAttr(&a), S_OK);
  TYPEATTR copy = *a;
  info->ReleaseTypeAttr(a);
  return copy;
}

}  // namespace typeinfo_reading
