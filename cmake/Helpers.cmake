# vltq_driver_libs(<out-var> <targets...>)
# The targets to link for a test or benchmark program: in sanitized builds the static
# driver layers (vltq_runtime, vltq_io, vltq_core, vltq_cinterface) become the one shared
# library vltq_driver_shared (see driver/CMakeLists.txt); otherwise the list as given.
function(vltq_driver_libs out)
  set(_libs ${ARGN})
  set(_layers vltq_runtime vltq_io vltq_core vltq_cinterface)
  if(VLTQ_SANITIZE AND TARGET vltq_driver_shared)
    set(_found FALSE)
    foreach(_layer IN LISTS _layers)
      if(_layer IN_LIST _libs)
        list(REMOVE_ITEM _libs ${_layer})
        set(_found TRUE)
      endif()
    endforeach()
    if(_found)
      list(APPEND _libs vltq_driver_shared)
    endif()
  endif()
  set(${out} ${_libs} PARENT_SCOPE)
endfunction()

# vltq_leave_out_of_tsan(<targets...>)
# The ThreadSanitizer build runs only the "concurrent" tests (scripts/test --tsan): it
# does not build the programs that none of them runs, such as the other test programs
# (their tests show as not built, without the label, and are not run), the examples and
# the fuzz replays. Elsewhere this does nothing.
function(vltq_leave_out_of_tsan)
  if(VLTQ_SANITIZE STREQUAL "thread")
    set_target_properties(${ARGN} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endfunction()

# vltq_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable, registered with CTest test by test.
include(GoogleTest OPTIONAL)
function(vltq_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  vltq_driver_libs(T_LIBS ${T_LIBS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # Tests that start threads, open sockets or run the emulator carry the label
  # "concurrent": the ThreadSanitizer run (scripts/test --tsan) takes those.
  set(_properties TIMEOUT 120)
  foreach(_source IN LISTS T_SOURCES)
    get_filename_component(_path ${_source} ABSOLUTE)
    if(EXISTS ${_path})
      file(STRINGS ${_path} _hits REGEX "#include <(thread|future)>|emulator/emulator\\.h|io_fixture\\.h|sys/socket\\.h|std::thread|std::async")
      if(_hits)
        set(_properties TIMEOUT 120 LABELS concurrent)
      endif()
    endif()
  endforeach()
  if(NOT "concurrent" IN_LIST _properties)
    vltq_leave_out_of_tsan(${name})
  endif()
  # No test finds linux-gpib's library by chance, whatever the machine has installed: a
  # board left unnamed has no controller unless the test hands it the stand-in.
  list(APPEND _properties ENVIRONMENT "VLTQ_LIBGPIB=/nonexistent/libgpib.so.0")
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60 PROPERTIES ${_properties})
endfunction()

# vltq_use_libgpib_standin(<target>)
# The program loads the stand-ins of linux-gpib's library (tests/platform/gpib): their
# paths are VLTQ_TEST_LIBGPIB and VLTQ_TEST_LIBGPIB_LACKING (the one without ibrsp).
function(vltq_use_libgpib_standin target)
  target_compile_definitions(${target} PRIVATE VLTQ_TEST_LIBGPIB="$<TARGET_FILE:libgpib_standin>"
                                               VLTQ_TEST_LIBGPIB_LACKING="$<TARGET_FILE:libgpib_standin_lacking>")
  add_dependencies(${target} libgpib_standin libgpib_standin_lacking)
endfunction()

# vltq_install_rpath(<target> <full install folder of the target>)
# The installed file finds the installed libraries relative to its own folder, so the
# installed tree works wherever it lies.
function(vltq_install_rpath target folder)
  file(RELATIVE_PATH _way ${folder} ${CMAKE_INSTALL_FULL_LIBDIR})
  string(REGEX REPLACE "/$" "" _way "${_way}")
  set(_rpath "$ORIGIN")
  if(_way)
    string(APPEND _rpath "/${_way}")
  endif()
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${_rpath}")
endfunction()

# vltq_read_driver_revision()
# The driver revision its clients read (Identity.Revision) is written in one place,
# driver/inherent/identity.cpp. Sets VLTQ_DRIVER_REVISION (all of it, "2.1.2.0") and
# VLTQ_DRIVER_VERSION (its first three parts, the library's version) in the caller's
# scope; the build is configured again when the file changes.
function(vltq_read_driver_revision)
  set(_file ${PROJECT_SOURCE_DIR}/driver/inherent/identity.cpp)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_file})
  file(STRINGS ${_file} _revision REGEX "GetDriverRevision\\(\\) *{ *return \"")
  if(NOT _revision MATCHES "return \"(([0-9]+)\\.([0-9]+)\\.([0-9]+)(\\.[0-9]+)*)\"")
    message(FATAL_ERROR "No driver revision found in ${_file}")
  endif()
  set(VLTQ_DRIVER_REVISION ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(VLTQ_DRIVER_VERSION ${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.${CMAKE_MATCH_4} PARENT_SCOPE)
endfunction()
