# Must fail the link check: links a Homebrew library by absolute path into
# the Apple configuration, as the build once linked Boost.JSON and
# liburiparser. scripts/check-macos.sh includes it after project()
# (CMAKE_PROJECT_INCLUDE); the link is added once every target exists.
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL
               target_link_libraries native-helper PRIVATE /opt/homebrew/opt/uriparser/lib/liburiparser.1.dylib)
