# libstorm's DCL coder, the reference that the core's own codec is compared with by the
# tests and measured against by the benchmarks. The core needs none. Defines
# marrow-libstorm-reference when libstorm is found.
if(NOT TARGET marrow-libstorm-reference)
  find_path(STORMLIB_INCLUDE_DIR StormLib.h)
  find_library(STORMLIB_LIBRARY NAMES storm)
  if(STORMLIB_INCLUDE_DIR AND STORMLIB_LIBRARY)
    add_library(marrow-libstorm-reference STATIC ${CMAKE_CURRENT_LIST_DIR}/LibstormDcl.cpp)
    target_include_directories(marrow-libstorm-reference PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
    target_include_directories(marrow-libstorm-reference SYSTEM PRIVATE ${STORMLIB_INCLUDE_DIR})
    target_link_libraries(marrow-libstorm-reference PUBLIC marrow-core PRIVATE ${STORMLIB_LIBRARY} marrow_warnings)
  endif()
endif()
