// Side works that run everything on the calling thread, deterministically,
// at the two ends of what the contract allows: each item as soon as it is
// published, or only when waited for and then no further than asked (in odd
// small runs, parts of a split in reverse order). Both check the producer's
// side of the contract and count what went through them, so a test can tell
// that the work was queued and not done in place.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "shared/side_work.h"

namespace mw::test {

class RecordingSideWork : public SideWork {
public:
    std::uint64_t items_applied = 0; // over every attachment
    int attachments = 0;
    int splits = 0;

    void attach(Apply apply, void* producer) override {
        EXPECT_EQ(apply_, nullptr) << "attached twice";
        apply_ = apply;
        producer_ = producer;
        published_ = 0;
        applied_ = 0;
        ++attachments;
    }
    void detach() override {
        EXPECT_EQ(applied_, published_) << "detached with items outstanding";
        apply_ = nullptr;
        producer_ = nullptr;
    }
    void publish(std::uint64_t count) override {
        EXPECT_NE(apply_, nullptr);
        EXPECT_GE(count, published_) << "published count went back";
        published_ = std::max(published_, count);
    }
    std::uint64_t wait(std::uint64_t count) override {
        EXPECT_LE(count, published_) << "waited for items not published";
        return applied_;
    }

protected:
    // Applies items up to `end` in runs of at most `run`.
    void apply_to(std::uint64_t end, std::uint64_t run) {
        while (applied_ < end) {
            const std::uint64_t to = end - applied_ > run ? applied_ + run : end;
            apply_(producer_, applied_, to);
            items_applied += to - applied_;
            applied_ = to;
        }
    }

    Apply apply_ = nullptr;
    void* producer_ = nullptr;
    std::uint64_t published_ = 0;
    std::uint64_t applied_ = 0;
};

// Applies at publish, all at once; a split runs its parts in order.
class EagerSideWork final : public RecordingSideWork {
public:
    void publish(std::uint64_t count) override {
        RecordingSideWork::publish(count);
        apply_to(published_, ~std::uint64_t(0));
    }
    std::uint64_t wait(std::uint64_t count) override {
        RecordingSideWork::wait(count);
        apply_to(std::min(count, published_), ~std::uint64_t(0));
        return applied_;
    }
    void split(int parts, Part part, void* context) override {
        ++splits;
        for (int i = 0; i < parts; ++i) {
            part(context, i);
        }
    }
};

// Applies only inside wait, exactly up to the count asked, in runs of 7; a
// split runs its parts from the last.
class LazySideWork final : public RecordingSideWork {
public:
    std::uint64_t wait(std::uint64_t count) override {
        RecordingSideWork::wait(count);
        apply_to(std::min(count, published_), 7);
        return applied_;
    }
    void split(int parts, Part part, void* context) override {
        ++splits;
        for (int i = parts - 1; i >= 0; --i) {
            part(context, i);
        }
    }
};

} // namespace mw::test
