// The list of the control's connection points (one: _DKolvaneEvents), as
// IConnectionPointContainer::EnumConnectionPoints hands it to a host.
#pragma once

#include <ocidl.h>

namespace kolvane::com {

// An enumerator over `point` alone, starting at `position`; it holds a reference to `point`.
// nullptr when out of memory.
IEnumConnectionPoints* EnumerateOnePoint(IConnectionPoint* point, ULONG position = 0);

}  // namespace kolvane::com
