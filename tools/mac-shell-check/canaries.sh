# Canaries of tools/mac-shell-check/check.py: each section holds one mistake
# that runs on Linux's bash 5 and GNU tools and fails on a Mac (bash 3.2, BSD
# userland), and must give exactly the rule it names; a "clean" section holds
# what a Mac runs and must give nothing. `check.py --canaries` runs them, and
# fails when a rule has no canary.
# canary: mapfile
mapfile -t lines < <(ls)
# canary: mapfile
readarray -t lines <file
# canary: assoc-array
declare -A seen
# canary: nameref
f() { local -n out=$1; out=1; }
# canary: case-modify
echo "${name,,}"
# canary: transform
echo "${name@Q}"
# canary: pipe-both
make |& tee log
# canary: append-both
make &>>log
# canary: coproc
coproc worker { cat; }
# canary: shopt-bash4
shopt -s globstar
# canary: test-v
[[ -v HOME ]] && echo set
# canary: test-v
[ -v HOME ]
# canary: negative-subscript
echo "${parts[-1]}"
# canary: negative-length
echo "${line:0:-1}"
# canary: wait-n
sleep 1 & sleep 2 & wait -n
# canary: case-fallthrough
case $1 in a) echo a ;& b) echo b ;; esac
# canary: fd-variable
exec {log}>out.txt
# canary: declare-g
f() { declare -g shared=1; }
# canary: read-bash4
read -r -N 4 header <file
# canary: printf-time
printf '%(%Y-%m-%d)T\n' -1
# canary: brace-step
for i in {0..10..2}; do echo "$i"; done
# canary: bash4-variable
echo "$BASHPID"
# canary: empty-array-nounset
set -euo pipefail
extra=()
[ -n "${DEBUG:-}" ] && extra+=(--verbose)
cmake --build build "${extra[@]}"
# canary: sed-in-place
sed -i 's/a/b/' file
# canary: sed-in-place
sed -ni '/x/p' file
# canary: sed-r
sed -r 's/(a+)/\1/' file
# canary: sed-gnu-regex
sed -n 's/^\s\+//p' file
# canary: sed-gnu-option
sed -z 's/\n/,/g' file
# canary: stat-c
size=$(stat -c %s file)
# canary: date-d
date -d '1 day ago' +%F
# canary: date-N
start=$(date +%s%N)
# canary: grep-P
grep -oP '(?<=id=)\d+' file
# canary: find-gnu
find . -name '*.sh' -printf '%p\n'
# canary: find-no-path
find -name '*.sh'
# canary: xargs-gnu
ls | xargs -r rm
# canary: base64-w
base64 -w0 file
# canary: readlink-f
here=$(readlink -f "$0")
# canary: head-negative
head -n -1 file
# canary: target-directory
cp -t dist/ a b
# canary: awk-gnu
awk '{ print gensub(/a/, "b", "g") }' file
# canary: mktemp-gnu
dir=$(mktemp -d --tmpdir work.XXXXXX)
# canary: gnu-command
jobs=$(nproc)
# canary: gnu-command
timeout 5 ./long-running
# canary: gnu-command
sha256sum file >file.sha256
# canary: clean
# What a Mac runs: the same jobs written for bash 3.2 and BSD's tools, and
# bash 4 words that are only text (quoted, in comments, in here-documents).
set -euo pipefail
echo "mapfile and declare -A, |& and \${x,,} are only text here"  # mapfile
cat <<'TEXT'
mapfile -t lines < <(ls)
sed -i 's/a/b/' file
TEXT
lines=()
while IFS= read -r line; do lines+=("$line"); done <file
if ((${#lines[@]})); then printf '%s\n' "${lines[@]}"; fi
printf '%s\n' ${lines[@]+"${lines[@]}"}
names=(a b c)
echo "${names[@]}" "${names[${#names[@]}-1]}" "${name:-}" "${name: -1}"
sed -i.bak 's/a/b/' file && rm file.bak
sed -E 's/[[:space:]]+$//; s/x\{2,\}/y/' file
size=$(stat -f %z file)
jobs=$(sysctl -n hw.ncpu)
shasum -a 256 file | cut -d' ' -f1
find . -maxdepth 1 -name '*.sh' -print
date -u +%Y-%m-%dT%H:%M:%SZ
echo {1..3} {a..c}
for _ in $(seq 10); do sleep 0.1; done
env -u NAME PATH=/usr/bin bash -c 'echo ok'
grep -qE '^a+' file
base64 --decode <in >out
x=$(case $1 in (a) echo a ;; (*) echo b ;; esac)
