#!/usr/bin/env bash
# Validates the GitHub workflows (.github/workflows/*.yml) here, where they
# cannot run: each against GitHub's workflow schema with action-validator
# (installed from npm into tools/workflow-lint at the version its
# package-lock.json pins), which fails on a key the schema does not know;
# and the runner labels of every workflow: each job runs on a label of its
# test matrix (or on one by a YAML alias of it), and no label is one that
# GitHub has retired.
#
# Every job has a timeout-minutes, and so has every step that runs the helper
# (its run names native-helper, ctest or package-macos.sh): a helper that
# does not end then costs minutes, not GitHub's default of six hours.
#
# A misspelled key in a copy of each workflow must fail the validator, and a
# copy without its timeouts must fail the timeout check, so that a check
# which lost its teeth fails too.
#
# Usage: scripts/lint-workflows.sh [workflow file...]  (default: every one)
set -euo pipefail
cd "$(dirname "$0")/.."

say() { echo "lint-workflows: $*"; }
(cd tools/workflow-lint && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
validator=tools/workflow-lint/node_modules/.bin/action-validator

# The labels GitHub no longer runs: macos-14 was deprecated on 6 July 2026 and
# unsupported from 2 November 2026; the older ones went before it.
retired='macos-(11|12|13|14)([^0-9]|$)'

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() {
  say "$*"
  failed=$((failed + 1))
}

# Prints each job, and each step that runs the helper, of the workflow $1
# without a timeout-minutes of its own (jobs indented by two spaces under
# "jobs:", their keys by four, steps by six, a step's keys by eight).
untimed() {
  awk '
    function endStep() {
      if (inStep && runsHelper && !stepTimed) print "step \"" stepName "\" of job " job
      inStep = 0
    }
    function endJob() {
      endStep()
      if (job != "" && !jobTimed) print "job " job
      job = ""
    }
    /^jobs:/ { inJobs = 1; next }
    /^[^ #]/ { endJob(); inJobs = 0 }
    !inJobs { next }
    /^  [A-Za-z0-9_-]+:[ ]*(#.*)?$/ { endJob(); job = $1; sub(":", "", job); jobTimed = 0; next }
    /^    timeout-minutes:/ { jobTimed = 1 }
    /^      - / { endStep(); inStep = 1; stepName = "(unnamed)"; runsHelper = 0; stepTimed = 0; inRun = 0 }
    /^    [^ ]/ { endStep() }
    inStep && /^(      - |        )[A-Za-z-]+:/ { inRun = 0 }
    inStep && /^(      - |        )run:/ { inRun = 1 }
    inStep && /^(      - |        )name:/ { stepName = $0; sub(/^[ -]*name:[ ]*"?/, "", stepName); sub(/"$/, "", stepName) }
    inStep && /^        timeout-minutes:/ { stepTimed = 1 }
    inStep && inRun && !/^[ ]*#/ && /native-helper|ctest|package-macos\.sh/ { runsHelper = 1 }
    END { endJob() }
  ' "$1"
}

shopt -s nullglob
workflows=("$@")
((${#workflows[@]})) || workflows=(.github/workflows/*.yml .github/workflows/*.yaml)
((${#workflows[@]})) || fail "no workflow in .github/workflows"
for workflow in "${workflows[@]}"; do
  if ! "$validator" "$workflow" >"$tmp/out" 2>&1; then
    cat "$tmp/out"
    fail "$workflow does not validate"
  fi

  # A retired label anywhere in the file but its comments.
  if sed 's/#.*//' "$workflow" | grep -nE "$retired" >"$tmp/out"; then
    cat "$tmp/out"
    fail "$workflow names a retired runner label"
  fi
  # Every runs-on is the matrix's label or an alias of one of its labels.
  while IFS= read -r line; do
    value=$(sed 's/^[[:space:]]*runs-on:[[:space:]]*//; s/[[:space:]]*#.*//' <<<"$line")
    [[ $value == '${{ matrix.runner }}' || $value == \** ]] ||
      fail "$workflow: runs-on names a label outside the matrix: $line"
  done < <(grep -E '^[[:space:]]*runs-on:' "$workflow")

  if untimed "$workflow" >"$tmp/out" && [ -s "$tmp/out" ]; then
    sed 's/^/  without timeout-minutes: /' "$tmp/out"
    fail "$workflow: a job, or a step that runs the helper, has no timeout-minutes"
  fi
  # Its canary: the same workflow without any timeout must be found out.
  if grep -q 'timeout-minutes:' "$workflow"; then
    grep -v 'timeout-minutes:' "$workflow" >"$tmp/untimed.yml"
    [ -n "$(untimed "$tmp/untimed.yml")" ] ||
      fail "$workflow without its timeouts passes the timeout check: the check lost its teeth"
  fi

  # The canary: one key misspelled, which the validator must refuse.
  sed '0,/^\([[:space:]]*\)runs-on:/s//\1runs_on:/' "$workflow" >"$tmp/canary.yml"
  cmp -s "$workflow" "$tmp/canary.yml" && fail "$workflow: no runs-on key to misspell for the canary"
  if "$validator" "$tmp/canary.yml" >/dev/null 2>&1; then
    fail "$workflow with runs-on misspelled as runs_on still validates: the validator lost its teeth"
  fi
done

say "${#workflows[@]} workflows validated; $failed failures"
[ "$failed" -eq 0 ]
