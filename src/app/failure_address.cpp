#include "app/failure_address.h"

#include <atomic>

namespace {
std::atomic<const void*> lastThrow{nullptr};
}

const void* LastFailureAddress() { return lastThrow.load(); }

// The linker sends every throw through here first (--wrap=__cxa_throw), so the address of
// the code that raised the failure is known when the box reports it.
extern "C" {
[[noreturn]] void __real___cxa_throw(void* object, void* type, void (*destructor)(void*));
[[noreturn]] void __wrap___cxa_throw(void* object, void* type, void (*destructor)(void*)) {
  lastThrow.store(__builtin_extract_return_addr(__builtin_return_address(0)));
  __real___cxa_throw(object, type, destructor);
}
}
