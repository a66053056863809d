# What `cmake --install` puts where, in the usual folders of GNUInstallDirs:
#   lib/        libVelmoraTQ482X.so.<version> and the platform's shared libraries it and
#               COM-style clients load (libvltq-platform-com.so.<version>, ...; in
#               sanitized builds also the emulator's, libvltq-tq482x-emulator), all with
#               the driver's version and soname version, each with its soname and link
#               names. No archive: the run time libvltq-platform-com holds the platform's
#               text conversions and formatting whole, for the clients that use them
#   include/    vltq482x.h, the C interface;
#               VelmoraTQ482X/ the COM-style interfaces: idl/ (the generated interface
#               headers) and platform/ (the run-time headers they include, and the text
#               headers whose functions the run time holds)
#   bin/        vltq-regsvr, tq482x-emulator, wavorin (a link into lib/wavorin)
#   lib/wavorin/ the program beside its data root (help/, wfm/, cfg/), where it looks
#   lib/pkgconfig/vltq482x.pc, lib/cmake/VelmoraTQ482X/ for clients' builds
# Nothing installed names a folder of the build or of the installation: programs and
# libraries find their libraries by $ORIGIN, the pkg-config file its prefix by
# ${pcfiledir}, the CMake package by its own location. The tree works from any prefix
# and keeps working when moved.
if(NOT TARGET VelmoraTQ482X)
  return()
endif()
include(CMakePackageConfigHelpers)

set(VLTQ_INSTALL_INTERFACES_DIR ${CMAKE_INSTALL_INCLUDEDIR}/VelmoraTQ482X)
set(VLTQ_INSTALL_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VelmoraTQ482X)

# The COM-style interfaces a client includes: the driver's generated interface headers
# (which bring the IVI, VISA-COM and run-time ones) over the COM-style run time. A client
# creates the driver through the registry, so it links the run time, not the driver.
add_library(vltq_com_interfaces INTERFACE)
target_link_libraries(vltq_com_interfaces INTERFACE idl_VelmoraTQ482XLib)
target_compile_features(vltq_com_interfaces INTERFACE cxx_std_20)
set_target_properties(vltq_com_interfaces PROPERTIES EXPORT_NAME COM)
set_target_properties(VelmoraTQ482X PROPERTIES EXPORT_NAME C)

# Libraries. Every library installed beside the driver carries the project's prefix,
# libvltq-<name>, in the build tree as well, so that none can collide with another
# package's in a shared lib/ (the driver's own name is the project's).
foreach(_library platform_com platform_time platform_visa platform_ivi platform_eventserver tq482x_emulator)
  string(REPLACE "_" "-" _name "vltq-${_library}")
  set_target_properties(${_library} PROPERTIES OUTPUT_NAME ${_name})
endforeach()
# The platform's shared libraries are exported with the driver even where a
# client does not link them: CMake records them as what the link must find beside it.
set(_shared VelmoraTQ482X platform_com platform_time platform_visa platform_ivi platform_eventserver)
# Sanitized builds make the emulator's library shared: the emulator program needs it.
set(_emulator)
get_target_property(_emulator_type tq482x_emulator TYPE)
if(_emulator_type STREQUAL SHARED_LIBRARY)
  set(_emulator tq482x_emulator)
endif()
# Every shared library installed has the driver's version and soname version
# (libvltq-platform-com.so.<major>): they change their interfaces together, so one
# version says which of them belong together, and a later major one can lie beside.
get_target_property(_version VelmoraTQ482X VERSION)
get_target_property(_soversion VelmoraTQ482X SOVERSION)
foreach(_library IN LISTS _shared _emulator)
  set_target_properties(${_library} PROPERTIES VERSION ${_version} SOVERSION ${_soversion})
  vltq_install_rpath(${_library} ${CMAKE_INSTALL_FULL_LIBDIR})
endforeach()
install(TARGETS VelmoraTQ482X EXPORT VelmoraTQ482XTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
list(REMOVE_ITEM _shared VelmoraTQ482X)
install(TARGETS vltq_com_interfaces ${_shared}
                idl_GlobMgr idl_IviDriverTypeLib idl_IviRfSigGenTypeLib idl_VelmoraTQ482XLib
  EXPORT VelmoraTQ482XTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${VLTQ_INSTALL_INTERFACES_DIR})
if(_emulator)
  install(TARGETS tq482x_emulator LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

# Headers. The C header and the platform's are installed as they stand in the tree, the
# interface headers as generated.
install(FILES ${PROJECT_SOURCE_DIR}/driver/cinterface/vltq482x.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
foreach(_folder com text)
  file(GLOB _headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/${_folder}/*.h)
  install(FILES ${_headers} DESTINATION ${VLTQ_INSTALL_INTERFACES_DIR}/platform/${_folder})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/platform/visa/visacom.h DESTINATION ${VLTQ_INSTALL_INTERFACES_DIR}/platform/visa)
foreach(_idl idl_GlobMgr idl_IviDriverTypeLib idl_IviRfSigGenTypeLib idl_VelmoraTQ482XLib)
  get_target_property(_header ${_idl} VLTQ_IDL_HEADER)
  install(FILES ${_header} DESTINATION ${VLTQ_INSTALL_INTERFACES_DIR}/idl)
endforeach()

# Programs.
foreach(_program vltq-regsvr tq482x-emulator)
  vltq_install_rpath(${_program} ${CMAKE_INSTALL_FULL_BINDIR})
  install(TARGETS ${_program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# The CMake package: find_package(VelmoraTQ482X) gives VelmoraTQ482X::C and
# VelmoraTQ482X::COM.
install(EXPORT VelmoraTQ482XTargets NAMESPACE VelmoraTQ482X:: DESTINATION ${VLTQ_INSTALL_PACKAGE_DIR})
get_target_property(VLTQ_VERSION VelmoraTQ482X VERSION)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VelmoraTQ482XConfigVersion.cmake
  VERSION ${VLTQ_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/VelmoraTQ482XConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/VelmoraTQ482XConfigVersion.cmake
  DESTINATION ${VLTQ_INSTALL_PACKAGE_DIR})

# The pkg-config file finds the prefix from its own folder where the install folders lie
# inside the prefix (the usual case); folders given as absolute paths are written as such.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(VLTQ_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(VLTQ_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(VLTQ_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH _way /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" _way "${_way}")
  set(VLTQ_PC_PREFIX "\${pcfiledir}/${_way}")
  set(VLTQ_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(VLTQ_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/vltq482x.pc.in ${CMAKE_CURRENT_BINARY_DIR}/vltq482x.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vltq482x.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
