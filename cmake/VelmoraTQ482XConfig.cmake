# find_package(VelmoraTQ482X) for clients of the installed driver:
#   VelmoraTQ482X::C    the C interface: vltq482x.h and libVelmoraTQ482X.so
#   VelmoraTQ482X::COM  the COM-style interfaces (the driver's, the IVI class ones) and
#                       the COM-style run time that creates the driver by its ProgID
include(${CMAKE_CURRENT_LIST_DIR}/VelmoraTQ482XTargets.cmake)
