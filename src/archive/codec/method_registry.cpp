#include "archive/codec/method_registry.h"

#include <string>

#include "archive/codec/deflate64_decoder.h"
#include "archive/codec/deflate_codec.h"
#include "archive/codec/library_codecs.h"
#include "archive/codec/ppmd_decoder.h"
#include "archive/codec/stored_decoder.h"
#include "archive/codec/worker_pool.h"
#include "archive/method_support.h"

namespace kolvane::codec {

namespace {

// Versions needed to extract, from the application note.
constexpr uint32_t VersionDeflate = 20;
constexpr uint32_t VersionBzip2 = 46;
constexpr uint32_t VersionLzma = 63;  // also the version of the later methods (XZ, Zstandard)

#if defined(KOLVANE_HAVE_BZIP2)
#define KOLVANE_BZIP2_CODECS MakeBzip2Decoder, MakeBzip2Encoder
#else
#define KOLVANE_BZIP2_CODECS nullptr, nullptr
#endif
#if defined(KOLVANE_HAVE_LZMA)
#define KOLVANE_LZMA_CODECS MakeLzmaDecoder, MakeLzmaEncoder
#define KOLVANE_XZ_CODECS MakeXzDecoder, MakeXzEncoder
#else
#define KOLVANE_LZMA_CODECS nullptr, nullptr
#define KOLVANE_XZ_CODECS nullptr, nullptr
#endif
#if defined(KOLVANE_HAVE_ZSTD)
#define KOLVANE_ZSTD_CODECS MakeZstdDecoder, MakeZstdEncoder
#else
#define KOLVANE_ZSTD_CODECS nullptr, nullptr
#endif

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
    {12, "bzip2", KOLVANE_BZIP2_CODECS, VersionBzip2, true},
    {14, "lzma", KOLVANE_LZMA_CODECS, VersionLzma, true},
    {93, "zstd", KOLVANE_ZSTD_CODECS, VersionLzma, true},
    {95, "xz", KOLVANE_XZ_CODECS, VersionLzma, true},
    {98, "ppmd", MakePpmdDecoder, nullptr, 63, true},
};

constexpr uint32_t MethodAesEncrypted = 99;

}  // namespace

const MethodCodecs* FindMethod(uint32_t number) {
  for (const MethodCodecs& method : Methods)
    if (method.number == number) return &method;
  return nullptr;
}

unsigned EncoderThreads(const EncoderSetup& setup) {
  const unsigned threads = setup.workers != nullptr ? setup.workers->Threads() : 0;
  return threads > 0 ? threads : 1;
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
