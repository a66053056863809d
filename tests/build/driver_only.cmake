# The driver-only build: configured with VLTQ_BUILD_WAVORIN=OFF while Qt 6 cannot be
# found at all, it must configure, and its build must hold the driver library and no
# part of the program. Configuring only keeps this cheap.
#   cmake -DSOURCE_DIR=<sources> -DWORK_DIR=<scratch folder> -DGENERATOR=<generator>
#         -DMAKE_PROGRAM=<tool> -DCC=<compiler> -DCXX=<compiler> [-DTOOLCHAIN=<file>]
#         -DBENCH=<ON|OFF> -P driver_only.cmake
# TOOLCHAIN is the build's own toolchain file, where it has one (a cross build); BENCH
# its VLTQ_BUILD_BENCH, as a machine without Google Benchmark builds without them.
file(REMOVE_RECURSE ${WORK_DIR})
set(_toolchain)
if(TOOLCHAIN)
  set(_toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
          -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX} ${_toolchain} -DVLTQ_BUILD_BENCH=${BENCH}
          -DVLTQ_BUILD_WAVORIN=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON
  RESULT_VARIABLE _result
  OUTPUT_VARIABLE _output
  ERROR_VARIABLE _output)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "the driver-only build does not configure without Qt 6:\n${_output}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR} --target help
  RESULT_VARIABLE _result
  OUTPUT_VARIABLE _targets
  ERROR_VARIABLE _targets)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "the driver-only build lists no targets:\n${_targets}")
endif()
if(NOT _targets MATCHES "VelmoraTQ482X")
  message(FATAL_ERROR "the driver-only build has no driver library:\n${_targets}")
endif()
if(_targets MATCHES "wavorin")
  message(FATAL_ERROR "the driver-only build still builds the program:\n${_targets}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
