# Read by CPack for each package kind: which installed parts go into it. Each part is installed
# as a project entry of its own (build folder; project; component; subfolder).
list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build_folder)
if(CPACK_GENERATOR STREQUAL "DEB")
    set(parts application system_installation)
else()
    set(parts application user_installation)
endif()
set(CPACK_INSTALL_CMAKE_PROJECTS)
foreach(part IN LISTS parts)
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${build_folder} Orvane ${part} /)
endforeach()
