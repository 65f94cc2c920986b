// Replaces the global allocation functions of the test binary with plain malloc/free
// plus a record of the largest request while an AllocationProbe is alive.

#include "RecordTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Each form of operator new here goes through allocate, which notes the requested size before
// malloc is tried, so a huge request is recorded even when it fails. Each delete form ends in
// free, matching that malloc. The probes share one maximum: constructing a probe clears it and
// then raises the probe count, destroying one lowers the count, and sizes are noted only while the
// count is above zero.
std::atomic<int> g_probes{0};
std::atomic<std::size_t> g_largest{0};

void note(std::size_t size) noexcept
{
    if (g_probes.load(std::memory_order_relaxed) == 0)
        return;
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends as soon as another thread has stored a size
    // at least as large.
    while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

void* allocate(std::size_t size)
{
    note(size);
    for (;;) {
        // malloc(0) may return null, which would look like exhausted memory here, so one byte is
        // requested instead.
        if (void* p = std::malloc(size == 0 ? 1 : size))
            return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        // The handler may free some memory, so malloc is tried again after it returns.
        handler();
    }
}

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}

void* operator new[](std::size_t size)
{
    return allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace marrow::test {

AllocationProbe::AllocationProbe()
{
    g_largest.store(0);
    g_probes.fetch_add(1);
}

AllocationProbe::~AllocationProbe()
{
    g_probes.fetch_sub(1);
}

std::size_t AllocationProbe::largest() const
{
    return g_largest.load();
}

} // namespace marrow::test
