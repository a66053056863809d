/*
 * Checks two message helpers. FormatMessageText fills %1 to %9 in a template from the matching
 * insert and writes its output only on success. SystemMessageText maps a system code, or its
 * HRESULT form, to a fixed English text, or to a fallback when it has none.
 */
#include "platform/com/message.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One row: the template, its inserts in order (%1 is inserts[0]), whether formatting succeeds, and
// the expected text when it does.
struct FormatCase {
  const char* text;
  std::vector<std::string_view> inserts;
  bool ok;
  const char* expected;
};

TEST(FormatMessageText, SubstitutesInsertsLiterally) {
  // Inserts are copied without being scanned again, so a %2 or %% inside one stays literal. A %%
  // in the template becomes one percent sign, and a % not followed by a digit is kept. A missing
  // insert fails the whole call.
  const FormatCase table[] = {
      {"Value out of range (%1) for method %2, parameter %3.", {"0", "Initialize", "bstrResourceDescriptor"}, true,
       "Value out of range (0) for method Initialize, parameter bstrResourceDescriptor."},
      {"No inserts.", {}, true, "No inserts."},
      {"%2 before %1", {"one", "two"}, true, "two before one"},
      {"twice %1 %1", {"x"}, true, "twice x x"},
      {"100%% sure: %1%%", {"7"}, true, "100% sure: 7%"},
      {"%1", {"an insert with %2 and %% stays as it is"}, true, "an insert with %2 and %% stays as it is"},
      {"%9", {"1", "2", "3", "4", "5", "6", "7", "8", "nine"}, true, "nine"},
      {"trailing %", {}, true, "trailing %"},
      {"not an insert: %x", {}, true, "not an insert: %x"},
      {"empty insert: [%1]", {""}, true, "empty insert: []"},
      {"missing %2", {"only one"}, false, ""},
      {"missing %1", {}, false, ""},
  };
  for (const FormatCase& row : table) {
    SCOPED_TRACE(row.text);
    // The sentinel shows that a failed call leaves the output string as it was, neither cleared
    // nor half written.
    std::string out = "untouched";
    EXPECT_EQ(com::FormatMessageText(row.text, row.inserts, out), row.ok);
    EXPECT_EQ(out, row.ok ? row.expected : "untouched");
  }
}

TEST(SystemMessageText, GivesTheSystemTexts) {
  struct Case {
    DWORD code;
    const char* text;
  } table[] = {
      {ERROR_MR_MID_NOT_FOUND, "The system cannot find message text for message number 0x%1 in the message file for %2."},
      {ERROR_RESOURCE_TYPE_NOT_FOUND, "The specified resource type cannot be found in the image file."},
      {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
      {ERROR_ACCESS_DENIED, "Access is denied."},
      {static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), "The system cannot find the file specified."},
      {0x0000BEEF, "Unknown error 0x0000BEEF."},
  };
  // The HRESULT form of a system error gives the same text as the plain code. A code with no text
  // gives "Unknown error" followed by the code as eight hex digits.
  for (const Case& row : table) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(com::SystemMessageText(row.code), row.text);
  }
  // Every code the run time reports has a real text.
  for (DWORD code : {ERROR_SUCCESS, ERROR_PATH_NOT_FOUND, ERROR_INVALID_DATA, ERROR_WRITE_FAULT, ERROR_READ_FAULT,
                     ERROR_ALREADY_EXISTS, ERROR_BAD_PATHNAME, ERROR_MOD_NOT_FOUND, ERROR_PROC_NOT_FOUND,
                     ERROR_NO_MORE_ITEMS, ERROR_BADDB, ERROR_BADKEY, ERROR_CANTWRITE, ERROR_KEY_DELETED,
                     ERROR_RESOURCE_DATA_NOT_FOUND}) {
    SCOPED_TRACE(code);
    // rfind from position 0 can only match at the start, so npos means the text does not begin
    // with the fallback prefix.
    EXPECT_EQ(com::SystemMessageText(code).rfind("Unknown error", 0), std::string::npos);
  }
}

}  // namespace
