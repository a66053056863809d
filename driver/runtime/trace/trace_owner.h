// The driver object's method trace: its settings (the DriverSetup "Trace..." keys), the
// XML document that holds the records, and the trace file it is started from and saved to.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "driver/runtime/errors/error_manager.h"
#include "platform/com/types.h"
#include "platform/time/clock.h"
#include "platform/xml/document.h"

namespace vltq {

// The document of one trace file, shared by every driver object of the process that
// traces into that file, with the lock its records and saves are written under
// (defined in trace_owner.cpp).
class CTraceDocument;

// The trace settings and the document. The state says whether calls are recorded.
class CTracer {
 public:
  enum State : LONG { kOpen = 0, kClosed = 1, kStopped = 2 };

  static constexpr LONG kDefaultTraceSizeMax = 1000000;
  static constexpr LONG kDefaultTraceArraySizeMax = 10;
  static constexpr LONG kDefaultTraceSaveInterval = 1;  // minutes

  LONG GetState() const { return state_; }
  void SetState(LONG state) { state_ = state; }
  // Calls are recorded only while open; the test is the whole cost of an untraced call.
  bool IsOpen() const { return state_ == kOpen; }
  bool IsEnabled() const { return enabled_; }

  LONG GetTraceSizeMax() const { return traceSizeMax_; }
  void SetTraceSizeMax(LONG v) { traceSizeMax_ = v; }
  bool GetTraceArray() const { return traceArray_; }
  void SetTraceArray(bool v) { traceArray_ = v; }
  LONG GetTraceArraySizeMax() const { return traceArraySizeMax_; }
  void SetTraceArraySizeMax(LONG v) { traceArraySizeMax_ = v; }
  LONG GetTraceSaveInterval() const { return traceSaveInterval_; }
  void SetTraceSaveInterval(LONG v) { traceSaveInterval_ = v; }

  // The trace document; null while tracing is disabled. Once the trace file is started
  // it is the file's document, which other driver objects tracing into the same file
  // share: it is read and changed only under a DocumentLock.
  xml::Document* GetDocument() const { return document_; }
  // Changes whenever the document is replaced or dropped, so that a record begun in
  // one document never writes into another.
  uint64_t GetDocumentGeneration() const { return documentGeneration_; }

 protected:
  LONG state_ = kClosed;
  bool enabled_ = false;
  LONG traceSizeMax_ = kDefaultTraceSizeMax;
  bool traceArray_ = false;
  LONG traceArraySizeMax_ = kDefaultTraceArraySizeMax;
  LONG traceSaveInterval_ = kDefaultTraceSaveInterval;
  std::shared_ptr<CTraceDocument> shared_;
  xml::Document* document_ = nullptr;  // shared_'s document
  uint64_t documentGeneration_ = 0;
};

// One per driver object. Initialize applies the DriverSetup keys through the setters,
// then calls StartTraceFile; Close calls SaveAtClose. Releasing the object closes the
// trace without saving.
class CTraceOwner : public CTracer {
 public:
  // Holds the document's lock for the scope (nothing while there is no document).
  class DocumentLock {
   public:
    explicit DocumentLock(const CTraceOwner& owner);
    ~DocumentLock();
    DocumentLock(const DocumentLock&) = delete;
    DocumentLock& operator=(const DocumentLock&) = delete;

   private:
    std::shared_ptr<CTraceDocument> locked_;
  };

  CTraceOwner();
  ~CTraceOwner();
  CTraceOwner(const CTraceOwner&) = delete;
  CTraceOwner& operator=(const CTraceOwner&) = delete;

  // "Trace": on creates the document (the file is started by StartTraceFile); off
  // saves an open trace, closes it and drops the document.
  HRESULT Enable(bool on);

  void SetTraceName(std::string_view name) { traceName_ = name; }
  const std::string& GetTraceName() const { return traceName_; }
  // Kept for the DriverSetup key; the trace file names no stylesheet.
  void SetTraceTransform(std::string_view name) { traceTransform_ = name; }
  const std::string& GetTraceTransform() const { return traceTransform_; }

  // Starts the trace file when tracing is enabled: continues a file of trace records at
  // the chosen path or creates one. A trace already open (an earlier Initialize of the
  // same object) goes on in its file; a stopped trace stays stopped. An existing file
  // that is not a trace record document is left untouched and the start fails with
  // message 34 naming the trace name, reported through `errors`; one no save of this
  // process could replace (it may not write the file, or the file's folder does not let
  // it replace the file: a folder it may not write, an append-only or immutable file or
  // folder, a read-only file system) is left untouched too, and the start fails with the
  // system error's HRESULT (E_ACCESSDENIED for these) and a description naming the file
  // and the reason. Another user's file the process may write, which a new file could
  // not be given the owner and group of, and a file with other hard links are continued:
  // the saves write into it (see xml::GrowingFile). A TraceName that is a symbolic link
  // stays one: the saves replace the file it names (made when it does not exist),
  // resolved once, here (see files::Resolve: another user's link in a shared sticky
  // folder, there or on the way, is refused).
  //
  // Within the process one document serves each file: a driver object that starts a
  // file another one already traces into appends its records to that document. Without
  // a TraceName the file is always a new one: when the default name is taken (by a
  // start in the same second, in this process or another), a number goes before
  // ".xml", from 2 on.
  HRESULT StartTraceFile(CErrorManagerBase& errors, std::string_view driverIdentifier);

  // Saves the document to the file in use (atomically) and stops the trace when the
  // file has grown past TraceSizeMax. A save writes the file from the first record that
  // may have changed since the last save on (see xml::GrowingFile), so with a save after
  // every call the cost of a call does not grow with the trace.
  HRESULT SaveTrace();
  // Saves when TraceSaveInterval minutes have passed since the last save (or the start);
  // an interval of 0 saves every time. Run after each recorded call.
  HRESULT SaveIfDue();
  // Close: saves when tracing is enabled and a file is in use. When the save fails, the
  // records no save could write are lost: the text Close reports then, naming the file,
  // the reason and how many records were not saved; empty otherwise (the save's other
  // results are only informative).
  std::string SaveAtClose();
  // Counts a record added to the document; called under the DocumentLock.
  void CountRecord();

  // The file in use; empty until a trace file was started.
  const std::filesystem::path& GetTracePath() const { return tracePath_; }
  // Where the next record goes: the root element between calls, the innermost
  // recorded call's "Method" element during one. Read and set under a DocumentLock.
  xml::Element GetCurrentElement() const { return currentElement_; }
  void SetCurrentElement(const xml::Element& e) { currentElement_ = e; }

  // The default file name for a start at `now` (local time), without folder; a
  // `number` from 2 on goes before ".xml".
  static std::string DefaultFileName(std::string_view driverIdentifier, const platform_time::LocalTime& now,
                                     int number = 1);
  // TraceName made a path: ".xml" added when it has no extension, a relative name
  // joined to `currentDirectory`.
  static std::filesystem::path NormalizeTraceName(std::string_view name, const std::filesystem::path& currentDirectory);

 private:
  // Continues or creates the file at `place`, which `path` (as named) resolved to.
  HRESULT LoadOrCreate(CErrorManagerBase& errors, const std::filesystem::path& path, files::Place place,
                       std::shared_ptr<CTraceDocument>& made);
  HRESULT CreateDefaultFile(CErrorManagerBase& errors, std::string_view driverIdentifier,
                            const std::filesystem::path& folder, std::filesystem::path& path, std::shared_ptr<CTraceDocument>& made);
  // SaveTrace, with the system error of a failed save and the records it left unwritten.
  HRESULT Save(std::error_code& failure, uint64_t& unsaved);
  // Makes `document` this object's, writing into its file from the document element on.
  void Attach(std::shared_ptr<CTraceDocument> document);
  // Leaves the document (the records stay in it); GetDocument() is null after it.
  void Detach();

  std::string traceName_;
  std::string traceTransform_;
  std::filesystem::path tracePath_;
  std::chrono::steady_clock::time_point started_{};
  std::chrono::steady_clock::time_point lastSave_{};
  xml::Element currentElement_;

  friend class CTraceDocument;
};

}  // namespace vltq
