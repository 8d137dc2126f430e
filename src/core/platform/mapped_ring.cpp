/*
 * Sizes the ring's slots from the page size and backs all 512 of them with one shared memory file
 * that create() maps whole. slot() answers only after that, and the destructor releases whatever
 * create() obtained, even after a partial failure.
 */
#include "platform/mapped_ring.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace nw {

std::size_t ring_slot_size(std::size_t g) {
    constexpr std::size_t kMinimum = 300;
    if (g == 0) return kMinimum;
    // Above 300, d becomes the largest divisor of G not above G/300, so the slot divides G and
    // never crosses a multiple of G: for G 4096, d falls from 13 to 8 and the slot is 512.
    if (g > kMinimum) {
        std::size_t d = g / kMinimum;
        while (d > 1 && g % d != 0) --d;
        return g / d;
    }
    if (g == kMinimum) return kMinimum;
    // Below 300 the slot is 300 rounded up to a multiple of G, so every slot starts on a multiple
    // of G: G 128 gives 3 * 128 = 384.
    return (kMinimum + g - 1) / g * g;
}

RingSlotLocation ring_slot_location(int slot, std::size_t slot_size, std::size_t g) {
    const std::size_t start = static_cast<std::size_t>(slot) * slot_size;
    // Slot 9 of 512 bytes with G 4096 starts at 4608, which gives a view at 4096 with the slot 512
    // bytes into it.
    return {g * (start / g), start % g, std::max(g, slot_size)};
}

std::size_t mapping_granularity() {
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

MappedRing::~MappedRing() {
    if (base_ != nullptr) ::munmap(base_, mapping_size());
    if (fd_ >= 0) ::close(fd_);
}

bool MappedRing::create(const char* name) {
    if (base_ != nullptr) return true;
    granularity_ = mapping_granularity();
    slot_size_ = ring_slot_size(granularity_);
    // A memory file: named, shared, and gone with its last handle, without touching the working
    // directory.
    fd_ = ::memfd_create(name, MFD_CLOEXEC);
    if (fd_ < 0) return false;
    if (::ftruncate(fd_, static_cast<off_t>(mapping_size())) != 0) return false;
    void* base = ::mmap(nullptr, mapping_size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (base == MAP_FAILED) return false;
    base_ = static_cast<std::uint8_t*>(base);
    return true;
}

std::uint8_t* MappedRing::slot(int index) {
    if (base_ == nullptr || index < 0 || index >= kRingSlots) return nullptr;
    // The whole ring stays mapped for its lifetime; the view arithmetic still places each slot.
    const RingSlotLocation at = ring_slot_location(index, slot_size_, granularity_);
    return base_ + at.view_offset + at.offset_in_view;
}

const std::uint8_t* MappedRing::slot(int index) const { return const_cast<MappedRing*>(this)->slot(index); }

} // namespace nw
