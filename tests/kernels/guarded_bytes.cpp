/*
 * Places a byte range flush against a page that faults on access. The constructor maps three
 * pages, locks the outer two and sets data_ last, so an early return leaves usable() false. The
 * destructor releases the mapping.
 */
#include "guarded_bytes.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace corvid::test {
namespace {

std::size_t pageSize() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// Three pages: guard, data, guard.
void *mapPages(std::size_t bytes) {
#if defined(_WIN32)
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
    void *pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
#endif
}

bool lockPage(void *page, std::size_t bytes) {
#if defined(_WIN32)
    DWORD previous = 0;
    return VirtualProtect(page, bytes, PAGE_NOACCESS, &previous) != 0;
#else
    return mprotect(page, bytes, PROT_NONE) == 0;
#endif
}

void unmapPages(void *pages, std::size_t bytes) {
#if defined(_WIN32)
    (void)bytes;
    // MEM_RELEASE requires a size of 0 and frees the whole reservation.
    VirtualFree(pages, 0, MEM_RELEASE);
#else
    munmap(pages, bytes);
#endif
}

} // namespace

GuardedBytes::GuardedBytes(std::size_t size, Guard guard) : size_(size) {
    const std::size_t page = pageSize();
    if (size > page) {
        return;
    }
    mappingSize_ = 3 * page;
    mapping_ = mapPages(mappingSize_);
    if (mapping_ == nullptr) {
        return;
    }
    auto *const first = static_cast<std::uint8_t *>(mapping_);
    // mapping_ is already set here, so the destructor still frees the pages when locking fails.
    if (!lockPage(first, page) || !lockPage(first + 2 * page, page)) {
        return;
    }
    // With 4096-byte pages and size 10, behind gives offset 8192 - 10 = 8182, so byte 9 is the
    // last before the guard; inFront gives 4096.
    data_ = guard == Guard::inFront ? first + page : first + 2 * page - size;
}

GuardedBytes::~GuardedBytes() {
    if (mapping_ != nullptr) {
        unmapPages(mapping_, mappingSize_);
    }
}

} // namespace corvid::test
