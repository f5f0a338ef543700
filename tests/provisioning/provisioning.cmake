# The provisioning jobs against the SSH test peer (tests/peer): one program,
# run after the peer's self-check and never beside another peer test.
file(GLOB PROVISIONING_PEER_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/provisioning/test_*.cpp)
add_executable(test_provisioning_peer ${PEER_DIR}/peer_main.cpp ${PROVISIONING_PEER_SOURCES})
target_include_directories(test_provisioning_peer PRIVATE tests ${PEER_DIR})
target_compile_options(test_provisioning_peer PRIVATE ${KESTRUM_WARNINGS})
target_compile_definitions(test_provisioning_peer PRIVATE KESTRUM_PEER_STATE="${PEER_STATE}")
target_link_libraries(test_provisioning_peer PRIVATE kestrum_provisioning kestrum_model
                      LibArchive::LibArchive doctest::doctest)
add_test(NAME test_provisioning_peer COMMAND test_provisioning_peer)
set_tests_properties(test_provisioning_peer PROPERTIES
    FIXTURES_REQUIRED "ssh_peer;ssh_peer_checked" RESOURCE_LOCK ssh_peer
    SKIP_RETURN_CODE 77 TIMEOUT 600 ENVIRONMENT "${KESTRUM_TEST_ENV}")
