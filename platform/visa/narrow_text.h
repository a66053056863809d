// A project-internal interface of the stand-in's message sessions, not part of VISA-COM:
// WriteString's write and ReadString's read with the bytes as they are, for in-process
// callers that keep commands and replies as narrow text and would otherwise widen every
// byte and narrow it back.
#pragma once

#include <string>
#include <string_view>

#include "platform/visa/visacom.h"

struct INarrowText : IUnknown {
  static constexpr IID iid = com::MakeGuid("5DB0F7D6-DF47-4910-A00F-C8819BAB1EE3");
  // IMessage::ReadString's read (the same ends, results and error descriptions, which
  // name ReadString) with the bytes as they arrived, NULs included. Only a successful
  // read replaces *text. A long reply's storage is exchanged with the session's, so a
  // caller that keeps its string between reads keeps both at their size instead of
  // copying the reply. *first_nul (when not null) says where the first NUL byte of the
  // text is: npos for none, kNulUnknown when the session did not look while reading.
  static constexpr size_t kNulUnknown = static_cast<size_t>(-2);
  virtual HRESULT ReadNarrow(LONG count, std::string* text, size_t* first_nul) = 0;
  // IMessage::WriteString's write (the same results and error descriptions, which name
  // WriteString) of the bytes as they are, for a caller that reads every reply it asks
  // for. A write through IMessage is a client's, whose reply may never be read: this
  // write first drops what has arrived of such replies (see MakeMessageSession).
  virtual HRESULT WriteNarrow(std::string_view bytes, LONG* written) = 0;
};
