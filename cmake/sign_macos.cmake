# Signs the helper after every build, for the hardened runtime and with the
# entitlements that the calendar and the microphone need. "-" (the default)
# signs ad hoc, enough to run on the machine that built it; a real identity
# ("Developer ID Application: ...") also gets a secure timestamp, as
# notarization requires.
set(NATIVE_HELPER_SIGN_IDENTITY "-" CACHE STRING
    "codesign identity for native-helper; \"-\" signs ad hoc")
set(NATIVE_HELPER_ENTITLEMENTS "${PROJECT_SOURCE_DIR}/packaging/macos/native-helper.entitlements")
if(NATIVE_HELPER_SIGN_IDENTITY STREQUAL "-")
  set(native_helper_timestamp --timestamp=none)
else()
  set(native_helper_timestamp --timestamp)
endif()
add_custom_command(TARGET native-helper POST_BUILD
  COMMAND codesign --force --options runtime ${native_helper_timestamp}
          --entitlements "${NATIVE_HELPER_ENTITLEMENTS}"
          --sign "${NATIVE_HELPER_SIGN_IDENTITY}" "$<TARGET_FILE:native-helper>"
  COMMENT "Signing native-helper (${NATIVE_HELPER_SIGN_IDENTITY})"
  VERBATIM)
