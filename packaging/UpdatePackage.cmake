# Run by CPack after each package: from the per-user package, the update package that the
# in-app updater installs — the content of its application folder lib/orvane at the top level.
if(NOT CPACK_GENERATOR STREQUAL "TGZ")
    return()
endif()
list(FILTER CPACK_PACKAGE_FILES INCLUDE REGEX "\\.tar\\.gz$")
list(GET CPACK_PACKAGE_FILES 0 archive)
get_filename_component(archive_name ${archive} NAME)
string(REGEX REPLACE "\\.tar\\.gz$" "" top_folder ${archive_name})
set(unpacked ${CPACK_TOPLEVEL_DIRECTORY}/update)
set(update ${CPACK_PACKAGE_DIRECTORY}/${top_folder}-update.tar.gz)
file(REMOVE_RECURSE ${unpacked})
file(ARCHIVE_EXTRACT INPUT ${archive} DESTINATION ${unpacked})
execute_process(
    COMMAND tar --create --gzip --file ${update} --owner=0 --group=0 --numeric-owner
            --directory ${unpacked}/${top_folder}/lib/orvane .
    RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cannot make the update package ${update}")
endif()
file(REMOVE_RECURSE ${unpacked})
message(STATUS "- update package: ${update} generated.")
