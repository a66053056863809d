// The one pass over a reply that finds its termination character and, on the way, its
// first NUL byte, which the driver's string reads cut at: the transports look for both
// while the bytes are fresh in the cache, so no reader searches a reply a second time.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace visa {

// Where the first byte of [p, p + n) that is `a` or `b` is; n when there is none. Sixteen
// bytes at a time.
inline size_t FindEither(const char* p, size_t n, char a, char b) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
  auto hits = [&](size_t at) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb))));
  };
  for (; i + 64 <= n; i += 64) {
    const unsigned h0 = hits(i), h1 = hits(i + 16), h2 = hits(i + 32), h3 = hits(i + 48);
    if ((h0 | h1 | h2 | h3) == 0) continue;
    if (h0) return i + static_cast<size_t>(__builtin_ctz(h0));
    if (h1) return i + 16 + static_cast<size_t>(__builtin_ctz(h1));
    if (h2) return i + 32 + static_cast<size_t>(__builtin_ctz(h2));
    return i + 48 + static_cast<size_t>(__builtin_ctz(h3));
  }
  for (; i + 16 <= n; i += 16) {
    if (const unsigned h = hits(i)) return i + static_cast<size_t>(__builtin_ctz(h));
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == a || p[i] == b) return i;
  }
  return n;
}

// Where the first `term` of [p + from, p + n) is; n when there is none. While `nul` is
// npos, the first NUL found on the way (up to and including the terminator) is put there.
inline size_t FindTerminator(const char* p, size_t from, size_t n, char term, size_t& nul) {
  size_t at = from;
  while (at < n) {
    if (nul == std::string::npos && term != '\0') {
      at += FindEither(p + at, n - at, term, '\0');
      if (at < n && p[at] == '\0') {
        nul = at++;  // the first NUL; the terminator is still to be found
        continue;
      }
    } else {
      const void* hit = std::memchr(p + at, term, n - at);
      at = hit ? static_cast<size_t>(static_cast<const char*>(hit) - p) : n;
    }
    break;
  }
  if (at < n && term == '\0' && nul == std::string::npos) nul = at;
  return at;
}

}  // namespace visa
