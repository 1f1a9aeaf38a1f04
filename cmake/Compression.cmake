# The two decoders a compressed movie needs, for the native and the cross
# build alike:
#   quendrel::zlib      zlib for CWS movies. The cross build links the static
#                       libz.a of libz-mingw-w64-dev, so that the programs
#                       need no zlib1.dll beside them.
#   quendrel::lzmadec   the LZMA SDK's C decoder (LzmaDec.c) for ZWS movies,
#                       from the sources Debian's lzma-dev installs; the
#                       same code for both builds.
#   quendrel::lzmaenc   the SDK's encoder, for tests that make ZWS movies.
# The SDK's folder is also where liblzma keeps its headers, and a cross build
# must never see the host's headers: its files are copied into the build
# tree and only that copy is on the include path.
set(QUENDREL_LZMA_SDK "/usr/include/lzma" CACHE PATH "Where LzmaDec.c and its headers lie (Debian: lzma-dev)")

if(CMAKE_CROSSCOMPILING)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB)
if(NOT ZLIB_FOUND)
  message(FATAL_ERROR "zlib not found: install it (scripts/deps core, or scripts/deps windows for the cross build)")
endif()
add_library(quendrel::zlib INTERFACE IMPORTED GLOBAL)
target_link_libraries(quendrel::zlib INTERFACE ZLIB::ZLIB)

set(_quendrel_lzma_files LzmaDec.c LzmaDec.h LzmaEnc.c LzmaEnc.h LzFind.c LzFind.h LzHash.h Types.h)
set(_quendrel_lzma_copy ${CMAKE_BINARY_DIR}/lzma-sdk)
foreach(file IN LISTS _quendrel_lzma_files)
  if(NOT EXISTS ${QUENDREL_LZMA_SDK}/${file})
    message(FATAL_ERROR "${file} not found in ${QUENDREL_LZMA_SDK}: install lzma-dev (scripts/deps core) "
                        "or set QUENDREL_LZMA_SDK")
  endif()
  configure_file(${QUENDREL_LZMA_SDK}/${file} ${_quendrel_lzma_copy}/${file} COPYONLY)
endforeach()

# Someone else's C: built as it is, without our warnings, in every build
# flavour (sanitizers and fuzzer coverage included, which come from the
# global options).
function(_quendrel_lzma_library name)
  add_library(${name} STATIC ${ARGN})
  set_target_properties(${name} PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${name} PRIVATE -w)
  target_compile_definitions(${name} PUBLIC _7ZIP_ST)
  target_include_directories(${name} SYSTEM PUBLIC ${_quendrel_lzma_copy})
endfunction()

_quendrel_lzma_library(quendrel_lzmadec ${_quendrel_lzma_copy}/LzmaDec.c)
add_library(quendrel::lzmadec ALIAS quendrel_lzmadec)

if(QUENDREL_BUILD_TESTS OR QUENDREL_FUZZ)
  _quendrel_lzma_library(quendrel_lzmaenc ${_quendrel_lzma_copy}/LzmaEnc.c ${_quendrel_lzma_copy}/LzFind.c)
  set_target_properties(quendrel_lzmaenc PROPERTIES EXCLUDE_FROM_ALL ON)
  add_library(quendrel::lzmaenc ALIAS quendrel_lzmaenc)
endif()
