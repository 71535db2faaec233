// Names of the files the player's keys make (screenshots, movies, clips,
// videos) and the data folder's parts they go in.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace mw {

// "<data>/<part>": the data folder, or the current folder when it is empty.
std::filesystem::path data_subfolder(const std::filesystem::path& data_folder, std::string_view part);

// A new file's path in `folder`: "<base>-YYYYMMDD-HHMMSS<extension>" from
// the local time, with "-2", "-3", ... before the extension when that name
// is taken.
std::filesystem::path dated_file_path(const std::filesystem::path& folder, const std::string& base,
                                      const std::tm& local_time, std::string_view extension);
// The local time now.
std::tm local_time_now();

// What a message shows of a file: its folder's name and its own,
// "movies/gloamrot-20270104-212048.mwmovie" (the folder said once).
std::filesystem::path folder_and_name(const std::filesystem::path& file);

// A set name as it may stand in a file name: letters, digits, '_' and '-'
// kept, anything else '_'; "mirewick" when nothing is left.
std::string file_name_part(const std::string& name);

} // namespace mw
