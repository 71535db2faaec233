// Replaces the global allocation functions with counting ones for a test
// program that checks a hot path allocates nothing. Include it in exactly one
// source file of that program; read `g_allocations` around the code under test.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
std::uint64_t g_allocations = 0;

void* counted_alloc(std::size_t size) {
    ++g_allocations;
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
