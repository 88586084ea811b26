#!/usr/bin/env bash
# The release recipe's decisions, in its dry run (scripts/package-macos.sh
# --dry-run prints the commands it would run and runs none), on any system:
# a Developer ID build refuses the placeholder identifier that an ad hoc
# trial keeps; a notarization that is not accepted still fetches its log and
# then fails; Gatekeeper's assessment is retried before it fails, saying what
# it ran.
set -uo pipefail
cd "$(dirname "$0")/../.."
script=scripts/package-macos.sh
failures=0
passes=0

# check <name> <expected status> <output> <patterns...>: each pattern, an
# extended regular expression, must match a line of the output; a pattern
# starting with "!" must match none.
check() {
  local name=$1 expected=$2 status=$3 output=$4
  shift 4
  local ok=true pattern
  [ "$status" -eq "$expected" ] || { echo "$name: status $status, not $expected"; ok=false; }
  for pattern in "$@"; do
    if [[ $pattern == !* ]]; then
      ! grep -qE -- "${pattern#!}" <<<"$output" || { echo "$name: output matches ${pattern#!}"; ok=false; }
    else
      grep -qE -- "$pattern" <<<"$output" || { echo "$name: output lacks $pattern"; ok=false; }
    fi
  done
  if $ok; then passes=$((passes + 1)); else failures=$((failures + 1)); echo "--- output of $name:"; echo "$output"; fi
}

identity="Developer ID Application: Example Corp (TEAMID1234)"
notary=(NOTARY_APPLE_ID=dev@example.com NOTARY_TEAM_ID=TEAMID1234 NOTARY_PASSWORD=app-specific-secret)
release() { env -u NATIVE_HELPER_DRY_RUN_FAIL NATIVE_HELPER_SIGN_IDENTITY="$identity" "$@" bash "$script" --dry-run 2>&1; }

out=$(release); status=$?
check "a Developer ID build under the placeholder identifier" 1 "$status" "$out" \
  "needs an identifier of your own" "!^\+ "

out=$(env -u NATIVE_HELPER_BUNDLE_ID bash "$script" --dry-run --ad-hoc 2>&1); status=$?
check "an ad hoc trial under the placeholder identifier" 0 "$status" "$out" \
  "^\+ cmake -S \. .*-DNATIVE_HELPER_SIGN_IDENTITY=- -DNATIVE_HELPER_BUNDLE_ID=com\.example\.native-helper" \
  "^\+ ditto -c -k build-release/native-helper dist/native-helper-.*-macos-universal-adhoc\.zip$" "!notarytool"

out=$(release NATIVE_HELPER_BUNDLE_ID=org.example.host.helper "${notary[@]}" NATIVE_HELPER_DRY_RUN_FAIL=notarize); status=$?
check "a notarization that is not accepted" 1 "$status" "$out" \
  "^\+ xcrun notarytool submit build-release/notarize\.zip .*--password <hidden> --wait" \
  '"status":"Invalid"' "^\+ xcrun notarytool log 00000000-dry-run " "notarization was not accepted" \
  "!spctl" "!app-specific-secret" "!^\+ ditto .* dist/"

out=$(release NATIVE_HELPER_BUNDLE_ID=org.example.host.helper "${notary[@]}" NATIVE_HELPER_DRY_RUN_FAIL=gatekeeper=2); status=$?
check "a ticket that reaches Gatekeeper late" 0 "$status" "$out" \
  "assessing \(attempt 1 of 5\): spctl --assess --type install -vv build-release/native-helper" \
  "assessing \(attempt 3 of 5\)" "!attempt 4 of" "notarized: source=Notarized Developer ID" \
  "^\+ ditto -c -k build-release/native-helper dist/native-helper-.*-macos-universal\.zip$"

out=$(release NATIVE_HELPER_BUNDLE_ID=org.example.host.helper "${notary[@]}" NATIVE_HELPER_DRY_RUN_FAIL=gatekeeper); status=$?
check "a ticket that never reaches Gatekeeper" 1 "$status" "$out" \
  "assessing \(attempt 5 of 5\)" "rejected" "does not assess the helper as notarized after 5 attempts" "!^\+ ditto .* dist/"

out=$(release NATIVE_HELPER_BUNDLE_ID=org.example.host.helper); status=$?
check "a Developer ID build without notarization credentials" 0 "$status" "$out" \
  "NOT NOTARIZED" "-unnotarized\.zip$" "!notarytool"

# The dry run names the version the real build carries: the one given, or the
# project's, never a placeholder.
project_version=$(sed -n 's/^project([^ ]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
out=$(env -u NATIVE_HELPER_VERSION bash "$script" --dry-run --ad-hoc 2>&1); status=$?
check "the project's version" 0 "$status" "$out" \
  "dist/native-helper-${project_version//./\\.}-macos-universal-adhoc\.zip" "!native-helper-0\.0\.0-"
out=$(NATIVE_HELPER_VERSION=2.5 bash "$script" --dry-run --ad-hoc 2>&1); status=$?
check "a version given" 0 "$status" "$out" \
  "^\+ cmake -S \. .*-DNATIVE_HELPER_VERSION=2\.5" "dist/native-helper-2\.5-macos-universal-adhoc\.zip"

echo "package-macos dry run: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
