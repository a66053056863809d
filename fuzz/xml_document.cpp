// XML documents from disk (trace files, configuration files): whatever loads writes
// out as text that loads again, with the same elements and attributes in the same
// order. (Text may differ in white space: saving indents, loading drops blank text.)
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/document.h"

namespace {

// Every element's name and attributes in document order, walked with a stack of our
// own so that a deep document costs no call depth.
std::string Elements(const xml::Document& doc) {
  std::string out;
  std::vector<xml::Element> pending;
  if (xml::Element root = doc.DocumentElement()) pending.push_back(root);
  while (!pending.empty()) {
    const xml::Element e = pending.back();
    pending.pop_back();
    out += "<" + e.Name();
    for (const auto& [name, value] : e.Attributes()) out += " " + name + "=" + value;
    out += ">";
    const std::vector<xml::Element> children = e.ChildElements();
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Indented output grows with the depth; keep each run small.
  if (size > 64 * 1024) return 0;
  xml::Document doc;
  if (!doc.Parse(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  const std::string text = doc.ToString();
  xml::Document again;
  if (!again.Parse(text) || Elements(again) != Elements(doc)) std::abort();
  doc.DocumentElement().Text();
  return 0;
}
