// A state file read back for the player (see state_load.h).
#include "record/state_load.h"

#include <system_error>
#include <vector>

#include "shared/error.h"
#include "shared/file_io.h"

namespace mw {

std::string load_state_file(const std::filesystem::path& path, Board& board, StateRefusal& kind,
                            std::optional<Movie>& carried) {
    kind = StateRefusal::None;
    carried.reset();
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        return "no such file";
    }
    if (!std::filesystem::is_regular_file(status)) {
        return "not a file";
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        return "cannot read its size";
    }
    if (size > kStateHeaderSize + kMaxStatePayload) {
        kind = StateRefusal::NotAState;
        return "too large to be a state file";
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes = read_whole_file(path);
    } catch (const Error&) {
        return "cannot read it";
    }
    // A carried movie is checked once the state is: the board goes back to
    // where it was when the movie is refused.
    const std::span<const std::uint8_t> movie_bytes = state_file_movie(bytes);
    std::vector<std::uint8_t> before;
    if (!movie_bytes.empty()) {
        board.write_state(before);
    }
    const std::string why = decode_state_file(bytes, board, kind);
    if (!why.empty()) {
        return why;
    }
    if (!movie_bytes.empty()) {
        Movie movie;
        MovieRefusal movie_kind = MovieRefusal::None;
        const std::string refused = decode_movie(movie_bytes, movie, movie_kind, board.set_identity);
        if (!refused.empty()) {
            board.read_state(before);
            kind = StateRefusal::Damaged;
            return "damaged (the movie it carries: " + refused + ")";
        }
        carried = std::move(movie);
    }
    return {};
}

} // namespace mw
