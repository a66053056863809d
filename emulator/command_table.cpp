/*
 * Compiles pattern text into tokens, matches messages against them, and frames messages on the
 * incoming byte stream. A Pattern turns its text into Literal, Blank and placeholder tokens once;
 * MatchTokens walks the tokens left to right with greedy scanners that never backtrack, and
 * records captured text only when asked for it. CommandTable::Find tries its rows in the order
 * they were added. The three NextMessage overloads build on one another: the END-aware one tries
 * mnemonics, then counted and image framings, then the two-argument line-feed scan, which keeps
 * its progress in a MessageScan between calls.
 */
#include "emulator/command_table.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace tq482x {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Returns 0 when `pos` is at or past the end.
size_t ScanDigits(std::string_view s, size_t pos) {
  size_t n = 0;
  while (pos + n < s.size() && IsDigit(s[pos + n])) ++n;
  return n;
}

// Length of a decimal integer at `pos`, 0 when there is none.
size_t ScanInt(std::string_view s, size_t pos) {
  size_t i = pos;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = ScanDigits(s, i);
  // A sign with no digits after it is not an integer, so "+" gives 0 and "-12x" at 0 gives 3.
  return digits == 0 ? 0 : i + digits - pos;
}

// Length of a real number at `pos` (printf's %f, %e and %g forms), 0 when there is none.
size_t ScanReal(std::string_view s, size_t pos) {
  size_t i = pos;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t whole = ScanDigits(s, i);
  i += whole;
  size_t fraction = 0;
  if (i < s.size() && s[i] == '.') {
    fraction = ScanDigits(s, i + 1);
    // The point is taken only when there are digits on at least one side of it: "5." and ".5" each
    // give 2, while "." and "+." give 0.
    if (whole > 0 || fraction > 0) i += 1 + fraction;
  }
  if (whole == 0 && fraction == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t exponent = ScanDigits(s, j);
    // An 'e' without digits after it is left for the next token: "1e" gives 1, and "2.5E+3" gives
    // 6.
    if (exponent > 0) i = j + exponent;
  }
  return i - pos;
}

// An IEEE 488.2 definite-length block at `pos`: sets the header and data lengths.
// Returns false when `pos` does not start a complete block header.
bool ScanBlockHeader(std::string_view s, size_t pos, size_t& header, size_t& data) {
  // Only a nonzero count digit is accepted, so an indefinite "#0" block is not.
  if (pos + 2 > s.size() || s[pos] != '#' || s[pos + 1] < '1' || s[pos + 1] > '9') return false;
  size_t digits = static_cast<size_t>(s[pos + 1] - '0');
  // False while the count digits are still incomplete; NextMessage relies on this to look at the
  // header again later. "#210" followed by ten bytes gives header 4 and data 10.
  if (pos + 2 + digits > s.size() || ScanDigits(s, pos + 2) < digits) return false;
  data = 0;
  for (size_t k = 0; k < digits; ++k) data = data * 10 + static_cast<size_t>(s[pos + 2 + k] - '0');
  header = 2 + digits;
  return true;
}

}  // namespace

int64_t Captures::Int(size_t i) const {
  std::string_view s = Text(i);
  // from_chars does not accept a leading '+'. Text it cannot parse, or an out-of-range value,
  // leaves v at 0.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  int64_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

double Captures::Real(size_t i) const {
  std::string_view s = Text(i);
  // Also works on a %d capture, since an integer's text is a valid real.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  double v = 0.0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

uint8_t Captures::Byte(size_t i) const {
  const std::string& s = Text(i);
  // A %c capture always holds a single byte, which can be any value, including a space or a line
  // feed.
  return s.empty() ? 0 : static_cast<uint8_t>(s[0]);
}

Pattern::Pattern(std::string_view pattern) : text_(pattern) {
  using Kind = Token::Kind;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == ' ') {
      while (i + 1 < pattern.size() && pattern[i + 1] == ' ') ++i;
      tokens_.push_back({Kind::Blank, {}});
    } else if (c == '%') {
      if (i + 1 >= pattern.size()) throw std::invalid_argument("pattern ends in '%': " + text_);
      char p = pattern[++i];
      switch (p) {
        case 'd': tokens_.push_back({Kind::Int, {}}); break;
        case 'f': tokens_.push_back({Kind::Real, {}}); break;
        case 'c': tokens_.push_back({Kind::Byte, {}}); break;
        case 's': tokens_.push_back({Kind::Word, {}}); break;
        case 'b': tokens_.push_back({Kind::Block, {}}); break;
        case 't':
          // %t consumes the rest of the message, so no token may follow it.
          if (i + 1 != pattern.size()) throw std::invalid_argument("%t must end the pattern: " + text_);
          tokens_.push_back({Kind::Rest, {}});
          break;
        case '%':
          // "%%" joins the literal before it, so "A%%B" becomes the single literal "A%B".
          if (!tokens_.empty() && tokens_.back().kind == Kind::Literal) tokens_.back().literal += '%';
          else tokens_.push_back({Kind::Literal, "%"});
          break;
        default: throw std::invalid_argument(std::string("unknown placeholder %") + p + " in " + text_);
      }
    } else if (!tokens_.empty() && tokens_.back().kind == Kind::Literal) {
      // Adjacent literal characters build one token, so a run is checked with a single comparison.
      tokens_.back().literal += c;
    } else {
      tokens_.push_back({Kind::Literal, std::string(1, c)});
    }
  }
}

std::optional<Captures> Pattern::Match(std::string_view m) const {
  Captures captures;
  const std::optional<size_t> end = MatchTokens(m, &captures);
  // Fails both when no match is found and when bytes remain after it. MatchHead accepts a match
  // that ends early.
  if (end != m.size()) return std::nullopt;
  return captures;
}

std::optional<size_t> Pattern::MatchHead(std::string_view bytes) const { return MatchTokens(bytes, nullptr); }

std::optional<size_t> Pattern::MatchTokens(std::string_view m, Captures* captures) const {
  using Kind = Token::Kind;
  size_t pos = 0;
  for (const Token& t : tokens_) {
    size_t n = 0;
    switch (t.kind) {
      case Kind::Literal:
        // substr stops at the end of the message, so a message that runs out in the middle of a
        // literal fails the comparison.
        if (m.substr(pos, t.literal.size()) != t.literal) return std::nullopt;
        pos += t.literal.size();
        continue;
      case Kind::Blank:
        while (pos + n < m.size() && m[pos + n] == ' ') ++n;
        if (n == 0) return std::nullopt;
        pos += n;
        continue;
      case Kind::Int: n = ScanInt(m, pos); break;
      case Kind::Real: n = ScanReal(m, pos); break;
      // Takes whichever byte comes next, even a blank.
      case Kind::Byte: n = pos < m.size() ? 1 : 0; break;
      case Kind::Word:
        while (pos + n < m.size() && IsLetter(m[pos + n])) ++n;
        break;
      case Kind::Block: {
        size_t header = 0, data = 0;
        // The whole block must be present. Only its data is captured, without the header.
        if (!ScanBlockHeader(m, pos, header, data) || pos + header + data > m.size()) return std::nullopt;
        if (captures) captures->Add(std::string(m.substr(pos + header, data)));
        pos += header + data;
        continue;
      }
      case Kind::Rest:
        // Never fails, and can capture an empty string.
        if (captures) captures->Add(std::string(m.substr(pos)));
        pos = m.size();
        continue;
    }
    // A numeric or word placeholder that reads nothing makes the whole pattern fail.
    if (n == 0) return std::nullopt;
    if (captures) captures->Add(std::string(m.substr(pos, n)));
    pos += n;
  }
  return pos;
}

void CommandTable::Add(std::string_view pattern, Handler handler) {
  rows_.push_back({Pattern(pattern), std::move(handler)});
}

void CommandTable::AddFraming(std::string_view prefix, FrameLength length) {
  framings_.push_back({std::string(prefix), std::move(length), false});
}

void CommandTable::AddCountedFraming(std::string_view prefix, FrameLength length) {
  framings_.push_back({std::string(prefix), std::move(length), true});
}

void CommandTable::AddImageFraming(std::string_view prefix, size_t image_size) {
  // Image framings have no length function; a nonzero size is what marks them as images.
  framings_.push_back({std::string(prefix), nullptr, false, image_size});
}

void CommandTable::AddMnemonic(std::string_view pattern) { mnemonics_.emplace_back(pattern); }

std::optional<Frame> CommandTable::MnemonicAtHead(std::string_view pending, bool end) const {
  std::optional<size_t> longest;
  for (const Pattern& p : mnemonics_) {
    const std::optional<size_t> n = p.MatchHead(pending);
    // The longest match wins. When two are equally long, the first one added is kept.
    if (n && (!longest || *n > *longest)) longest = n;
  }
  if (!longest) return std::nullopt;
  const std::string_view after = pending.substr(*longest);
  // A CR LF or LF right after the mnemonic ends it and is not part of its body.
  if (after.rfind("\r\n", 0) == 0) return Frame{*longest + 2, *longest};
  if (after.rfind('\n', 0) == 0) return Frame{*longest + 1, *longest};
  // A carriage return may be the first half of the mnemonic's CR LF.
  if (after == "\r" && !end) return std::nullopt;
  // Anything else that follows is left in the buffer as the start of the next message.
  return Frame{*longest, *longest};
}

std::optional<CommandTable::Match> CommandTable::Find(std::string_view message) const {
  for (const Row& row : rows_) {
    if (auto captures = row.pattern.Match(message)) return Match{&row.handler, std::move(*captures)};
  }
  return std::nullopt;
}

const CommandTable::Framing* CommandTable::FramingOf(std::string_view pending) const {
  for (const Framing& f : framings_) {
    // The first framing whose prefix matches is used, so the order in which they were added
    // matters when prefixes overlap.
    if (pending.size() >= f.prefix.size() && pending.compare(0, f.prefix.size(), f.prefix) == 0) return &f;
  }
  return nullptr;
}

std::optional<Frame> CommandTable::NextMessage(std::string_view pending) const {
  MessageScan scan;
  return NextMessage(pending, scan);
}

std::optional<Frame> CommandTable::NextMessage(std::string_view pending, MessageScan& scan) const {
  if (const Framing* f = FramingOf(pending)) {
    std::optional<Frame> frame;
    if (f->image == 0) {
      frame = f->length(pending);
    } else if (const size_t total = f->prefix.size() + f->image; pending.size() >= total) {
      // Without END, an image ends at its size: what follows is a command again.
      frame = Frame{total, total};
    }
    // The scan is reset only when a frame is returned, because the caller then removes those bytes
    // from the buffer.
    if (frame) scan = {};
    return frame;
  }
  size_t block_end = scan.block_end;
  for (size_t i = scan.resume; i < pending.size(); ++i) {
    if (pending[i] == '\n') {
      size_t body = i;
      // A CR that is the last data byte of a block stays in the body. In "#12a\r\n" the block ends
      // right at the line feed, so the CR is kept.
      if (body > block_end && pending[body - 1] == '\r') --body;
      scan = {};
      return Frame{i + 1, body};
    }
    size_t header = 0, data = 0;
    if (pending[i] == '#' && ScanBlockHeader(pending, i, header, data)) {
      if (i + header + data > pending.size()) {
        // The scan resumes at the '#', so the block header is read again once more bytes have
        // come.
        scan = {i, block_end};
        return std::nullopt;
      }
      // Skips the block's data so that a line feed inside it does not end the message. The -1
      // makes up for the loop's own increment.
      i += header + data - 1;
      block_end = i + 1;
    }
  }
  // A block header cut short at the end ("#9" and some of its digits) is looked at
  // again once the rest has come.
  constexpr size_t kLongestBlockHeader = 2 + 9;
  const size_t tail = pending.size() > kLongestBlockHeader ? pending.size() - kLongestBlockHeader : 0;
  // With 100 pending bytes and no block, the next call resumes at byte 89.
  scan = {std::max(block_end, tail), block_end};
  return std::nullopt;
}

std::optional<Frame> CommandTable::NextMessage(std::string_view pending, MessageScan& scan, bool end) const {
  if (pending.empty()) return std::nullopt;
  // Mnemonics are checked before any framing, so a complete mnemonic takes priority over a framing
  // prefix.
  if (std::optional<Frame> mnemonic = MnemonicAtHead(pending, end)) {
    scan = {};
    return mnemonic;
  }
  const Framing* f = FramingOf(pending);
  if (f && f->counted) {
    std::optional<Frame> frame = f->length(pending);
    // Without END, a counted message is accepted only when its length ends exactly where the
    // pending bytes end.
    if (frame && frame->total == pending.size()) {
      scan = {};
      return frame;
    }
    if (!end) return std::nullopt;  // short of its length, or longer: END decides which
    scan = {};
    // With END, a length that is missing or ends elsewhere gives a malformed frame that still
    // consumes the whole buffer.
    return Frame{pending.size(), pending.size(), true};
  }
  if (f && f->image > 0) {
    // With END, only END ends an image, whatever its size.
    if (!end) return std::nullopt;
    scan = {};
    return Frame{pending.size(), pending.size()};
  }
  // Covers AddFraming rows and line-feed framing.
  if (std::optional<Frame> frame = NextMessage(pending, scan)) return frame;
  if (!end) return std::nullopt;
  scan = {};
  // END ends the message even without a line feed, and the body is the whole buffer.
  return Frame{pending.size(), pending.size()};
}

}  // namespace tq482x
