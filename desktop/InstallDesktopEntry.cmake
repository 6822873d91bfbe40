# Run by cmake --install: the menu entry starts the installed client by its full path, which
# is known only now (--prefix may differ from the configured prefix). Quoted, so a prefix with
# spaces works too. Set before: ZENTREL_ENTRY_TEMPLATE, ZENTREL_ENTRY_BUILT, ZENTREL_BINDIR,
# ZENTREL_APPLICATIONS_DIR (the two directories relative to the prefix, or absolute).
foreach(dir ZENTREL_BINDIR ZENTREL_APPLICATIONS_DIR)
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()
set(ZENTREL_EXEC "\"${ZENTREL_BINDIR}/zentrel\"")
configure_file("${ZENTREL_ENTRY_TEMPLATE}" "${ZENTREL_ENTRY_BUILT}" @ONLY)
file(INSTALL "${ZENTREL_ENTRY_BUILT}" DESTINATION "${ZENTREL_APPLICATIONS_DIR}")
