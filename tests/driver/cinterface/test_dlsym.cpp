// The C functions a client finds in the built library: every function the header
// declares is there by its plain name, and the export list names exactly those.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names that start with "vltq482x_" and end where a name cannot go on, each taken
// from the text after `lead` (so "_VI_FUNC " finds the header's declarations).
std::set<std::string> NamesAfter(const std::string& text, const std::string& lead) {
  std::set<std::string> names;
  const std::string prefix = lead + "vltq482x_";
  for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
    size_t end = at + lead.size();
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
    names.insert(text.substr(at + lead.size(), end - at - lead.size()));
  }
  return names;
}

TEST(Dlsym, EveryDeclaredFunctionIsFoundByItsName) {
  const std::set<std::string> declared = NamesAfter(ReadFile(VLTQ_C_HEADER), "_VI_FUNC ");
  EXPECT_EQ(declared.size(), 119u);
  // Left loaded at dlclose: the platform run time it brings keeps its tables for the life
  // of the process, as the system's own does, and a leak check would count them as lost
  // once their library is gone. Built with GCC, its unique symbols keep it loaded anyway.
  void* library = ::dlopen(VLTQ_DRIVER_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  ASSERT_NE(library, nullptr) << ::dlerror();
  for (const std::string& name : declared) EXPECT_NE(::dlsym(library, name.c_str()), nullptr) << name;
  ::dlclose(library);
}

TEST(Dlsym, TheExportListNamesTheDeclaredFunctions) {
  // In the version script each name stands alone on its line, indented and ended by ';'.
  EXPECT_EQ(NamesAfter(ReadFile(VLTQ_EXPORT_LIST), "    "), NamesAfter(ReadFile(VLTQ_C_HEADER), "_VI_FUNC "));
}

}  // namespace
