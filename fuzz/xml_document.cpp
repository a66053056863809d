// XML documents from disk (trace files, configuration files): a loaded document writes
// out as text that loads again and writes out the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/xml/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Indented output grows with the depth; keep each run small.
  if (size > 64 * 1024) return 0;
  xml::Document doc;
  if (!doc.Parse(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  const std::string text = doc.ToString();
  xml::Document again;
  if (!again.Parse(text) || again.ToString() != text) std::abort();
  // The walk every reader of a document does.
  for (xml::Element e = doc.DocumentElement(); e; e = e.FirstChildElement()) {
    e.Attributes();
    e.Text();
  }
  return 0;
}
