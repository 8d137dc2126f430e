// The 512-slot ring that carries datagrams from the receive worker to the window thread, in a
// shared mapping. Slot arithmetic follows the mapping granularity G (the alignment a mapped view's
// offset must have): slots are laid so that a view of max(G, slot_size) bytes at a multiple of G
// always holds a whole slot.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nw {

constexpr int kRingSlots = 512;

// G > 300: d = G/300, decreased until it divides G, slot = G/d; G == 300: 300; G < 300: the
// smallest multiple of G that is at least 300.
std::size_t ring_slot_size(std::size_t granularity);

struct RingSlotLocation {
    std::size_t view_offset;    // a multiple of G
    std::size_t offset_in_view; // where the slot starts inside that view
    std::size_t view_size;      // max(G, slot_size)
};
RingSlotLocation ring_slot_location(int slot, std::size_t slot_size, std::size_t granularity);

// The platform's mapping granularity (the page size here).
std::size_t mapping_granularity();

class MappedRing {
public:
    MappedRing() = default;
    ~MappedRing();
    MappedRing(const MappedRing&) = delete;
    MappedRing& operator=(const MappedRing&) = delete;

    // Creates the anonymous shared mapping (named for diagnostics only); false on failure.
    bool create(const char* name);
    bool valid() const { return base_ != nullptr; }
    std::size_t slot_size() const { return slot_size_; }
    std::size_t granularity() const { return granularity_; }
    std::size_t mapping_size() const { return slot_size_ * kRingSlots; }
    // Start of a slot (0..511); nullptr for another index or before create.
    std::uint8_t* slot(int index);
    const std::uint8_t* slot(int index) const;

private:
    std::uint8_t* base_ = nullptr;
    std::size_t slot_size_ = 0;
    std::size_t granularity_ = 0;
    int fd_ = -1;
};

} // namespace nw
