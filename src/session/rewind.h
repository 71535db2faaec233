// The rewind history: the board's state after every frame the player saw,
// so that holding the rewind key can walk back through them one frame at a
// time. The newest state is held whole; each older one is kept as the
// difference to the state after it — the XOR of the two with its runs of
// zero bytes packed away, compressed with zstd at a fast level — so a step
// back is one decompression and one XOR. The differences live in one arena of fixed
// size, used as a ring: when it is full the oldest frames are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace mw {

class RewindBuffer {
public:
    // The arena for the differences; with the newest state and a scratch
    // buffer of one state each, the whole history stays within 32 MiB.
    static constexpr std::size_t kArenaBytes = 30u << 20;
    static constexpr std::size_t kMaxFrames = 1u << 14; // 4.5 minutes at 60 frames per second
    static constexpr int kLevel = 1;                   // zstd level of the differences

    explicit RewindBuffer(std::size_t arena_bytes = kArenaBytes, std::size_t max_frames = kMaxFrames,
                          int level = kLevel);
    ~RewindBuffer();
    RewindBuffer(const RewindBuffer&) = delete;
    RewindBuffer& operator=(const RewindBuffer&) = delete;

    // Records a state (the bytes of Board::write_state) as the newest. The
    // vector is swapped with an internal one: its contents afterwards are
    // unspecified, its capacity is kept for the next state.
    void push(std::vector<std::uint8_t>& state);
    // Makes the state before the newest the newest, forgetting the newest.
    // False, with nothing changed, when there is none.
    bool step_back();
    // The state `steps` frames before the newest (0: the newest itself,
    // frames_back(): the oldest held), rebuilt into `out` without changing
    // the history. False when there is no such state.
    bool state_back(std::size_t steps, std::vector<std::uint8_t>& out);
    // The newest state; empty before the first push.
    const std::vector<std::uint8_t>& newest() const { return newest_; }
    // States that step_back can still reach.
    std::size_t frames_back() const { return count_; }
    // Compressed bytes held for those states.
    std::size_t stored_bytes() const { return stored_; }
    // Every byte the history holds now: the arena's used part, the newest
    // state, the scratch buffers, the frame index.
    std::size_t memory_bytes() const;
    // Forgets everything and gives the memory back.
    void clear();

private:
    struct Entry {
        std::uint32_t offset = 0; // start in the arena
        std::uint32_t stored = 0; // compressed size
        std::uint32_t raw = 0;    // size once decompressed
        bool whole = false;       // the older state itself (the sizes differed), not an XOR
    };

    Entry& oldest() { return entries_[first_]; }
    Entry& newest_entry() { return entries_[(first_ + count_ - 1) % entries_.size()]; }
    void drop_oldest();
    // Frees room for `bytes` in the arena; returns its offset.
    std::size_t make_room(std::size_t bytes);

    std::size_t arena_bytes_;
    int level_;
    std::unique_ptr<std::uint8_t[]> arena_; // allocated at the first difference
    std::size_t head_ = 0;                  // where the next difference goes
    std::size_t arena_high_ = 0;            // highest arena byte ever written (the resident part)
    std::vector<Entry> entries_;            // ring, oldest at first_
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    std::size_t stored_ = 0;
    std::vector<std::uint8_t> newest_;
    std::vector<std::uint8_t> scratch_;
    std::vector<std::uint8_t> packed_;      // a difference before compression
    struct Contexts;
    std::unique_ptr<Contexts> zstd_;
};

} // namespace mw
