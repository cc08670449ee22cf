#include "archive/codec/method_registry.h"

#include <string>

#include "archive/codec/deflate64_decoder.h"
#include "archive/codec/deflate_codec.h"
#include "archive/codec/stored_decoder.h"
#include "archive/method_support.h"

namespace kolvane::codec {

namespace {

// Versions needed to extract, from the application note.
constexpr uint32_t VersionDeflate = 20;

// Every method number of the application note that entries are found with. A method's line
// names its decoder and encoder; a build without a method's library leaves them null.
constexpr MethodCodecs Methods[] = {
    {0, "store", MakeStoredDecoder, nullptr, VersionDeflate, true},
    {1, "shrunk", nullptr, nullptr, 10, false},
    {2, "reduced", nullptr, nullptr, 10, false},
    {3, "reduced", nullptr, nullptr, 10, false},
    {4, "reduced", nullptr, nullptr, 10, false},
    {5, "reduced", nullptr, nullptr, 10, false},
    {6, "imploded", nullptr, nullptr, 10, false},
    {8, "deflate", MakeDeflateDecoder, MakeDeflateEncoder, VersionDeflate, true},
    {9, "deflate64", MakeDeflate64Decoder, nullptr, 21, true},
    {12, "bzip2", nullptr, nullptr, 46, false},
    {14, "lzma", nullptr, nullptr, 63, false},
    {93, "zstd", nullptr, nullptr, 63, false},
    {95, "xz", nullptr, nullptr, 63, false},
    {98, "ppmd", nullptr, nullptr, 63, false},
};

constexpr uint32_t MethodAesEncrypted = 99;

}  // namespace

const MethodCodecs* FindMethod(uint32_t number) {
  for (const MethodCodecs& method : Methods)
    if (method.number == number) return &method;
  return nullptr;
}

std::unique_ptr<EntryDecoder> MakeDecoder(uint32_t number, const DecoderSetup& setup) {
  const MethodCodecs* method = FindMethod(number);
  if (method == nullptr || method->decoder == nullptr) return nullptr;
  return method->decoder(setup);
}

}  // namespace kolvane::codec

namespace kolvane {

const char* CompressionMethodName(uint32_t method) {
  const codec::MethodCodecs* found = codec::FindMethod(method);
  return found != nullptr ? found->name : nullptr;
}

bool CanReadMethod(uint32_t method) {
  const codec::MethodCodecs* found = codec::FindMethod(method);
  return found != nullptr && found->decoder != nullptr;
}

bool CanWriteMethod(uint32_t method) {
  if (method == MethodStored) return true;  // the writer copies stored data itself
  const codec::MethodCodecs* found = codec::FindMethod(method);
  return found != nullptr && found->encoder != nullptr;
}

bool CompressionMethodByName(const std::string& name, uint32_t* method) {
  for (const codec::MethodCodecs& entry : codec::Methods)
    if (entry.ours && name == entry.name) {
      *method = entry.number;
      return true;
    }
  return false;
}

namespace {

std::string Refusal(uint32_t method, bool inSomeBuild) {
  if (method == codec::MethodAesEncrypted) return "AES encryption (method 99) is not supported";
  std::string text = "compression method " + std::to_string(method);
  if (const char* name = CompressionMethodName(method)) text.append(" (").append(name).append(")");
  return text + (inSomeBuild ? " is not in this build" : " is not supported");
}

}  // namespace

std::string MethodRefusal(uint32_t method) {
  // AES-encrypted entries are read whatever this build is: a build without the primitives, or
  // a method inside that it does not decode, refuses the entry when its data is opened.
  if (method == codec::MethodAesEncrypted || CanReadMethod(method)) return "";
  const codec::MethodCodecs* found = codec::FindMethod(method);
  return Refusal(method, found != nullptr && found->ours);
}

std::string WriteMethodRefusal(uint32_t method) {
  if (CanWriteMethod(method)) return "";
  const codec::MethodCodecs* found = codec::FindMethod(method);
  return Refusal(method, found != nullptr && found->ours);
}

}  // namespace kolvane
