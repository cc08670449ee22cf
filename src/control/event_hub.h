// The control's event connections and their firing, for the control (Advise, Unadvise) and
// for the operations that fire. Each event converts the byte strings (system code page) to
// text once, hands the same by-reference variables to every connected handler in turn (so
// each sees what the one before left), and converts them back after the last, text ending at
// its first NUL. A handler that throws is ignored.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kolvane/events.h"
#include "kolvane/types.h"

namespace kolvane {

class Progress;

class EventHub {
 public:
  // `progress`: the overall progress whose percent FireProgress hands on.
  explicit EventHub(const Progress& progress) : progress_(progress) {}
  EventHub(const EventHub&) = delete;
  EventHub& operator=(const EventHub&) = delete;

  // Handlers are called in connection order. Connecting or disconnecting from inside a
  // handler is safe. Returns the cookie for Disconnect (never 0).
  uint32_t Connect(std::shared_ptr<KolvaneEvents> handler);
  bool Disconnect(uint32_t cookie);
  bool HasHandlers() const { return !handlers_.empty(); }

  void FireStatus(const std::string& filename, int32_t progress, int32_t& cancel);
  void FireOverallStatus(const std::string& currentfile, int32_t progress, int32_t& cancel);
  // One block's progress: Status with the entry's percent, then OverallStatus with the
  // running call's.
  void FireProgress(const std::string& filename, int32_t entryPercent, int32_t& cancel);
  void FireDataIn(const std::string& filename, int32_t position, const char* block,
                  uint32_t length, int32_t& cancel, int32_t endOfData);
  void FireGetData(const std::string& filename, std::string& dataToCompress,
                   int32_t& endOfFile);
  void FireUnzipPreprocessFile(std::string& filename, Date& fileDate, int32_t& fileAttrib,
                               int32_t& cancel);
  void FireZipPreprocessFile(std::string& filename, Date& fileDate, int32_t& fileAttrib,
                             std::string& fileComment, int32_t& cancel);

 private:
  struct Connection {
    uint32_t cookie;
    std::shared_ptr<KolvaneEvents> handler;
  };
  // The name Status and OverallStatus hand on, converted once for the events of one entry;
  // `local` holds a name converted while another progress event is running.
  const Text& ProgressName(const std::string& filename, Text* local);
  // Calls `call` with each handler connected when firing starts, in connection order,
  // skipping any disconnected meanwhile; a handler that throws is ignored.
  void ForEachHandler(const std::function<void(KolvaneEvents&)>& call);

  const Progress& progress_;
  std::vector<Connection> handlers_;
  std::string progressName_;
  Text progressText_;
  bool firingProgress_ = false;
  uint32_t nextCookie_ = 1;
};

}  // namespace kolvane
