// Writing and reading the state of a hardware model as bytes. A component
// lists its fields once, in a function template over the stream type, and
// the same list writes them (StateWriter), checks them (StateReader with
// `apply` off: reads, validates, changes nothing) and puts them back
// (StateReader with `apply` on). Numbers are little-endian, booleans one
// byte that must be 0 or 1, byte ranges as they are. `last` is the integer
// just written or read, so that a list can state a range with `require`.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace mw {

class StateWriter {
public:
    std::vector<std::uint8_t>& out;

    std::int64_t last = 0;

    explicit StateWriter(std::vector<std::uint8_t>& bytes) : out(bytes) {}
    void require(bool, const char*) {}

    template <typename T>
    void field(const T& value) {
        if constexpr (std::is_same_v<T, bool>) {
            out.push_back(value ? 1 : 0);
        } else if constexpr (std::is_enum_v<T>) {
            field(static_cast<std::underlying_type_t<T>>(value));
        } else {
            static_assert(std::is_integral_v<T>, "state fields are integers, booleans or arrays of them");
            last = static_cast<std::int64_t>(value);
            words(std::span<const T>(&value, 1));
        }
    }
    template <typename T, std::size_t N>
    void field(const std::array<T, N>& values) {
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            words(std::span<const T>(values.data(), N));
        } else {
            for (const T& v : values) {
                field(v);
            }
        }
    }
    // Integers in a row, each little-endian.
    template <typename T>
    void words(std::span<const T> values) {
        static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
        const std::size_t at = out.size();
        out.resize(at + values.size_bytes());
        std::uint8_t* dst = out.data() + at;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(dst, values.data(), values.size_bytes());
        } else {
            for (const T v : values) {
                using U = std::make_unsigned_t<T>;
                for (std::size_t i = 0; i < sizeof(T); ++i) {
                    *dst++ = static_cast<std::uint8_t>(static_cast<U>(v) >> (8 * i));
                }
            }
        }
    }
    void bytes(std::span<const std::uint8_t> data) { out.insert(out.end(), data.begin(), data.end()); }
    // A byte vector of a fixed size; the reader insists on the same size.
    void bytes(const std::vector<std::uint8_t>& data) { bytes(std::span<const std::uint8_t>(data)); }
};

class StateReader {
public:
    std::span<const std::uint8_t> in;
    std::size_t pos = 0;
    bool apply = false;     // false: read and check only
    std::string error;      // the first problem; empty while all is well
    std::int64_t last = 0;

    StateReader(std::span<const std::uint8_t> bytes, bool apply_values) : in(bytes), apply(apply_values) {}

    bool ok() const { return error.empty(); }
    void require(bool condition, const char* why) {
        if (!condition) {
            fail(why);
        }
    }
    bool at_end() const { return pos == in.size(); }
    void fail(const std::string& why) {
        if (error.empty()) {
            error = why;
        }
    }

    template <typename T>
    void field(T& value) {
        if constexpr (std::is_same_v<T, bool>) {
            std::uint8_t b = 0;
            if (!take(&b, 1)) {
                return;
            }
            if (b > 1) {
                fail("a flag is neither 0 nor 1");
                return;
            }
            if (apply) {
                value = b != 0;
            }
        } else if constexpr (std::is_enum_v<T>) {
            std::underlying_type_t<T> raw{};
            field(raw);
            if (apply && ok()) {
                value = static_cast<T>(raw);
            }
        } else {
            static_assert(std::is_integral_v<T>, "state fields are integers, booleans or arrays of them");
            std::uint8_t b[sizeof(T)];
            if (!take(b, sizeof(T))) {
                return;
            }
            using U = std::make_unsigned_t<T>;
            U v = 0;
            for (std::size_t i = 0; i < sizeof(T); ++i) {
                v = static_cast<U>(v | (static_cast<U>(b[i]) << (8 * i)));
            }
            last = static_cast<std::int64_t>(static_cast<T>(v));
            if (apply) {
                value = static_cast<T>(v);
            }
        }
    }
    template <typename T, std::size_t N>
    void field(std::array<T, N>& values) {
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            words(std::span<T>(values.data(), N));
        } else {
            for (T& v : values) {
                field(v);
            }
        }
    }
    // Integers in a row, each little-endian.
    template <typename T>
    void words(std::span<T> values) {
        static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
        const std::span<const std::uint8_t> src = view(values.size_bytes());
        if (!ok() || !apply) {
            return;
        }
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(values.data(), src.data(), src.size());
        } else {
            const std::uint8_t* p = src.data();
            for (T& v : values) {
                using U = std::make_unsigned_t<T>;
                U u = 0;
                for (std::size_t i = 0; i < sizeof(T); ++i) {
                    u = static_cast<U>(u | (static_cast<U>(*p++) << (8 * i)));
                }
                v = static_cast<T>(u);
            }
        }
    }
    void bytes(std::span<std::uint8_t> data) {
        if (!ok()) {
            return;
        }
        if (pos + data.size() > in.size() || pos + data.size() < pos) {
            fail("a section ends too early");
            pos = in.size();
            return;
        }
        if (apply) {
            std::copy(in.begin() + std::ptrdiff_t(pos), in.begin() + std::ptrdiff_t(pos + data.size()), data.begin());
        }
        pos += data.size();
    }
    void bytes(std::vector<std::uint8_t>& data) { bytes(std::span<std::uint8_t>(data)); }
    // A range checked by the caller before use; returns it without copying.
    std::span<const std::uint8_t> view(std::size_t n) {
        if (!ok()) {
            return {};
        }
        if (pos + n > in.size() || pos + n < pos) {
            fail("a section ends too early");
            pos = in.size();
            return {};
        }
        const std::span<const std::uint8_t> v = in.subspan(pos, n);
        pos += n;
        return v;
    }

private:
    bool take(std::uint8_t* dst, std::size_t n) {
        if (!ok()) {
            return false;
        }
        if (pos + n > in.size()) {
            fail("a section ends too early");
            pos = in.size();
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            dst[i] = in[pos + i];
        }
        pos += n;
        return true;
    }
};

} // namespace mw
