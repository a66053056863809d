// Formatted reads of instrument replies: numbers, lists, definite and "#0" blocks over a
// scripted message session whose transport hands out the input and then times out.
// Any reply gives a value or a defined error, never a crash or a read past the data.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/variant.h"
#include "platform/visa/message_session.h"
#include "platform/visa/visacom.h"

namespace {

// Plays the script: reads take from it (up to the terminator), writes go nowhere, and
// once the script is used up every read times out.
class ScriptedTransport : public visa::Transport {
 public:
  explicit ScriptedTransport(std::string script) : script_(std::move(script)) {}
  visa::IoResult Write(std::string_view bytes, bool, int32_t, size_t& written) override {
    written = bytes.size();
    return {};
  }
  visa::IoResult Read(size_t max, std::optional<uint8_t> terminator, int32_t, std::string& out,
                      visa::ReadEnd& ended) override {
    out.clear();
    ended = visa::ReadEnd::None;
    if (at_ >= script_.size()) return {visa::IoStatus::Timeout, "scripted timeout"};
    size_t n = std::min(max, script_.size() - at_);
    ended = visa::ReadEnd::Count;
    if (terminator) {
      const size_t end = script_.find(static_cast<char>(*terminator), at_);
      if (end != std::string::npos && end + 1 - at_ <= n) {
        n = end + 1 - at_;
        ended = visa::ReadEnd::Terminator;
      }
    }
    out = script_.substr(at_, n);
    at_ += n;
    return {};
  }
  visa::IoResult Clear(int32_t) override {
    at_ = script_.size();
    return {};
  }
  visa::IoResult ReadStatusByte(uint8_t&, int32_t) override { return {visa::IoStatus::Unsupported, "no status"}; }

 private:
  std::string script_;
  size_t at_ = 0;
};

constexpr LONG kTypes[] = {visa::kTypeInt16, visa::kTypeInt32, visa::kTypeReal32, visa::kTypeReal64,
                           visa::kTypeString, visa::kTypeAny,   visa::kTypeByte};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the reads; the rest is what the instrument sends.
  const uint8_t plan = data[0];
  const uint8_t options = data[1];
  auto message = visa::MakeMessageSession("TCPIP0::fuzz::5025::SOCKET",
                                          std::make_unique<ScriptedTransport>(
                                              std::string(reinterpret_cast<const char*>(data + 2), size - 2)));
  if (!message) return 0;
  com::ComPtr<IFormattedIO488> io;
  if (CoCreateInstance(visa::CLSID_FormattedIO488, nullptr, CLSCTX_ALL, IFormattedIO488::iid, io.put_void()) !=
      S_OK)
    std::abort();
  if (io->put_IO(message.get()) != S_OK) std::abort();
  io->put_InstrumentBigEndian((options & 1) ? VARIANT_TRUE : VARIANT_FALSE);
  if (options & 2) io->SetBufferSize(visa::kReadBuffer, 1 + (options >> 4));
  const com::Bstr separator = com::Bstr::FromLatin1((options & 4) ? ";" : "");
  const VARIANT_BOOL flush = (options & 8) ? VARIANT_TRUE : VARIANT_FALSE;

  // Up to four reads, each kind and type chosen by two bits of the plan.
  for (int step = 0; step < 4; ++step) {
    const LONG type = kTypes[(plan + 3u * step + (options >> 5)) % std::size(kTypes)];
    com::Variant value;
    HRESULT hr = S_OK;
    switch ((plan >> (2 * step)) & 3) {
      case 0: hr = io->ReadNumber(type, flush, &value); break;
      case 1: hr = io->ReadList(type, separator.get(), &value); break;
      case 2: hr = io->ReadIEEEBlock(type, (options & 16) ? VARIANT_TRUE : VARIANT_FALSE, flush, &value); break;
      default: {
        BSTR text = nullptr;
        hr = io->ReadString(&text);
        SysFreeString(text);
        break;
      }
    }
    com::TakeThreadErrorDescription();
    if (hr == visa::kTimeout) break;
  }
  return 0;
}
