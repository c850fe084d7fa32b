// SPDX-License-Identifier: Apache-2.0
#include "support/AllocationProbe.h"

#include <cstdlib>
#include <new>

namespace {

// A plain pointer, so that reading it needs no initialisation of its own,
// whenever operator new runs.
thread_local AllocationProbe* t_innermost = nullptr;

void* allocate(std::size_t size) {
    if (t_innermost != nullptr) {
        t_innermost->record(size);
    }
    for (;;) {
        if (void* memory = std::malloc(size == 0 ? 1 : size)) {
            return memory;
        }
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

}  // namespace

AllocationProbe::AllocationProbe() : outer(t_innermost) {
    t_innermost = this;
}

AllocationProbe::~AllocationProbe() {
    t_innermost = outer;
}

::testing::AssertionResult AllocationProbe::nothingLargerThan(std::size_t limit) const {
    if (largestRequest <= limit) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "an allocation of " << largestRequest << " bytes, more than the "
                                         << limit << " a damaged input may cost";
}

void AllocationProbe::record(std::size_t size) {
    totalRequested += size;
    if (size > largestRequest) {
        largestRequest = size;
    }
    if (outer != nullptr) {
        outer->record(size);
    }
}

// Every form that a runtime may define for itself is replaced (sanitizers
// define the array and nothrow forms), so that memory from these is always
// given back through the matching delete below.
void* operator new(std::size_t size) {
    return allocate(size);
}

void* operator new[](std::size_t size) {
    return allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete[](void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}

void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
