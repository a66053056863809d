// The emulator's command table: anchored patterns of the native command set, each with
// its handler, plus the framing rules that tell where a message ends on the byte stream.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/instrument_state.h"

namespace tq482x {

// What a handler sends back. Text replies go out with "\r\n" appended; byte replies
// (status and mask bytes, binary tables) go out exactly as given, because the driver
// reads them by count and a trailing CR LF would be taken as the start of the next reply.
struct Reply {
  enum class Kind { None, Text, Bytes };
  Kind kind = Kind::None;
  std::string data;

  static Reply Nothing() { return {}; }
  static Reply Text(std::string text) { return {Kind::Text, std::move(text)}; }
  static Reply Bytes(std::string bytes) { return {Kind::Bytes, std::move(bytes)}; }
  // The bytes that go on the wire.
  std::string Wire() const { return kind == Kind::Text ? data + "\r\n" : data; }
};

// The values a pattern's placeholders captured, in pattern order.
class Captures {
 public:
  void Add(std::string text) { values_.push_back(std::move(text)); }
  size_t size() const { return values_.size(); }
  const std::string& Text(size_t i) const { return values_.at(i); }
  int64_t Int(size_t i) const;      // a %d capture
  double Real(size_t i) const;      // a %f (or %d) capture
  uint8_t Byte(size_t i) const;     // a %c capture

 private:
  std::vector<std::string> values_;
};

// A compiled anchored pattern. The whole message (its terminator removed) must match.
//   literal characters   match themselves, letter case included
//   ' '                  one or more blanks
//   %d                   a decimal integer: optional sign, digits
//   %f                   a real number as printf writes it: sign, digits, point, exponent
//   %c                   exactly one byte, any value (the mask byte of "MB0")
//   %s                   a word of one or more letters (a unit such as "HZ")
//   %b                   an IEEE 488.2 definite-length block "#<n><len><data>"; captures the data
//   %t                   the rest of the message, possibly empty
//   %%                   a literal '%'
// Placeholders are greedy and never backtrack, so "F0" and "F0 %f HZ" are distinct rows
// and "FRS" never matches "F%d". A malformed pattern throws std::invalid_argument.
class Pattern {
 public:
  explicit Pattern(std::string_view pattern);
  std::optional<Captures> Match(std::string_view message) const;
  // How many bytes at the head of `bytes` the whole pattern matches; nullopt when it
  // does not match there.
  std::optional<size_t> MatchHead(std::string_view bytes) const;
  const std::string& text() const { return text_; }

 private:
  // Matches the tokens from the head of `m`; returns where the match ended.
  std::optional<size_t> MatchTokens(std::string_view m, Captures* captures) const;
  struct Token {
    enum class Kind { Literal, Blank, Int, Real, Byte, Word, Block, Rest } kind;
    std::string literal;
  };
  std::string text_;
  std::vector<Token> tokens_;
};

using Handler = std::function<Reply(InstrumentState& state, const Captures& args)>;

// Where the next message ends: `total` bytes leave the stream, of which the first `body`
// are the command (the terminator is the rest).
struct Frame {
  size_t total = 0;
  size_t body = 0;
  // The message carries its own length and END came before or after it: the
  // instrument takes it as a syntax error and does not run its command.
  bool malformed = false;
};

// How far the search for the end of the message at the head of a growing buffer got, so
// that a long message arriving in many pieces is scanned once, not once per piece. One
// per buffer; NextMessage sets it back when it returns a frame (whose bytes the caller
// then removes from the buffer).
struct MessageScan {
  size_t resume = 0;     // where the search goes on
  size_t block_end = 0;  // where the last definite-length block ended
};

// The frame at the head of `pending`, or nullopt while more bytes are needed. Used for
// commands that carry raw bytes and so cannot be framed by line feed.
using FrameLength = std::function<std::optional<Frame>(std::string_view pending)>;

class CommandTable {
 public:
  // Rows are tried in the order added; the first whose pattern matches wins.
  void Add(std::string_view pattern, Handler handler);
  // Messages that start with `prefix` are framed by `length` instead of by line feed.
  void AddFraming(std::string_view prefix, FrameLength length);
  // The same for messages that carry their own length (a count field, or a fixed size):
  // where a message has END as well, END must come exactly where that length ends, else
  // the message is malformed.
  void AddCountedFraming(std::string_view prefix, FrameLength length);
  // Messages that start with `prefix` carry an image of raw data with neither length nor
  // terminator: END ends them. A front end without END (the raw socket) ends one after
  // `image_size` bytes of data, the size of the instrument's image.
  void AddImageFraming(std::string_view prefix, size_t image_size);
  // A command the instrument knows where it stands in the byte stream, as it parses
  // mnemonics one after another: complete at the head of what came, it is a message of
  // its own, with no line feed or END after it (a line feed right after it, or CR LF,
  // belongs to it). Only the front ends that also see END frame messages so.
  void AddMnemonic(std::string_view pattern);

  struct Match {
    const Handler* handler = nullptr;
    Captures args;
  };
  // The row for a message (terminator removed), or nullopt for an unknown command.
  std::optional<Match> Find(std::string_view message) const;

  // The next message at the head of `pending`, or nullopt while it is incomplete.
  // Without a framing row a message ends at the first line feed outside an IEEE 488.2
  // definite-length block; its body drops the line feed and a carriage return before it
  // (unless that belongs to a block).
  std::optional<Frame> NextMessage(std::string_view pending) const;
  // The same, going on from where `scan` left off in the same buffer.
  std::optional<Frame> NextMessage(std::string_view pending, MessageScan& scan) const;
  // For a front end whose messages also end with END (the GPIB side): `end` says that the
  // last byte of `pending` carried it. A mnemonic (AddMnemonic) complete at the head is a
  // message whatever follows it. Otherwise a message also ends at END, and a message framed by
  // AddCountedFraming ends only there: one whose length ends elsewhere is malformed. A
  // counted message whose length ends where the bytes so far end is taken without END,
  // so that a client that does not send END still works.
  std::optional<Frame> NextMessage(std::string_view pending, MessageScan& scan, bool end) const;

 private:
  struct Row {
    Pattern pattern;
    Handler handler;
  };
  struct Framing {
    std::string prefix;
    FrameLength length;
    bool counted = false;
    size_t image = 0;  // an image framing's data size (AddImageFraming); 0 for the others
  };
  const Framing* FramingOf(std::string_view pending) const;
  // The longest mnemonic complete at the head of `pending`; nullopt when none is (yet).
  std::optional<Frame> MnemonicAtHead(std::string_view pending, bool end) const;
  std::vector<Row> rows_;
  std::vector<Framing> framings_;
  std::vector<Pattern> mnemonics_;
};

}  // namespace tq482x
