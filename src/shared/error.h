// The program's exception type. Start-up, preparation, loading and window or
// audio start-up raise it with a fixed message; the entry point reports it.
#pragma once

#include <stdexcept>
#include <string>

namespace mw {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

} // namespace mw
