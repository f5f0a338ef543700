# The SSH test peer: a CTest fixture that starts a real OpenSSH server with
# fake controller programs in a private mount namespace (start.sh), a
# self-check that gates the tests, the tests of the SSH library against it,
# and the stop. Without root, or outside the private network namespace that
# scripts/test.sh makes, the peer is not started and the tests are skipped.
set(PEER_STATE ${CMAKE_BINARY_DIR}/ssh-peer)
set(PEER_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/peer)

add_executable(peer_banner ${PEER_DIR}/banner.cpp)
target_compile_options(peer_banner PRIVATE ${KESTRUM_WARNINGS})

add_test(NAME ssh_peer_start COMMAND bash ${PEER_DIR}/start.sh ${PEER_STATE} $<TARGET_FILE:peer_banner>)
add_test(NAME ssh_peer_selfcheck COMMAND bash ${PEER_DIR}/selfcheck.sh ${PEER_STATE})
add_test(NAME ssh_peer_stop COMMAND bash ${PEER_DIR}/stop.sh ${PEER_STATE})
set_tests_properties(ssh_peer_start PROPERTIES FIXTURES_SETUP ssh_peer)
set_tests_properties(ssh_peer_selfcheck PROPERTIES FIXTURES_REQUIRED ssh_peer FIXTURES_SETUP ssh_peer_checked)
set_tests_properties(ssh_peer_stop PROPERTIES FIXTURES_CLEANUP ssh_peer)
set_tests_properties(ssh_peer_start ssh_peer_selfcheck ssh_peer_stop PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 60 RESOURCE_LOCK ssh_peer)

file(GLOB PEER_TEST_SOURCES CONFIGURE_DEPENDS ${PEER_DIR}/test_*.cpp)
add_executable(test_sshclient_peer ${PEER_DIR}/peer_main.cpp ${PEER_DIR}/read_seam.cpp
               ${PEER_TEST_SOURCES})
target_include_directories(test_sshclient_peer PRIVATE tests)
target_compile_options(test_sshclient_peer PRIVATE ${KESTRUM_WARNINGS})
target_compile_definitions(test_sshclient_peer PRIVATE KESTRUM_PEER_STATE="${PEER_STATE}")
target_link_libraries(test_sshclient_peer PRIVATE sshclient LibArchive::LibArchive doctest::doctest
                      ${CMAKE_DL_LIBS})
add_test(NAME test_sshclient_peer COMMAND test_sshclient_peer)
set_tests_properties(test_sshclient_peer PROPERTIES
    FIXTURES_REQUIRED "ssh_peer;ssh_peer_checked" RESOURCE_LOCK ssh_peer
    SKIP_RETURN_CODE 77 TIMEOUT 300 ENVIRONMENT "${KESTRUM_TEST_ENV}")
