# The game's compressed files (PKWARE DCL) are expanded and written with libstorm.
find_path(STORMLIB_INCLUDE_DIR StormLib.h)
find_library(STORMLIB_LIBRARY NAMES storm)
if(NOT STORMLIB_INCLUDE_DIR OR NOT STORMLIB_LIBRARY)
  message(FATAL_ERROR
    "libstorm not found (StormLib.h: ${STORMLIB_INCLUDE_DIR}, library: ${STORMLIB_LIBRARY}). "
    "Marrow needs it to read and write the game's compressed files; "
    "install the libstorm-dev package or set STORMLIB_INCLUDE_DIR and STORMLIB_LIBRARY.")
endif()
target_include_directories(marrow-core SYSTEM PRIVATE ${STORMLIB_INCLUDE_DIR})
target_link_libraries(marrow-core PRIVATE ${STORMLIB_LIBRARY})
