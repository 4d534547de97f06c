#pragma once

// Replaces the global operator new/delete of the executable that includes this header (include it
// from exactly one source file) to count the heap allocations made while counting is on. Atomic:
// a GL driver's own threads allocate too, and are counted while a scope is open.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace alloccount {

inline std::atomic<bool> counting{false};
inline std::atomic<std::uint64_t> allocations{0};

// Counts the allocations made while it lives.
class Scope {
public:
    Scope() : start_(allocations.load()) { counting = true; }
    ~Scope() { counting = false; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    std::uint64_t Count() const { return allocations.load() - start_; }

private:
    std::uint64_t start_;
};

}  // namespace alloccount

// g++ sees the replaced operator new and the free() below as a mismatched pair once inlined; they
// are the pair here, by construction.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (alloccount::counting.load(std::memory_order_relaxed))
        alloccount::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
// The nothrow forms too (std::stable_sort's temporary buffer uses them): left to the library, or
// to AddressSanitizer's own versions, their memory would come back through the free() below
// from an allocator that is not malloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (alloccount::counting.load(std::memory_order_relaxed))
        alloccount::allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return ::operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop
