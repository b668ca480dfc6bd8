# The command of a test that stands for tests that cannot run (see QuillonListSuites.cmake): it
# prints QUILLON_FAILURE and fails.
message(FATAL_ERROR "${QUILLON_FAILURE}")
