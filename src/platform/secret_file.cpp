// The first line of a password file, read with a bound so that a device or a huge file
// given by mistake cannot make the process grow without end.
#include "platform/platform.h"

namespace kolvane::platform {

SecretFileResult ReadSecretFileLine(const std::string& path, std::string* line) {
  line->clear();
  FILE* file = OpenRead(path);
  if (file == nullptr) return SecretFileResult::Unreadable;
  SecretFileResult result = SecretFileResult::TooLong;
  // One byte past the limit tells a first line of exactly the limit from a longer one.
  for (size_t read = 0; read <= kSecretFileLimit; ++read) {
    const int c = std::fgetc(file);
    if (c == EOF) {
      result = std::ferror(file) ? SecretFileResult::Unreadable : SecretFileResult::Ok;
      break;
    }
    if (c == '\n') {
      result = SecretFileResult::Ok;
      break;
    }
    if (read == kSecretFileLimit) break;
    line->push_back(static_cast<char>(c));
  }
  std::fclose(file);
  if (result != SecretFileResult::Ok) {
    WipeSecret(*line);
    return result;
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return result;
}

}  // namespace kolvane::platform
