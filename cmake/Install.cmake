# The library, its header, the tuning file, and a package for find_package(qohdr).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/qohdr)
set_target_properties(zur_urir_udozazo_zuvuz PROPERTIES EXPORT_NAME qohdr)
target_compile_features(zur_urir_udozazo_zuvuz INTERFACE cxx_std_14)

install(TARGETS zur_urir_udozazo_zuvuz EXPORT qohdr INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/qohdr TYPE INCLUDE)
install(FILES config/qoai_hdr_config.yaml DESTINATION ${CMAKE_INSTALL_DATADIR}/qohdr)
install(EXPORT qohdr NAMESPACE qohdr:: FILE qohdrConfig.cmake DESTINATION ${package_folder})

write_basic_package_version_file(qohdrConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qohdrConfigVersion.cmake DESTINATION ${package_folder})
