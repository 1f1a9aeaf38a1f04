# nlohmann/json, CLI11 and {fmt}, header-only, as the targets quendrel::json,
# quendrel::cli11 and quendrel::fmt ({fmt} compiled into the program, so
# that it needs no library of its own at run time). A native build takes their CMake packages. A cross
# build confines find_package to the target's root, where Debian installs
# neither; it takes the headers from the host's include folder instead,
# through links to just these two libraries' folders: that folder as a whole
# holds the host's C library headers, which must never be found before the
# target's own.
set(QUENDREL_HEADER_LIBRARIES_ROOT "/usr/include" CACHE PATH
    "Where nlohmann/json.hpp, CLI/CLI.hpp and fmt/format.h lie when no CMake package for them is found")

find_package(nlohmann_json 3.10 CONFIG QUIET)
find_package(CLI11 2.1 CONFIG QUIET)
find_package(fmt 9 CONFIG QUIET)

set(_quendrel_links ${CMAKE_BINARY_DIR}/header-libraries)
function(_quendrel_header_library target package_target folder header)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  if(TARGET ${package_target})
    target_link_libraries(${target} INTERFACE ${package_target})
    return()
  endif()
  if(NOT EXISTS ${QUENDREL_HEADER_LIBRARIES_ROOT}/${folder}/${header})
    message(FATAL_ERROR "${folder}/${header} not found in ${QUENDREL_HEADER_LIBRARIES_ROOT}: "
                        "install it (scripts/deps core) or set QUENDREL_HEADER_LIBRARIES_ROOT")
  endif()
  file(MAKE_DIRECTORY ${_quendrel_links})
  file(CREATE_LINK ${QUENDREL_HEADER_LIBRARIES_ROOT}/${folder} ${_quendrel_links}/${folder} SYMBOLIC)
  target_include_directories(${target} SYSTEM INTERFACE ${_quendrel_links})
endfunction()

_quendrel_header_library(quendrel::json nlohmann_json::nlohmann_json nlohmann json.hpp)
_quendrel_header_library(quendrel::cli11 CLI11::CLI11 CLI CLI.hpp)
_quendrel_header_library(quendrel::fmt fmt::fmt-header-only fmt format.h)
if(NOT TARGET fmt::fmt-header-only)
  target_compile_definitions(quendrel::fmt INTERFACE FMT_HEADER_ONLY)
endif()
