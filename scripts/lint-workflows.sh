#!/usr/bin/env bash
# Validates the GitHub workflows (.github/workflows/*.yml) here, where they
# cannot run: each against GitHub's workflow schema with action-validator
# (installed from npm into tools/workflow-lint at the version its
# package-lock.json pins), which fails on a key the schema does not know;
# and the runner labels of every workflow: each job runs on a label of its
# test matrix (or on one by a YAML alias of it), and no label is one that
# GitHub has retired.
#
# A misspelled key in a copy of each workflow must fail the validator, so
# that a check which lost its teeth fails too.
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

  # The canary: one key misspelled, which the validator must refuse.
  sed '0,/^\([[:space:]]*\)runs-on:/s//\1runs_on:/' "$workflow" >"$tmp/canary.yml"
  cmp -s "$workflow" "$tmp/canary.yml" && fail "$workflow: no runs-on key to misspell for the canary"
  if "$validator" "$tmp/canary.yml" >/dev/null 2>&1; then
    fail "$workflow with runs-on misspelled as runs_on still validates: the validator lost its teeth"
  fi
done

say "${#workflows[@]} workflows validated; $failed failures"
[ "$failed" -eq 0 ]
