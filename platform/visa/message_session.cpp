#include "platform/visa/message_session.h"

#include <cstring>
#include <mutex>

#include "platform/com/errorinfo.h"
#include "platform/text/encoding.h"
#include "platform/visa/narrow_text.h"
#include "platform/visa/read_end.h"
#include "platform/visa/vxi11/tcp.h"

namespace visa {
namespace {

// Replies from this size on change hands by exchanging storage instead of being copied.
constexpr size_t kExchangeFrom = size_t{16} << 10;

HRESULT Fail(HRESULT hr, const std::string& description) {
  return com::SetThreadError(hr, description, kSessionSource, IMessage::iid);
}

class MessageSession final
    : public com::ComObject<MessageSession, IMessage, IReadEndInfo, INarrowText, IDirectIO> {
 public:
  MessageSession(std::string name, std::unique_ptr<Transport> transport)
      : name_(std::move(name)), transport_(std::move(transport)) {}

  void* QueryExtraInterface(REFIID riid) {
    return riid == IVisaSession::iid ? static_cast<IVisaSession*>(this) : nullptr;
  }

  // IVisaSession
  HRESULT get_ResourceName(BSTR* name) override {
    if (!name) return Fail(E_POINTER, "get_ResourceName: the output pointer is null");
    *name = com::Bstr::FromUtf8(name_).Detach();
    return S_OK;
  }
  HRESULT get_Timeout(LONG* milliseconds) override {
    if (!milliseconds) return Fail(E_POINTER, "get_Timeout: the output pointer is null");
    std::lock_guard lock(mutex_);
    *milliseconds = timeout_;
    return S_OK;
  }
  HRESULT put_Timeout(LONG milliseconds) override {
    if (milliseconds < kInfiniteTimeout) {
      return Fail(kUnsupportedTimeout, "The timeout " + std::to_string(milliseconds) + " ms is not supported on " +
                                           name_ + " (-1 waits without limit, 0 and above are milliseconds)");
    }
    std::lock_guard lock(mutex_);
    timeout_ = milliseconds;
    return S_OK;
  }
  HRESULT Close() override {
    std::lock_guard lock(mutex_);
    transport_.reset();
    return S_OK;
  }

  // IMessage
  HRESULT Read(LONG count, SAFEARRAY** bytes) override {
    if (!bytes) return Fail(E_POINTER, "Read: the output array pointer is null");
    *bytes = nullptr;
    if (count < 0) return Fail(E_INVALIDARG, "Read: the count " + std::to_string(count) + " is negative");
    std::lock_guard lock(mutex_);
    if (!transport_) return Closed("Read");
    std::string& data = reply_;
    IoResult r = ReadFromTransport(static_cast<size_t>(count), std::nullopt, data);
    if (r.ok() || r.status == IoStatus::Timeout) {
      SAFEARRAY* array = com::ByteVectorOf(data);
      if (!array) return Fail(E_OUTOFMEMORY, "Read: no memory for " + std::to_string(data.size()) + " bytes");
      *bytes = array;
    }
    return r.ok() ? S_OK : ReadFailed("Read", r, data.size(), count, "bytes");
  }

  HRESULT ReadString(LONG count, BSTR* text) override {
    if (!text) return Fail(E_POINTER, "ReadString: the output string pointer is null");
    *text = nullptr;
    return ReadTerminated(count, [&](std::string& data, bool) { *text = com::Bstr::FromLatin1(data).Detach(); });
  }

  HRESULT Write(SAFEARRAY* bytes, LONG count, LONG* written) override {
    if (!written) return Fail(E_POINTER, "Write: the written-count pointer is null");
    *written = 0;
    if (!bytes) return Fail(E_POINTER, "Write: the array is null");
    if (SafeArrayGetDim(bytes) != 1) return Fail(E_INVALIDARG, "Write: the array is not one-dimensional");
    VARTYPE vt = VT_EMPTY;
    if (HRESULT hr = SafeArrayGetVartype(bytes, &vt); FAILED(hr)) {
      return Fail(hr, "Write: the array's element type cannot be read");
    }
    if (vt != VT_UI1 && vt != VT_I1) {
      return Fail(E_INVALIDARG, "Write: the array's elements (type " + std::to_string(vt) + ") are not bytes");
    }
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(bytes, 1, &lower);
    SafeArrayGetUBound(bytes, 1, &upper);
    const int64_t elements = int64_t{upper} - lower + 1;
    if (count < 0 || count > elements) {
      return Fail(E_INVALIDARG, "Write: the count " + std::to_string(count) + " is outside 0 to " +
                                    std::to_string(elements) + ", the array's size");
    }
    com::SafeArrayAccess access(bytes);
    if (FAILED(access.result())) return Fail(access.result(), "Write: the array's data cannot be accessed");
    return Send("Write", std::string_view(access.data<char>(), static_cast<size_t>(count)), written, false);
  }

  HRESULT WriteString(BSTR text, LONG* written) override {
    if (!written) return Fail(E_POINTER, "WriteString: the written-count pointer is null");
    *written = 0;
    return Send("WriteString", text::Utf16ToLatin1(com::BstrView(text)), written, false);
  }

  HRESULT Clear() override {
    std::lock_guard lock(mutex_);
    if (!transport_) return Closed("Clear");
    reply_cut_ = false;
    client_wrote_ = false;
    read_unsettled_ = false;
    write_cut_ = false;
    stray_watch_ = false;
    held_.clear();
    IoResult r = transport_->Clear(timeout_);
    return r.ok() ? S_OK : Fail(ResultOf(r.status), "Device clear on " + name_ + ": " + r.detail);
  }

  HRESULT ReadSTB(SHORT* status) override {
    if (!status) return Fail(E_POINTER, "ReadSTB: the output pointer is null");
    *status = 0;
    std::lock_guard lock(mutex_);
    if (!transport_) return Closed("ReadSTB");
    uint8_t byte = 0;
    IoResult r = transport_->ReadStatusByte(byte, timeout_);
    if (!r.ok()) return Fail(ResultOf(r.status), "ReadSTB on " + name_ + ": " + r.detail);
    *status = byte;
    return S_OK;
  }

  HRESULT get_TerminationCharacter(BYTE* character) override { return Get("get_TerminationCharacter", character, term_char_); }
  HRESULT put_TerminationCharacter(BYTE character) override { return Put(term_char_, character); }
  HRESULT get_TerminationCharacterEnabled(VARIANT_BOOL* enabled) override {
    return Get("get_TerminationCharacterEnabled", enabled, term_enabled_ ? VARIANT_TRUE : VARIANT_FALSE);
  }
  HRESULT put_TerminationCharacterEnabled(VARIANT_BOOL enabled) override { return Put(term_enabled_, enabled != 0); }
  HRESULT get_SendEndEnabled(VARIANT_BOOL* enabled) override {
    return Get("get_SendEndEnabled", enabled, send_end_ ? VARIANT_TRUE : VARIANT_FALSE);
  }
  HRESULT put_SendEndEnabled(VARIANT_BOOL enabled) override { return Put(send_end_, enabled != 0); }

  // INarrowText
  // [[gnu::hot]] marks what every string read and write runs through: kept together in
  // the library's text, an exchange touches few lines and pages of code.
  [[gnu::hot]] HRESULT WriteNarrow(std::string_view bytes, LONG* written) override {
    if (!written) return Fail(E_POINTER, "WriteString: the written-count pointer is null");
    *written = 0;
    return Send("WriteString", bytes, written, true);
  }
  [[gnu::hot]] HRESULT ReadNarrow(LONG count, std::string* text, size_t* first_nul) override {
    if (!text) return Fail(E_POINTER, "ReadString: the output string pointer is null");
    if (first_nul) *first_nul = kNulUnknown;
    return ReadTerminated(count, [&](std::string& data, bool ok) {
      if (!ok) return;
      if (first_nul) {
        const size_t nul = transport_->LastReadFirstNul();
        *first_nul = nul == Transport::kNulUnknown ? kNulUnknown : nul;
      }
      // A short reply is copied: exchanging it would trade the session's large storage
      // for a small one, such as a status query's fresh string.
      if (data.size() >= kExchangeFrom) {
        text->swap(data);
      } else {
        text->assign(data);
      }
    });
  }

  // IDirectIO
  HRESULT ReadReply(LONG count, std::string* text, bool* cut) override {
    if (!text || !cut) return Fail(E_POINTER, "ReadString: an output pointer is null");
    text->clear();
    *cut = false;
    if (count == 0) {
      // Nothing is read, and nothing may be lost: a reply the client asked for stays for
      // its next read, and the next write drops it as the rest of a cut one.
      std::lock_guard lock(mutex_);
      if (!transport_) return Closed("ReadString");
      if (client_wrote_) {
        client_wrote_ = false;
        reply_cut_ = true;
        cut_at_terminator_ = false;
        cut_terminator_ = term_enabled_ ? std::optional<uint8_t>(term_char_) : std::nullopt;
      }
      return S_OK;
    }
    return ReadTerminated(count, [&](std::string& data, bool ok) {
      if (ok) {
        text->assign(data);
        *cut = last_read_end_ == ReadEnd::Count;
      } else {
        // What came before the time ran out is the start of the reply: the next read
        // goes on from it.
        held_ = data;
      }
    });
  }

  HRESULT WriteBytes(std::string_view bytes, LONG* written) override {
    if (!written) return Fail(E_POINTER, "WriteString: the written-count pointer is null");
    *written = 0;
    return Send("WriteString", bytes, written, false);
  }

  // IReadEndInfo
  HRESULT get_LastReadEndedAtEnd(VARIANT_BOOL* ended) override {
    if (!ended) return Fail(E_POINTER, "get_LastReadEndedAtEnd: the output pointer is null");
    std::lock_guard lock(mutex_);
    *ended = last_read_end_ == ReadEnd::End ? VARIANT_TRUE : VARIANT_FALSE;
    return transport_ && transport_->HasEnd() ? S_OK : S_FALSE;
  }
  HRESULT get_LastReadEndedAtCount(VARIANT_BOOL* ended) override {
    if (!ended) return Fail(E_POINTER, "get_LastReadEndedAtCount: the output pointer is null");
    std::lock_guard lock(mutex_);
    *ended = last_read_end_ == ReadEnd::Count ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

 private:
  template <class T, class V>
  HRESULT Get(const char* what, T* out, const V& value) {
    if (!out) return Fail(E_POINTER, std::string(what) + ": the output pointer is null");
    std::lock_guard lock(mutex_);
    *out = static_cast<T>(value);
    return S_OK;
  }
  template <class T, class V>
  HRESULT Put(T& field, V value) {
    std::lock_guard lock(mutex_);
    field = static_cast<T>(value);
    return S_OK;
  }

  // One read of the transport under the lock, remembering how it ended. One that ended at
  // its count leaves the rest of its reply for the next read, and for the next write to
  // drop; so does a read of a client's reply that ended at the termination character
  // before the reply's END (a binary block holds line feeds), where the next read may go
  // on with the rest line by line. A failed one (timed out, or ended part-way by an
  // error) may leave its reply or the rest of it on the way: the next write clears the
  // device first, whoever reads, unless a clear came between (the driver clears after its
  // own failures at once) or a later read reached the end of the reply (at the
  // termination character or END), as a client that polls with short reads until its
  // reply comes does. A lost connection has nothing left to clear. What a direct read that
  // timed out kept of its reply comes first.
  [[gnu::hot]] IoResult ReadFromTransport(size_t count, std::optional<uint8_t> terminator, std::string& data) {
    if (!held_.empty()) [[unlikely]] return ReadAfterHeld(count, terminator, data);
    return Settle(transport_->Read(count, terminator, timeout_, data, last_read_end_), terminator);
  }

  [[gnu::hot]] IoResult Settle(IoResult r, std::optional<uint8_t> terminator) {
    if (!r.ok()) [[unlikely]] {
      last_read_end_ = ReadEnd::None;
      reply_cut_ = false;
      read_unsettled_ = r.status != IoStatus::ConnectionLost;
      return r;
    }
    reply_cut_ = last_read_end_ == ReadEnd::Count;
    if (!reply_cut_) read_unsettled_ = false;
    // The driver reads each of its replies whole; a client may stop at any line.
    cut_at_terminator_ =
        last_read_end_ == ReadEnd::Terminator && client_reply_ && transport_->RestMayFollowTerminator();
    reply_cut_ = reply_cut_ || cut_at_terminator_;
    cut_terminator_ = terminator;
    client_wrote_ = false;
    return r;
  }

  // A read after a direct read that timed out: the bytes that read kept, then as many
  // more from the transport as the count leaves room for. The kept bytes hold no
  // terminator (the read that got them would have ended there).
  IoResult ReadAfterHeld(size_t count, std::optional<uint8_t> terminator, std::string& data) {
    std::string held;
    held.swap(held_);
    if (held.size() >= count) {
      data.assign(held, 0, count);
      held_.assign(held, count);
      last_read_end_ = ReadEnd::Count;
      return Settle({}, terminator);
    }
    std::string more;
    IoResult r = transport_->Read(count - held.size(), terminator, timeout_, more, last_read_end_);
    data = std::move(held);
    data += more;
    return Settle(std::move(r), terminator);
  }

  // ReadString's read into reply_: up to `count` bytes, ending after the termination
  // character when it is enabled. `hand_out(reply_, ok)` runs after a success and after a
  // time-out (which still hands out what arrived), under the lock.
  template <class HandOut>
  [[gnu::hot]] HRESULT ReadTerminated(LONG count, HandOut hand_out) {
    if (count < 0) return Fail(E_INVALIDARG, "ReadString: the count " + std::to_string(count) + " is negative");
    std::lock_guard lock(mutex_);
    if (!transport_) return Closed("ReadString");
    std::optional<uint8_t> terminator;
    if (term_enabled_) terminator = term_char_;
    std::string& data = reply_;
    IoResult r = ReadFromTransport(static_cast<size_t>(count), terminator, data);
    const size_t got = data.size();
    if (r.ok() || r.status == IoStatus::Timeout) hand_out(data, r.ok());
    return r.ok() ? S_OK : ReadFailed("ReadString", r, got, count, "characters");
  }

  // Before a write, in this order: a device clear after a failed read or a write cut
  // short; else the rest of a reply cut at its count or a client's cut at the termination
  // character, read to its end and dropped (which leaves the instrument nothing
  // interrupted), or a device clear where it does not come in time; else, before the
  // driver's first write after a client's write that no read followed, what has arrived
  // of replies (once: the driver reads every reply it asks for).
  HRESULT DropUnread(const char* operation) {
    IoResult r;
    if (read_unsettled_ || write_cut_) {
      const char* after = write_cut_ ? "a write cut short" : "a failed read";
      reply_cut_ = false;
      client_wrote_ = false;
      stray_watch_ = false;
      held_.clear();
      r = transport_->Clear(timeout_);
      // A clear that did not go through is due again; a lost connection is the write's to
      // report (a raw socket's write tries to connect again itself).
      const bool again = !r.ok() && r.status != IoStatus::ConnectionLost;
      read_unsettled_ = read_unsettled_ && again;
      write_cut_ = write_cut_ && again;
      if (r.ok()) return S_OK;
      return Fail(ResultOf(r.status), std::string(operation) + " on " + name_ + ": the device clear after " +
                                          after + " did not go through: " + r.detail);
    }
    if (reply_cut_) {
      reply_cut_ = false;
      r = cut_at_terminator_ ? transport_->DropRestAfterTerminator(timeout_)
                             : transport_->DropRestOfReply(cut_terminator_, timeout_);
      if (!r.ok() && r.status != IoStatus::ConnectionLost) r = transport_->Clear(timeout_);
    } else {
      client_wrote_ = false;
      stray_watch_ = true;
      r = transport_->DropArrived(timeout_);
    }
    return Dropped(operation, r);
  }

  HRESULT Dropped(const char* operation, const IoResult& r) {
    if (r.ok()) return S_OK;
    return Fail(ResultOf(r.status),
                std::string(operation) + " on " + name_ + ": the unread rest of an earlier reply could not be dropped: " +
                    r.detail);
  }

  HRESULT Closed(const char* operation) {
    return Fail(kInvalidObject, std::string(operation) + " on " + name_ + ": the session is closed");
  }

  HRESULT ReadFailed(const char* operation, const IoResult& r, size_t got, LONG wanted, const char* unit) {
    std::string text = std::string(operation) + " on " + name_ + ": " + r.detail;
    if (r.status == IoStatus::Timeout || got > 0) {
      text += ", " + std::to_string(got) + " of " + std::to_string(wanted) + " " + unit + " arrived";
    }
    return Fail(ResultOf(r.status), text);
  }

  // `own`: the in-process driver's write (INarrowText), whose caller reads every reply it
  // asks for; the others are a client's, which may ask for a reply it never reads.
  [[gnu::hot]] HRESULT Send(const char* operation, std::string_view data, LONG* written, bool own) {
    std::lock_guard lock(mutex_);
    if (!transport_) return Closed(operation);
    // A reply read only in part, one a read gave up on, or one asked for by a client who has
    // not read it, would be taken for the answer to what this write asks; a write cut short
    // would run into this one.
    int32_t timeout = timeout_;
    if (reply_cut_ || read_unsettled_ || write_cut_ || (own && client_wrote_)) [[unlikely]] {
      // The write has what the drop leaves of the timeout: the call's time counts from its
      // start.
      const vxi11::Deadline deadline(timeout_);
      if (HRESULT hr = DropUnread(operation); FAILED(hr)) return hr;
      timeout = static_cast<int32_t>(deadline.LeftMs());
    } else if (own && stray_watch_) [[unlikely]] {
      // A client's reply that was still on its way at that drop, read by the driver in place
      // of its own, leaves the driver's own reply behind: dropped before each of the
      // driver's writes, where the transport can do that without waiting.
      if (HRESULT hr = Dropped(operation, transport_->DropStray(timeout_)); FAILED(hr)) return hr;
    }
    if (!own) client_wrote_ = true;
    client_reply_ = !own;
    size_t sent = 0;
    IoResult r = transport_->Write(data, send_end_, timeout, sent);
    *written = static_cast<LONG>(sent);
    if (!r.ok()) [[unlikely]] {
      // Part of the message may have reached the instrument: a clear before the next write
      // keeps the next command from running into it.
      if (r.status != IoStatus::ConnectionLost && (sent > 0 || r.maybe_taken)) write_cut_ = true;
      return Fail(ResultOf(r.status), std::string(operation) + " on " + name_ + ": " + r.detail);
    }
    return S_OK;
  }

  const std::string name_;
  std::mutex mutex_;  // one transfer at a time; guards everything below
  std::unique_ptr<Transport> transport_;  // null once closed
  LONG timeout_ = kDefaultTimeout;
  BYTE term_char_ = '\n';
  bool term_enabled_ = true;
  bool send_end_ = true;
  ReadEnd last_read_end_ = ReadEnd::None;
  // The last read ended at its count, or at the termination character of a client's reply
  // that may go on (`cut_at_terminator_`): the rest of its reply has not been read. The
  // next write drops it, reading to END or `cut_terminator_`, the terminator that read
  // used; after a cut at the terminator, to END (Transport::DropRestAfterTerminator).
  bool reply_cut_ = false;
  bool cut_at_terminator_ = false;
  std::optional<uint8_t> cut_terminator_;
  // The last write was a client's (not the in-process driver's): what is read now is the
  // client's reply.
  bool client_reply_ = false;
  // A client wrote and nothing was read since: its reply, if it asked for one, is dropped
  // as far as it has arrived before the driver's next write.
  bool client_wrote_ = false;
  // A read failed and no later read reached the end of a reply: the next write clears the
  // device first.
  bool read_unsettled_ = false;
  // A write failed with part of it sent, or maybe taken (IoResult::maybe_taken): the next
  // write clears the device first.
  bool write_cut_ = false;
  // What a direct read (IDirectIO) that timed out got of its reply, for the next read.
  std::string held_;
  // The driver wrote after a client's write that no read followed: until a device clear,
  // each of its writes first drops stray replies (Transport::DropStray).
  bool stray_watch_ = false;
  // Where each read's bytes land before they go to the caller's array or string. It keeps
  // its size between reads: a fresh block per reply of tens of kilobytes or more would
  // come from the system each time and cost a page fault per page touched.
  std::string reply_;
};

}  // namespace

com::ComPtr<IMessage> MakeMessageSession(std::string resource_name, std::unique_ptr<Transport> transport) {
  return MessageSession::Make(std::move(resource_name), std::move(transport));
}

IoResult Transport::DropRestOfReply(std::optional<uint8_t> terminator, int32_t timeout_ms) {
  constexpr size_t kPiece = size_t{64} << 10;
  const vxi11::Deadline deadline(timeout_ms);
  std::string sink;
  for (;;) {
    ReadEnd ended = ReadEnd::None;
    const int32_t left = static_cast<int32_t>(deadline.LeftMs());
    if (IoResult r = Read(kPiece, terminator, left, sink, ended); !r.ok()) return r;
    if (ended != ReadEnd::Count) return {};
  }
}

HRESULT ResultOf(IoStatus status) {
  switch (status) {
    case IoStatus::Ok: return S_OK;
    case IoStatus::Timeout: return kTimeout;
    case IoStatus::ConnectionLost: return kConnectionLost;
    case IoStatus::NotFound: return kResourceNotFound;
    case IoStatus::Unsupported: return kUnsupportedOperation;
    case IoStatus::Failed: return kIoError;
  }
  return kIoError;
}

}  // namespace visa
