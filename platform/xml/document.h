// A small XML document model over pugixml for the trace file and the configuration
// files: create nodes, append them, read and write attributes and text, load, save.
//
// The model follows the usual DOM shape: a node is created by its document, lives
// detached until it is appended somewhere, and a handle to it stays valid when it is
// moved or removed (a removed node becomes detached again). Handles are plain values
// that refer into their Document; they stay valid until the document is destroyed or
// Load/Parse replaces its content. A null handle is inert: every operation on it
// reports failure or returns an empty value. Not thread-safe: one document belongs to
// one thread (or one lock) at a time.
//
// Loading never processes a DTD: a document with a DOCTYPE is refused, so no entity
// is declared and nothing external is ever fetched. Only the five predefined
// entities and character references are expanded. Saving writes indented UTF-8 to a
// temporary file in the target's folder, syncs it and renames it into place, so a
// crash never leaves a half-written file under the target's name.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include <pugixml.hpp>

#include "platform/files/files.h"

namespace xml {

class Element;
class Document;
class GrowingFile;

enum class NodeKind { Null, Element, ProcessingInstruction, Text, Comment, Other };

// Any node: an element, a processing instruction (the "<?xml version="1.0"?>"
// declaration is one, with target "xml"), text or a comment.
class Node {
 public:
  Node() = default;

  bool IsNull() const { return !node_; }
  explicit operator bool() const { return !IsNull(); }
  NodeKind Kind() const;
  // Element name or processing-instruction target; empty for other kinds.
  std::string Name() const;
  // Processing-instruction data or the text of a text or comment node.
  std::string Value() const;
  // This node as an element (a null handle when it is something else).
  Element AsElement() const;

  friend bool operator==(const Node& a, const Node& b) { return a.node_ == b.node_; }

 protected:
  explicit Node(pugi::xml_node n) : node_(n) {}
  pugi::xml_node node_;

  friend class Document;
  friend class Element;
};

class Element : public Node {
 public:
  Element() = default;

  // The attribute's value, or nullopt when the element has no such attribute.
  std::optional<std::string> Attribute(std::string_view name) const;
  // Sets (or adds, at the end) an attribute. False on a null handle, a name that is
  // not an XML name, or a value holding a NUL character (XML cannot carry one).
  bool SetAttribute(std::string_view name, std::string_view value);
  bool RemoveAttribute(std::string_view name);
  // All attributes as (name, value), in document order.
  std::vector<std::pair<std::string, std::string>> Attributes() const;

  // The text of every text node below this element, concatenated in document order.
  std::string Text() const;
  // Replaces every child with one text node (no node for an empty text).
  bool SetText(std::string_view text);

  // Moves `child` (a detached node, or one elsewhere in the same document) to the
  // end of this element's children. False for a null handle, a node of another
  // document, this element itself or one of its ancestors.
  bool AppendChild(const Node& child);
  // Detaches a child; its handle stays valid and it can be appended again.
  bool RemoveChild(const Node& child);

  // The parent element; null for the document element and for detached elements.
  Element Parent() const;
  // Whether a node follows this one under its parent.
  bool HasNextSibling() const { return node_ && node_.next_sibling(); }
  std::vector<Element> ChildElements() const;
  // The first child element, or the first with the given name when one is given.
  Element FirstChildElement(std::string_view name = {}) const;

 private:
  explicit Element(pugi::xml_node n) : Node(n) {}
  friend class Node;
  friend class Document;
};

class Document {
 public:
  Document();  // empty: no declaration, no document element
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // New detached nodes. Null when the name or target is not an XML name, or the
  // processing-instruction data contains "?>".
  Element CreateElement(std::string_view name);
  Node CreateProcessingInstruction(std::string_view target, std::string_view data);

  // Appends a processing instruction, or the document element when there is none
  // yet, at the document's top level.
  bool AppendChild(const Node& child);
  // The top-level nodes in document order (declaration, document element, ...).
  std::vector<Node> Children() const;

  Element DocumentElement() const;
  // Makes `e` the document element, replacing (and detaching) the current one in its
  // place, or appending it when there is none.
  bool SetDocumentElement(const Element& e);

  // Replaces the content with the file's (or the text's). On failure the document is
  // left empty and LoadError() says why. Handles taken before must not be used.
  bool Load(const std::filesystem::path& path);
  bool Parse(std::string_view xmlText);
  const std::string& LoadError() const { return loadError_; }

  // Writes the document, indented, as UTF-8: atomically replaces the file at `path`
  // (keeping an existing file's permission bits). Returns the system error on failure.
  std::error_code Save(const std::filesystem::path& path) const;
  // The text Save writes.
  std::string ToString() const;

 private:
  friend class GrowingFile;
  // The document element's last child; null when it has none.
  pugi::xml_node LastRecord() const;
  // The text ToString() writes from the document element's child `from` to the end, when
  // that text does not depend on what comes before `from`: the node before it and every
  // node from it on are elements. `last_at` is where the last child's text begins in it.
  // False (and nothing written) otherwise.
  bool TextFrom(pugi::xml_node from, std::string& out, size_t& last_at) const;

  bool Owns(const Node& n) const;
  bool FinishLoad(const pugi::xml_parse_result& result);
  void Reset();

  // Heap-held so that handles survive moving the Document. Detached nodes live
  // under `detached_`, a nameless element at the top level that nothing shows.
  std::unique_ptr<pugi::xml_document> doc_;
  pugi::xml_node detached_;
  std::string loadError_;
};

// Saves one document to one file again and again while its document element only gains
// children at its end and, of those already saved, only the last may still change (as a
// log's records do): a save writes the file from the first child that may have changed
// on, so its cost follows what was added, not the whole file. The file is byte for byte
// what Document::Save writes, and it is replaced whole, never seen half written: the new
// text goes into a spare copy of the file one save behind it (a hidden file beside it,
// removed with this object), is synced, and the two then trade names. A reader who
// opened the file keeps reading the file it opened, whole: the spare, which stood under
// the file's name until the last save, is written only under a write lease, which the
// kernel grants only while no one else has it open (and which holds back anyone opening
// it until the write is done); otherwise a new spare is made and written whole. Where
// another process saves the same file meanwhile, the last save's file is the one kept,
// and no spare copy of either is left behind. A save writes only into a file it made and
// still knows: it holds the file and the spare open (a file held keeps its inode number,
// which the system otherwise gives to the next file made) and checks their size and
// times, so that another process's file, or one someone wrote into since, is never gone
// on from, nor written from its middle. A save writes the whole text instead (as Save
// does) while there is no spare copy known to hold the save before last (the first two
// saves), after someone else changed the file or the spare, when a node that is not an
// element stands among the children, and where the file system cannot trade names. A
// file whose owner and group a new file could not be given (another user's, saved by a
// user who is not root), or one with other hard links, is written in place instead,
// whole, at every save (see files::WriteInPlace): its owner, group, permissions, ACL,
// attributes and links all stay, and a reader may then see it part written. The spare
// copy gets the file's permission bits once its data is written, so set-id bits stay.
// The files a save made stay locked while this object holds them (see
// files::CreateBeside), so that a spare copy a process that ended left can be told from
// one a running session holds (files::RemoveLeftBeside).
class GrowingFile {
 public:
  // The document must outlive this object. A `path` that is a symbolic link stays one:
  // the saves replace the file it names (see files::Resolve), followed once, here.
  GrowingFile(const Document& document, std::filesystem::path path);
  // Saves to the file at `place`, resolved already.
  GrowingFile(const Document& document, files::Place place);
  ~GrowingFile();
  GrowingFile(const GrowingFile&) = delete;
  GrowingFile& operator=(const GrowingFile&) = delete;

  // Saves the document to the file; the system error on failure, which leaves the file
  // as the last successful save (or whoever else) left it.
  std::error_code Save();
  // Removes the spare copy and lets go of the files held; the next two saves write the
  // whole text.
  void DropSpare();
  // After a save while a child before the last may still change (a record another
  // writer keeps open): the next two saves write the whole text.
  void ForgetMarks();
  // The file the saves replace (links followed), as reached.
  const std::filesystem::path& path() const { return place_.path; }
  // Where that file stands: its folder, held open, and its name.
  const files::Place& place() const { return place_; }
  // The size of the file the last successful save wrote.
  size_t SavedSize() const { return saved_size_; }

 private:
  // A child of the document element and where its text begins in a saved file.
  struct Mark {
    pugi::xml_node child;
    size_t at = 0;
  };
  // A file this object made, held open on the descriptor it was made with (open for
  // writing, the only one a lease on it then allows), so that no other file can have its
  // device and inode number while it is known here, and locked (see files::CreateBeside),
  // so that a session started later knows it is in use; and its size and times as they
  // were when it last held what this object wrote: someone else's write changes them.
  struct FileId {
    files::FileDescriptor held{-1};
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};
  };
  // Whether `st` is the file `id` holds; and that file as `id` last knew it.
  static bool Is(const struct stat& st, const FileId& id);
  static bool Unchanged(const struct stat& st, const FileId& id);
  std::error_code SaveWhole(bool file_is_ours);
  // Writes the whole text into the file itself (files::WriteInPlace), with no spare.
  std::error_code SaveInPlace();
  Mark LastMark(const std::string& whole) const;
  // Readies the spare copy for writing: the one made before when it is still the file
  // made and as this object left it (not a link or another file put under its name: that
  // is left alone; not one written since by someone else: that goes), a new one otherwise
  // (`fresh`).
  std::error_code OpenSpare(bool& fresh);
  // Writes `text` at `at` into the spare copy, cut after it, and lets its lease go.
  std::error_code WriteSpare(std::string_view text, size_t at);
  // Puts the spare copy in the file's place. A file the last save left (`file_is_ours`)
  // trades names with it where the file system can (`traded` says whether it did) and
  // is the next spare; any other file is replaced, and one another process put in the
  // file's place meanwhile, or one written by someone else since, is removed rather
  // than kept as the spare. `installed` gets the file put in place.
  std::error_code Install(bool file_is_ours, bool& traded, FileId& installed);
  bool FileIsOurs() const;
  // After a save: `installed` (when known) is the file it put in place, known from here
  // on when it is still there as written.
  void Remember(const Mark& last, size_t size, FileId* installed);

  const Document& document_;
  // The file the saves replace: its folder (held open) and name, links followed once,
  // so the spare copy stays beside it.
  files::Place place_;
  std::error_code link_error_;  // a path that could not be resolved
  std::string spare_;  // the spare copy's name in the folder; empty while there is none
  FileId spare_id_;  // what the spare copy is
  mode_t spare_mode_ = 0;  // its permission bits, set again once it is written
  bool spare_holds_behind_ = false;  // the spare holds the save before last, marked by behind_
  bool can_trade_ = true;
  Mark behind_;  // the save before last's last child
  Mark last_;    // the last save's last child; null child when saves cannot go on from it
  std::optional<FileId> written_;  // the file the last save put in place, while it is there
  size_t saved_size_ = 0;
};

}  // namespace xml
