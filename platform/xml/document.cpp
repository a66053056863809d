// The XML document model: pugixml holds the tree; this file adds detached nodes,
// strict loading (no DTD, one document element) and atomic, synced saving.
#include "platform/xml/document.h"

#include "platform/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace xml {
namespace {

// Fragment mode keeps text outside the document element as nodes, so that the
// well-formedness checks after parsing can see and refuse it; DOCTYPEs are parsed
// only to be refused.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration |
                                   pugi::parse_pi | pugi::parse_comments |
                                   pugi::parse_doctype | pugi::parse_fragment;
constexpr const char* kIndent = "  ";

// The holder of detached nodes is the only element without a name.
bool IsDetachedHolder(pugi::xml_node n) {
  return n.type() == pugi::node_element && n.name()[0] == '\0';
}

pugi::xml_node DetachedHolderOf(pugi::xml_node any) {
  for (pugi::xml_node c : any.root().children())
    if (IsDetachedHolder(c)) return c;
  return {};
}

bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}
bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
// XML's Name production, with every non-ASCII UTF-8 byte taken as a name character.
bool IsXmlName(std::string_view s) {
  if (s.empty() || !IsNameStart(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!IsNameChar(static_cast<unsigned char>(c))) return false;
  return true;
}

bool HasNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

class StringWriter : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string& out) : out_(out) {}
  void write(const void* data, size_t size) override {
    out_.append(static_cast<const char*>(data), size);
  }

 private:
  std::string& out_;
};

}  // namespace

// ---- Node ----------------------------------------------------------------

NodeKind Node::Kind() const {
  switch (node_.type()) {
    case pugi::node_null: return NodeKind::Null;
    case pugi::node_element: return NodeKind::Element;
    case pugi::node_pi:
    case pugi::node_declaration: return NodeKind::ProcessingInstruction;
    case pugi::node_pcdata:
    case pugi::node_cdata: return NodeKind::Text;
    case pugi::node_comment: return NodeKind::Comment;
    default: return NodeKind::Other;
  }
}

std::string Node::Name() const {
  switch (node_.type()) {
    case pugi::node_element:
    case pugi::node_pi: return node_.name();
    case pugi::node_declaration: return "xml";
    default: return {};
  }
}

std::string Node::Value() const {
  if (node_.type() == pugi::node_declaration) {
    // The parser keeps the declaration's pseudo-attributes as attributes.
    std::string data;
    for (pugi::xml_attribute a : node_.attributes()) {
      if (!data.empty()) data += ' ';
      data.append(a.name()).append("=\"").append(a.value()).append("\"");
    }
    return data;
  }
  switch (node_.type()) {
    case pugi::node_pi:
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment: return node_.value();
    default: return {};
  }
}

Element Node::AsElement() const {
  return node_.type() == pugi::node_element ? Element(node_) : Element();
}

// ---- Element -------------------------------------------------------------

std::optional<std::string> Element::Attribute(std::string_view name) const {
  if (!node_) return std::nullopt;
  pugi::xml_attribute a = node_.attribute(std::string(name).c_str());
  if (!a) return std::nullopt;
  return std::string(a.value());
}

bool Element::SetAttribute(std::string_view name, std::string_view value) {
  if (!node_ || !IsXmlName(name) || HasNul(value)) return false;
  const std::string n(name);
  pugi::xml_attribute a = node_.attribute(n.c_str());
  if (!a) a = node_.append_attribute(n.c_str());
  return a && a.set_value(std::string(value).c_str());
}

bool Element::RemoveAttribute(std::string_view name) {
  return node_ && node_.remove_attribute(std::string(name).c_str());
}

std::vector<std::pair<std::string, std::string>> Element::Attributes() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (pugi::xml_attribute a : node_.attributes()) out.emplace_back(a.name(), a.value());
  return out;
}

std::string Element::Text() const {
  std::string out;
  if (!node_) return out;
  // Iterative walk: a deeply nested file must not exhaust the stack.
  pugi::xml_node n = node_.first_child();
  while (n) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && n != node_ && !n.next_sibling()) n = n.parent();
    if (!n || n == node_) break;
    n = n.next_sibling();
  }
  return out;
}

bool Element::SetText(std::string_view text) {
  if (!node_ || HasNul(text)) return false;
  // Elements and processing instructions may have handles out there: detach them.
  // Text and comments are never handed out below the top level, so they can go.
  pugi::xml_node holder = DetachedHolderOf(node_);
  while (pugi::xml_node c = node_.first_child()) {
    if (c.type() == pugi::node_element || c.type() == pugi::node_pi) {
      if (!holder.append_move(c)) return false;
    } else {
      node_.remove_child(c);
    }
  }
  if (text.empty()) return true;
  pugi::xml_node t = node_.append_child(pugi::node_pcdata);
  return t && t.set_value(std::string(text).c_str());
}

bool Element::AppendChild(const Node& child) {
  if (!node_ || !child.node_ || IsDetachedHolder(child.node_)) return false;
  if (child.node_.root() != node_.root()) return false;
  return bool(node_.append_move(child.node_));
}

bool Element::RemoveChild(const Node& child) {
  if (!node_ || !child.node_ || child.node_.parent() != node_) return false;
  pugi::xml_node holder = DetachedHolderOf(node_);
  return holder && holder.append_move(child.node_);
}

Element Element::Parent() const {
  pugi::xml_node p = node_.parent();
  if (p.type() != pugi::node_element || IsDetachedHolder(p)) return {};
  return Element(p);
}

std::vector<Element> Element::ChildElements() const {
  std::vector<Element> out;
  for (pugi::xml_node c : node_.children())
    if (c.type() == pugi::node_element) out.push_back(Element(c));
  return out;
}

Element Element::FirstChildElement(std::string_view name) const {
  for (pugi::xml_node c : node_.children())
    if (c.type() == pugi::node_element && (name.empty() || name == c.name())) return Element(c);
  return {};
}

// ---- Document ------------------------------------------------------------

Document::Document() : doc_(std::make_unique<pugi::xml_document>()) { Reset(); }
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

void Document::Reset() {
  doc_->reset();
  detached_ = doc_->append_child(pugi::node_element);
}

bool Document::Owns(const Node& n) const {
  return doc_ && n.node_ && !IsDetachedHolder(n.node_) &&
         n.node_.root() == static_cast<const pugi::xml_node&>(*doc_);
}

Element Document::CreateElement(std::string_view name) {
  if (!doc_ || !IsXmlName(name)) return {};
  pugi::xml_node n = detached_.append_child(std::string(name).c_str());
  return Element(n);
}

Node Document::CreateProcessingInstruction(std::string_view target, std::string_view data) {
  if (!doc_ || !IsXmlName(target) || HasNul(data) || data.find("?>") != std::string_view::npos)
    return {};
  pugi::xml_node n = detached_.append_child(pugi::node_pi);
  if (!n) return {};
  n.set_name(std::string(target).c_str());
  n.set_value(std::string(data).c_str());
  return Node(n);
}

bool Document::AppendChild(const Node& child) {
  if (!Owns(child)) return false;
  switch (child.Kind()) {
    case NodeKind::ProcessingInstruction:
    case NodeKind::Comment: break;
    case NodeKind::Element:
      if (DocumentElement()) return false;  // only one document element
      break;
    default: return false;
  }
  return bool(doc_->append_move(child.node_));
}

std::vector<Node> Document::Children() const {
  std::vector<Node> out;
  if (!doc_) return out;
  for (pugi::xml_node c : doc_->children())
    if (!IsDetachedHolder(c)) out.push_back(Node(c));
  return out;
}

Element Document::DocumentElement() const {
  if (!doc_) return {};
  for (pugi::xml_node c : doc_->children())
    if (c.type() == pugi::node_element && !IsDetachedHolder(c)) return Element(c);
  return {};
}

bool Document::SetDocumentElement(const Element& e) {
  if (!Owns(e) || e.Kind() != NodeKind::Element) return false;
  Element old = DocumentElement();
  if (old == e) return true;
  if (!old) return bool(doc_->append_move(e.node_));
  if (!doc_->insert_move_after(e.node_, old.node_)) return false;
  return bool(detached_.append_move(old.node_));
}

namespace {

// What pugixml accepts but XML does not allow; empty when the tree is well-formed.
std::string WellFormednessError(const pugi::xml_document& doc) {
  int elements = 0;
  bool first = true;
  for (pugi::xml_node c : doc.children()) {
    switch (c.type()) {
      case pugi::node_doctype:
        // No DTD is ever processed: refusing it outright means no entity
        // declaration can reach anything outside the file.
        return "a document type declaration (DOCTYPE) is not allowed";
      case pugi::node_pcdata:
      case pugi::node_cdata: return "text outside the document element";
      case pugi::node_declaration:
        if (!first) return "the XML declaration is not at the start";
        break;
      case pugi::node_element: ++elements; break;
      default: break;
    }
    first = false;
  }
  if (elements != 1) return elements == 0 ? "no document element" : "more than one document element";

  // Each element's attribute names must be distinct. Iterative walk: a deeply
  // nested file must not exhaust the stack.
  pugi::xml_node n = doc.first_child();
  while (n) {
    if (n.type() == pugi::node_element) {
      for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute())
          if (std::strcmp(a.name(), b.name()) == 0)
            return std::string("attribute \"") + a.name() + "\" repeated on element <" +
                   n.name() + ">";
    }
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && !n.next_sibling()) n = n.parent();
    if (n) n = n.next_sibling();
  }
  return {};
}

bool ReadRegularFile(const std::filesystem::path& path, std::string& out, std::string& error) {
  // Without waiting on a FIFO's writer: anything but a regular file is refused at once.
  const int fd = files::OpenRegularFile(path);
  if (fd < 0) {
    error = errno == EINVAL ? "not a regular file" : "cannot open the file: " + files::LastError().message();
    return false;
  }
  files::FileDescriptor file(fd);
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) {
    error = "cannot open the file: " + files::LastError().message();
    return false;
  }
  out.resize(size_t(st.st_size));
  size_t done = 0;
  for (;;) {
    if (done == out.size()) out.resize(out.size() + 4096);  // the file may have grown
    const ssize_t n = ::read(file.get(), out.data() + done, out.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = "cannot read the file: " + files::LastError().message();
      return false;
    }
    if (n == 0) break;
    done += size_t(n);
  }
  out.resize(done);
  return true;
}

}  // namespace

bool Document::FinishLoad(const pugi::xml_parse_result& result) {
  std::string error;
  if (!result) {
    error = std::string(result.description()) + " at offset " + std::to_string(result.offset);
  } else {
    error = WellFormednessError(*doc_);
  }
  if (!error.empty()) {
    loadError_ = std::move(error);
    Reset();
    return false;
  }
  loadError_.clear();
  detached_ = doc_->append_child(pugi::node_element);
  return true;
}

bool Document::Load(const std::filesystem::path& path) {
  if (!doc_) doc_ = std::make_unique<pugi::xml_document>();
  // Read here rather than by pugixml, so that only a regular file is taken (a
  // folder or a device must not be read as a document).
  std::string content, error;
  if (!ReadRegularFile(path, content, error)) {
    Reset();
    loadError_ = std::move(error);
    return false;
  }
  return FinishLoad(doc_->load_buffer(content.data(), content.size(), kParseOptions));
}

bool Document::Parse(std::string_view xmlText) {
  if (!doc_) doc_ = std::make_unique<pugi::xml_document>();
  return FinishLoad(doc_->load_buffer(xmlText.data(), xmlText.size(), kParseOptions));
}

std::string Document::ToString() const {
  std::string out;
  if (!doc_) return out;
  StringWriter writer(out);
  for (pugi::xml_node c : doc_->children())
    if (!IsDetachedHolder(c)) c.print(writer, kIndent, pugi::format_indent, pugi::encoding_utf8);
  return out;
}

pugi::xml_node Document::LastRecord() const {
  Element root = DocumentElement();
  return root ? root.node_.last_child() : pugi::xml_node();
}

bool Document::TextFrom(pugi::xml_node from, std::string& out, size_t& last_at) const {
  // Written as ToString() writes them: an element after an element starts on a line of
  // its own at its depth, whatever came before; a text node would change that.
  pugi::xml_node root = DocumentElement().node_;
  if (!root || !from || from.parent() != root) return false;
  if (pugi::xml_node before = from.previous_sibling(); before && before.type() != pugi::node_element) return false;
  for (pugi::xml_node n = from; n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) return false;
  }
  out.clear();
  StringWriter writer(out);
  for (pugi::xml_node n = from; n; n = n.next_sibling()) {
    last_at = out.size();
    n.print(writer, kIndent, pugi::format_indent, pugi::encoding_utf8, 1);
  }
  // The document element's end tag, then whatever stands after it at the top level.
  out.append("</").append(root.name()).append(">\n");
  for (pugi::xml_node n = root.next_sibling(); n; n = n.next_sibling()) {
    if (!IsDetachedHolder(n)) n.print(writer, kIndent, pugi::format_indent, pugi::encoding_utf8);
  }
  return true;
}

std::error_code Document::Save(const std::filesystem::path& path) const {
  return files::ReplaceFile(path, ToString());
}

}  // namespace xml
