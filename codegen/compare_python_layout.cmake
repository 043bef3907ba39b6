# Compares the Python package's committed layout files (COMMITTED, python/linex) with the ones
# the build generated from the C++ definitions (GENERATED); fails with the command that
# refreshes them when they differ.
#
#   cmake -DGENERATED=DIR -DCOMMITTED=DIR -P compare_python_layout.cmake
foreach(name _layout.py _tablog.npy)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${GENERATED}/${name} ${COMMITTED}/${name}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR
      "${COMMITTED}/${name} differs from what the C++ definitions give (${GENERATED}/${name}).\n"
      "Refresh the committed files with\n"
      "  cmake --build BUILD --target python-layout\n"
      "(BUILD: your build directory, e.g. build) and commit them.")
  endif()
endforeach()
