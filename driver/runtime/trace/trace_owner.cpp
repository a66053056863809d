// The trace settings, and the trace file: its name, start (continue or create), saves
// and size limit.
#include "driver/runtime/trace/trace_owner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/text/format.h"
#include "platform/files/files.h"
#include "driver/resources/messages.h"

namespace vltq {
namespace {

constexpr std::string_view kRootElement = "TraceRecords";
// Message 34: "The %1 value in the option string is unknown."

HRESULT HresultFromError(std::error_code ec) {
  if (!ec) return S_OK;
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
      ec == std::errc::read_only_file_system)
    return E_ACCESSDENIED;
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
    return static_cast<HRESULT>(0x80070003u);  // the path was not found
  if (ec == std::errc::no_space_on_device) return static_cast<HRESULT>(0x80070070u);
  return E_FAIL;
}

// A start that refuses the file: the HRESULT of the system error, and a description
// naming the file and the reason.
HRESULT RefuseStart(CErrorManagerBase& errors, const std::filesystem::path& path, std::error_code ec) {
  return errors.ReportFailure(HresultFromError(ec), "The trace file " + path.string() +
                                                        " cannot be used: " + ec.message() +
                                                        "; it was left unchanged.");
}

// A start that refuses to make a new file: the same, saying what is left (nothing, or an
// empty file that could not be removed).
HRESULT RefuseNewFile(CErrorManagerBase& errors, const std::filesystem::path& path, std::error_code ec,
                      std::string_view left = "no file was made") {
  return errors.ReportFailure(HresultFromError(ec), "The trace file " + path.string() + " cannot be made: " +
                                                        ec.message() + "; " + std::string(left) + ".");
}

std::chrono::steady_clock::time_point MonotonicNow() { return platform_time::CurrentClock().Monotonic(); }

// Calls recorded inside a call nest their records; real call chains are a few levels
// deep. A file nested deeper was not written by a driver, and saving it indented would
// cost the square of its depth.
constexpr size_t kMaxMethodNesting = 64;

// Whether a loaded document has the shape the driver writes: one root element
// "TraceRecords" holding Method records; a Method holds Parameter elements and the
// Method records of calls made inside it; a Parameter holds Element items, which hold
// nothing. Walks with its own stack, so a hostile depth costs no call depth.
bool IsTraceDocument(const xml::Document& doc) {
  int elements = 0;
  for (const xml::Node& n : doc.Children()) {
    if (n.Kind() == xml::NodeKind::Element) ++elements;
  }
  xml::Element root = doc.DocumentElement();
  if (elements != 1 || !root || root.Name() != kRootElement) return false;
  struct Pending {
    xml::Element element;
    size_t methodDepth;  // Method records around it, itself included
  };
  std::vector<Pending> pending{{root, 0}};
  while (!pending.empty()) {
    const Pending p = pending.back();
    pending.pop_back();
    const std::string name = p.element.Name();
    for (const xml::Element& child : p.element.ChildElements()) {
      const std::string childName = child.Name();
      const bool allowed = childName == "Method"
                               ? name == kRootElement || name == "Method"
                               : childName == "Parameter" ? name == "Method"
                                                          : childName == "Element" && name == "Parameter";
      if (!allowed) return false;
      const size_t depth = p.methodDepth + (childName == "Method" ? 1 : 0);
      if (depth > kMaxMethodNesting) return false;
      pending.push_back({child, depth});
    }
  }
  return true;
}

}  // namespace

// One trace file's document and its lock, shared by the driver objects of the process
// that trace into the file. `file` saves `document` (declared first: it must outlive it).
class CTraceDocument {
 public:
  std::mutex mutex;
  xml::Document document;
  std::unique_ptr<xml::GrowingFile> file;
  std::vector<const CTraceOwner*> writers;  // the objects whose records go into it
  // The records ("Method" elements) added since the file was started, and how many of
  // them the last successful save wrote: the difference is what a failed save leaves
  // unwritten, until a later save writes it.
  uint64_t records = 0;
  uint64_t savedRecords = 0;

  // Whether a record before the document element's last child may still change: a
  // writer is inside a recorded call whose outermost record another writer's record
  // follows. With one writer its open record is always the last.
  bool AnOpenRecordIsNotLast() const {
    if (writers.size() < 2) return false;
    const xml::Element root = document.DocumentElement();
    for (const CTraceOwner* writer : writers) {
      xml::Element e = writer->currentElement_;
      if (!e || e == root) continue;
      for (xml::Element parent = e.Parent(); parent && !(parent == root); parent = parent.Parent()) e = parent;
      if (e.HasNextSibling()) return true;
    }
    return false;
  }
};

namespace {

// The trace files started in this process, by path. Starts look here and add to it
// under its lock; an entry whose document is gone is taken out on the way.
struct StartedTraceFiles {
  std::mutex mutex;
  std::map<std::filesystem::path, std::weak_ptr<CTraceDocument>> files;
};

StartedTraceFiles& StartedFiles() {
  // Never destroyed: driver objects may still be released while static destructors run.
  static StartedTraceFiles* files = new StartedTraceFiles;
  return *files;
}

// One spelling per file: symbolic links and "." or ".." resolved as far as the path exists.
std::filesystem::path FileKey(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path key = std::filesystem::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : key;
}

// The document started on the file at `place` under another name: the same file (its
// device and inode, held open meanwhile, where it exists), or, where there is none yet,
// the same name in the same folder. Saves of a document are not under way while its
// lock is held, so the file at its place is the one its saves keep there.
std::shared_ptr<CTraceDocument> StartedOn(StartedTraceFiles& started, const files::Place& place) {
  files::FileDescriptor held(::openat(place.folder.get(), place.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat file {}, folder {};
  const bool exists = held.get() >= 0 && ::fstat(held.get(), &file) == 0;
  if (!exists && ::fstat(place.folder.get(), &folder) != 0) return nullptr;
  for (const auto& entry : started.files) {
    std::shared_ptr<CTraceDocument> document = entry.second.lock();
    if (!document || !document->file) continue;
    const files::Place& other = document->file->place();
    struct stat st {};
    std::lock_guard lock(document->mutex);
    if (exists ? files::StatAt(other, st) && st.st_dev == file.st_dev && st.st_ino == file.st_ino
               : other.name == place.name && ::fstat(other.folder.get(), &st) == 0 && st.st_dev == folder.st_dev &&
                     st.st_ino == folder.st_ino)
      return document;
  }
  return nullptr;
}

void Remember(StartedTraceFiles& started, const std::filesystem::path& path,
              const std::shared_ptr<CTraceDocument>& document) {
  std::erase_if(started.files, [](const auto& entry) { return entry.second.expired(); });
  started.files[FileKey(path)] = document;
}

// A new document holding the declaration and the empty root element.
std::shared_ptr<CTraceDocument> NewTraceDocument() {
  auto made = std::make_shared<CTraceDocument>();
  xml::Document& doc = made->document;
  if (!doc.AppendChild(doc.CreateProcessingInstruction("xml", "version=\"1.0\"")) ||
      !doc.SetDocumentElement(doc.CreateElement(kRootElement)))
    return nullptr;
  return made;
}

}  // namespace

CTraceOwner::DocumentLock::DocumentLock(const CTraceOwner& owner) : locked_(owner.shared_) {
  if (locked_) locked_->mutex.lock();
}

CTraceOwner::DocumentLock::~DocumentLock() {
  if (locked_) locked_->mutex.unlock();
}

CTraceOwner::CTraceOwner() = default;

// Releasing the object closes the trace without saving: what was recorded after the
// last save is not written (unless another object saves the same file later).
CTraceOwner::~CTraceOwner() { Detach(); }

void CTraceOwner::Attach(std::shared_ptr<CTraceDocument> document) {
  Detach();
  {
    std::lock_guard lock(document->mutex);
    document->writers.push_back(this);
    currentElement_ = document->document.DocumentElement();
  }
  shared_ = std::move(document);
  document_ = &shared_->document;
  ++documentGeneration_;
}

void CTraceOwner::Detach() {
  if (!shared_) return;
  {
    std::lock_guard lock(shared_->mutex);
    std::erase(shared_->writers, this);
    currentElement_ = xml::Element();
  }
  shared_.reset();
  document_ = nullptr;
  ++documentGeneration_;
}

HRESULT CTraceOwner::Enable(bool on) {
  if (on) {
    // Already on: the document in use (and any open trace) stays as it is.
    if (!shared_) {
      shared_ = std::make_shared<CTraceDocument>();
      document_ = &shared_->document;
      ++documentGeneration_;
    }
    enabled_ = true;
    return S_OK;
  }
  if (!enabled_) return S_OK;
  // Switching off keeps what was recorded: an open (or stopped) trace is saved before
  // the document is dropped. A trace that was never started has nothing to keep, and
  // switching it off simply disables it.
  if (state_ != kClosed && shared_ && !tracePath_.empty()) SaveTrace();
  state_ = kClosed;
  Detach();
  enabled_ = false;
  return S_OK;
}

std::string CTraceOwner::DefaultFileName(std::string_view driverIdentifier, const platform_time::LocalTime& now,
                                         int number) {
  int hour12 = now.hour % 12;
  if (hour12 == 0) hour12 = 12;
  const std::string count = number > 1 ? text::Format("%d", number) : std::string();
  return text::Format("%s_%02d-%02d-%04d_%02d-%02d-%02d_%s_%s.xml", driverIdentifier, now.month, now.day, now.year,
                      hour12, now.minute, now.second, now.hour < 12 ? "AM" : "PM", count);
}

std::filesystem::path CTraceOwner::NormalizeTraceName(std::string_view name,
                                                      const std::filesystem::path& currentDirectory) {
  std::filesystem::path path{std::string(name)};
  if (!path.has_extension()) path += ".xml";
  if (path.is_relative()) path = currentDirectory / path;
  return path;
}

HRESULT CTraceOwner::StartTraceFile(CErrorManagerBase& errors, std::string_view driverIdentifier) {
  if (!enabled_) return S_OK;
  // A trace already open (Initialize again after Close) goes on in its file; a stopped
  // one has reached its size limit and stays stopped.
  if (state_ == kOpen || state_ == kStopped) return S_OK;
  if (!shared_) return E_UNEXPECTED;

  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return HresultFromError(ec);

  std::filesystem::path path;
  std::shared_ptr<CTraceDocument> document;
  {
    // One start at a time in the process: two objects starting the same file must not
    // both load (or create) it.
    StartedTraceFiles& started = StartedFiles();
    std::lock_guard lock(started.mutex);
    if (traceName_.empty()) {
      if (HRESULT hr = CreateDefaultFile(errors, driverIdentifier, cwd, path, document); FAILED(hr)) return hr;
    } else {
      path = NormalizeTraceName(traceName_, cwd);
      if (auto it = started.files.find(FileKey(path)); it != started.files.end()) document = it->second.lock();
      if (!document) {
        // Links are followed once, here: the saves go to the file this start looked at,
        // in the folder it reached, whatever happens to the link or the folders' names
        // later. A file another start knows under another name (a hard link, a bind
        // mount, a link's path) is that start's document.
        files::Place place;
        if (std::error_code ec = files::Resolve(path, place)) return RefuseStart(errors, path, ec);
        document = StartedOn(started, place);
        if (!document) {
          if (HRESULT hr = LoadOrCreate(errors, path, std::move(place), document); FAILED(hr)) return hr;
        }
      }
    }
    Remember(started, path, document);
  }
  Attach(std::move(document));

  tracePath_ = path;
  started_ = MonotonicNow();
  lastSave_ = started_;
  state_ = kOpen;
  return S_OK;
}

HRESULT CTraceOwner::CreateDefaultFile(CErrorManagerBase& errors, std::string_view driverIdentifier,
                                       const std::filesystem::path& folder, std::filesystem::path& path,
                                       std::shared_ptr<CTraceDocument>& made) {
  // The name is taken by creating the file: a file of that name, whoever made it, is
  // someone else's trace, and the next number is tried.
  constexpr int kMaxNumber = 1000;
  const platform_time::LocalTime now = platform_time::Now();
  files::Place place;
  place.folder.Reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (place.folder.get() < 0) return RefuseStart(errors, folder, files::LastError());
  // A folder where the name could be taken but the file not saved (an append-only one:
  // nothing made there could be renamed or removed again) is refused before anything
  // is made.
  place.name = DefaultFileName(driverIdentifier, now, 1);
  path = place.path = folder / place.name;
  if (std::error_code ec = files::CheckFolder(place)) return RefuseNewFile(errors, path, ec);
  for (int number = 1;; ++number) {
    if (number > kMaxNumber) return RefuseNewFile(errors, path, std::make_error_code(std::errc::file_exists));
    place.name = DefaultFileName(driverIdentifier, now, number);
    path = place.path = folder / place.name;
    const int fd = ::openat(place.folder.get(), place.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      break;
    }
    if (errno != EEXIST) return RefuseNewFile(errors, path, files::LastError());
  }
  made = NewTraceDocument();
  std::error_code saveError;
  if (made) saveError = files::ReplaceAt(place, made->document.ToString());
  if (!made || saveError) {
    const bool removed = ::unlinkat(place.folder.get(), place.name.c_str(), 0) == 0;
    made.reset();
    if (!saveError) return E_FAIL;
    return RefuseNewFile(errors, path, saveError, removed ? "no file was made" : "it is left empty");
  }
  made->file = std::make_unique<xml::GrowingFile>(made->document, std::move(place));
  return S_OK;
}

HRESULT CTraceOwner::LoadOrCreate(CErrorManagerBase& errors, const std::filesystem::path& path, files::Place place,
                                  std::shared_ptr<CTraceDocument>& made) {
  struct stat st {};
  const bool exists = files::StatAt(place, st);
  if (!exists && errno != ENOENT) return RefuseStart(errors, path, files::LastError());
  if (exists) {
    // The name comes from the option string: only a trace record file of our own is
    // continued; anything else stays as it is. A file that does not even load as XML is
    // a plain load failure: E_FAIL, with no message of its own.
    auto loaded = std::make_shared<CTraceDocument>();
    const bool regular = S_ISREG(st.st_mode);
    if (regular) {
      files::FileDescriptor in(files::OpenRegularFileAt(place));
      std::string text;
      if (in.get() < 0) return RefuseStart(errors, path, files::LastError());
      if (std::error_code ec = files::ReadAll(in.get(), text)) return RefuseStart(errors, path, ec);
      if (!loaded->document.Parse(text)) return E_FAIL;
    }
    if (!regular || !IsTraceDocument(loaded->document)) {
      const std::string shown = traceName_.empty() ? path.string() : traceName_;
      return errors.ReportErrorWithText(
          kMessageBadOptionValue,
          "The trace file " + path.string() +
              " exists and is not a trace record file (a document whose root element TraceRecords holds "
              "the driver's Method records); it was left unchanged.",
          {shown});
    }
    // A file a new one could not be given the owner and group of (another user's), or
    // one with other hard links, which would keep the old text, is saved into itself: it
    // must be one we may read and write, and not append-only or immutable; its folder
    // plays no part.
    if (S_ISREG(st.st_mode) && files::SavedInPlace(st)) {
      if (std::error_code ec = files::CheckWritableInPlace(place)) return RefuseStart(errors, path, ec);
    } else {
      // Any other save replaces the file (the one a link names) through its folder: a
      // file we may not write, one the folder does not let us replace (a folder we may
      // not write, an append-only or immutable file or folder), or one whose new file
      // could not have its permissions, ACL and attributes, is refused here, unchanged,
      // rather than traced into with every save failing.
      if (std::error_code ec = files::CheckReplaceable(place)) return RefuseStart(errors, path, ec);
      std::string trial;
      files::FileDescriptor fd;
      if (std::error_code ec = files::CreateBeside(place, trial, fd)) return RefuseStart(errors, path, ec);
      fd.Reset(-1);
      ::unlinkat(place.folder.get(), trial.c_str(), 0);
    }
    // What sessions and saves that ended left beside the file goes: a spare copy (which
    // holds nearly every record, with the permissions the file had when it was made), a
    // copy of an interrupted save into the file itself. The file itself loaded whole.
    files::RemoveLeftBeside(place);
    loaded->file = std::make_unique<xml::GrowingFile>(loaded->document, std::move(place));
    made = std::move(loaded);
    return S_OK;
  }

  auto created = NewTraceDocument();
  if (!created) return E_FAIL;
  if (std::error_code ec = files::ReplaceAt(place, created->document.ToString())) return RefuseNewFile(errors, path, ec);
  created->file = std::make_unique<xml::GrowingFile>(created->document, std::move(place));
  made = std::move(created);
  return S_OK;
}

void CTraceOwner::CountRecord() {
  if (shared_) ++shared_->records;
}

HRESULT CTraceOwner::SaveTrace() {
  std::error_code failure;
  uint64_t unsaved = 0;
  return Save(failure, unsaved);
}

HRESULT CTraceOwner::Save(std::error_code& failure, uint64_t& unsaved) {
  failure.clear();
  unsaved = 0;
  if (!shared_ || tracePath_.empty()) return E_UNEXPECTED;
  std::uintmax_t size = 0;
  {
    std::lock_guard lock(shared_->mutex);
    CTraceDocument& shared = *shared_;
    if (!shared.file) return E_UNEXPECTED;
    if (std::error_code ec = shared.file->Save()) {
      // The records stay in the document: the next save that can write writes them.
      failure = ec;
      unsaved = shared.records - shared.savedRecords;
      return HresultFromError(ec);
    }
    shared.savedRecords = shared.records;
    // Another writer's open record before the last one may still grow: the next save
    // cannot go on from this one's end.
    if (shared.AnOpenRecordIsNotLast()) shared.file->ForgetMarks();
    size = shared.file->SavedSize();
  }

  HRESULT hr = S_OK;
  if (traceSizeMax_ < 0 || size > static_cast<std::uintmax_t>(traceSizeMax_)) {
    if (enabled_ && state_ != kClosed)
      state_ = kStopped;
    else
      hr = E_UNEXPECTED;
  }
  lastSave_ = MonotonicNow();
  return hr;
}

HRESULT CTraceOwner::SaveIfDue() {
  if (!shared_ || tracePath_.empty()) return S_OK;
  const auto elapsed = std::chrono::duration_cast<std::chrono::minutes>(MonotonicNow() - lastSave_);
  if (elapsed.count() < traceSaveInterval_) return S_OK;
  return SaveTrace();
}

std::string CTraceOwner::SaveAtClose() {
  if (!enabled_ || !shared_ || tracePath_.empty()) return {};
  std::error_code failure;
  uint64_t unsaved = 0;
  Save(failure, unsaved);
  {
    // A closed session leaves no spare copy of its trace file behind.
    std::lock_guard lock(shared_->mutex);
    if (shared_->file) shared_->file->DropSpare();
  }
  if (!failure) return {};
  return "The trace file " + tracePath_.string() + " could not be saved: " + failure.message() + "; " +
         std::to_string(unsaved) + (unsaved == 1 ? " record was" : " records were") + " not saved.";
}

}  // namespace vltq
