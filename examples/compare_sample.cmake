# Runs the sample's generator (GENERATOR, examples/make_sample.py) on a copy of it in WORK, where
# the copy writes its sample_lines.csv, and compares that with the committed sample (COMMITTED);
# fails with the command that refreshes it when the two differ. The committed sample stays
# untouched.
#
#   cmake -DPYTHON=python3 -DGENERATOR=FILE -DCOMMITTED=FILE -DWORK=DIR -P compare_sample.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${GENERATOR}" DESTINATION "${WORK}")
get_filename_component(name "${GENERATOR}" NAME)
execute_process(COMMAND "${PYTHON}" "${WORK}/${name}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${PYTHON} ${GENERATOR} failed (${failed})")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/sample_lines.csv" "${COMMITTED}"
                RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR
    "${COMMITTED} differs from what its generator writes (${WORK}/sample_lines.csv).\n"
    "Refresh it with\n"
    "  ${PYTHON} ${GENERATOR}\n"
    "and commit it, or keep the generator in step with the file.")
endif()
