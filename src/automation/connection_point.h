// A connection point for dispatch-based event sinks over an object's own list of typed
// handlers: Advise and Unadvise are the object's; this class only checks the sink and
// reports in dispatch terms.
#pragma once

#include <functional>
#include <memory>

#include "kolvane/dispatch.h"

namespace kolvane {

class EventConnectionPoint : public ConnectionPoint {
 public:
  // `advise` connects a sink and returns its cookie (never 0); `unadvise` disconnects one
  // and tells whether it was connected.
  using AdviseFunction = std::function<uint32_t(std::shared_ptr<Dispatch>)>;
  using UnadviseFunction = std::function<bool(uint32_t)>;

  EventConnectionPoint(const Guid& iid, AdviseFunction advise, UnadviseFunction unadvise)
      : iid_(iid), advise_(std::move(advise)), unadvise_(std::move(unadvise)) {}

  Guid GetInterfaceId() override { return iid_; }
  Scode Advise(std::shared_ptr<Dispatch> sink, uint32_t* cookie) override;
  Scode Unadvise(uint32_t cookie) override;

 private:
  Guid iid_;
  AdviseFunction advise_;
  UnadviseFunction unadvise_;
};

}  // namespace kolvane
