// The rewind history (layout in rewind.h). The arena is a ring of
// differences in the order they were made: each goes right after the one
// before, or at the start when the end has no room; the oldest are dropped
// to make room. Whatever sits between the write position and the end of the
// arena is older than everything before the write position.
#include "session/rewind.h"

#include <cstring>
#include <span>

#include <zstd.h>

namespace mw {

struct RewindBuffer::Contexts {
    ZSTD_CCtx* compress = ZSTD_createCCtx();
    ZSTD_DCtx* decompress = ZSTD_createDCtx();
    Contexts() = default;
    Contexts(const Contexts&) = delete;
    Contexts& operator=(const Contexts&) = delete;
    ~Contexts() {
        ZSTD_freeCCtx(compress);
        ZSTD_freeDCtx(decompress);
    }
};

namespace {

std::uint8_t* put_varint(std::uint8_t* out, std::size_t v) {
    while (v >= 0x80) {
        *out++ = std::uint8_t(v | 0x80);
        v >>= 7;
    }
    *out++ = std::uint8_t(v);
    return out;
}

bool get_varint(const std::uint8_t*& p, const std::uint8_t* end, std::size_t& v) {
    v = 0;
    for (int shift = 0; p < end && shift < 64; shift += 7) {
        const std::uint8_t b = *p++;
        v |= std::size_t(b & 0x7F) << shift;
        if ((b & 0x80) == 0) {
            return true;
        }
    }
    return false;
}

std::uint64_t word_at(const std::uint8_t* p) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, 8);
    return w;
}

// The XOR of two states of one size, packed: runs of (zero bytes, then
// changed bytes), each as two varints followed by the changed bytes' XOR. A
// frame changes a sixth of the state or less, so zstd then sees a fraction
// of it. Runs are found eight bytes at a time; the tail is a run of its own.
// Returns the packed size; `out` keeps its (larger) size between frames.
std::size_t pack_difference(const std::vector<std::uint8_t>& older, const std::vector<std::uint8_t>& newer,
                            std::vector<std::uint8_t>& out) {
    const std::size_t n = older.size();
    // Two varints of at most ten bytes per run, a run per sixteen bytes at most.
    const std::size_t bound = n + 20 * (n / 16 + 2);
    if (out.size() < bound) {
        out.resize(bound);
    }
    const std::size_t words_end = n - n % 8;
    const std::uint8_t* a = older.data();
    const std::uint8_t* b = newer.data();
    std::uint8_t* o = out.data();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t zero_start = i;
        while (i < words_end && word_at(a + i) == word_at(b + i)) {
            i += 8;
        }
        const std::size_t changed_start = i;
        while (i < words_end && word_at(a + i) != word_at(b + i)) {
            i += 8;
        }
        if (i == words_end) {
            i = n; // the tail goes with the last run of changes
        }
        o = put_varint(o, changed_start - zero_start);
        o = put_varint(o, i - changed_start);
        std::size_t k = changed_start;
        for (; k + 8 <= i; k += 8, o += 8) {
            const std::uint64_t x = word_at(a + k) ^ word_at(b + k);
            std::memcpy(o, &x, 8);
        }
        for (; k < i; ++k) {
            *o++ = std::uint8_t(a[k] ^ b[k]);
        }
    }
    return std::size_t(o - out.data());
}

// XORs a packed difference into a state; false when it does not fit it.
bool apply_difference(std::span<const std::uint8_t> packed, std::vector<std::uint8_t>& state) {
    const std::uint8_t* p = packed.data();
    const std::uint8_t* const end = p + packed.size();
    std::size_t at = 0;
    while (p < end) {
        std::size_t zeros = 0;
        std::size_t changed = 0;
        if (!get_varint(p, end, zeros) || !get_varint(p, end, changed) || zeros > state.size() - at ||
            changed > state.size() - at - zeros || changed > std::size_t(end - p)) {
            return false;
        }
        at += zeros;
        std::uint8_t* t = state.data() + at;
        std::size_t k = 0;
        for (; k + 8 <= changed; k += 8) {
            const std::uint64_t x = word_at(t + k) ^ word_at(p + k);
            std::memcpy(t + k, &x, 8);
        }
        for (; k < changed; ++k) {
            t[k] ^= p[k];
        }
        at += changed;
        p += changed;
    }
    return at == state.size();
}

} // namespace

RewindBuffer::RewindBuffer(std::size_t arena_bytes, std::size_t max_frames, int level)
    : arena_bytes_(arena_bytes), level_(level), entries_(max_frames > 0 ? max_frames : 1) {}

RewindBuffer::~RewindBuffer() = default;

std::size_t RewindBuffer::memory_bytes() const {
    return arena_high_ + newest_.capacity() + scratch_.capacity() + packed_.capacity() +
           entries_.size() * sizeof(Entry);
}

void RewindBuffer::clear() {
    arena_.reset();
    head_ = 0;
    arena_high_ = 0;
    first_ = 0;
    count_ = 0;
    stored_ = 0;
    std::vector<std::uint8_t>().swap(newest_);
    std::vector<std::uint8_t>().swap(scratch_);
    std::vector<std::uint8_t>().swap(packed_);
    zstd_.reset();
}

void RewindBuffer::drop_oldest() {
    stored_ -= oldest().stored;
    first_ = (first_ + 1) % entries_.size();
    --count_;
    if (count_ == 0) {
        first_ = 0;
        head_ = 0;
    }
}

std::size_t RewindBuffer::make_room(std::size_t bytes) {
    if (count_ == entries_.size()) {
        drop_oldest();
    }
    std::size_t at = head_;
    if (at + bytes > arena_bytes_) {
        // Wrap: the differences between here and the end are the oldest.
        while (count_ > 0 && oldest().offset >= at) {
            drop_oldest();
        }
        at = 0;
    }
    // The oldest differences lie ahead of the write position once the ring
    // has wrapped; drop those the new one would overwrite.
    while (count_ > 0 && oldest().offset >= at && oldest().offset < at + bytes) {
        drop_oldest();
    }
    return at;
}

void RewindBuffer::push(std::vector<std::uint8_t>& state) {
    if (newest_.empty()) {
        newest_.swap(state);
        return;
    }
    if (!zstd_) {
        zstd_ = std::make_unique<Contexts>();
    }
    if (!arena_) {
        // Untouched pages cost no memory until a difference is written there.
        arena_ = std::make_unique_for_overwrite<std::uint8_t[]>(arena_bytes_);
    }
    // The older state as its difference to the new one, or whole when the
    // sizes differ.
    const bool whole = newest_.size() != state.size();
    const std::span<const std::uint8_t> source =
        whole ? std::span<const std::uint8_t>(newest_)
              : std::span<const std::uint8_t>(packed_.data(), pack_difference(newest_, state, packed_));
    const std::size_t bound = ZSTD_compressBound(source.size());
    std::size_t n = 0;
    bool stored = false;
    if (bound <= arena_bytes_ && zstd_->compress != nullptr) {
        const std::size_t at = make_room(bound);
        n = ZSTD_compressCCtx(zstd_->compress, arena_.get() + at, bound, source.data(), source.size(), level_);
        if (!ZSTD_isError(n)) {
            Entry e;
            e.offset = std::uint32_t(at);
            e.stored = std::uint32_t(n);
            e.raw = std::uint32_t(source.size());
            e.whole = whole;
            entries_[(first_ + count_) % entries_.size()] = e;
            ++count_;
            stored_ += n;
            head_ = at + n;
            arena_high_ = head_ > arena_high_ ? head_ : arena_high_;
            stored = true;
        }
    }
    if (!stored) {
        // The chain back is broken at this frame: nothing older is reachable.
        while (count_ > 0) {
            drop_oldest();
        }
    }
    newest_.swap(state);
}

bool RewindBuffer::step_back() {
    if (count_ == 0) {
        return false;
    }
    const Entry e = newest_entry();
    std::vector<std::uint8_t>& target = e.whole ? scratch_ : packed_;
    if (e.whole || target.size() < e.raw) {
        target.resize(e.raw);
    }
    const std::size_t n =
        ZSTD_decompressDCtx(zstd_->decompress, target.data(), e.raw, arena_.get() + e.offset, e.stored);
    if (ZSTD_isError(n) || n != e.raw) {
        return false; // cannot happen with bytes this buffer wrote
    }
    if (e.whole) {
        newest_.swap(scratch_);
    } else {
        // Applied to a copy, so that a difference that does not fit changes nothing.
        scratch_ = newest_;
        if (!apply_difference(std::span<const std::uint8_t>(packed_.data(), e.raw), scratch_)) {
            return false;
        }
        newest_.swap(scratch_);
    }
    // The newest difference was the last written: its room is free again.
    stored_ -= e.stored;
    head_ = e.offset;
    --count_;
    if (count_ == 0) {
        first_ = 0;
        head_ = 0;
    }
    return true;
}

bool RewindBuffer::state_back(std::size_t steps, std::vector<std::uint8_t>& out) {
    if (steps > count_ || newest_.empty()) {
        return false;
    }
    out = newest_;
    std::vector<std::uint8_t> packed;
    for (std::size_t i = 0; i < steps; ++i) {
        const Entry& e = entries_[(first_ + count_ - 1 - i) % entries_.size()];
        packed.resize(e.raw);
        const std::size_t n =
            ZSTD_decompressDCtx(zstd_->decompress, packed.data(), e.raw, arena_.get() + e.offset, e.stored);
        if (ZSTD_isError(n) || n != e.raw) {
            return false;
        }
        if (e.whole) {
            out.swap(packed);
        } else if (!apply_difference(std::span<const std::uint8_t>(packed.data(), e.raw), out)) {
            return false;
        }
    }
    return true;
}

} // namespace mw
