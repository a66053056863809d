// SAFEARRAY descriptors and their element storage.
//
// Bounds are kept rightmost dimension first: SafeArrayCreate takes them leftmost first
// and stores them reversed, so dimension n (1-based) is rgsabound[cDims - n]. An index
// vector pairs indices[i] with rgsabound[i]; indices[0] varies fastest in memory.
#include "platform/com/safearray.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/com/blocks.h"
#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

namespace {

// Upper limit for cLocks. SafeArrayLock refuses to count past it and returns E_UNEXPECTED, so the
// lock count always fits well inside a ULONG.
constexpr ULONG kMaxLocks = 0xFFFF;

// Element size of the supported element types; 0 for the others.
ULONG ElementSize(VARTYPE vt) {
  // Only these types can be created: Allocate treats a size of 0 as unsupported and returns null.
  // BSTR and IUnknown elements hold one pointer each, while a VARIANT element holds the whole
  // struct inline.
  switch (vt) {
    case VT_UI1: return 1;
    case VT_I2: case VT_BOOL: return 2;
    case VT_I4: case VT_R4: return 4;
    case VT_R8: return 8;
    case VT_BSTR: return sizeof(BSTR);
    case VT_UNKNOWN: return sizeof(IUnknown*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

// FADF_HAVEVARTYPE is always set. At most one more flag is added, and it marks element types whose
// slots own something that ReleaseElements must free.
uint16_t FeaturesOf(VARTYPE vt) {
  uint16_t f = FADF_HAVEVARTYPE;
  if (vt == VT_BSTR) f |= FADF_BSTR;
  if (vt == VT_UNKNOWN) f |= FADF_UNKNOWN;
  if (vt == VT_VARIANT) f |= FADF_VARIANT;
  return f;
}

// SAFEARRAY already holds one bound, so dims bounds need dims - 1 more entries. Allocate has
// already rejected dims == 0 before this runs.
size_t DescriptorSize(UINT dims) { return sizeof(SAFEARRAY) + (dims - 1) * sizeof(SAFEARRAYBOUND); }

// Number of elements, or false when a bound is unusable or the total overflows.
bool CountElements(const SAFEARRAYBOUND* bounds, UINT dims, ULONG elemSize, size_t& count) {
  // Each upper bound must fit a LONG: lLbound 2147483000 with 1000 elements gives 2147483999,
  // which is above INT32_MAX and rejected. The byte total is compared against 2^40 after every
  // dimension. Example: stored bounds {3, 0} and {4, 1} with 8-byte elements give n = 3, then 12,
  // so 96 bytes. A dimension with 0 elements makes the count 0, which passes.
  uint64_t n = 1;
  for (UINT i = 0; i < dims; ++i) {
    const int64_t upper = int64_t{bounds[i].lLbound} + int64_t{bounds[i].cElements} - 1;
    if (upper > INT32_MAX) return false;
    n *= bounds[i].cElements;
    if (n * elemSize > (uint64_t{1} << 40)) return false;
  }
  count = static_cast<size_t>(n);
  return true;
}

// Product of the element counts of all dimensions. It is 0 when any dimension is empty and matches
// the count that Allocate used to size the storage.
size_t TotalElements(const SAFEARRAY* psa) {
  size_t n = 1;
  for (UINT i = 0; i < psa->cDims; ++i) n *= psa->rgsabound[i].cElements;
  return n;
}

// Descriptor plus storage, zeroed unless the caller fills it whole; bounds are copied as
// given (already in stored order).
SAFEARRAY* Allocate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* storedBounds, bool zeroed = true) {
  const ULONG size = ElementSize(vt);
  size_t count = 0;
  // The element type, the dimension count and the element total are all checked before anything is
  // allocated, so a refused request allocates nothing.
  if (size == 0 || dims == 0 || dims > 0xFFFF || !CountElements(storedBounds, dims, size, count)) return nullptr;
  // calloc zeroes the whole descriptor, so cLocks starts at 0 and any field not set below stays
  // zero.
  auto* psa = static_cast<SAFEARRAY*>(std::calloc(1, DescriptorSize(dims)));
  if (!psa) return nullptr;
  // Never NULL, even for an empty array, so SafeArrayAccessData always hands out storage.
  psa->pvData = zeroed ? com::blocks::AllocateZeroed(count ? count : 1, size)
                       : com::blocks::Allocate(count ? count * size : size);
  // The descriptor is freed when storage cannot be had, so a failed Allocate leaves nothing
  // behind.
  if (!psa->pvData) {
    std::free(psa);
    return nullptr;
  }
  psa->cDims = static_cast<uint16_t>(dims);
  psa->fFeatures = FeaturesOf(vt);
  psa->cbElements = size;
  psa->vt = vt;
  // Bounds are copied in the order given. SafeArrayCreate passes them already reversed, while
  // SafeArrayCopy and ByteVectorOf pass stored order directly.
  std::memcpy(psa->rgsabound, storedBounds, dims * sizeof(SAFEARRAYBOUND));
  return psa;
}

// Only elements that own something need work here; numeric storage is simply freed by the caller.
// Each BSTR and interface slot is set to null as it is released.
void ReleaseElements(SAFEARRAY* psa) {
  const size_t n = TotalElements(psa);
  if (psa->vt == VT_BSTR) {
    auto* p = static_cast<BSTR*>(psa->pvData);
    for (size_t i = 0; i < n; ++i) SysFreeString(std::exchange(p[i], nullptr));
  } else if (psa->vt == VT_UNKNOWN) {
    auto* p = static_cast<IUnknown**>(psa->pvData);
    for (size_t i = 0; i < n; ++i) {
      if (IUnknown* u = std::exchange(p[i], nullptr)) u->Release();
    }
  } else if (psa->vt == VT_VARIANT) {
    auto* p = static_cast<VARIANT*>(psa->pvData);
    for (size_t i = 0; i < n; ++i) VariantClear(&p[i]);
  }
}

// Address of the element at `indices`, or NULL when an index is out of bounds.
void* ElementAt(SAFEARRAY* psa, const LONG* indices) {
  // indices[0] pairs with rgsabound[0] and has stride 1, and every later index strides by the
  // product of the counts before it. Example: stored bounds {3, 0} and {4, 1} with indices {2, 3}:
  // k0 = 2 gives offset 2 and stride 3, then k1 = 2 adds 6, giving element 8.
  size_t offset = 0;
  size_t stride = 1;
  for (UINT i = 0; i < psa->cDims; ++i) {
    const SAFEARRAYBOUND& b = psa->rgsabound[i];
    // The difference is taken in 64 bits, so an index far below a negative lower bound cannot wrap
    // around into range.
    const int64_t k = int64_t{indices[i]} - b.lLbound;
    if (k < 0 || k >= int64_t{b.cElements}) return nullptr;
    offset += static_cast<size_t>(k) * stride;
    stride *= b.cElements;
  }
  return static_cast<unsigned char*>(psa->pvData) + offset * psa->cbElements;
}

// Copies one element value into `dest` storage that holds nothing yet.
HRESULT CopyElement(VARTYPE vt, ULONG size, const void* src, void* dest) {
  // The BSTR is copied by its byte length, so embedded nulls and odd byte counts survive the copy.
  // A null BSTR stays null.
  if (vt == VT_BSTR) {
    BSTR s = *static_cast<const BSTR*>(src);
    BSTR copy = nullptr;
    if (s) {
      copy = SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s));
      if (!copy) return E_OUTOFMEMORY;
    }
    *static_cast<BSTR*>(dest) = copy;
  } else if (vt == VT_UNKNOWN) {
    IUnknown* u = *static_cast<IUnknown* const*>(src);
    if (u) u->AddRef();
    *static_cast<IUnknown**>(dest) = u;
  } else if (vt == VT_VARIANT) {
    // dest holds nothing yet, so it is set to VT_EMPTY before VariantCopy writes into it.
    VariantInit(static_cast<VARIANT*>(dest));
    return VariantCopy(static_cast<VARIANT*>(dest), static_cast<const VARIANT*>(src));
  } else {
    // Numeric element types are copied as plain bytes.
    std::memcpy(dest, src, size);
  }
  return S_OK;
}

// Holds the array locked for one element operation.
class ScopedLock {
 public:
  // The lock result is kept so that the destructor unlocks only when the constructor really
  // locked.
  explicit ScopedLock(SAFEARRAY* psa) : psa_(psa), hr_(SafeArrayLock(psa)) {}
  ~ScopedLock() { if (SUCCEEDED(hr_)) SafeArrayUnlock(psa_); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;
  HRESULT result() const { return hr_; }

 private:
  SAFEARRAY* psa_;
  HRESULT hr_;
};

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds) {
  if (!bounds || dims == 0 || dims > 0xFFFF) return nullptr;
  // Stored rightmost first, as the system keeps them.
  SAFEARRAYBOUND stored[64];
  // Arrays of more than 64 dimensions cannot be created here, because the reversal buffer has 64
  // entries.
  if (dims > 64) return nullptr;
  // Example: bounds {2 rows}, {5 columns} are stored as stored[0] = columns and stored[1] = rows,
  // so the column index varies fastest in memory.
  for (UINT i = 0; i < dims; ++i) stored[dims - 1 - i] = bounds[i];
  return Allocate(vt, dims, stored);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
  // SAFEARRAYBOUND lists cElements first, then lLbound.
  const SAFEARRAYBOUND bound{elements, lowerBound};
  return SafeArrayCreate(vt, 1, &bound);
}

namespace com {

SAFEARRAY* ByteVectorOf(std::string_view bytes) {
  // Longer input cannot be counted in a ULONG element total.
  if (bytes.size() > ULONG_MAX) return nullptr;
  const SAFEARRAYBOUND bound{static_cast<ULONG>(bytes.size()), 0};
  // Storage is not zeroed because memcpy fills it whole. Empty input still gets one element of
  // storage and keeps a count of 0.
  SAFEARRAY* psa = Allocate(VT_UI1, 1, &bound, false);
  if (psa && !bytes.empty()) std::memcpy(psa->pvData, bytes.data(), bytes.size());
  return psa;
}

std::string BytesOf(const SAFEARRAY* array) {
  if (!array || array->cDims != 1 || !array->pvData) return {};
  // The size is the element count times the element size, so the lower bound does not affect how
  // many bytes are returned.
  const size_t size = size_t{array->rgsabound[0].cElements} * array->cbElements;
  return std::string(static_cast<const char*>(array->pvData), size);
}

}  // namespace com

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  // The lock count is read atomically, as SafeArrayLock and SafeArrayUnlock update it. A locked
  // array is left fully intact.
  if (std::atomic_ref<ULONG>(psa->cLocks).load() != 0) return DISP_E_ARRAYISLOCKED;
  // Order matters: element contents are released first, then the storage, then the descriptor that
  // points to both.
  ReleaseElements(psa);
  com::blocks::Free(psa->pvData);
  std::free(psa);
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* vt) {
  if (!psa || !vt) return E_INVALIDARG;
  *vt = psa->vt;
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT dim, LONG* bound) {
  if (!psa || !bound) return E_INVALIDARG;
  // dim is counted from the leftmost dimension, but storage is reversed, so dim 1 of a 3-D array
  // is rgsabound[2].
  if (dim == 0 || dim > psa->cDims) return DISP_E_BADINDEX;
  *bound = psa->rgsabound[psa->cDims - dim].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT dim, LONG* bound) {
  if (!psa || !bound) return E_INVALIDARG;
  if (dim == 0 || dim > psa->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - dim];
  *bound = static_cast<LONG>(int64_t{b.lLbound} + int64_t{b.cElements} - 1);
  return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* indices, void* out) {
  if (!psa || !indices || !out) return E_INVALIDARG;
  void* element = ElementAt(psa, indices);
  // The bounds are checked before locking, so a bad index never touches cLocks.
  if (!element) return DISP_E_BADINDEX;
  ScopedLock lock(psa);
  if (FAILED(lock.result())) return lock.result();
  // out receives a copy that the caller owns: a string to free, an interface to Release or a
  // VARIANT to clear.
  return CopyElement(psa->vt, psa->cbElements, element, out);
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* indices, const void* value) {
  if (!psa || !indices) return E_INVALIDARG;
  // Strings and interfaces are passed as the pointer itself; a NULL one is a valid value.
  const bool byPointer = psa->vt == VT_BSTR || psa->vt == VT_UNKNOWN;
  if (!value && !byPointer) return E_INVALIDARG;
  void* element = ElementAt(psa, indices);
  if (!element) return DISP_E_BADINDEX;
  ScopedLock lock(psa);
  if (FAILED(lock.result())) return lock.result();

  switch (psa->vt) {
    case VT_BSTR: {
      BSTR copy = nullptr;
      const BSTR src = const_cast<BSTR>(static_cast<const OLECHAR*>(value));
      // The copy is made before the old string is freed, so on failure the element keeps its
      // previous value.
      if (HRESULT hr = CopyElement(VT_BSTR, psa->cbElements, &src, &copy); FAILED(hr)) return hr;
      SysFreeString(std::exchange(*static_cast<BSTR*>(element), copy));
      return S_OK;
    }
    case VT_UNKNOWN: {
      auto* u = static_cast<IUnknown*>(const_cast<void*>(value));
      // The new pointer is AddRef'ed before the old one is released, so putting the same interface
      // again never drops it to zero.
      if (u) u->AddRef();
      if (IUnknown* old = std::exchange(*static_cast<IUnknown**>(element), u)) old->Release();
      return S_OK;
    }
    case VT_VARIANT:
      // The element already holds a VARIANT: zeroed storage reads as VT_EMPTY, and otherwise it
      // holds an earlier put.
      return VariantCopy(static_cast<VARIANT*>(element), static_cast<const VARIANT*>(value));
    default:
      std::memcpy(element, value, psa->cbElements);
      return S_OK;
  }
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  std::atomic_ref<ULONG> locks(psa->cLocks);
  ULONG n = locks.load();
  // On failure compare_exchange_weak reloads n, so the limit is checked again against the current
  // count. Each successful caller adds exactly one.
  do {
    if (n >= kMaxLocks) return E_UNEXPECTED;
  } while (!locks.compare_exchange_weak(n, n + 1));
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  std::atomic_ref<ULONG> locks(psa->cLocks);
  ULONG n = locks.load();
  do {
    // Unlocking an array that is not locked returns E_UNEXPECTED and leaves the count at 0.
    if (n == 0) return E_UNEXPECTED;
  } while (!locks.compare_exchange_weak(n, n - 1));
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data) {
  if (!psa || !data) return E_INVALIDARG;
  // The data pointer is handed out only after the lock succeeds. Each success must be paired with
  // SafeArrayUnaccessData, or SafeArrayDestroy will refuse the array.
  if (HRESULT hr = SafeArrayLock(psa); FAILED(hr)) return hr;
  *data = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!psa) return S_OK;
  // The stored bounds go straight to Allocate, which copies them as given. The new storage is
  // zeroed, so partially copied arrays release cleanly.
  SAFEARRAY* copy = Allocate(psa->vt, psa->cDims, psa->rgsabound);
  if (!copy) return E_OUTOFMEMORY;
  // The copy owns its own storage, so the AUTO and STATIC flags of the source do not carry over.
  copy->fFeatures = psa->fFeatures & ~(FADF_AUTO | FADF_STATIC);
  const size_t n = TotalElements(psa);
  const auto* from = static_cast<const unsigned char*>(psa->pvData);
  auto* to = static_cast<unsigned char*>(copy->pvData);
  // Elements are copied one by one in memory order, so the source's layout carries over as it is.
  for (size_t i = 0; i < n; ++i) {
    if (HRESULT hr = CopyElement(psa->vt, psa->cbElements, from + i * psa->cbElements, to + i * psa->cbElements);
        FAILED(hr)) {
      SafeArrayDestroy(copy);  // elements not yet copied are still zero
      return hr;
    }
  }
  *out = copy;
  return S_OK;
}
