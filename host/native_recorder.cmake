# Native recording through the capture helper and the audio device queries
# (host/src/native_recorder), with their tests.
find_package(PkgConfig REQUIRED)
pkg_check_modules(HOST_PULSE REQUIRED IMPORTED_TARGET libpulse)

add_library(orvane_native_recorder STATIC
    src/native_recorder/AudioDeviceQueries.cpp
    src/native_recorder/PulseAudioDeviceLayer.cpp
    src/native_recorder/HelperLine.cpp
    src/native_recorder/HelperOutputReader.cpp
    src/native_recorder/HelperProcess.cpp
    src/native_recorder/LineBuffer.cpp
    src/native_recorder/NativeRecorder.cpp
    src/native_recorder/ProcessTree.cpp
    src/native_recorder/RecordingEventRelay.cpp
)
target_link_libraries(orvane_native_recorder PUBLIC orvane_bridge PkgConfig::HOST_PULSE)
orvane_target_options(orvane_native_recorder)
target_link_libraries(orvane PRIVATE orvane_native_recorder)

# The capture helper goes beside the host executable, where the host looks for it.
add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/tapcorder
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tapcorder> ${CMAKE_CURRENT_BINARY_DIR}/tapcorder
    DEPENDS tapcorder
    COMMENT "Placing tapcorder beside orvane"
    VERBATIM)
add_custom_target(tapcorder_beside_orvane ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/tapcorder)
add_dependencies(orvane tapcorder_beside_orvane)

# Tests
add_executable(fake_tapcorder tests/native_recorder/FakeHelper.cpp)
orvane_target_options(fake_tapcorder)

add_executable(native_recorder_tests
    tests/native_recorder/HelperEventLineTest.cpp
    tests/native_recorder/HelperRunTest.cpp
    tests/native_recorder/AudioDeviceQueriesTest.cpp
    tests/native_recorder/ProcessTreeTest.cpp
)
target_link_libraries(native_recorder_tests PRIVATE orvane_native_recorder GTest::gtest_main)
target_compile_definitions(native_recorder_tests PRIVATE
    FAKE_HELPER="$<TARGET_FILE:fake_tapcorder>"
    LINE_REGRESSIONS="${CMAKE_CURRENT_SOURCE_DIR}/tests/native_recorder/line-regressions")
add_dependencies(native_recorder_tests fake_tapcorder)
orvane_target_options(native_recorder_tests)
gtest_discover_tests(native_recorder_tests DISCOVERY_TIMEOUT 30)

# Against the test environment's sound server, whose microphone other suites use too.
add_executable(audio_device_tests tests/native_recorder/PulseAudioDevicesTest.cpp)
target_link_libraries(audio_device_tests PRIVATE orvane_native_recorder GTest::gtest_main)
orvane_target_options(audio_device_tests)
gtest_discover_tests(audio_device_tests DISCOVERY_TIMEOUT 30
    PROPERTIES RESOURCE_LOCK orvane_test_sound_server TIMEOUT 60)
# The same queries on PipeWire (through pipewire-pulse), in a test environment of their own.
add_test(NAME audio_device_tests_on_pipewire
         COMMAND ${CMAKE_SOURCE_DIR}/tools/with-test-env --pipewire
                 $<TARGET_FILE:audio_device_tests> --gtest_filter=PulseAudioDevicesTest.*)
set_tests_properties(audio_device_tests_on_pipewire PROPERTIES TIMEOUT 120)

add_test(NAME host_native_recording_e2e
         COMMAND node --experimental-websocket --no-warnings
                 ${CMAKE_CURRENT_SOURCE_DIR}/tests/native-recording.test.mjs $<TARGET_FILE:orvane>)
set_tests_properties(host_native_recording_e2e PROPERTIES
    TIMEOUT 120 RESOURCE_LOCK orvane_test_sound_server)

# Benchmark: host/bench/recording-event-latency.mjs
add_executable(event_clock_helper bench/EventClockHelper.cpp)
find_package(Threads REQUIRED)
target_link_libraries(event_clock_helper PRIVATE Threads::Threads)
orvane_target_options(event_clock_helper)
