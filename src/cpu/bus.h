// Bus callbacks shared by the CPU cores. Each is a plain function pointer with
// a context pointer, so a bus access costs one indirect call and never
// allocates. A callback built from a callable with `make` owns that callable
// (kept alive by a shared holder); one built with `bind` only points at an
// object the caller keeps alive (the board's own memory map).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

namespace mw {

template <typename Sig>
class BusCallback;

template <typename R, typename... Args>
class BusCallback<R(Args...)> {
public:
    using Fn = R (*)(void*, Args...);

    BusCallback() = default;
    BusCallback(Fn fn, void* ctx) : fn_(fn), ctx_(ctx) {}

    // Takes ownership of any callable (lambda, functor).
    template <typename F>
    static BusCallback make(F callable) {
        auto holder = std::make_shared<F>(std::move(callable));
        BusCallback cb([](void* c, Args... args) -> R { return (*static_cast<F*>(c))(args...); },
                       holder.get());
        cb.keep_ = std::move(holder);
        return cb;
    }

    // Calls obj->Method(args...) on an object that outlives the callback.
    template <auto Method, typename T>
    static BusCallback bind(T* obj) {
        return BusCallback([](void* c, Args... args) -> R { return (static_cast<T*>(c)->*Method)(args...); },
                           obj);
    }

    R operator()(Args... args) const { return fn_(ctx_, args...); }
    explicit operator bool() const { return fn_ != nullptr; }

private:
    Fn fn_ = nullptr;
    void* ctx_ = nullptr;
    std::shared_ptr<void> keep_;
};

// Direct pages: for each 2 KiB page of a CPU's 64 KiB space, a pointer to
// plain memory that reads (or writes) of that page reach without a bus call,
// or null where the bus callback decides. The board fills them for RAM and
// ROM pages and keeps them in step with its bank registers; every page a
// device or a side effect lives in stays null.
struct DirectPages {
    static constexpr int kShift = 11;
    static constexpr int kCount = 1 << (16 - kShift);
    static constexpr std::uint16_t kMask = (1u << kShift) - 1;
    static constexpr std::size_t kSize = std::size_t(1) << kShift;

    std::array<const std::uint8_t*, kCount> read{};
    std::array<std::uint8_t*, kCount> write{};

    void clear() {
        read.fill(nullptr);
        write.fill(nullptr);
    }
};

using ReadCallback = BusCallback<std::uint8_t(std::uint16_t)>;        // address -> byte
using WriteCallback = BusCallback<void(std::uint16_t, std::uint8_t)>; // address, byte
using PortReadCallback = BusCallback<std::uint8_t()>;                  // port pins in
using PortWriteCallback = BusCallback<void(std::uint8_t)>;             // port pins out

} // namespace mw
