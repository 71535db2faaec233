// Source classification, archive extraction and the locate-and-prepare entry.
#include "romset/rom_source.h"

#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "romset/archive.h"
#include "shared/file_io.h"
#include "shared/error.h"
#include "shared/system_text.h"

namespace fs = std::filesystem;

namespace mw {

namespace {

// Status following links, where "not found" is an answer and anything else
// that fails is raised.
fs::file_status query_status(const fs::path& p) {
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    // A missing path can set ec too, so the returned type, not ec alone, decides whether to raise.
    if (ec && st.type() != fs::file_type::not_found) {
        throw fs::filesystem_error("status", p, ec);
    }
    return st;
}

// Links are followed, so the later name and extension tests see the target's name. If resolving
// fails, the path goes on as given and the status query that follows judges it.
fs::path resolved(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    return ec ? p : c;
}

// The set's files with their sizes: all the extractor takes out. In all it
// may write two copies of the set (an archive may hold it twice, flat and
// in a folder), never more.
ArchiveWanted wanted_set_files() {
    ArchiveWanted wanted;
    std::uint64_t set_size = 0;
    auto add = [&](const RomFile& f) {
        // The size counts only when emplace really inserts, so a name listed in both tables would
        // add to the limit once.
        if (wanted.files.emplace(f.name, f.size).second) {
            set_size += f.size;
        }
    };
    for (const RomFile& f : common_rom_files()) {
        add(f);
    }
    for (const RomFile& f : gloamrot_set().specific_files) {
        add(f);
    }
    // With the present tables the 30 files come to 3149824 bytes, so the limit is 6299648.
    wanted.total_limit = 2 * set_size;
    return wanted;
}

// The archive's extractor, kept behind one call so another platform can put
// its own tools here.
bool unpack_archive(const fs::path& archive, const fs::path& destination) {
    return unpack_zip(archive, destination, wanted_set_files());
}

// Deletes in a second pass, because removing entries during a directory walk leaves it unspecified
// whether the iterator still sees them. Subfolders stay, and listing or removal errors are passed
// over.
void clear_top_level_files(const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_regular_file(type_ec)) {
            files.push_back(it->path());
        }
    }
    for (const fs::path& f : files) {
        fs::remove(f, ec);
    }
}

// A set packed one folder deep is moved up to the destination; deeper
// nesting is not searched.
void lift_nested_set(const fs::path& destination) {
    if (identify_set(scan_rom_folder(destination)) != nullptr) {
        return;
    }
    std::vector<fs::path> subfolders;
    for (const auto& [path, type] : list_folder(destination)) {
        if (type == fs::file_type::directory) {
            subfolders.push_back(path);
        }
    }
    // The first subfolder holding all six signature files wins. When none does, nothing moves and
    // the later identify_set in prepare_set rejects the folder.
    for (const fs::path& sub : subfolders) {
        const RomFileMap files = scan_rom_folder(sub);
        if (identify_set(files) == nullptr) {
            continue;
        }
        // Every regular file of that subfolder moves, not just the set's, keeping its own spelling
        // because the target uses path and not the lowered key.
        for (const auto& [key, path] : files) {
            const fs::path target = destination / path.filename();
            std::error_code ec;
            fs::rename(path, target, ec);
            // After a copy the original stays in the subfolder, which does no harm:
            // scan_rom_folder looks only at the top level.
            if (ec) {
                copy_over(path, target);
            }
        }
        return;
    }
}

fs::path prepare_from_archive(const fs::path& archive, const fs::path& prepared_folder, bool progress,
                              const ReportLine& report) {
    const std::string lowered = ascii_lower(archive.filename().string());
    if (lowered == "gloamrot2.zip" || lowered == "gloamrotj.zip") {
        throw Error(system_text(archive.filename()) +
                    " is a MAME clone (incomplete). Use the full World MW3 set: gloamrot.zip.");
    }
    const fs::path scratch = prepared_folder / "_mame_extract";
    std::error_code ignored;
    // Whatever an interrupted run left here goes first; and the scratch goes
    // after a failure as after a success.
    fs::remove_all(scratch, ignored);
    try {
        if (progress) {
            print_progress(0.10, "Extracting romset");
            extract_archive(archive, scratch);
            print_progress(0.35, "Reading ROM files");
        } else {
            report("Extracting " + system_text(archive));
            extract_archive(archive, scratch);
        }
        prepare_set(scan_rom_folder(scratch), prepared_folder, progress, report);
    } catch (...) {
        fs::remove_all(scratch, ignored);
        throw;
    }
    fs::remove_all(scratch, ignored);
    if (progress) {
        print_progress(1.00, "Ready");
    }
    return prepared_folder;
}

} // namespace

RomFileMap scan_rom_folder(const fs::path& folder) {
    RomFileMap files;
    for (const auto& [path, type] : list_folder(folder)) {
        if (type == fs::file_type::regular) {
            // The value keeps the name as found on disk, so the file still opens where names are
            // case-sensitive.
            files.emplace(ascii_lower(path.filename().string()), path);
        }
    }
    return files;
}

bool is_mame_rom_folder(const fs::path& path) {
    // The folder test must come first: listing a missing path or a plain file would raise instead
    // of giving false.
    return fs::is_directory(query_status(path)) && identify_set(scan_rom_folder(path)) != nullptr;
}

fs::path zip_in_folder(const fs::path& folder) {
    const fs::path zip = folder / "gloamrot.zip";
    std::error_code ec;
    // Does not follow links; a failed query yields a type other than regular, so it also ends in
    // the empty path.
    const fs::file_status st = fs::symlink_status(zip, ec);
    return st.type() == fs::file_type::regular ? zip : fs::path();
}

void extract_archive(const fs::path& archive, const fs::path& destination) {
    create_folders(destination);
    // Must precede unpacking, or a leftover chip file could complete a set the archive itself
    // lacks.
    clear_top_level_files(destination);
    if (!unpack_archive(archive, destination)) {
        throw Error("Zip extract failed for " + system_text(archive));
    }
    lift_nested_set(destination);
}

fs::path find_or_prepare(const fs::path& source, const fs::path& prepared_folder, bool progress,
                         const ReportLine& report) {
    const fs::path path = resolved(source);
    const fs::file_status st = query_status(path);

    if (fs::is_regular_file(st) && ascii_lower(path.extension().string()) == ".zip") {
        return prepare_from_archive(path, prepared_folder, progress, report);
    }
    if (fs::is_directory(st)) {
        if (is_prepared_set(path)) {
            if (progress) {
                print_progress(1.00, "Already prepared");
            }
            return path;
        }
        const RomFileMap files = scan_rom_folder(path);
        if (identify_set(files) != nullptr) {
            if (progress) {
                print_progress(0.20, "Reading ROM folder");
            }
            prepare_set(files, prepared_folder, progress, report);
            if (progress) {
                print_progress(1.00, "Ready");
            }
            return prepared_folder;
        }
        const fs::path zip = zip_in_folder(path);
        if (!zip.empty()) {
            return find_or_prepare(zip, prepared_folder, progress, report);
        }
    }
    throw Error("Need gloamrot.zip (MAME World MW3) or a folder with its full ROM set: " + system_text(source));
}

PreparedSet open_set(const fs::path& source, const fs::path& prepared_folder, const ReportLine& report) {
    if (is_prepared_set(source)) {
        return load_prepared_set(source);
    }
    return load_prepared_set(find_or_prepare(source, prepared_folder, false, report));
}

} // namespace mw
