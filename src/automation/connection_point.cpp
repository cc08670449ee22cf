/*
 * Checks pointers and cookies before handing over to the stored callbacks; cookie 0 means no
 * connection, so Unadvise refuses it without calling unadvise_.
 */
#include "automation/connection_point.h"

namespace kolvane {

Scode EventConnectionPoint::Advise(std::shared_ptr<Dispatch> sink, uint32_t* cookie) {
  if (cookie == nullptr) return EPointer;
  *cookie = 0;
  if (sink == nullptr) return EPointer;
  *cookie = advise_(std::move(sink));
  return SOk;
}

Scode EventConnectionPoint::Unadvise(uint32_t cookie) {
  return cookie != 0 && unadvise_(cookie) ? SOk : ConnectNoConnection;
}

}  // namespace kolvane
