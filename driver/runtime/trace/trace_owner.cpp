// The trace settings, and the trace file: its name, start (continue or create), saves
// and size limit.
#include "driver/runtime/trace/trace_owner.h"

#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/text/format.h"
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

CTraceOwner::CTraceOwner() = default;

// Releasing the object closes the trace without saving: what was recorded after the
// last save is not written.
CTraceOwner::~CTraceOwner() = default;

HRESULT CTraceOwner::Enable(bool on) {
  if (on) {
    // Already on: the document in use (and any open trace) stays as it is.
    if (!document_) {
      document_ = std::make_unique<xml::Document>();
      ++documentGeneration_;
    }
    enabled_ = true;
    return S_OK;
  }
  if (!enabled_) return S_OK;
  // Switching off keeps what was recorded: an open (or stopped) trace is saved before
  // the document is dropped. A trace that was never started has nothing to keep, and
  // switching it off simply disables it.
  if (state_ != kClosed && document_ && !tracePath_.empty()) SaveTrace();
  state_ = kClosed;
  currentElement_ = xml::Element();
  file_.reset();
  document_.reset();
  ++documentGeneration_;
  enabled_ = false;
  return S_OK;
}

std::string CTraceOwner::DefaultFileName(std::string_view driverIdentifier, const platform_time::LocalTime& now) {
  int hour12 = now.hour % 12;
  if (hour12 == 0) hour12 = 12;
  return text::Format("%s_%02d-%02d-%04d_%02d-%02d-%02d_%s_.xml", driverIdentifier, now.month, now.day, now.year,
                      hour12, now.minute, now.second, now.hour < 12 ? "AM" : "PM");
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
  if (!document_) return E_UNEXPECTED;

  const platform_time::LocalTime now = platform_time::Now();
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return HresultFromError(ec);
  const std::filesystem::path path = traceName_.empty() ? cwd / DefaultFileName(driverIdentifier, now)
                                                        : NormalizeTraceName(traceName_, cwd);
  if (HRESULT hr = LoadOrCreate(errors, path); FAILED(hr)) return hr;

  tracePath_ = path;
  started_ = MonotonicNow();
  lastSave_ = started_;
  state_ = kOpen;
  currentElement_ = document_->DocumentElement();
  return S_OK;
}

HRESULT CTraceOwner::LoadOrCreate(CErrorManagerBase& errors, const std::filesystem::path& path) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  if (ec) return HresultFromError(ec);
  if (exists) {
    // The name comes from the option string: only a trace record file of our own is
    // continued; anything else stays as it is. A file that does not even load as XML is
    // a plain load failure: E_FAIL, with no message of its own.
    auto loaded = std::make_unique<xml::Document>();
    const bool regular = std::filesystem::is_regular_file(path, ec);
    if (regular && !loaded->Load(path)) return E_FAIL;
    if (!regular || !IsTraceDocument(*loaded)) {
      const std::string shown = traceName_.empty() ? path.string() : traceName_;
      return errors.ReportErrorWithText(
          kMessageBadOptionValue,
          "The trace file " + path.string() +
              " exists and is not a trace record file (a document whose root element TraceRecords holds "
              "the driver's Method records); it was left unchanged.",
          {shown});
    }
    document_ = std::move(loaded);
    ++documentGeneration_;
    return S_OK;
  }

  auto created = std::make_unique<xml::Document>();
  if (!created->AppendChild(created->CreateProcessingInstruction("xml", "version=\"1.0\"")) ||
      !created->SetDocumentElement(created->CreateElement(kRootElement)))
    return E_FAIL;
  if (std::error_code saveError = created->Save(path)) return HresultFromError(saveError);
  document_ = std::move(created);
  ++documentGeneration_;
  return S_OK;
}

HRESULT CTraceOwner::SaveTrace() {
  if (!document_ || tracePath_.empty()) return E_UNEXPECTED;
  if (!file_ || fileGeneration_ != documentGeneration_ || file_->path() != tracePath_) {
    file_.reset();  // its spare copy goes first
    file_ = std::make_unique<xml::GrowingFile>(*document_, tracePath_);
    fileGeneration_ = documentGeneration_;
  }
  if (std::error_code ec = file_->Save()) return HresultFromError(ec);

  HRESULT hr = S_OK;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(tracePath_, ec);
  if (ec) {
    hr = HresultFromError(ec);
  } else if (traceSizeMax_ < 0 || size > static_cast<std::uintmax_t>(traceSizeMax_)) {
    if (enabled_ && state_ != kClosed)
      state_ = kStopped;
    else
      hr = E_UNEXPECTED;
  }
  lastSave_ = MonotonicNow();
  return hr;
}

HRESULT CTraceOwner::SaveIfDue() {
  if (!document_ || tracePath_.empty()) return S_OK;
  const auto elapsed = std::chrono::duration_cast<std::chrono::minutes>(MonotonicNow() - lastSave_);
  if (elapsed.count() < traceSaveInterval_) return S_OK;
  return SaveTrace();
}

HRESULT CTraceOwner::SaveAtClose() {
  if (!enabled_ || !document_ || tracePath_.empty()) return S_OK;
  const HRESULT hr = SaveTrace();
  // A closed session leaves no spare copy of its trace file behind.
  if (file_) file_->DropSpare();
  return hr;
}

}  // namespace vltq
