# Gathers the copyright and licence texts of every library in the program,
# each exactly as its source gives it: run by the build (cmake -P) with
# -DINPUT=<file written by packaging.cmake>, which sets
#   MW_NOTICE_OUT          folder that receives one <id>.txt per library
#   MW_NOTICE_BUNDLED      "id|title|where the text comes from|file" for each
#                          library compiled into the program
#   MW_NOTICE_PROGRAM      a Linux program whose shared libraries (all that
#                          the loader maps, ldd) are looked up as well
#   MW_NOTICE_STATIC       static runtime files linked into the program
#   MW_NOTICE_COPYRIGHT    optional: one file with a preamble and every text,
#                          the Debian package's copyright file
#   MW_NOTICE_PREAMBLE     the preamble's text
# Libraries found through files (the last two kinds) are named by the Debian
# package that owns the file; their text is that package's copyright file.
cmake_minimum_required(VERSION 3.25)
include(${INPUT})

set(_rule "==============================================================================")
file(REMOVE_RECURSE ${MW_NOTICE_OUT})
file(MAKE_DIRECTORY ${MW_NOTICE_OUT})
set(_all "")

# write_notice(ID TITLE ORIGIN FILE)
function(write_notice id title origin path)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "licence text of ${title} not found: ${path}")
  endif()
  file(READ "${path}" _text)
  string(STRIP "${_text}" _text)
  if(_text STREQUAL "")
    message(FATAL_ERROR "licence text of ${title} is empty: ${path}")
  endif()
  set(_notice "${_rule}\n${title}\nText: ${origin}\n${_rule}\n\n${_text}\n")
  file(WRITE ${MW_NOTICE_OUT}/${id}.txt "${_notice}")
  set(_all "${_all}\n${_notice}" PARENT_SCOPE)
endfunction()

foreach(_entry IN LISTS MW_NOTICE_BUNDLED)
  string(REPLACE "|" ";" _parts "${_entry}")
  list(GET _parts 0 _id)
  list(GET _parts 1 _title)
  list(GET _parts 2 _origin)
  list(GET _parts 3 _file)
  write_notice("${_id}" "${_title}" "${_origin}" "${_file}")
endforeach()

# Files whose owning package is wanted: the program's shared libraries and
# the static runtime files.
set(_files ${MW_NOTICE_STATIC})
if(MW_NOTICE_PROGRAM)
  execute_process(COMMAND ldd ${MW_NOTICE_PROGRAM} OUTPUT_VARIABLE _ldd RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "ldd ${MW_NOTICE_PROGRAM} failed")
  endif()
  string(REPLACE "\n" ";" _lines "${_ldd}")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "=> (/[^ ]+) \\(")
      list(APPEND _files ${CMAKE_MATCH_1})
    elseif(_line MATCHES "^[ \t]*(/[^ ]+) \\(")
      list(APPEND _files ${CMAKE_MATCH_1}) # the loader itself
    elseif(_line MATCHES "not found")
      message(FATAL_ERROR "${MW_NOTICE_PROGRAM}: ${_line}")
    endif()
  endforeach()
endif()

# owner_package(FILE OUT): the Debian package that installed FILE, asked
# under each name the file goes by (merged /usr, symbolic links).
function(owner_package path out)
  file(REAL_PATH "${path}" _real)
  set(_names "${path}" "${_real}")
  foreach(_n IN ITEMS "${path}" "${_real}")
    if(_n MATCHES "^/usr(/.*)$")
      list(APPEND _names "${CMAKE_MATCH_1}")
    else()
      list(APPEND _names "/usr${_n}")
    endif()
  endforeach()
  foreach(_n IN LISTS _names)
    execute_process(COMMAND dpkg-query -S "${_n}" OUTPUT_VARIABLE _owner RESULT_VARIABLE _rc ERROR_QUIET)
    if(_rc EQUAL 0 AND _owner MATCHES "^([^:, \n]+)(:[a-z0-9]+)?[:,]")
      set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no Debian package owns ${path}")
endfunction()

set(_packages "")
foreach(_f IN LISTS _files)
  owner_package("${_f}" _pkg)
  list(APPEND _packages ${_pkg})
  get_filename_component(_name "${_f}" NAME)
  list(APPEND _files_of_${_pkg} ${_name})
endforeach()
list(REMOVE_DUPLICATES _packages)
list(SORT _packages)
foreach(_pkg IN LISTS _packages)
  list(REMOVE_DUPLICATES _files_of_${_pkg})
  list(JOIN _files_of_${_pkg} ", " _names)
  if(MW_NOTICE_PROGRAM)
    set(_how "used through ${_names}")
  else()
    set(_how "linked into the program from ${_names}")
  endif()
  write_notice("${_pkg}" "Debian package ${_pkg}, ${_how}" "/usr/share/doc/${_pkg}/copyright"
               "/usr/share/doc/${_pkg}/copyright")
endforeach()

if(MW_NOTICE_COPYRIGHT)
  file(WRITE ${MW_NOTICE_COPYRIGHT} "${MW_NOTICE_PREAMBLE}\n${_all}")
endif()
