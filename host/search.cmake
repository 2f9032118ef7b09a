# The full-text index of the library's transcripts (host/src/search) and its tests.
find_package(SQLite3 REQUIRED)
find_path(STEMMER_INCLUDE_DIR libstemmer.h REQUIRED)
find_library(STEMMER_LIBRARY stemmer REQUIRED)

add_library(orvane_search STATIC
    src/search/LibraryScan.cpp
    src/search/SearchIndex.cpp
    src/search/SearchQuery.cpp
    src/search/TranscriptSearch.cpp
    src/search/TranscriptTurns.cpp
    src/search/WordTokenizer.cpp
)
set_target_properties(orvane_search PROPERTIES AUTOMOC ON)
target_include_directories(orvane_search PUBLIC src PRIVATE ${STEMMER_INCLUDE_DIR})
target_link_libraries(orvane_search PUBLIC orvane_common Qt6::Core SQLite::SQLite3
                      PRIVATE ${STEMMER_LIBRARY})
orvane_target_options(orvane_search)

add_executable(search_tests
    tests/search/SearchIndexTest.cpp
    tests/search/SearchQueryTest.cpp
    tests/search/TranscriptSearchTest.cpp
    tests/search/TranscriptTurnsTest.cpp
)
target_link_libraries(search_tests PRIVATE orvane_search GTest::gtest_main)
orvane_target_options(search_tests)
gtest_discover_tests(search_tests DISCOVERY_TIMEOUT 30)

add_executable(search_benchmark bench/SearchIndexBenchmark.cpp)
target_link_libraries(search_benchmark PRIVATE orvane_search)
orvane_target_options(search_benchmark)

add_test(NAME host_search_e2e
         COMMAND node --experimental-websocket --no-warnings
                 ${CMAKE_CURRENT_SOURCE_DIR}/tests/search.test.mjs $<TARGET_FILE:orvane>)
set_tests_properties(host_search_e2e PROPERTIES TIMEOUT 180)
