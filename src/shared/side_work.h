// What the emulation core lets run at the same time as itself. The core
// starts no thread and never waits on its own: where part of its work may
// run beside the CPUs, it hands that work to the SideWork it was given, at a
// few points per frame, and the implementation decides where and when it
// runs (the session's runs it on a helper thread). Without one the core does
// the same work in place as it arises, with the same result to the bit, and
// a board is a plain single-threaded value that can be stopped between any
// two instructions.
//
// Two kinds of work:
// - One producer's queue. The producer writes its items as plain data into a
//   ring of its own, numbered from 0 at `attach`. `publish(n)` lets items
//   below n be applied; `wait(n)` returns once they are (n no more than the
//   count published). Items are applied strictly in order, each once, by
//   `apply(producer, first, end)` over consecutive runs, beside the producer
//   or by the producer's own thread inside `wait`. The producer rewrites an
//   item's slot, and looks at anything the items change, only after a wait
//   that covered it.
// - A split job: `part(context, i)` once for every i below `parts`, in any
//   order and possibly several at the same time; returns when all have run.
//   Published items may still be applied meanwhile: the parts must not touch
//   what the items change.
#pragma once

#include <cstdint>

namespace mw {

class SideWork {
public:
    using Apply = void (*)(void* producer, std::uint64_t first, std::uint64_t end);
    using Part = void (*)(void* context, int index);

    virtual ~SideWork() = default;

    // One producer at a time; detach only after waiting for every item.
    virtual void attach(Apply apply, void* producer) = 0;
    virtual void detach() = 0;
    virtual void publish(std::uint64_t count) = 0;
    // Returns the count applied by then, at least `count`.
    virtual std::uint64_t wait(std::uint64_t count) = 0;

    virtual void split(int parts, Part part, void* context) = 0;
};

} // namespace mw
