// The IEEE 488.2 formatted I/O object: text forms of numbers, lists and binary blocks
// over any IMessage session, with a write buffer and a one-message read buffer.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/errorinfo.h"
#include "platform/text/ascii.h"
#include "platform/text/encoding.h"
#include "platform/text/format.h"
#include "platform/text/number.h"
#include "platform/visa/components.h"
#include "platform/visa/read_end.h"

namespace visa {
namespace {

HRESULT Fail(HRESULT hr, const std::string& description) {
  return com::SetThreadError(hr, description, kFormattedIOSource, IFormattedIO488::iid);
}

bool ValidType(LONG type) {
  return type == kTypeInt16 || type == kTypeInt32 || type == kTypeReal32 || type == kTypeReal64 ||
         type == kTypeString || type == kTypeAny || type == kTypeByte;
}

// Bytes per element of a binary block, 0 for types a block cannot carry.
size_t BlockElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_UI1: return 1;
    case VT_I2: return 2;
    case VT_I4: case VT_R4: return 4;
    case VT_R8: return 8;
    default: return 0;
  }
}

// Blanks between the items of a reply: a reply's own white space, not the wider set
// text::TrimAscii strips at the ends.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }


// The message without its line terminator ("\n" or "\r\n").
std::string_view WithoutTerminator(std::string_view s) {
  if (!s.empty() && s.back() == '\n') s.remove_suffix(1);
  if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return s;
}

// The array a VARIANT holds directly or by reference; null for a scalar.
SAFEARRAY* ArrayOf(const VARIANT& v) {
  if ((v.vt & VT_ARRAY) == 0) return nullptr;
  if (v.vt & VT_BYREF) return v.pparray ? *v.pparray : nullptr;
  return v.parray;
}

// Copies element `index` of a one-dimensional array into a VARIANT of its own type.
HRESULT ElementAsVariant(SAFEARRAY* array, LONG index, VARTYPE vt, com::Variant& out) {
  VariantClear(&out);
  if (vt == VT_VARIANT) return SafeArrayGetElement(array, &index, &out);
  switch (vt) {
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_UI1: case VT_BOOL: case VT_BSTR: break;
    default: return DISP_E_BADVARTYPE;
  }
  HRESULT hr = SafeArrayGetElement(array, &index, &out.lVal);  // every member of the union starts here
  if (SUCCEEDED(hr)) out.vt = vt;
  return hr;
}

// Swaps each element of `size` bytes when the instrument's order is not the host's.
void ToOrder(char* data, size_t bytes, size_t size, bool big_endian) {
  if (size < 2 || big_endian == (std::endian::native == std::endian::big)) return;
  for (size_t i = 0; i + size <= bytes; i += size) {
    for (size_t a = i, b = i + size - 1; a < b; ++a, --b) std::swap(data[a], data[b]);
  }
}

VARTYPE ElementTypeOf(LONG type) {
  return type == kTypeAny ? static_cast<VARTYPE>(VT_VARIANT) : static_cast<VARTYPE>(type);
}

class FormattedIO final : public com::ComObject<FormattedIO, IFormattedIO488> {
 public:
  HRESULT get_IO(IMessage** io) override {
    if (!io) return Fail(E_POINTER, "get_IO: the output pointer is null");
    std::lock_guard lock(mutex_);
    return io_.CopyTo(io);
  }
  HRESULT put_IO(IMessage* io) override {
    std::lock_guard lock(mutex_);
    io_ = com::ComPtr<IMessage>(io);
    read_end_info_ = {};
    if (io_) io_->QueryInterface(IReadEndInfo::iid, read_end_info_.put_void());  // absent on other sessions
    write_buffer_.clear();
    DiscardRead();
    return S_OK;
  }
  HRESULT get_InstrumentBigEndian(VARIANT_BOOL* big_endian) override {
    if (!big_endian) return Fail(E_POINTER, "get_InstrumentBigEndian: the output pointer is null");
    std::lock_guard lock(mutex_);
    *big_endian = big_endian_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT put_InstrumentBigEndian(VARIANT_BOOL big_endian) override {
    std::lock_guard lock(mutex_);
    big_endian_ = big_endian != 0;
    return S_OK;
  }

  HRESULT WriteString(BSTR data, VARIANT_BOOL flush) override {
    std::lock_guard lock(mutex_);
    return Append(text::Utf16ToLatin1(com::BstrView(data)), flush != 0);
  }

  HRESULT WriteNumber(VARIANT data, LONG type, VARIANT_BOOL flush) override {
    std::lock_guard lock(mutex_);
    std::string out;
    if (HRESULT hr = FormatNumber("WriteNumber", data, type, out); FAILED(hr)) return hr;
    return Append(out, flush != 0);
  }

  HRESULT WriteList(VARIANT* data, LONG type, BSTR separator, VARIANT_BOOL flush) override {
    if (!data) return Fail(E_POINTER, "WriteList: the data pointer is null");
    std::lock_guard lock(mutex_);
    std::string sep = text::Utf16ToLatin1(com::BstrView(separator));
    if (sep.empty()) sep = ",";
    std::string out;
    SAFEARRAY* array = ArrayOf(*data);
    if (!array) {
      if (HRESULT hr = FormatNumber("WriteList", *data, type, out); FAILED(hr)) return hr;
      return Append(out, flush != 0);
    }
    if (SafeArrayGetDim(array) != 1) return Fail(E_INVALIDARG, "WriteList: the array is not one-dimensional");
    VARTYPE vt = VT_EMPTY;
    if (HRESULT hr = SafeArrayGetVartype(array, &vt); FAILED(hr)) return Fail(hr, "WriteList: unknown element type");
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    com::Variant element;
    for (LONG i = lower; i <= upper; ++i) {
      if (HRESULT hr = ElementAsVariant(array, i, vt, element); FAILED(hr)) {
        return Fail(hr, "WriteList: element " + std::to_string(i) + " cannot be read");
      }
      std::string text;
      if (HRESULT hr = FormatNumber("WriteList", element, type, text); FAILED(hr)) return hr;
      if (i != lower) out += sep;
      out += text;
    }
    return Append(out, flush != 0);
  }

  HRESULT WriteIEEEBlock(BSTR command, VARIANT data, VARIANT_BOOL flush) override {
    std::lock_guard lock(mutex_);
    SAFEARRAY* array = ArrayOf(data);
    if (!array) return Fail(E_INVALIDARG, "WriteIEEEBlock: the data is not an array");
    if (SafeArrayGetDim(array) != 1) return Fail(E_INVALIDARG, "WriteIEEEBlock: the array is not one-dimensional");
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(array, &vt);
    const size_t size = BlockElementSize(vt);
    if (size == 0) {
      return Fail(E_INVALIDARG, "WriteIEEEBlock: elements of type " + std::to_string(vt) + " cannot form a binary block");
    }
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    const size_t bytes = static_cast<size_t>(int64_t{upper} - lower + 1) * size;
    std::string body;
    if (bytes > 0) {
      com::SafeArrayAccess access(array);
      if (FAILED(access.result())) return Fail(access.result(), "WriteIEEEBlock: the array's data cannot be accessed");
      body.assign(access.data<char>(), bytes);
      ToOrder(body.data(), bytes, size, big_endian_);
    }
    const std::string length = std::to_string(bytes);
    std::string out = text::Utf16ToLatin1(com::BstrView(command));
    out += '#';
    out += std::to_string(length.size());
    out += length;
    out += body;
    return Append(out, flush != 0);
  }

  HRESULT ReadString(BSTR* text) override {
    if (!text) return Fail(E_POINTER, "ReadString: the output pointer is null");
    *text = nullptr;
    std::lock_guard lock(mutex_);
    std::string message;
    if (HRESULT hr = RestOfMessage(message); FAILED(hr)) return hr;
    *text = com::Bstr::FromLatin1(message).Detach();
    return S_OK;
  }

  HRESULT ReadNumber(LONG type, VARIANT_BOOL flush, VARIANT* value) override {
    if (!value) return Fail(E_POINTER, "ReadNumber: the output pointer is null");
    VariantInit(value);
    if (!ValidType(type)) return Fail(E_INVALIDARG, "ReadNumber: unknown type code " + std::to_string(type));
    std::lock_guard lock(mutex_);
    // Skip blanks and separators; a message with nothing else left gives way to the next.
    for (;;) {
      while (read_pos_ < read_.size() && (IsBlank(read_[read_pos_]) || read_[read_pos_] == ',' || read_[read_pos_] == ';')) {
        ++read_pos_;
      }
      if (read_pos_ < read_.size()) break;
      if (!pending_end_) DiscardRead();
      if (HRESULT hr = Fill(); FAILED(hr)) return hr;
    }
    while (pending_end_) {  // a number is read from a whole message
      if (HRESULT hr = Fill(); FAILED(hr)) return hr;
    }
    std::string_view rest = std::string_view(read_).substr(read_pos_);
    text::ParsedNumber n = text::ParseDouble(rest);
    if (!n.ok()) {
      std::string bad(text::TrimAscii(WithoutTerminator(rest)));
      DiscardRead();
      return Fail(kInvalidFormat, "ReadNumber: \"" + bad + "\" is not a number");
    }
    std::string number(text::TrimAscii(rest.substr(0, n.consumed)));
    read_pos_ += n.consumed;
    if (flush) DiscardRead();
    return ToVariant("ReadNumber", n.value, number, type, *value);
  }

  HRESULT ReadList(LONG type, BSTR separator, VARIANT* values) override {
    if (!values) return Fail(E_POINTER, "ReadList: the output pointer is null");
    VariantInit(values);
    if (!ValidType(type)) return Fail(E_INVALIDARG, "ReadList: unknown type code " + std::to_string(type));
    std::lock_guard lock(mutex_);
    std::string sep = text::Utf16ToLatin1(com::BstrView(separator));
    if (sep.empty()) sep = ",";
    std::string message;
    if (HRESULT hr = RestOfMessage(message); FAILED(hr)) return hr;
    std::vector<std::string_view> items;
    std::string_view rest = text::TrimAscii(WithoutTerminator(message));
    while (!rest.empty()) {
      size_t at = rest.find(sep);
      items.push_back(text::TrimAscii(rest.substr(0, at)));
      if (at == std::string_view::npos) break;
      rest = rest.substr(at + sep.size());
      if (rest.empty()) items.push_back({});
    }
    const VARTYPE vt = ElementTypeOf(type);
    com::SafeArrayPtr array(SafeArrayCreateVector(vt, 0, static_cast<ULONG>(items.size())));
    if (!array) return Fail(E_OUTOFMEMORY, "ReadList: no memory for the list");
    for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i) {
      std::string_view item = items[static_cast<size_t>(i)];
      com::Variant element;
      if (type == kTypeString || (type == kTypeAny && !IsWholeNumber(item))) {
        element.vt = VT_BSTR;
        element.bstrVal = com::Bstr::FromLatin1(item).Detach();
      } else {
        text::ParsedNumber n = text::ParseDouble(item);
        if (!n.ok() || n.consumed != item.size()) {
          return Fail(kInvalidFormat, "ReadList: element " + std::to_string(i) + " \"" + std::string(item) +
                                          "\" is not a number");
        }
        if (HRESULT hr = ToVariant("ReadList", n.value, std::string(item), type == kTypeAny ? kTypeReal64 : type, element);
            FAILED(hr)) {
          return hr;
        }
      }
      HRESULT hr = vt == VT_VARIANT ? SafeArrayPutElement(array.get(), &i, &element)
                   : vt == VT_BSTR  ? SafeArrayPutElement(array.get(), &i, element.bstrVal)
                                    : SafeArrayPutElement(array.get(), &i, &element.lVal);
      if (FAILED(hr)) return Fail(hr, "ReadList: element " + std::to_string(i) + " cannot be stored");
    }
    values->vt = static_cast<VARTYPE>(VT_ARRAY | vt);
    values->parray = array.Detach();
    return S_OK;
  }

  HRESULT ReadIEEEBlock(LONG type, VARIANT_BOOL seek, VARIANT_BOOL flush, VARIANT* values) override {
    if (!values) return Fail(E_POINTER, "ReadIEEEBlock: the output pointer is null");
    VariantInit(values);
    const size_t size = ValidType(type) ? BlockElementSize(static_cast<VARTYPE>(type)) : 0;
    if (size == 0) return Fail(E_INVALIDARG, "ReadIEEEBlock: type code " + std::to_string(type) + " cannot form a binary block");
    std::lock_guard lock(mutex_);
    // Find the '#': past anything when seeking, else past blanks only (such as the
    // terminator an earlier read left); an exhausted message gives way to the next.
    for (;;) {
      while (read_pos_ < read_.size() && read_[read_pos_] != '#' && (seek || IsBlank(read_[read_pos_]))) ++read_pos_;
      if (read_pos_ < read_.size()) {
        if (read_[read_pos_] == '#') break;
        return BadBlock("the data does not start with '#'");
      }
      if (!pending_end_) DiscardRead();
      if (HRESULT hr = Fill(); FAILED(hr)) return hr;
    }
    if (HRESULT hr = Need(2); FAILED(hr)) return hr;
    const char digits = read_[read_pos_ + 1];
    std::string data;
    if (digits == '0') {  // indefinite length: the data runs to the end of the message
      read_pos_ += 2;
      // Where messages carry END, only END ends this one: a line feed is data.
      while (pending_end_ || (session_has_end_ && !ended_at_end_)) {
        if (HRESULT hr = Fill(); FAILED(hr)) return hr;
      }
      data = std::string(WithoutTerminator(std::string_view(read_).substr(read_pos_)));
      DiscardRead();
    } else {
      if (digits < '1' || digits > '9') return BadBlock("'#' is not followed by a digit");
      const size_t count = static_cast<size_t>(digits - '0');
      if (HRESULT hr = Need(2 + count); FAILED(hr)) return hr;
      size_t length = 0;
      for (size_t k = 0; k < count; ++k) {
        char d = read_[read_pos_ + 2 + k];
        if (d < '0' || d > '9') return BadBlock("the block's length is not a number");
        length = length * 10 + static_cast<size_t>(d - '0');
      }
      if (HRESULT hr = Need(2 + count + length); FAILED(hr)) return hr;
      data = read_.substr(read_pos_ + 2 + count, length);
      read_pos_ += 2 + count + length;
      // A terminator byte among the data does not end the message; END does.
      if (read_pos_ == read_.size() && !ended_at_end_) pending_end_ = true;
      if (flush) {
        if (HRESULT hr = FlushReadLocked(); FAILED(hr)) return hr;
      }
    }
    if (data.size() % size != 0) {
      return BadBlock("the block's " + std::to_string(data.size()) + " bytes are not a whole number of " +
                      std::to_string(size) + "-byte elements");
    }
    const VARTYPE vt = static_cast<VARTYPE>(type);
    com::SafeArrayPtr array(SafeArrayCreateVector(vt, 0, static_cast<ULONG>(data.size() / size)));
    if (!array) return Fail(E_OUTOFMEMORY, "ReadIEEEBlock: no memory for the block");
    if (!data.empty()) {
      ToOrder(data.data(), data.size(), size, big_endian_);
      com::SafeArrayAccess access(array.get());
      if (FAILED(access.result())) return Fail(access.result(), "ReadIEEEBlock: the new array cannot be filled");
      std::memcpy(access.data<char>(), data.data(), data.size());
    }
    values->vt = static_cast<VARTYPE>(VT_ARRAY | vt);
    values->parray = array.Detach();
    return S_OK;
  }

  HRESULT FlushWrite(VARIANT_BOOL) override {
    std::lock_guard lock(mutex_);
    return SendBuffer();
  }

  HRESULT FlushRead() override {
    std::lock_guard lock(mutex_);
    return FlushReadLocked();
  }

  HRESULT SetBufferSize(LONG mask, LONG size) override {
    if (size <= 0) return Fail(E_INVALIDARG, "SetBufferSize: the size " + std::to_string(size) + " is not positive");
    if (mask != kReadBuffer && mask != kWriteBuffer && mask != kBothBuffers) {
      return Fail(E_INVALIDARG, "SetBufferSize: unknown buffer mask " + std::to_string(mask));
    }
    std::lock_guard lock(mutex_);
    if (mask & kReadBuffer) read_size_ = size;
    if (mask & kWriteBuffer) write_size_ = static_cast<size_t>(size);
    return S_OK;
  }

 private:
  HRESULT NoSession(const char* operation) {
    return Fail(kInvalidObject, std::string(operation) + ": no I/O session is attached (set IO first)");
  }

  HRESULT BadBlock(const std::string& why) {
    DiscardRead();
    return Fail(kInvalidFormat, "ReadIEEEBlock: " + why);
  }

  static bool IsWholeNumber(std::string_view item) {
    text::ParsedNumber n = text::ParseDouble(item);
    return n.ok() && n.consumed == item.size();
  }

  // `value` as the VARIANT of `type`; `text` is the number as it was written.
  HRESULT ToVariant(const char* operation, double value, const std::string& text, LONG type, VARIANT& out) {
    if (type == kTypeString) {
      out.vt = VT_BSTR;
      out.bstrVal = com::Bstr::FromLatin1(text).Detach();
      return S_OK;
    }
    com::Variant real;
    real.vt = VT_R8;
    real.dblVal = value;
    const VARTYPE vt = type == kTypeAny ? static_cast<VARTYPE>(VT_R8) : static_cast<VARTYPE>(type);
    if (HRESULT hr = VariantChangeType(&out, &real, 0, vt); FAILED(hr)) {
      return Fail(hr, std::string(operation) + ": " + text + " does not fit type code " + std::to_string(type));
    }
    return S_OK;
  }

  HRESULT FormatNumber(const char* operation, const VARIANT& data, LONG type, std::string& out) {
    if (!ValidType(type)) return Fail(E_INVALIDARG, std::string(operation) + ": unknown type code " + std::to_string(type));
    VARTYPE own = static_cast<VARTYPE>(data.vt & ~VT_BYREF);
    VARTYPE target = static_cast<VARTYPE>(type);
    if (type == kTypeAny) {
      target = own == VT_BSTR || own == VT_R4 || own == VT_R8 ? own : static_cast<VARTYPE>(VT_I4);
    }
    com::Variant v;
    if (HRESULT hr = VariantChangeType(&v, &data, 0, target); FAILED(hr)) {
      return Fail(hr, std::string(operation) + ": the value cannot be written as type code " + std::to_string(type));
    }
    switch (target) {
      case VT_BSTR: out = text::Utf16ToLatin1(com::BstrView(v.bstrVal)); break;
      case VT_R8: out = text::Format("%.15g", v.dblVal); break;
      case VT_R4: out = text::Format("%.7g", double{v.fltVal}); break;
      case VT_I2: out = text::Format("%d", v.iVal); break;
      case VT_UI1: out = text::Format("%d", v.bVal); break;
      default: out = text::Format("%d", v.lVal); break;
    }
    return S_OK;
  }

  HRESULT Append(std::string_view data, bool flush) {
    if (!io_) return NoSession("write");
    write_buffer_ += data;
    if (flush || write_buffer_.size() >= write_size_) return SendBuffer();
    return S_OK;
  }

  HRESULT SendBuffer() {
    if (write_buffer_.empty()) return S_OK;
    if (!io_) return NoSession("FlushWrite");
    // The session drops the unread rest of a reply before a write: what is left of it here
    // belongs to no one either.
    DiscardRead();
    com::Bstr chunk = com::Bstr::FromLatin1(write_buffer_);
    write_buffer_.clear();  // what did not go out is dropped, as after any failed write
    LONG written = 0;
    return io_->WriteString(chunk.get(), &written);  // the session describes its own failures
  }

  void DiscardRead() {
    read_.clear();
    read_pos_ = 0;
    pending_end_ = false;
  }

  // Reads one more chunk of the current message (or the first of a new one), of the
  // buffer's size or `wanted` bytes when more are known to come (a block's data).
  HRESULT Fill(size_t wanted = 0) {
    if (!io_) return NoSession("read");
    if (read_pos_ > 0 && read_pos_ == read_.size()) {
      read_.clear();
      read_pos_ = 0;
    }
    com::Bstr chunk;
    const size_t count = std::min<size_t>(std::max<size_t>(wanted, static_cast<size_t>(read_size_)), INT32_MAX);
    HRESULT hr = io_->ReadString(static_cast<LONG>(count), chunk.put());
    std::string bytes = chunk.ToLatin1();
    read_ += bytes;
    ended_at_end_ = false;
    if (FAILED(hr)) {
      pending_end_ = true;
      return hr;
    }
    // A session with END tells whether the message ended there; else the termination
    // character (which on a raw socket stands for END) ends it.
    VARIANT_BOOL at_end = VARIANT_FALSE;
    session_has_end_ = read_end_info_ && read_end_info_->get_LastReadEndedAtEnd(&at_end) == S_OK;
    ended_at_end_ = session_has_end_ && at_end != 0;
    BYTE term = '\n';
    VARIANT_BOOL enabled = VARIANT_TRUE;
    io_->get_TerminationCharacter(&term);
    io_->get_TerminationCharacterEnabled(&enabled);
    pending_end_ = !ended_at_end_ && !(enabled && !bytes.empty() && static_cast<BYTE>(bytes.back()) == term);
    return S_OK;
  }

  // Makes `n` unread bytes available. A block's length is known, so this reads on even
  // past a chunk that ended in a terminator byte: that byte was data.
  HRESULT Need(size_t n) {
    while (read_.size() - read_pos_ < n) {
      // One read for all that is missing, not one per buffer's worth.
      if (HRESULT hr = Fill(n - (read_.size() - read_pos_)); FAILED(hr)) return hr;
    }
    return S_OK;
  }

  // The unread part of the current message, or the next whole message.
  HRESULT RestOfMessage(std::string& out) {
    // What an earlier number or block read left of an ended message is its terminator.
    if (!pending_end_ && text::TrimAscii(std::string_view(read_).substr(read_pos_)).empty()) read_pos_ = read_.size();
    if (read_pos_ == read_.size() && !pending_end_) {
      DiscardRead();
      if (HRESULT hr = Fill(); FAILED(hr)) return hr;
    }
    while (pending_end_) {
      if (HRESULT hr = Fill(); FAILED(hr)) return hr;
    }
    out = read_.substr(read_pos_);
    DiscardRead();
    return S_OK;
  }

  HRESULT FlushReadLocked() {
    while (pending_end_) {
      if (HRESULT hr = Fill(); FAILED(hr)) {
        DiscardRead();
        return hr;
      }
    }
    DiscardRead();
    return S_OK;
  }

  std::mutex mutex_;  // one formatted operation at a time
  com::ComPtr<IMessage> io_;
  com::ComPtr<IReadEndInfo> read_end_info_;  // the session's, when it has one
  bool big_endian_ = true;
  std::string write_buffer_;
  size_t write_size_ = 4096;
  std::string read_;         // bytes of the current message read from the session
  size_t read_pos_ = 0;      // the first one not consumed yet
  bool pending_end_ = false; // the current message's terminator has not been read yet
  bool ended_at_end_ = false; // the last chunk read ended at END
  bool session_has_end_ = false;  // the session's messages carry END
  LONG read_size_ = 4096;
};

}  // namespace

com::ComPtr<IFormattedIO488> MakeFormattedIO() { return FormattedIO::Make(); }

}  // namespace visa
