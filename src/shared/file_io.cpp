// Whole-file reads and the durable write-then-rename used for every output.
#include "shared/file_io.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <ios>
#include <string>
#include <system_error>

#include "shared/error.h"
#include "shared/file_sync.h"
#include "shared/system_text.h"

#if !defined(_WIN32)
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace mw {

namespace {

[[noreturn]] void refuse(const fs::path& path, std::string reason, bool say_why) {
    const std::string message = "Cannot open " + system_text(path) + (say_why ? ": " + reason : std::string());
    throw FileReadError(message, std::move(reason));
}

// What a path that is there but not a regular file is.
[[noreturn]] void refuse_type(const fs::path& path, fs::file_type type) {
    switch (type) {
    case fs::file_type::directory: refuse(path, "a folder, not a file", false);
    case fs::file_type::fifo: refuse(path, "a FIFO, not a regular file", true);
    case fs::file_type::socket: refuse(path, "a socket, not a regular file", true);
    case fs::file_type::block:
    case fs::file_type::character: refuse(path, "a device, not a regular file", true);
    default: refuse(path, "not a regular file", true);
    }
}

// Why a path could not be opened or looked at.
[[noreturn]] void refuse_error(const fs::path& path, std::error_code ec) {
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
        refuse(path, "not found", false);
    }
    if (ec == std::errc::too_many_symbolic_link_levels) {
        refuse(path, "a loop of symbolic links", true);
    }
    refuse(path, "cannot be read", false);
}

// A regular file open for reading, and its size when it was opened.
class ReadableFile {
public:
#if defined(_WIN32)
    explicit ReadableFile(const fs::path& path) {
        std::error_code ec;
        const fs::file_status st = fs::status(path, ec);
        if (ec) {
            refuse_error(path, ec);
        }
        if (!fs::is_regular_file(st)) {
            refuse_type(path, st.type());
        }
        in_.open(path, std::ios::binary);
        in_.seekg(0, std::ios::end);
        const std::streamoff end = in_.tellg();
        in_.seekg(0, std::ios::beg);
        if (!in_ || end < 0) {
            refuse(path, "cannot be read", false);
        }
        size_ = static_cast<std::uintmax_t>(end);
    }
    std::size_t read(std::uint8_t* out, std::size_t n) {
        in_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
        return static_cast<std::size_t>(in_.gcount());
    }
#else
    // Opened without waiting, and its type taken from the open file: a FIFO
    // opens at once with no writer, and no other file can take its place
    // between the look and the read.
    explicit ReadableFile(const fs::path& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            refuse_error(path, std::error_code(errno, std::generic_category()));
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            ::close(fd_);
            refuse(path, "cannot be read", false);
        }
        if (!S_ISREG(st.st_mode)) {
            ::close(fd_);
            refuse_type(path, S_ISDIR(st.st_mode)    ? fs::file_type::directory
                              : S_ISFIFO(st.st_mode) ? fs::file_type::fifo
                              : S_ISSOCK(st.st_mode) ? fs::file_type::socket
                              : S_ISBLK(st.st_mode)  ? fs::file_type::block
                              : S_ISCHR(st.st_mode)  ? fs::file_type::character
                                                     : fs::file_type::unknown);
        }
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags != -1) {
            ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
        }
        size_ = static_cast<std::uintmax_t>(st.st_size);
    }
    ~ReadableFile() { ::close(fd_); }
    std::size_t read(std::uint8_t* out, std::size_t n) {
        std::size_t got = 0;
        while (got < n) {
            const ::ssize_t r = ::read(fd_, out + got, n - got);
            if (r < 0 && errno == EINTR) {
                continue;
            }
            if (r <= 0) {
                break;
            }
            got += static_cast<std::size_t>(r);
        }
        return got;
    }
#endif
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;
    std::uintmax_t size() const { return size_; }

private:
#if defined(_WIN32)
    std::ifstream in_;
#else
    int fd_ = -1;
#endif
    std::uintmax_t size_ = 0;
};

// The temporary name sits in the same folder, so the rename never crosses
// file systems and replaces the old file in one step.
fs::path temporary_beside(const fs::path& path) {
    fs::path tmp = path;
    tmp += ".tmp";
    return tmp;
}

std::FILE* open_for_writing(const fs::path& path, bool binary) {
#if defined(_WIN32)
    return _wfopen(path.c_str(), binary ? L"wb" : L"w");
#else
    (void)binary;
    return std::fopen(path.c_str(), "w");
#endif
}

// Writes the temporary file to the disk, whole (flushed and synced); false
// when it cannot be created or written, and then it is gone.
// `why` gets the system's reason.
bool write_temporary(const fs::path& tmp, const char* data, std::size_t size, bool binary, std::string& why) {
    errno = 0;
    std::FILE* out = open_for_writing(tmp, binary);
    const auto reason = [&why] {
        if (why.empty() && errno != 0) {
            why = std::generic_category().message(errno);
        }
    };
    if (out == nullptr) {
        reason();
        return false;
    }
    bool ok = std::fwrite(data, 1, size, out) == size;
    if (!ok) {
        reason();
    }
    ok = flush_to_disk(out) && ok;
    if (!ok) {
        reason();
    }
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        reason();
        std::error_code ec;
        fs::remove(tmp, ec);
    }
    return ok;
}

void write_then_rename(const fs::path& path, const char* data, std::size_t size, bool binary) {
    const fs::path tmp = temporary_beside(path);
    std::string why;
    bool ok = write_temporary(tmp, data, size, binary, why);
    std::error_code ec;
    if (ok) {
        fs::rename(tmp, path, ec);
        ok = !ec;
        if (ec) {
            why = ec.message();
        }
    }
    if (!ok) {
        fs::remove(tmp, ec);
        throw WriteError("Cannot write " + system_text(path), why);
    }
    sync_folder(path.parent_path());
}

} // namespace

std::vector<std::uint8_t> read_whole_file(const fs::path& path, std::uintmax_t max_size) {
    // The size is checked before anything is read or allocated: a huge (or
    // sparse) file is refused by name, not after filling the memory.
    ReadableFile in(path);
    if (in.size() > max_size) {
        const std::string why =
            "too large (" + std::to_string(in.size()) + " bytes, at most " + std::to_string(max_size) + ")";
        throw FileReadError(system_text(path) + " is " + why, why);
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.size()));
    bytes.resize(in.read(bytes.data(), bytes.size()));
    return bytes;
}

std::vector<std::uint8_t> read_exact(const fs::path& path, std::size_t size) {
    ReadableFile in(path);
    std::vector<std::uint8_t> bytes(size);
    if (in.read(bytes.data(), size) != size) {
        throw Error(system_text(path.filename()) + " size mismatch");
    }
    return bytes;
}

std::string check_writable(const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        return "it is a folder";
    }
    const fs::path tmp = temporary_beside(path);
    errno = 0;
    std::FILE* out = open_for_writing(tmp, true);
    if (out == nullptr) {
        const int why = errno;
        return why != 0 ? std::generic_category().message(why) : std::string("cannot be created");
    }
    std::fclose(out);
    fs::remove(tmp, ec);
    return {};
}

void write_whole_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    write_then_rename(path, reinterpret_cast<const char*>(bytes.data()), bytes.size(), true);
}

void write_keeping_backup(const fs::path& path, const fs::path& backup, const std::vector<std::uint8_t>& bytes) {
    const fs::path tmp = temporary_beside(path);
    std::string why;
    if (!write_temporary(tmp, reinterpret_cast<const char*>(bytes.data()), bytes.size(), true, why)) {
        throw WriteError("Cannot write " + system_text(path), why);
    }
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
        // A second name for the old file, moved over the old backup in one
        // step: the old file never leaves `path` before the new one arrives.
        const fs::path link = temporary_beside(backup);
        fs::remove(link, ec);
        fs::create_hard_link(path, link, ec);
        if (ec) {
            // a file system without links: a copy
            ec.clear();
            fs::copy_file(path, link, fs::copy_options::overwrite_existing, ec);
        }
        if (!ec) {
            fs::rename(link, backup, ec);
        }
        if (!ec) {
            // A rename between two names of one file (the backup already
            // was the old file: a save interrupted after this step) keeps
            // both names.
            fs::remove(link, ec);
        }
        if (ec) {
            fs::remove(link, ec);
            fs::remove(tmp, ec);
            throw Error("Cannot write " + system_text(backup));
        }
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        throw Error("Cannot write " + system_text(path));
    }
    sync_folder(path.parent_path());
}

void write_text_file(const fs::path& path, std::string_view text) {
    write_then_rename(path, text.data(), text.size(), false);
}

void create_folders(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        throw fs::filesystem_error("create_directories", folder, ec);
    }
}

std::vector<std::pair<fs::path, fs::file_type>> list_folder(const fs::path& folder) {
    std::vector<std::pair<fs::path, fs::file_type>> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        throw fs::filesystem_error("directory_iterator::directory_iterator", folder, ec);
    }
    for (const fs::directory_iterator end; it != end;) {
        const fs::file_status st = it->status(ec);
        if (ec && st.type() != fs::file_type::not_found) {
            // a dangling link is only an entry that is not a file
            throw fs::filesystem_error("directory_entry::status", it->path(), ec);
        }
        entries.emplace_back(it->path(), st.type());
        it.increment(ec);
        if (ec) {
            throw fs::filesystem_error("directory_iterator::operator++", folder, ec);
        }
    }
    return entries;
}

void copy_over(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        throw fs::filesystem_error("copy_file", from, to, ec);
    }
}

} // namespace mw
