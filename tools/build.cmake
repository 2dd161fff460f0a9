# Small helpers for the demo script and the end-to-end tests.
add_executable(velkhostrec ${CMAKE_SOURCE_DIR}/tools/velkhostrec.cpp)
