// The records of traced calls: the "Method" elements with their parameters, and the
// text written for each value.
#include "driver/runtime/trace/method_trace.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "platform/com/bstr.h"
#include "platform/text/encoding.h"
#include "platform/text/format.h"

namespace vltq {
namespace {

// The kernel thread id is formatted once per thread and kept in a thread_local, so later records
// on the same thread reuse the text; each call returns a copy.
std::string ThreadText() {
  thread_local const std::string text = text::Format("%d", static_cast<int32_t>(::syscall(SYS_gettid)));
  return text;
}

// Wall-clock time as two-digit hours, minutes and seconds with no fraction, e.g. 9:05:03 gives
// "09:05:03".
std::string ClockText(const platform_time::LocalTime& t) {
  return text::Format("%02d:%02d:%02d", t.hour, t.minute, t.second);
}

// Writes the UTF-8 bytes of one code point, one to four bytes by range; e.g. U+00E9 is below
// 0x800, so 0xC0|(0xE9>>6) = 0xC3 and 0x80|(0xE9&0x3F) = 0xA9 give C3 A9.
void AppendEscapedCodePoint(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three bytes for the rest of the basic plane, e.g. U+20AC gives E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Four bytes are reached only through a surrogate pair combined in TraceText, because a single
    // UTF-16 unit never exceeds 0xFFFF.
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

// A string as UTF-8 that XML 1.0 can carry: control characters other than tab, line
// feed and carriage return (a mask byte in a command, say), lone surrogates and the
// two non-characters U+FFFE/U+FFFF are written visibly as \xHH or \uHHHH, so the
// trace file stays well-formed and the byte stays readable.
std::string TraceText(std::u16string_view s) {
  // One byte per UTF-16 unit is the smallest possible result; characters beyond ASCII grow the
  // string past the reservation.
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    // A high surrogate directly followed by a low one forms a single code point, e.g. D83D DE00
    // gives 0x10000 + (0x3D<<10) + 0x200 = 0x1F600; the ++i consumes the low half.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
      AppendEscapedCodePoint(out, c);
    } else if (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) {
      // A control byte such as 0x07 becomes the four characters \x07; tab, line feed and carriage
      // return pass through unchanged.
      out += text::Format("\\x%02X", static_cast<uint32_t>(c));
    } else if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) {
      out += text::Format("\\u%04X", static_cast<uint32_t>(c));
    } else {
      AppendEscapedCodePoint(out, c);
    }
  }
  return out;
}

// The text of a value; a value held by reference is read through its reference.
std::string TraceValueText(const VARIANT& v) {
  const bool byRef = (v.vt & VT_BYREF) != 0;
  const VARTYPE type = v.vt & ~VT_BYREF;
  // A by-reference value with a null pointer returns here, before any case dereferences it.
  if (byRef && !v.byref) return "<null pointer>";
  switch (type) {
    case VT_EMPTY: return "<empty>";
    case VT_NULL: return "<null>";
    case VT_I1:
    case VT_UI1: return text::Format("%d", byRef ? *v.pbVal : v.bVal);
    case VT_I2:
    case VT_UI2: return text::Format("%d", byRef ? *v.piVal : v.iVal);
    case VT_I4:
    case VT_UI4:
    case VT_INT: return text::Format("%d", byRef ? *v.plVal : v.lVal);
    // A float is widened to double first, so 0.1f prints as 0.100000001490116.
    case VT_R4: return text::Format("%.15g", static_cast<double>(byRef ? *v.pfltVal : v.fltVal));
    case VT_R8: return text::Format("%.15g", byRef ? *v.pdblVal : v.dblVal);
    case VT_BSTR: return TraceText(com::BstrView(byRef ? *v.pbstrVal : v.bstrVal));
    // VARIANT_BOOL true is -1, so any nonzero value prints "true".
    case VT_BOOL: return (byRef ? *v.pboolVal : v.boolVal) != 0 ? "true" : "false";
    case VT_DISPATCH:
    case VT_UNKNOWN: return "<interface>";
    case VT_VARIANT: return "<variant>";
    default: return "<unknown>";
  }
}

namespace {

const char* DirectionText(TraceDirection d) {
  switch (d) {
    case TraceDirection::In: return "In";
    case TraceDirection::Out: return "Out";
    case TraceDirection::InOut: return "InOut";
  }
  // Reached only for a value outside the three enumerators; WriteParameter then abandons that
  // parameter.
  return nullptr;
}

// Arrays of any other element type are not read: their parameter gets a text naming the type
// number instead.
bool IsReadableElementType(VARTYPE vt) {
  switch (vt) {
    case VT_R8: case VT_R4: case VT_UI1: case VT_I2: case VT_I4: case VT_BOOL: case VT_BSTR: case VT_VARIANT:
    case VT_UNKNOWN:
      return true;
    default:
      return false;
  }
}

std::string UnexpectedElementText(VARTYPE vt) { return text::Format("<array of unexpected element type %d>", vt); }

// The elements of a one-dimensional array, from its lower bound; an element that
// cannot be read ends the list.
void WriteArrayElements(xml::Document& doc, xml::Element& parameter, SAFEARRAY* array, LONG limit) {
  LONG lower = 0;
  if (FAILED(SafeArrayGetLBound(array, 1, &lower))) return;
  // The count is capped by the tracer's maximum, e.g. 1000 elements with a limit of 50 gives 50
  // Element children.
  const LONG count = static_cast<LONG>(std::min<ULONG>(array->rgsabound[0].cElements, static_cast<ULONG>(limit)));
  for (LONG i = 0; i < count; ++i) {
    const LONG index = lower + i;
    com::Variant element;
    if (array->vt == VT_VARIANT) {
      if (FAILED(SafeArrayGetElement(array, &index, &element))) return;
    } else {
      VARIANT raw{};
      // A non-variant element is read into the union's value storage and then tagged with the
      // array's type, so the holder's destructor releases the string or interface that
      // SafeArrayGetElement copied.
      if (FAILED(SafeArrayGetElement(array, &index, &raw.lVal))) return;
      raw.vt = array->vt;
      static_cast<VARIANT&>(element) = raw;  // the holder frees what the element owns
    }
    xml::Element e = doc.CreateElement("Element");
    // Elements already appended stay in the document when a later one fails.
    if (!e.SetAttribute("Value", TraceValueText(element)) || !parameter.AppendChild(e)) return;
  }
}

template <class T>
std::string BufferElementText(const void* buffer, LONG i) {
  if constexpr (std::is_same_v<T, double>)
    return text::Format("%.15g", static_cast<const double*>(buffer)[i]);
  else
    return text::Format("%d", static_cast<const T*>(buffer)[i]);
}

// Fills a "Parameter" element; false when a step failed (the element is then left
// as far as it got).
bool WriteParameter(xml::Document& doc, xml::Element& e, const CMethodTraceParameter& p, const CTracer& tracer) {
  const char* direction = DirectionText(p.direction);
  if (!direction) return false;
  if (!e.SetAttribute("Name", p.name) || !e.SetAttribute("Direction", direction)) return false;
  // Fixed text, whether given by the caller or set after a failed copy, replaces every other form
  // of the value.
  if (!p.fixedText.empty()) return e.SetAttribute("Value", p.fixedText);

  const VARIANT& v = p.value;
  const bool byRef = (v.vt & VT_BYREF) != 0;
  // A non-negative count marks a buffer recorded by AddBuffer, whose elements are read straight
  // from caller memory.
  if (p.elementCount >= 0) {
    // A counted buffer: its length, and its first elements when arrays are traced.
    const LONG count = p.RecordedElements();
    if (!e.SetAttribute("NumDims", "1") || !e.SetAttribute("DimSizes", text::Format("%d", count)))
      return false;
    // With array tracing off, or a null buffer of zero length, only the length is written.
    if (!tracer.GetTraceArray() || !v.byref) return true;
    // E.g. 300 recorded elements with a maximum of 100 write 100 Element children.
    const LONG n = std::min(count, tracer.GetTraceArraySizeMax());
    for (LONG i = 0; i < n; ++i) {
      std::string value;
      switch (v.vt & VT_TYPEMASK) {
        case VT_UI1: value = BufferElementText<uint8_t>(v.byref, i); break;
        case VT_I2: value = BufferElementText<int16_t>(v.byref, i); break;
        case VT_I4: value = BufferElementText<int32_t>(v.byref, i); break;
        case VT_R8: value = BufferElementText<double>(v.byref, i); break;
        // An element type other than these four ends the list without error, keeping the size
        // attributes.
        default: return true;
      }
      xml::Element item = doc.CreateElement("Element");
      if (!item.SetAttribute("Value", value) || !e.AppendChild(item)) return false;
    }
    return true;
  }
  if (v.vt & VT_ARRAY) {
    // A by-reference array with a null outer pointer is treated as a null array.
    SAFEARRAY* array = byRef ? (v.pparray ? *v.pparray : nullptr) : v.parray;
    if (!array) return e.SetAttribute("Value", "<null array>");
    if (!IsReadableElementType(array->vt))
      return e.SetAttribute("Value", UnexpectedElementText(array->vt));
    std::string sizes;
    for (uint16_t d = 0; d < array->cDims; ++d) {
      if (d) sizes += ',';
      // One size per dimension, comma separated, e.g. a 3 by 4 array gives "3,4"; element values
      // are written only for one dimension.
      sizes += text::Format("%d", static_cast<int32_t>(array->rgsabound[d].cElements));
    }
    if (!e.SetAttribute("NumDims", text::Format("%d", array->cDims)) || !e.SetAttribute("DimSizes", sizes))
      return false;
    if (tracer.GetTraceArray() && array->cDims == 1) WriteArrayElements(doc, e, array, tracer.GetTraceArraySizeMax());
    return true;
  }
  return e.SetAttribute("Value", TraceValueText(v));
}

}  // namespace

CMethodTrace::CMethodTrace(CTraceManager& manager, std::string_view interfaceName, std::string_view method)
    : manager_(manager), tracer_(manager.GetTracer()), interfaceName_(interfaceName), methodName_(method) {
  parameters_.reserve(4);
}

CMethodTrace::~CMethodTrace() = default;

CMethodTraceParameter* CMethodTrace::NewParameter(std::string_view name, TraceDirection direction) {
  // Parameters past kMaxParameters are dropped silently; every Add method checks for nullptr. A
  // returned pointer stays valid only until the next emplace_back, which may reallocate.
  if (parameters_.size() >= kMaxParameters) return nullptr;
  CMethodTraceParameter& p = parameters_.emplace_back();
  p.name = name;
  p.direction = direction;
  return &p;
}

void CMethodTrace::AddVariant(std::string_view name, TraceDirection direction, const VARIANT& plain) {
  // The VARIANT is copied bit for bit; AddVariantCopy takes its own copy instead.
  if (auto* p = NewParameter(name, direction)) static_cast<VARIANT&>(p->value) = plain;
}

void CMethodTrace::AddVariantCopy(std::string_view name, TraceDirection direction, const VARIANT& value) {
  if (auto* p = NewParameter(name, direction)) {
    // A failed copy leaves the parameter written as "<unknown>".
    if (FAILED(VariantCopy(&p->value, &value))) p->fixedText = "<unknown>";
  }
}

void CMethodTrace::AddLong(std::string_view name, TraceDirection direction, int32_t value) {
  VARIANT v{};
  v.vt = VT_I4;
  v.lVal = value;
  AddVariant(name, direction, v);
}

void CMethodTrace::AddWide(std::string_view name, TraceDirection direction, std::u16string_view value) {
  auto* p = NewParameter(name, direction);
  if (!p) return;
  BSTR copy = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
  // An empty value still yields a non-null zero-length BSTR, so only a real allocation failure
  // lands here; the VT_ERROR value then prints "<unknown>".
  if (!copy && !value.empty()) {
    p->value.vt = VT_ERROR;
    p->value.scode = E_OUTOFMEMORY;
    return;
  }
  p->value.vt = VT_BSTR;
  p->value.bstrVal = copy;
}

void CMethodTrace::AddWide(std::string_view name, TraceDirection direction, const OLECHAR* value) {
  // A BSTR carries its length (and may hold zero characters); a null one is empty.
  AddWide(name, direction, com::BstrView(const_cast<BSTR>(value)));
}

void CMethodTrace::AddNarrow(std::string_view name, TraceDirection direction, std::string_view value) {
  // Each byte becomes one UTF-16 unit, e.g. 0xE9 becomes U+00E9 and is later written as C3 A9.
  AddWide(name, direction, text::Latin1ToUtf16(value));
}

void CMethodTrace::AddArrayCopy(std::string_view name, SAFEARRAY* array) {
  auto* p = NewParameter(name, TraceDirection::In);
  if (!p) return;
  if (!array) {
    p->fixedText = "<null array>";
    return;
  }
  if (!IsReadableElementType(array->vt)) {
    p->fixedText = UnexpectedElementText(array->vt);
    return;
  }
  SAFEARRAY* copy = nullptr;
  // The array is copied now, so the record shows its contents at the time of the call even if the
  // caller later changes it.
  if (FAILED(SafeArrayCopy(array, &copy)) || !copy) {
    p->fixedText = "<unknown>";
    return;
  }
  p->value.vt = static_cast<VARTYPE>(VT_ARRAY | copy->vt);
  p->value.parray = copy;
}

// Only the pointer is stored and it is read when the record is written, so an Out parameter shows
// its value after the call; the target must outlive End.
void CMethodTrace::AddByRef(std::string_view name, TraceDirection direction, VARTYPE vt, void* target) {
  if (auto* p = NewParameter(name, direction)) {
    p->value.vt = static_cast<VARTYPE>(vt | VT_BYREF);
    p->value.byref = target;
  }
}

void CMethodTrace::AddBuffer(std::string_view name, TraceDirection direction, VARTYPE vt, const void* buffer,
                             LONG count) {
  auto* p = NewParameter(name, direction);
  if (!p) return;
  // A null buffer with a zero count is kept as an empty buffer, and a negative count is clamped to
  // 0 below.
  if (!buffer && count > 0) {
    p->fixedText = "<null buffer>";
    return;
  }
  p->value.vt = static_cast<VARTYPE>(vt | VT_BYREF);
  p->value.byref = const_cast<void*>(buffer);
  p->elementCount = count < 0 ? 0 : count;
}

void CMethodTrace::AddFixed(std::string_view name, TraceDirection direction, std::string_view text) {
  if (auto* p = NewParameter(name, direction)) p->fixedText = text;
}

void CMethodTrace::WriteParameters(bool atEnd) {
  xml::Document& doc = *tracer_->GetDocument();
  for (const CMethodTraceParameter& p : parameters_) {
    // In and InOut parameters are written at Start, Out and InOut at End, so an InOut parameter
    // appears twice.
    const bool wanted = atEnd ? p.direction != TraceDirection::In : p.direction != TraceDirection::Out;
    if (!wanted) continue;
    xml::Element e = doc.CreateElement("Parameter");
    if (!e) continue;
    // The result is ignored: a partly filled element is still appended.
    WriteParameter(doc, e, p, *tracer_);
    method_.AppendChild(e);
  }
}

bool CMethodTrace::Start() {
  if (!tracer_ || !tracer_->IsOpen() || !tracer_->GetDocument()) return false;
  // Other driver objects may write into the same document.
  const CTraceOwner::DocumentLock lock(*tracer_);
  xml::Document& doc = *tracer_->GetDocument();
  // The generation lets End detect that the document was replaced during the call.
  documentGeneration_ = tracer_->GetDocumentGeneration();
  method_ = doc.CreateElement("Method");
  if (!method_.SetAttribute("Name", methodName_) || !method_.SetAttribute("Interface", interfaceName_)) return false;
  started_ = platform_time::CurrentClock().Monotonic();
  if (!method_.SetAttribute("StartTime", ClockText(platform_time::Now())) ||
      !method_.SetAttribute("Thread", ThreadText()))
    return false;
  WriteParameters(false);
  // The record goes under the element that is current now and then becomes current itself, so
  // traced calls made during this one nest inside it until End restores the parent.
  parent_ = manager_.GetCurrentElement();
  if (!parent_.AppendChild(method_)) return false;
  tracer_->CountRecord();
  manager_.SetCurrentElement(method_);
  return true;
}

bool CMethodTrace::End() {
  // The document this record began in may have been dropped meanwhile (tracing
  // switched off by the call itself): then there is nothing to finish.
  if (!tracer_ || !tracer_->GetDocument() || tracer_->GetDocumentGeneration() != documentGeneration_) return false;
  const CTraceOwner::DocumentLock lock(*tracer_);
  // The parent is restored before anything that can fail, so nesting unwinds even when the
  // attributes below are not written.
  manager_.SetCurrentElement(parent_);
  // Elapsed time is truncated to whole seconds, e.g. 2.7 s is written as "02" and 125 s as "125".
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::seconds>(platform_time::CurrentClock().Monotonic() - started_);
  if (!method_.SetAttribute("EndTime", ClockText(platform_time::Now())) ||
      !method_.SetAttribute("ExecutionTime", text::Format("%02lld", static_cast<long long>(elapsed.count()))))
    return false;
  WriteParameters(true);
  return true;
}

// [[gnu::hot]]: ends every traced call, traced or not (see driver/io/io_provider.cpp).
[[gnu::hot]] MethodTraceScope::~MethodTraceScope() {
  if (!trace_) return;
  try {
    // A save is attempted only after the record was finished; any exception is swallowed because
    // this runs in a destructor.
    if (trace_->End()) trace_->Manager().SaveIfDue();
  } catch (...) {
    // A failure while recording never reaches the call.
  }
}

}  // namespace vltq
