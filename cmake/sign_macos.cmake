# Signs the helper after every build, for the hardened runtime, with its
# bundle identifier (cmake/info_plist_macos.cmake) as the signing identifier
# and with the entitlement that the calendar needs. "-"
# (the default) signs ad hoc, enough to run on the machine that built it; a
# real identity ("Developer ID Application: ...") also gets a secure
# timestamp, as notarization requires.
#
# Only an ad hoc signature carries com.apple.security.get-task-allow, which
# lets a debugger attach to a development build under the hardened runtime.
# A build signed with an identity never does: notarization refuses it, and a
# shipped helper must not let other processes take control of it.
set(NATIVE_HELPER_SIGN_IDENTITY "-" CACHE STRING
    "codesign identity for native-helper; \"-\" signs ad hoc")
set(native_helper_entitlements "${PROJECT_SOURCE_DIR}/packaging/macos/native-helper.entitlements")
if(NATIVE_HELPER_SIGN_IDENTITY STREQUAL "-")
  set(native_helper_timestamp --timestamp=none)
  file(READ "${native_helper_entitlements}" entitlements)
  string(REPLACE "</dict>"
         "\t<key>com.apple.security.get-task-allow</key>\n\t<true/>\n</dict>" entitlements "${entitlements}")
  set(native_helper_entitlements "${PROJECT_BINARY_DIR}/native-helper-development.entitlements")
  file(CONFIGURE OUTPUT "${native_helper_entitlements}" CONTENT "${entitlements}" @ONLY)
else()
  set(native_helper_timestamp --timestamp)
endif()
add_custom_command(TARGET native-helper POST_BUILD
  COMMAND codesign --force --options runtime ${native_helper_timestamp}
          --identifier "${NATIVE_HELPER_BUNDLE_ID}"
          --entitlements "${native_helper_entitlements}"
          --sign "${NATIVE_HELPER_SIGN_IDENTITY}" "$<TARGET_FILE:native-helper>"
  COMMENT "Signing native-helper (${NATIVE_HELPER_SIGN_IDENTITY})"
  VERBATIM)
