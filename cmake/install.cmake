# cmake --install: the add-ins under <prefix>/lib/kedo with their file names,
# the host callback library beside them and kedo in <prefix>/bin (it finds
# both through its run path), the public headers, kedo.pc, the CMake package,
# the Python package and the example worksheets.
include(CMakePackageConfigHelpers)

set(KEDO_INSTALL_ADDIN_DIR lib/kedo)
set(KEDO_INSTALL_PYTHON_DIR lib/python3/dist-packages CACHE STRING
    "Where cmake --install puts the Python package, under the prefix")

add_library(kedo_headers INTERFACE)
add_library(kedo::headers ALIAS kedo_headers)
target_include_directories(kedo_headers INTERFACE $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>
                                                  $<INSTALL_INTERFACE:include>)
set_target_properties(kedo_headers PROPERTIES EXPORT_NAME headers)
install(TARGETS kedo_headers EXPORT kedoTargets)

set(KEDO_INSTALLED_ADDINS "")
set(KEDO_PC_LIBS "")
foreach(addin KEDOOPT KEDOINT KEDOSWAP KEDOCONV KEDOEXOT KEDGARCH KEDOYLD)
  if(TARGET ${addin})
    target_link_libraries(${addin} INTERFACE kedo_headers)
    install(TARGETS ${addin} EXPORT kedoTargets LIBRARY DESTINATION ${KEDO_INSTALL_ADDIN_DIR})
    list(APPEND KEDO_INSTALLED_ADDINS ${addin})
    string(APPEND KEDO_PC_LIBS " -l:${addin}.so")
  endif()
endforeach()
string(STRIP "${KEDO_PC_LIBS}" KEDO_PC_LIBS)

if(TARGET kedo)
  set_target_properties(kedo PROPERTIES INSTALL_RPATH "$ORIGIN/../${KEDO_INSTALL_ADDIN_DIR}")
  install(TARGETS xlcall32 LIBRARY DESTINATION ${KEDO_INSTALL_ADDIN_DIR})
  install(TARGETS kedo RUNTIME DESTINATION bin)
endif()

install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/kedo DESTINATION include FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION share/kedo/examples FILES_MATCHING PATTERN "*.csv")

configure_file(${CMAKE_SOURCE_DIR}/cmake/kedo.pc.in ${CMAKE_BINARY_DIR}/kedo.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kedo.pc DESTINATION lib/pkgconfig)

install(EXPORT kedoTargets NAMESPACE kedo:: DESTINATION lib/cmake/kedo)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/kedoConfig.cmake.in ${CMAKE_BINARY_DIR}/kedoConfig.cmake
                              INSTALL_DESTINATION lib/cmake/kedo)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kedoConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kedoConfig.cmake ${CMAKE_BINARY_DIR}/kedoConfigVersion.cmake
        DESTINATION lib/cmake/kedo)

# The Python package, told where the add-ins are relative to itself so that
# the installed tree can move as a whole.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/python/kedo DESTINATION ${KEDO_INSTALL_PYTHON_DIR}
        PATTERN "__pycache__" EXCLUDE PATTERN "_install.py" EXCLUDE)
install(CODE "
  set(package \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KEDO_INSTALL_PYTHON_DIR}/kedo\")
  file(RELATIVE_PATH to_addins \"/prefix/${KEDO_INSTALL_PYTHON_DIR}/kedo\" \"/prefix/${KEDO_INSTALL_ADDIN_DIR}\")
  file(WRITE \"\${package}/_install.py\"
       \"import os\\nLIB_DIR = os.path.normpath(os.path.join(os.path.dirname(__file__), '\${to_addins}'))\\n\")
")
