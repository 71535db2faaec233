// The message line's fitting: the file name's middle first, then the line's.
#include "ui/fit_line.h"

namespace mw {

namespace {

// A name cut shorter than this says too little: the whole line is cut instead.
constexpr std::size_t kNameLeast = 9;

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The longest run of bytes without a space: [begin, end).
std::pair<std::size_t, std::size_t> longest_word(std::string_view text) {
    std::size_t best_begin = 0, best_end = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') {
            ++i;
        }
        const std::size_t begin = i;
        while (i < text.size() && text[i] != ' ') {
            ++i;
        }
        if (i - begin > best_end - best_begin) {
            best_begin = begin;
            best_end = i;
        }
    }
    return {best_begin, best_end};
}

// The longest cut of text[begin, end) keeping at least `least` of its
// bytes that fits, or nothing when none does.
bool fit_part(const std::string& text, std::size_t begin, std::size_t end, std::size_t least, float width,
              const TextWidth& measure, std::string& out) {
    const std::string_view before(text.data(), begin);
    const std::string_view part(text.data() + begin, end - begin);
    const std::string_view after(text.data() + end, text.size() - end);
    for (std::size_t keep = part.size(); keep-- > least;) {
        std::string candidate(before);
        candidate += cut_middle(part, keep);
        candidate += after;
        if (measure(candidate) <= width) {
            out = std::move(candidate);
            return true;
        }
    }
    return false;
}

} // namespace

std::string cut_middle(std::string_view text, std::size_t keep) {
    if (text.size() <= keep) {
        return std::string(text);
    }
    std::size_t head = keep / 3;
    std::size_t tail = text.size() - (keep - head);
    while (head > 0 && continuation(text[head])) {
        --head;
    }
    while (tail < text.size() && continuation(text[tail])) {
        ++tail;
    }
    std::string out(text.substr(0, head));
    out += "...";
    out += text.substr(tail);
    return out;
}

std::string fit_line(const std::string& text, float width, const TextWidth& measure) {
    if (measure(text) <= width) {
        return text;
    }
    auto [begin, end] = longest_word(text);
    // The folder before the name stays whole.
    for (std::size_t i = end; i > begin; --i) {
        if (text[i - 1] == '/' || text[i - 1] == '\\') {
            begin = i;
            break;
        }
    }
    std::string out;
    if (end > begin && fit_part(text, begin, end, kNameLeast, width, measure, out)) {
        return out;
    }
    if (fit_part(text, 0, text.size(), 0, width, measure, out)) {
        return out;
    }
    return "...";
}

} // namespace mw
