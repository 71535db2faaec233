// Replaces the global allocation functions with ones that keep the size of
// the largest single allocation, for a test program that checks what a
// reader makes room for. Reset `g_largest_allocation` before the code under
// test and read it afterwards; exactly one source file of the program
// defines MW_LARGEST_NEW_DEFINE before it, and so holds the replacements.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

inline std::size_t g_largest_allocation = 0;

#ifdef MW_LARGEST_NEW_DEFINE
namespace {
void* measured_alloc(std::size_t size) {
    if (size > g_largest_allocation) {
        g_largest_allocation = size;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return measured_alloc(size); }
void* operator new[](std::size_t size) { return measured_alloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif
