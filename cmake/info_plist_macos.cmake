# The helper's own Info.plist, which the macOS build embeds in the binary
# (the __TEXT,__info_plist section): its identity (bundle identifier, name,
# version), background-only, and the calendar and reminders usage descriptions, so that the
# helper still has them should it ever be its own responsible process. The
# identifier is also the one it is signed with, so that permissions granted
# to it survive rebuilds. Written on every platform, where a test reads it.
set(NATIVE_HELPER_BUNDLE_ID "com.example.native-helper" CACHE STRING
    "The helper's bundle identifier (CFBundleIdentifier, and its code signing identifier)")
set(NATIVE_HELPER_VERSION "${PROJECT_VERSION}" CACHE STRING
    "The helper's version in its Info.plist: one to three integers separated by periods")
set(NATIVE_HELPER_CALENDAR_USAGE
    "The application that started this helper shows your calendars and their events." CACHE STRING
    "Why the calendars are read: the helper's calendar usage descriptions")
set(NATIVE_HELPER_REMINDERS_USAGE
    "The application that started this helper shows your reminders." CACHE STRING
    "Why the reminders are read: the helper's reminders usage descriptions")

if(NOT NATIVE_HELPER_BUNDLE_ID MATCHES "^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$")
  message(FATAL_ERROR "NATIVE_HELPER_BUNDLE_ID \"${NATIVE_HELPER_BUNDLE_ID}\" is not a reverse-DNS identifier "
                      "(letters, digits, hyphens and periods, such as com.example.host.native-helper)")
endif()
if(NOT NATIVE_HELPER_VERSION MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?$")
  message(FATAL_ERROR "NATIVE_HELPER_VERSION \"${NATIVE_HELPER_VERSION}\" is not one to three integers separated by periods")
endif()
if(NATIVE_HELPER_CALENDAR_USAGE STREQUAL "")
  message(FATAL_ERROR "NATIVE_HELPER_CALENDAR_USAGE must not be empty: without it the system refuses the request")
endif()
if(NATIVE_HELPER_REMINDERS_USAGE STREQUAL "")
  message(FATAL_ERROR "NATIVE_HELPER_REMINDERS_USAGE must not be empty: without it the system refuses the request")
endif()
string(REPLACE "&" "&amp;" native_helper_reminders_usage_xml "${NATIVE_HELPER_REMINDERS_USAGE}")
string(REPLACE "<" "&lt;" native_helper_reminders_usage_xml "${native_helper_reminders_usage_xml}")
string(REPLACE ">" "&gt;" native_helper_reminders_usage_xml "${native_helper_reminders_usage_xml}")
string(REPLACE "&" "&amp;" native_helper_calendar_usage_xml "${NATIVE_HELPER_CALENDAR_USAGE}")
string(REPLACE "<" "&lt;" native_helper_calendar_usage_xml "${native_helper_calendar_usage_xml}")
string(REPLACE ">" "&gt;" native_helper_calendar_usage_xml "${native_helper_calendar_usage_xml}")

set(NATIVE_HELPER_INFO_PLIST "${PROJECT_BINARY_DIR}/Info.plist")
configure_file("${PROJECT_SOURCE_DIR}/packaging/macos/Info.plist.in" "${NATIVE_HELPER_INFO_PLIST}" @ONLY)

if(APPLE)
  target_link_options(native-helper PRIVATE "LINKER:-sectcreate,__TEXT,__info_plist,${NATIVE_HELPER_INFO_PLIST}")
  set_property(TARGET native-helper APPEND PROPERTY LINK_DEPENDS "${NATIVE_HELPER_INFO_PLIST}")
endif()
