#include "control/event_hub.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "archive/stored_text.h"
#include "operations/progress.h"
#include "platform/platform.h"

namespace kolvane {

using platform::AnsiToText;
using platform::TextToAnsi;

uint32_t EventHub::Connect(std::shared_ptr<KolvaneEvents> handler) {
  if (!handler) return 0;
  uint32_t cookie = nextCookie_++;
  if (nextCookie_ == 0) nextCookie_ = 1;  // 0 is never a cookie
  handlers_.push_back({cookie, std::move(handler)});
  return cookie;
}

bool EventHub::Disconnect(uint32_t cookie) {
  auto found = std::find_if(handlers_.begin(), handlers_.end(),
                            [cookie](const Connection& c) { return c.cookie == cookie; });
  if (found == handlers_.end()) return false;
  handlers_.erase(found);
  return true;
}

void EventHub::ForEachHandler(const std::function<void(KolvaneEvents&)>& call) {
  // The snapshot keeps every handler alive while it runs, even one that disconnects itself;
  // handlers connected during the firing take part from the next event on. A few handlers
  // are held on the stack: events fire per block of data, and allocate nothing then.
  constexpr size_t HeldOnStack = 4;
  Connection held[HeldOnStack];
  std::vector<Connection> many;
  const size_t count = handlers_.size();
  if (count <= HeldOnStack)
    std::copy(handlers_.begin(), handlers_.end(), held);
  else
    many = handlers_;
  const Connection* snapshot = count <= HeldOnStack ? held : many.data();
  for (const Connection& connection : std::span(snapshot, count)) {
    bool stillConnected = std::any_of(handlers_.begin(), handlers_.end(), [&](const Connection& c) {
      return c.cookie == connection.cookie;
    });
    if (!stillConnected) continue;
    try {
      call(*connection.handler);
    } catch (...) {
      // A failing handler does not stop the event or the method that fires it.
    }
  }
}

const Text& EventHub::ProgressName(const std::string& filename, Text* local) {
  // Status and OverallStatus come per block with the same name: it is converted once. While
  // a handler runs, a nested event converts its own name, so the one the handler holds stays.
  if (firingProgress_) return *local = AnsiToText(filename);
  if (filename != progressName_) {
    progressName_ = filename;
    progressText_ = AnsiToText(filename);
  }
  return progressText_;
}

void EventHub::FireStatus(const std::string& filename, int32_t progress, int32_t& cancel) {
  if (!HasHandlers()) return;
  Text local;
  const Text& name = ProgressName(filename, &local);
  const bool outermost = !firingProgress_;
  firingProgress_ = true;
  auto call = [&](KolvaneEvents& h) { h.Status(name, progress, cancel); };
  ForEachHandler(std::ref(call));  // a reference: the function object allocates nothing
  if (outermost) firingProgress_ = false;
}

void EventHub::FireProgress(const std::string& filename, int32_t entryPercent, int32_t& cancel) {
  FireStatus(filename, entryPercent, cancel);
  FireOverallStatus(filename, progress_.OverallPercent(), cancel);
}

void EventHub::FireDataIn(const std::string& filename, int32_t position, const char* block,
                          uint32_t length, int32_t& cancel, int32_t endOfData) {
  if (!HasHandlers()) return;
  const Text name = AnsiToText(filename);
  Text data;
  if (block != nullptr && length > 0) {
    const void* nul = std::memchr(block, 0, length);
    size_t textLength = nul ? static_cast<const char*>(nul) - block : length;
    data = AnsiToText(StoredUnflaggedText(std::string_view(block, textLength)));
  }
  ForEachHandler([&](KolvaneEvents& h) { h.DataIn(name, position, data, cancel, endOfData); });
}

void EventHub::FireGetData(const std::string& filename, std::string& dataToCompress,
                           int32_t& endOfFile) {
  dataToCompress.clear();
  if (!HasHandlers()) return;
  const Text name = AnsiToText(filename);
  DataBlock block;
  ForEachHandler([&](KolvaneEvents& h) { h.GetDataBlock(name, block, endOfFile); });
  // A byte array is the block's bytes as they are; text goes in as the code page holds it.
  dataToCompress =
      block.isBytes ? std::move(block.bytes) : StoreUnflaggedText(TextToAnsi(block.text));
}

void EventHub::FireUnzipPreprocessFile(std::string& filename, Date& fileDate, int32_t& fileAttrib,
                                       int32_t& cancel) {
  if (!HasHandlers()) return;
  Text name = AnsiToText(filename);
  ForEachHandler(
      [&](KolvaneEvents& h) { h.UnzipPreprocessFile(name, fileDate, fileAttrib, cancel); });
  filename = TextToAnsi(name);
}

void EventHub::FireZipPreprocessFile(std::string& filename, Date& fileDate, int32_t& fileAttrib,
                                     std::string& fileComment, int32_t& cancel) {
  if (!HasHandlers()) return;
  Text name = AnsiToText(filename);
  Text comment = AnsiToText(fileComment);
  ForEachHandler(
      [&](KolvaneEvents& h) { h.ZipPreprocessFile(name, fileDate, fileAttrib, comment, cancel); });
  filename = TextToAnsi(name);
  fileComment = TextToAnsi(comment);
}

void EventHub::FireOverallStatus(const std::string& currentfile, int32_t progress,
                                 int32_t& cancel) {
  if (!HasHandlers()) return;
  Text local;
  const Text& name = ProgressName(currentfile, &local);
  const bool outermost = !firingProgress_;
  firingProgress_ = true;
  auto call = [&](KolvaneEvents& h) { h.OverallStatus(name, progress, cancel); };
  ForEachHandler(std::ref(call));
  if (outermost) firingProgress_ = false;
}

}  // namespace kolvane
