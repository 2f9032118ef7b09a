# The services that the host grants its page (host/src/fs, downloads, updater, system, commands)
# and their tests.
find_package(Qt6Keychain REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)

# Layered from the bottom up; each folder is a library that uses only the ones below it:
#   fs        the file scope, the file system and file transfers, granted folders, listings
#   downloads the user's download folder and the page's saved files
#   updater   update manifests, signatures and their installation
#   system    the desktop's facilities: credential store, folder dialog, programs and links,
#             restarting the application
#   commands  the page's commands over all of them, and HostServices that builds them
add_library(orvane_fs STATIC
    src/fs/AppFolders.cpp
    src/fs/FileReadSchemeHandler.cpp
    src/fs/FileScope.cpp
    src/fs/FileSystem.cpp
    src/fs/FileTransfers.cpp
    src/fs/GrantedFolders.cpp
    src/fs/RecordingListing.cpp
    src/fs/SchemeRange.cpp
)
set_target_properties(orvane_fs PROPERTIES AUTOMOC ON)
target_link_libraries(orvane_fs PUBLIC orvane_bridge Qt6::WebEngineCore)
orvane_target_options(orvane_fs)

add_library(orvane_downloads STATIC
    src/downloads/DownloadedWrites.cpp
    src/downloads/DownloadsFolder.cpp
)
set_target_properties(orvane_downloads PROPERTIES AUTOMOC ON)
target_link_libraries(orvane_downloads PUBLIC orvane_fs Qt6::WebEngineCore)
orvane_target_options(orvane_downloads)

add_library(orvane_updater STATIC
    src/updater/Installation.cpp
    src/updater/MinisignSignature.cpp
    src/updater/UpdateInstaller.cpp
    src/updater/UpdateManifest.cpp
    src/updater/Updater.cpp
)
set_target_properties(orvane_updater PROPERTIES AUTOMOC ON)
target_link_libraries(orvane_updater PUBLIC orvane_bridge Qt6::Network PkgConfig::SODIUM)
orvane_target_options(orvane_updater)

add_library(orvane_system STATIC
    src/system/ExternalLinks.cpp
    src/system/FolderDialog.cpp
    src/system/NamedPrograms.cpp
    src/system/Relaunch.cpp
    src/system/SecretStore.cpp
)
set_target_properties(orvane_system PROPERTIES AUTOMOC ON)
target_link_libraries(orvane_system PUBLIC orvane_fs Qt6::Widgets qt6keychain)
orvane_target_options(orvane_system)

add_library(orvane_commands STATIC
    src/commands/ClipboardCommands.cpp
    src/commands/DialogCommands.cpp
    src/commands/DownloadsCommands.cpp
    src/commands/FileSystemCommands.cpp
    src/commands/HostServices.cpp
    src/commands/LibraryCommands.cpp
    src/commands/ProcessCommands.cpp
    src/commands/SearchCommands.cpp
    src/commands/SecretCommands.cpp
    src/commands/ShellCommands.cpp
    src/commands/UpdaterCommands.cpp
)
set_target_properties(orvane_commands PROPERTIES AUTOMOC ON)
target_link_libraries(orvane_commands PUBLIC orvane_downloads orvane_updater orvane_system
                                             orvane_search Qt6::Gui)
orvane_target_options(orvane_commands)

target_link_libraries(orvane PRIVATE orvane_commands)

add_executable(host_services_tests
    tests/fs/FileScopeTest.cpp
    tests/fs/FileSystemTest.cpp
    tests/downloads/DownloadsFolderTest.cpp
    tests/updater/UpdateTest.cpp
)
target_include_directories(host_services_tests PRIVATE tests)
target_link_libraries(host_services_tests PRIVATE orvane_downloads orvane_updater
                                                  GTest::gtest_main)
orvane_target_options(host_services_tests)
gtest_discover_tests(host_services_tests DISCOVERY_TIMEOUT 30)

add_test(NAME host_services_e2e
         COMMAND node --experimental-websocket --no-warnings
                 ${CMAKE_CURRENT_SOURCE_DIR}/tests/services.test.mjs $<TARGET_FILE:orvane>)
set_tests_properties(host_services_e2e PROPERTIES TIMEOUT 120)

add_test(NAME host_scheme_e2e
         COMMAND node --experimental-websocket --no-warnings
                 ${CMAKE_CURRENT_SOURCE_DIR}/tests/scheme.test.mjs $<TARGET_FILE:orvane>)
set_tests_properties(host_scheme_e2e PROPERTIES TIMEOUT 120)

add_test(NAME host_resilience_e2e
         COMMAND node --experimental-websocket --no-warnings
                 ${CMAKE_CURRENT_SOURCE_DIR}/tests/resilience.test.mjs $<TARGET_FILE:orvane>)
set_tests_properties(host_resilience_e2e PROPERTIES TIMEOUT 180)

add_test(NAME host_dialog_e2e
         COMMAND node --experimental-websocket --no-warnings
                 ${CMAKE_CURRENT_SOURCE_DIR}/tests/dialog.test.mjs $<TARGET_FILE:orvane>)
# Key presses go to whichever window has the focus on the shared display: no other test may
# show a window meanwhile.
set_tests_properties(host_dialog_e2e PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)

add_test(NAME host_updater_e2e
         COMMAND node --experimental-websocket --no-warnings
                 ${CMAKE_CURRENT_SOURCE_DIR}/tests/updater.test.mjs $<TARGET_FILE:orvane>)
set_tests_properties(host_updater_e2e PROPERTIES TIMEOUT 120)
