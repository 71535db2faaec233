// Replaces the global allocation functions with counting ones for a test
// program that checks a hot path allocates nothing, or what a reader makes
// room for. Read `g_allocations` around the code under test in any file
// that includes this, or reset `g_largest_allocation` before it and read it
// afterwards; exactly one source file of the program defines
// MW_COUNTING_NEW_DEFINE before it, and so holds the replacements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

inline std::uint64_t g_allocations = 0;
inline std::size_t g_largest_allocation = 0; // the largest single allocation's size

#ifdef MW_COUNTING_NEW_DEFINE
namespace {
void* counted_alloc(std::size_t size) {
    ++g_allocations;
    if (size > g_largest_allocation) {
        g_largest_allocation = size;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif
