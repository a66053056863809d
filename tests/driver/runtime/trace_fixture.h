// Test helpers for the method trace: a fixed clock, a temporary current directory, and
// reading the records of a trace document back.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/time/clock.h"
#include "platform/xml/document.h"

namespace vltq::testing {

// 13 December 2026, 15:57:57 local time.
inline constexpr platform_time::LocalTime kTraceStart{2026, 12, 13, 15, 57, 57, 0, 0};

// A fresh directory made the process's current directory for the scope's life.
class TempCurrentDirectory {
 public:
  TempCurrentDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vltq-trace-XXXXXX").string();
    if (::mkdtemp(pattern.data())) dir_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  ~TempCurrentDirectory() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  TempCurrentDirectory(const TempCurrentDirectory&) = delete;
  TempCurrentDirectory& operator=(const TempCurrentDirectory&) = delete;

  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::filesystem::path& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary);
  out << content;
}

inline std::string Attr(const xml::Element& e, std::string_view name) {
  return e.Attribute(name).value_or("<missing>");
}

// The "Method" children of an element.
inline std::vector<xml::Element> Methods(const xml::Element& e) {
  std::vector<xml::Element> out;
  for (const xml::Element& c : e.ChildElements())
    if (c.Name() == "Method") out.push_back(c);
  return out;
}

// A parameter as "Name/Direction=Value" (or "Name/Direction[NumDims;DimSizes]" with its
// elements), for compact comparisons.
inline std::string Describe(const xml::Element& p) {
  std::string s = Attr(p, "Name") + "/" + Attr(p, "Direction");
  if (p.Attribute("Value")) return s + "=" + Attr(p, "Value");
  s += "[" + Attr(p, "NumDims") + ";" + Attr(p, "DimSizes") + "]";
  for (const xml::Element& e : p.ChildElements()) s += " " + Attr(e, "Value");
  return s;
}

// The children of a "Method" element in order: parameters described, nested methods as
// "Method:Interface.Name".
inline std::vector<std::string> Children(const xml::Element& method) {
  std::vector<std::string> out;
  for (const xml::Element& c : method.ChildElements()) {
    if (c.Name() == "Parameter")
      out.push_back(Describe(c));
    else
      out.push_back(c.Name() + ":" + Attr(c, "Interface") + "." + Attr(c, "Name"));
  }
  return out;
}

}  // namespace vltq::testing
