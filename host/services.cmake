# The services that the host grants its page (host/src/services) and their tests.
find_package(Qt6Keychain REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)

add_library(orvane_services STATIC
    src/services/AppFolders.cpp
    src/services/ClipboardCommands.cpp
    src/services/DialogCommands.cpp
    src/services/DownloadedWrites.cpp
    src/services/DownloadsCommands.cpp
    src/services/DownloadsFolder.cpp
    src/services/FileReadSchemeHandler.cpp
    src/services/FileScope.cpp
    src/services/FileSystem.cpp
    src/services/FileSystemCommands.cpp
    src/services/FileTransfers.cpp
    src/services/FolderDialog.cpp
    src/services/GrantedFolders.cpp
    src/services/HostServices.cpp
    src/services/Installation.cpp
    src/services/LibraryCommands.cpp
    src/services/MinisignSignature.cpp
    src/services/NamedPrograms.cpp
    src/services/RecordingListing.cpp
    src/services/Relaunch.cpp
    src/services/SecretCommands.cpp
    src/services/SecretStore.cpp
    src/services/ServiceCommands.cpp
    src/services/ShellCommands.cpp
    src/services/UpdateInstaller.cpp
    src/services/UpdateManifest.cpp
    src/services/Updater.cpp
    src/services/UpdaterCommands.cpp
)
set_target_properties(orvane_services PROPERTIES AUTOMOC ON)
target_link_libraries(orvane_services PUBLIC orvane_app qt6keychain PkgConfig::SODIUM)
orvane_target_options(orvane_services)

target_link_libraries(orvane PRIVATE orvane_services)

add_executable(host_services_tests
    tests/services/FileScopeTest.cpp
    tests/services/DownloadsFolderTest.cpp
    tests/services/FileSystemTest.cpp
    tests/services/UpdateTest.cpp
)
target_link_libraries(host_services_tests PRIVATE orvane_services GTest::gtest_main)
orvane_target_options(host_services_tests)
gtest_discover_tests(host_services_tests DISCOVERY_TIMEOUT 30)

add_test(NAME host_services_e2e
         COMMAND node --experimental-websocket --no-warnings
                 ${CMAKE_CURRENT_SOURCE_DIR}/tests/services.test.mjs $<TARGET_FILE:orvane>)
set_tests_properties(host_services_e2e PROPERTIES TIMEOUT 120)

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
