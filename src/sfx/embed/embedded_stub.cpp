// Carries the stub program's bytes inside the component. The assembler includes the file
// the build names in KOLVANE_STUB_PATH, between two symbols that give its extent.
#include "platform/embedded_stub.h"

#ifndef KOLVANE_STUB_PATH
#error "KOLVANE_STUB_PATH must name the built stub program"
#endif

asm(".pushsection .rodata.kolvane_stub, \"a\"\n"
    ".balign 16\n"
    ".globl kolvane_stub_begin\n"
    ".hidden kolvane_stub_begin\n"
    "kolvane_stub_begin:\n"
    ".incbin \"" KOLVANE_STUB_PATH "\"\n"
    ".globl kolvane_stub_end\n"
    ".hidden kolvane_stub_end\n"
    "kolvane_stub_end:\n"
    ".popsection\n");

extern "C" const uint8_t kolvane_stub_begin[];
extern "C" const uint8_t kolvane_stub_end[];

namespace kolvane::platform {

std::span<const uint8_t> EmbeddedStubBytes() {
  return {kolvane_stub_begin, static_cast<size_t>(kolvane_stub_end - kolvane_stub_begin)};
}

}  // namespace kolvane::platform
