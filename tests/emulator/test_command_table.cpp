// The command table: anchored patterns that keep mnemonics with shared prefixes apart,
// the placeholders' captures, and the framing of messages on the byte stream and at END,
// and the GPIB side's parsing of the modulation program's mnemonics without END.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "emulator/command_table.h"
#include "emulator/commands.h"
#include "emulator/engine.h"

namespace tq482x {
namespace {

struct MatchCase {
  const char* pattern;
  const char* message;
  bool matches;
  std::vector<std::string> captures;
};

TEST(Pattern, MatchesWholeMessagesOnly) {
  const MatchCase cases[] = {
      {"F0", "F0", true, {}},
      {"F0", "F0 1 HZ", false, {}},
      {"F0 %f HZ", "F0 1 HZ", true, {"1"}},
      {"F0 %f HZ", "F0", false, {}},
      {"F%d", "FRS", false, {}},
      {"FRS %f tms", "FRS 2.000000 tms", true, {"2.000000"}},
      {"S1", "SL1", false, {}},
      {"SL%d", "SLF0", false, {}},
      {"SLF%d %f HZ", "SLF0 1.5e+009 HZ", true, {"0", "1.5e+009"}},
      {"CF%d %f HZ", "CF3   -12.25 HZ", true, {"3", "-12.25"}},  // a blank stands for a run
      {"CF%d %f HZ", "CF3-12.25 HZ", false, {}},
      {"%f", ".5", true, {".5"}},
      {"%f", "5.", true, {"5."}},
      {"%f", "1e", false, {}},  // the exponent needs digits
      {"%fE", "1E", true, {"1"}},
      {"%d", "+7", true, {"+7"}},
      {"%d", "-", false, {}},
      {"XL9 %f %s", "XL9 -3.000000 DM", true, {"-3.000000", "DM"}},
      {"XL9 %f %s", "XL9 -3.000000 D1", false, {}},
      {"MB0%c", "MB0\n", true, {"\n"}},
      {"MB0%c", "MB0", false, {}},
      {"100%%", "100%", true, {}},
      {"BLK %b", "BLK #15abcde", true, {"abcde"}},
      {"BLK %b", "BLK #15abcd", false, {}},
      {"BLK %b", "BLK #15abcdef", false, {}},
      {"TXT %t", "TXT ", true, {""}},
      {"TXT%t", "TXT", true, {""}},
      {"TXT %t", "TXT a, b", true, {"a, b"}},
      {"*IDN?", "*idn?", false, {}},  // letter case counts
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.message);
    auto m = Pattern(c.pattern).Match(c.message);
    ASSERT_EQ(m.has_value(), c.matches);
    if (!m) continue;
    ASSERT_EQ(m->size(), c.captures.size());
    for (size_t i = 0; i < c.captures.size(); ++i) EXPECT_EQ(m->Text(i), c.captures[i]);
  }
}

TEST(Pattern, CapturesConvertToNumbersAndBytes) {
  auto m = Pattern("X%d %f %c").Match(std::string("X-12 +2.5e-003 \0", 16));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Int(0), -12);
  EXPECT_DOUBLE_EQ(m->Real(1), 2.5e-3);
  EXPECT_EQ(m->Byte(2), 0);
}

TEST(Pattern, MalformedPatternsAreRefused) {
  EXPECT_THROW(Pattern("A%"), std::invalid_argument);
  EXPECT_THROW(Pattern("A%q"), std::invalid_argument);
  EXPECT_THROW(Pattern("A%t B"), std::invalid_argument);
}

TEST(CommandTable, FirstMatchingRowWins) {
  CommandTable t;
  t.Add("F0", [](InstrumentState&, const Captures&) { return Reply::Text("literal"); });
  t.Add("F%d", [](InstrumentState&, const Captures& a) { return Reply::Text("numbered " + a.Text(0)); });
  InstrumentState s;
  auto run = [&](const char* message) {
    auto m = t.Find(message);
    return m ? (*m->handler)(s, m->args).data : std::string("unknown");
  };
  EXPECT_EQ(run("F0"), "literal");
  EXPECT_EQ(run("F7"), "numbered 7");
  EXPECT_EQ(run("FRS"), "unknown");
}

struct FrameCase {
  std::string pending;
  std::optional<Frame> frame;  // nullopt: wait for more
};

TEST(CommandTable, FramesMessagesOnTheByteStream) {
  const CommandTable t = DefaultCommandTable();
  const FrameCase cases[] = {
      {"OSB\nOES\n", Frame{4, 3}},
      {"*IDN?\r\n", Frame{7, 5}},
      {"OS", std::nullopt},
      {"\n", Frame{1, 0}},
      // A mask byte is raw: a line feed there is the byte, not the end.
      {"MB0\n", Frame{4, 4}},
      {std::string("MB1\0\n", 5), Frame{5, 4}},
      {"MB2\r\n", Frame{5, 4}},
      {"MB2\r", std::nullopt},
      {"MB2", std::nullopt},
      // Line feeds inside a definite-length block do not end the message.
      {"BLK #14\n\n\r\n\nX", Frame{12, 11}},
      {"BLK #14\n\n\r\r\nX", Frame{12, 11}},  // the block's own CR stays in the body
      {"BLK #14\n\n", std::nullopt},
      {"BLK #2", std::nullopt},
      // Without END an image ends at its size, whatever bytes it holds: a command follows.
      {"RCF" + std::string(kCurrentSetupSize, '\n') + "OSB\n", Frame{3 + kCurrentSetupSize, 3 + kCurrentSetupSize}},
      {"RCM" + std::string(kAllSetupsSize, '\r'), Frame{3 + kAllSetupsSize, 3 + kAllSetupsSize}},
      {"LUR" + std::string(kCalibrationTablesSize - 1, '\0'), std::nullopt},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.pending));
    auto f = t.NextMessage(c.pending);
    ASSERT_EQ(f.has_value(), c.frame.has_value());
    if (!f) continue;
    EXPECT_EQ(f->total, c.frame->total);
    EXPECT_EQ(f->body, c.frame->body);
  }
}


// Bytes arrive in pieces; the scan that goes on where it left off must find the same
// frames as a scan of the whole, also where a piece ends inside a block header.
TEST(CommandTable, AScanThatGoesOnFindsWhatAWholeScanFinds) {
  const CommandTable t = DefaultCommandTable();
  const std::string inputs[] = {
      "OSB\nOES\n",
      "*IDN?\r\n",
      "BLK #14\n\n\r\n\nX",
      "BLK #14\n\n\r\r\nX",
      "DATA #213\n\r\n#9\n\r\n\r\n\r\n\r\n",  // a block holding line feeds and a '#'
      "ECHO " + std::string(100, 'a') + " #3ab\n" + std::string(40, 'b') + "\r\n",  // no block: "#3ab\n" is short
      "LONG " + std::string(50, 'x') + "#9000000012" + std::string(12, '\n') + "\n",
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(testing::PrintToString(input));
    const std::optional<Frame> whole = t.NextMessage(input);
    ASSERT_TRUE(whole);
    for (size_t piece : {1, 2, 3, 7}) {
      MessageScan scan;
      std::optional<Frame> found;
      size_t have = 0;
      while (!found && have < input.size()) {
        have = std::min(input.size(), have + piece);
        found = t.NextMessage(std::string_view(input).substr(0, have), scan);
      }
      ASSERT_TRUE(found) << piece;
      EXPECT_EQ(found->total, whole->total) << piece;
      EXPECT_EQ(found->body, whole->body) << piece;
    }
  }
}

// Where END comes as well (the GPIB side): messages that carry their length ("ZTL" with
// its count, "ZPN" of fixed size) must end exactly at END; the program's mnemonics end
// where they are complete; others end at END when nothing else ended them first.
TEST(CommandTable, EndEndsMessagesAndChecksTheLengthOfCountedOnes) {
  const CommandTable t = DefaultCommandTable();
  const std::string header = std::string("ZTL\0\0\0\0\0\0\0\1", 11);  // start 0, count 1
  const std::string value(8, '\n');
  struct EndCase {
    const char* what;
    std::string pending;
    bool end;
    std::optional<Frame> frame;  // nullopt: wait for more
  } cases[] = {
      {"table as counted, END on its last byte", header + value, true, Frame{19, 19, false}},
      {"table as counted, no END yet", header + value, false, Frame{19, 19, false}},
      {"END before the count's bytes", header + value.substr(0, 7), true, Frame{18, 18, true}},
      {"END inside the header", header.substr(0, 9), true, Frame{9, 9, true}},
      {"END after the count's bytes", header + value + "SQF\n", true, Frame{23, 23, true}},
      {"bytes beyond the count, END not yet", header + value + "S", false, std::nullopt},
      {"short of the count, END not yet", header + value.substr(0, 3), false, std::nullopt},
      {"pointer of seven bytes", std::string("ZPN\0\0\1\2", 7), true, Frame{7, 7, false}},
      {"pointer of eight bytes", std::string("ZPN\0\0\1\2\3", 8), true, Frame{8, 8, true}},
      {"pointer of six bytes", std::string("ZPN\0\1\2", 6), true, Frame{6, 6, true}},
      {"line feed before END", "OSB\nOES", true, Frame{4, 3, false}},
      {"END alone ends a text", "OES", true, Frame{3, 3, false}},
      {"no END, no line feed", "OES", false, std::nullopt},
      {"a mask byte without its line feed", "MB0A", true, Frame{4, 4, false}},
      {"raw bytes that only END ends", std::string("LUR\n\0\1", 6), true, Frame{6, 6, false}},
      {"an image past its size, END not yet", "RCF" + std::string(kCurrentSetupSize + 4, 'x'), false, std::nullopt},
      {"an image past its size with END", "RCF" + std::string(kCurrentSetupSize + 4, 'x'), true,
       Frame{kCurrentSetupSize + 7, kCurrentSetupSize + 7, false}},
      {"nothing", "", true, std::nullopt},
      // The program's mnemonics end where they are complete, and wait for the rest of
      // a value and its unit; the driver's own forms of them are ended as before.
      {"a mnemonic's value without its unit", "FMR 12.5", false, std::nullopt},
      {"a mnemonic's unit cut short", "FMR 12.5 K", false, std::nullopt},
      {"a mnemonic and the next", "FMR 12.5 KHFM0", false, Frame{11, 11, false}},
      {"a mnemonic cut short", "WF", false, std::nullopt},
      {"a mnemonic and half its CR LF", "RST\r", false, std::nullopt},
      {"a mnemonic and a CR at END", "RST\r", true, Frame{3, 3, false}},
      {"the driver's form, ended by END", "FMR 12.5 HZ", true, Frame{11, 11, false}},
      {"the driver's form, ended by its line feed", "FMR 12.5 HZ\n", false, Frame{12, 11, false}},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    MessageScan scan;
    const std::optional<Frame> f = t.NextMessage(c.pending, scan, c.end);
    ASSERT_EQ(f.has_value(), c.frame.has_value());
    if (!f) continue;
    EXPECT_EQ(f->total, c.frame->total);
    EXPECT_EQ(f->body, c.frame->body);
    EXPECT_EQ(f->malformed, c.frame->malformed);
  }
}

// The program's GPIB writes carry no terminator, and during a waveform exchange no END
// either: the instrument tells the mnemonics apart by themselves and takes a download's
// block by its count, whatever bytes it holds and wherever the writes were cut.
TEST(GpibSide, TheProgramsMnemonicsNeedNeitherEndNorLineFeed) {
  // Count bytes first (points minus one), then two bytes per point; line feeds and
  // carriage returns inside, and a count whose low byte is a line feed itself.
  const std::string block4("\x00\x03\x00\x0A\x0F\xFF\x0A\x0D\x13\x11", 10);
  const std::string block11 = std::string("\x00\x0A", 2) + std::string(22, '\n');
  struct StreamCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> messages;
  } cases[] = {
      {"Send Now of FM with synchronisation", "WFSFLW" + block4 + "FWV8WFS",
       {"WFS", "FLW" + block4, "FWV8", "WFS"}},
      {"Send Now of AM whose count is a line feed", "ALW" + block11 + "AMW8", {"ALW" + block11, "AMW8"}},
      {"values with their units, one after another",
       "SR1SC1FM9FMOFMR 12.5 KHADP2 20 DBW1 1E-07 SECD1 0 SECPMD2PTG4EP0PTF",
       {"SR1", "SC1", "FM9", "FMO", "FMR 12.5 KH", "ADP2 20 DB", "W1 1E-07 SEC", "D1 0 SEC", "PMD2", "PTG4",
        "EP0", "PTF"}},
      // A write that ends a mnemonic with a line end (as the driver writes its commands)
      // gives it whole.
      {"a line end in the same write belongs to the mnemonic", "RST\r\nPHV3\nIP", {"RST\r\n", "PHV3\n", "IP"}},
  };
  for (const StreamCase& c : cases) {
    const bool lineEnds = c.bytes.find('\n') != std::string::npos && c.bytes.find("LW") == std::string::npos;
    for (size_t piece : {c.bytes.size(), size_t(1), size_t(2), size_t(3), size_t(5), size_t(7)}) {
      if (lineEnds && piece != c.bytes.size()) continue;
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      Engine engine(DefaultCommandTable());
      std::string partial;
      MessageScan scan;
      std::lock_guard lock(engine.mutex);
      for (size_t at = 0; at < c.bytes.size(); at += piece) {
        ASSERT_TRUE(engine.Take(partial, scan, std::string_view(c.bytes).substr(at, piece), false, "gpib0,5",
                                "vxi11", [](Outcome&) { return true; }));
      }
      std::vector<std::string> got;
      for (const TranscriptEntry& e : engine.transcript) {
        got.push_back(e.bytes);
        EXPECT_FALSE(e.end);
      }
      EXPECT_EQ(got, c.messages);
      EXPECT_EQ(partial, "");
      EXPECT_EQ(engine.state.status.primary & primary::kSyntaxError, 0);
    }
  }
}

}  // namespace
}  // namespace tq482x
