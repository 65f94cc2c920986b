# Manuals written at build time by help2man from the programs' own --help, so they follow
# the options as they change. Without help2man the build goes on without manuals; the
# sanitizer build has none (nobody installs it, and its programs may report on exit).
include(GNUInstallDirs)
find_program(MARROW_HELP2MAN help2man)
if(NOT MARROW_HELP2MAN)
  message(STATUS "help2man not found: the manuals are not built")
endif()

# marrow_add_manual(TARGET SUMMARY [PROGRAM]): writes TARGET.1 (and TARGET.1.gz, which
# is installed) from the --help of PROGRAM, by default the target's own executable.
# The version shown is the project's.
function(marrow_add_manual target summary)
  if(NOT MARROW_HELP2MAN OR MARROW_SANITIZE)
    return()
  endif()
  set(program $<TARGET_FILE:${target}>)
  if(ARGC GREATER 2)
    set(program ${ARGV2})
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1)
  add_custom_command(
    OUTPUT ${page} ${page}.gz
    # The editor needs no display to print its help.
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            ${MARROW_HELP2MAN} --no-info --section=1 --name=${summary}
            --version-string=${PROJECT_VERSION} --output=${page} ${program}
    COMMAND gzip -9 -n -f -k ${page}
    DEPENDS ${target} ${program}
    COMMENT "Writing the manual ${target}(1)"
    VERBATIM)
  add_custom_target(${target}-manual ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
