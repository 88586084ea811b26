#!/usr/bin/python3
"""Checks that every shell script a Mac runs is bash 3.2 and BSD userland.

A Mac's /bin/bash is 3.2.57 (GitHub's macOS runners run it for ctest's `bash`
and for the workflow's `run:` blocks), and its sed, grep, find, date, stat,
xargs and base64 are BSD's. A script written and tried on Linux runs bash 5
and GNU's tools, so a bash 4 construct or a GNU option passes every check here
and fails only on a Mac. This check reads the scripts the Mac runs:

  - the `run:` blocks of every job of .github/workflows/*.yml that runs on
    macOS (a `runs-on`, or the matrix values it names, that says macos),
    `${{ ... }}` expressions standing in as a plain word;
  - tests/scripts/*.sh, which ctest runs on the Mac;
  - every script those name by a path ending in .sh (scripts/package-macos.sh,
    scripts/verify-macos.sh, ...), followed until no new one is named; the
    two release scripts must be among them, so that a check that stopped
    finding them fails.

Each is parsed by shfmt (Debian's package, a real shell parser: words,
quotes, here-documents and comments are told apart, so a `mapfile` in a
string or a comment is no finding), and its syntax tree is walked for the
rules below. shfmt's operator codes are learned from shfmt itself, by parsing
one example of each, so another version of it cannot silently change what is
found.

Bash 3.2 has none of: mapfile/readarray, associative arrays (declare -A),
namerefs (declare -n), ${x,,} ${x^^} and declare -l/-u, ${x@Q} and the other
@ transformations, |&, &>>, coproc, the shopt options of bash 4 (globstar,
lastpipe, ...), [[ -v ]] and test -v, negative array subscripts, a negative
${x:offset:length}, wait -n, ;& and ;;& in case, {fd}> redirections, declare
-g, read -N/-i, printf's %(...)T, brace ranges with a step or zero padding,
$BASHPID and $EPOCHSECONDS; and before 4.4, "${a[@]}" of an empty array under
set -u is an "unbound variable" error that ends the script (guard it with
${a[@]+"${a[@]}"} or inside `if ((${#a[@]}))`).

BSD userland differs from GNU's in: sed -i (BSD wants a suffix: write
-i.bak, or no -i), sed -r (-E), GNU's escapes in sed's regular expressions
(\\s \\w \\+ \\? \\|; BSD promises POSIX classes and \\{m,n\\}), stat -c, date -d
and %N, grep -P, find -printf and friends (and find without a path), xargs
-r/-d/-a, base64 -w, readlink -f, head -n -N, cp/mv -t, ln -r, install -D,
mktemp --tmpdir, gawk's functions (gensub, strftime, ...), and commands a Mac
does not have (timeout, tac, nproc, sha256sum, md5sum, realpath before macOS
13, setsid, flock, shuf, stdbuf, numfmt, getent).

shellcheck is not used: it has no notion of a bash version (it checks sh
dialects against POSIX, and bash as the newest bash), so it would find none of
the above.

Usage (from anywhere):
  /usr/bin/python3 tools/mac-shell-check/check.py            the Mac's scripts
  /usr/bin/python3 tools/mac-shell-check/check.py --canaries the canaries: each
      section of canaries.sh must give exactly the rule it names (a "clean"
      section none), and canaries.yml's macOS job its rule while its Linux job
      gives none; so the check cannot quietly lose its teeth
  /usr/bin/python3 tools/mac-shell-check/check.py FILE...    those files
Exit status 0 when nothing is found (or every canary is caught), 1 otherwise.
"""
import glob
import json
import os
import re
import subprocess
import sys

import yaml

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
HERE = os.path.dirname(os.path.abspath(__file__))
# The scripts of the release; the check fails when it no longer finds them.
MUST_FIND = ["scripts/package-macos.sh", "scripts/verify-macos.sh"]

RULES = {
    # bash 3.2
    "mapfile": "mapfile/readarray are bash 4 builtins: read the lines with `while IFS= read -r line; do ...; done`",
    "assoc-array": "associative arrays (declare -A) are bash 4",
    "nameref": "namerefs (declare -n, [[ -R ]]) are bash 4.3",
    "case-modify": "${x,,} ${x^^} ${x,} ${x^} and declare -l/-u are bash 4: use tr '[:upper:]' '[:lower:]'",
    "transform": "${x@Q} and the other @ transformations are bash 4.4: use printf %q",
    "pipe-both": "|& is bash 4: write 2>&1 |",
    "append-both": "&>> is bash 4: write >>file 2>&1",
    "coproc": "coproc is bash 4",
    "shopt-bash4": "this shopt option is bash 4 or later",
    "test-v": "[[ -v ]] and test -v are bash 4.2: test ${x+set}",
    "negative-subscript": "negative array subscripts are bash 4.3: use ${a[${#a[@]}-1]}",
    "negative-length": "a negative length in ${x:offset:length} is bash 4.2",
    "wait-n": "wait -n/-f/-p are bash 4.3 and later",
    "case-fallthrough": ";& and ;;& in case are bash 4",
    "fd-variable": "{fd}> redirections (a variable for the descriptor) are bash 4.1",
    "declare-g": "declare -g is bash 4.2",
    "read-bash4": "read -N and read -i are bash 4",
    "printf-time": "printf's %(...)T is bash 4.2: use date",
    "brace-step": "brace ranges with a step ({1..9..2}) or zero padding ({01..10}) are bash 4",
    "bash4-variable": "$BASHPID, $EPOCHSECONDS, $EPOCHREALTIME, $SRANDOM and $BASH_ARGV0 are bash 4 and later",
    "empty-array-nounset": "under set -u bash before 4.4 ends the script on \"${a[@]}\" of an empty array ('unbound variable'): "
    "write ${a[@]+\"${a[@]}\"}, or expand it inside if ((${#a[@]}))",
    # BSD userland
    "sed-in-place": "BSD sed -i takes a suffix as its next word, GNU sed none: write -i.bak (and remove the .bak), or avoid -i",
    "sed-r": "BSD sed spells extended regular expressions -E (sed -r and --regexp-extended are GNU's)",
    "sed-gnu-regex": "\\s \\S \\w \\W \\+ \\? \\| are GNU sed's: BSD sed promises POSIX classes ([[:space:]]) and \\{1,\\}",
    "sed-gnu-option": "this sed option is GNU's",
    "stat-c": "stat -c/--format is GNU's: BSD stat spells it -f with other formats",
    "date-d": "date -d/--date and -I are GNU's: BSD date parses with -j -f",
    "date-N": "date's %N (nanoseconds) is GNU's: BSD date prints an N",
    "grep-P": "grep -P (Perl regular expressions) is GNU's: use -E",
    "find-gnu": "this find primary is GNU's",
    "find-no-path": "BSD find needs a path before its expression (GNU's takes . by default)",
    "xargs-gnu": "xargs -r/-d/-a and their long forms are GNU's (BSD xargs runs nothing for empty input anyway)",
    "base64-w": "base64 -w/--wrap is GNU's (BSD base64 -b, or tr -d '\\n')",
    "readlink-f": "readlink -f/-e/-m are GNU's (and macOS 12.3's): use cd \"$(dirname ...)\" && pwd -P",
    "head-negative": "head -n -N (all but the last N) is GNU's: use sed '$d' or awk",
    "target-directory": "-t/--target-directory, ln -r and install -D are GNU's",
    "awk-gnu": "this awk function or variable is gawk's: BSD awk lacks it",
    "mktemp-gnu": "mktemp --tmpdir/--suffix are GNU's: use mktemp \"${TMPDIR:-/tmp}/name.XXXXXX\"",
    "gnu-command": "a Mac does not have this command (GNU coreutils or util-linux): "
    "sysctl -n hw.ncpu for nproc, shasum -a 256 for sha256sum, perl's alarm or a loop for timeout, tail -r for tac",
}

GNU_COMMANDS = {
    "timeout", "tac", "nproc", "sha1sum", "sha224sum", "sha256sum", "sha384sum", "sha512sum", "md5sum",
    "realpath", "setsid", "flock", "shuf", "stdbuf", "numfmt", "getent",
}
BASH4_SHOPT = {
    "globstar", "lastpipe", "autocd", "checkjobs", "direxpand", "dirspell", "inherit_errexit", "localvar_inherit",
    "localvar_unset", "assoc_expand_once", "globasciiranges", "complete_fullquote", "patsub_replacement",
    "varredir_close", "noexpand_translation", "compat31", "compat32", "compat40", "compat41", "compat42",
    "compat43", "compat44",
}
BASH4_VARIABLES = {"BASHPID", "EPOCHSECONDS", "EPOCHREALTIME", "SRANDOM", "BASH_ARGV0"}
GAWK_NAMES = re.compile(r"\b(gensub|asorti?|strftime|systime|mktime|patsplit|PROCINFO|IGNORECASE)\b")
FIND_GNU = {
    "-printf", "-fprintf", "-fprint", "-fprint0", "-fls", "-regextype", "-readable", "-writable", "-executable",
    "-xtype", "-wholename", "-iwholename", "-samefile", "-ignore_readdir_race",
}
# Words that run the command after them (their own options skipped).
WRAPPERS = {"env", "command", "exec", "nohup", "nice", "time", "sudo", "xargs", "builtin"}


class Finding(Exception):
    pass


def shfmt_tree(text):
    """The syntax tree of `text` as shfmt gives it (bash), or raises Finding."""
    done = subprocess.run(["shfmt", "-ln", "bash", "--to-json"], input=text.encode(), capture_output=True)
    if done.returncode != 0:
        raise Finding("shfmt cannot parse it: " + done.stderr.decode().strip())
    return json.loads(done.stdout)


def learn_operators():
    """shfmt's codes of the operators the rules look for, from one example each."""
    def first_cmd(text):
        return shfmt_tree(text)["Stmts"][0]

    def param(text):
        return first_cmd("echo " + text)["Cmd"]["Args"][1]["Parts"][0]

    ops = {
        "pipe-both": first_cmd("a |& b")["Cmd"]["Op"],
        "append-both": first_cmd("a &>> f")["Redirs"][0]["Op"],
        "test-v": first_cmd("[[ -v x ]]")["Cmd"]["X"]["Op"],
        "test-R": first_cmd("[[ -R x ]]")["Cmd"]["X"]["Op"],
        "minus": param("${a[-1]}")["Index"]["Op"],
        "plus-exp": param("${a+b}")["Exp"]["Op"],
        "at-exp": param("${a@Q}")["Exp"]["Op"],
        "and": first_cmd("a && b")["Cmd"]["Op"],
    }
    ops["case-modify"] = {param("${a%s}" % m)["Exp"]["Op"] for m in (",,", ",", "^^", "^")}
    items = first_cmd("case a in a) x;& b) y;;& c) z;; esac")["Cmd"]["Items"]
    ops["fallthrough"] = {items[0]["Op"], items[1]["Op"]}
    ops["case-break"] = items[2]["Op"]
    return ops


OPS = None


def literal(word):
    """The text of a word made only of literal parts (quoted or not), else None."""
    if word is None:
        return None
    out = []
    for part in word.get("Parts", []):
        kind = part.get("Type")
        if kind in ("Lit", "SglQuoted"):
            out.append(part.get("Value", ""))
        elif kind == "DblQuoted":
            inner = literal(part)
            if inner is None:
                return None
            out.append(inner)
        else:
            return None
    return "".join(out)


def short_flags(args):
    """The letters of the short options among `args` (literal words before `--`)."""
    letters = set()
    for arg in args:
        if arg is None:
            continue
        if arg == "--":
            break
        match = re.match(r"-([A-Za-z]+)", arg)
        if match:  # the letters of -abc, and of -w0 the option letter before its value
            letters.update(match.group(1))
    return letters


def walk(node, visit, path=()):
    if isinstance(node, dict):
        visit(node, path)
        for key, value in node.items():
            if isinstance(value, (dict, list)):
                walk(value, visit, path + (node,))
    elif isinstance(node, list):
        for item in node:
            walk(item, visit, path)


def line_of(node):
    pos = node.get("Pos") or {}
    return pos.get("Line", 0)


class Checker:
    def __init__(self, name, text, line_offset=0):
        self.name = name
        self.text = text
        self.line_offset = line_offset
        self.findings = []  # (line, rule, detail)

    def find(self, node, rule, detail=""):
        self.findings.append((line_of(node) + self.line_offset, rule, detail))

    def run(self):
        try:
            tree = shfmt_tree(self.text)
        except Finding as error:
            self.findings.append((self.line_offset, "parse", str(error)))
            return self.findings
        self.wrappers = set(WRAPPERS)
        self.nounset = False
        self.maybe_empty = set()

        def prepass(node, _path):
            kind = node.get("Type")
            if kind == "FuncDecl":
                # A function whose body runs "$@" runs its arguments as a command.
                runs_args = []

                def look(inner, _p):
                    if inner.get("Type") == "CallExpr" and inner.get("Args"):
                        first = inner["Args"][0]["Parts"]
                        if len(first) == 1 and first[0].get("Type") == "DblQuoted":
                            parts = first[0].get("Parts", [])
                            if len(parts) == 1 and parts[0].get("Param", {}).get("Value") == "@":
                                runs_args.append(True)
                walk(node.get("Body"), look)
                if runs_args:
                    self.wrappers.add(node["Name"]["Value"])
            if kind == "CallExpr":
                args = [literal(a) for a in node.get("Args", [])]
                if args and args[0] == "set":
                    if "u" in short_flags(args[1:]) or "nounset" in args:
                        self.nounset = True
                if args and args[0] == "read" and "a" in short_flags(args[1:]):
                    # The array after -a (or the last word): empty for empty input.
                    self.maybe_empty.update(a for a in args[1:] if a and re.fullmatch(r"[A-Za-z_]\w*", a))
                for assign in node.get("Assigns", []):
                    array = assign.get("Array")
                    if array is not None and not array.get("Elems") and not assign.get("Append"):
                        self.maybe_empty.add(assign["Name"]["Value"])
            if kind == "DeclClause":
                flags = set()
                for arg in node.get("Args", []):
                    text = literal(arg.get("Value")) if arg.get("Value") and not arg.get("Name") else None
                    if text and text.startswith("-"):
                        flags.update(text[1:])
                    elif arg.get("Name") and "a" in flags:
                        array = arg.get("Array")
                        if arg.get("Value") is None and (array is None or not array.get("Elems")):
                            self.maybe_empty.add(arg["Name"]["Value"])

        walk(tree, prepass)
        self.guarded = []
        walk(tree, self.visit)
        return self.findings

    # ---- the rules ---------------------------------------------------------

    def visit(self, node, path):
        kind = node.get("Type")
        if kind == "CallExpr":
            self.call(node)
        elif kind == "DeclClause":
            self.declaration(node)
        elif kind == "BinaryCmd" and node.get("Op") == OPS["pipe-both"]:
            self.find(node, "pipe-both")
        elif kind == "CoprocClause":
            self.find(node, "coproc")
        elif kind == "TestClause":
            def tests(inner, _p):
                if inner.get("Type") == "UnaryTest" and inner.get("Op") == OPS["test-v"]:
                    self.find(node, "test-v")
                if inner.get("Type") == "UnaryTest" and inner.get("Op") == OPS["test-R"]:
                    self.find(node, "nameref")
            walk(node.get("X"), tests)
        elif kind == "CaseClause":
            for item in node.get("Items", []):
                if item.get("Op") in OPS["fallthrough"]:
                    self.find(node, "case-fallthrough")
        elif kind == "ParamExp":
            self.parameter(node, path)
        elif kind == "Lit" and node.get("Value") is not None:
            # Only a word's unquoted literal parts brace-expand.
            if path and not any(p.get("Type") in ("DblQuoted", "SglQuoted") for p in path[-1:]):
                if re.search(r"\{-?\d+\.\.-?\d+\.\.-?\d+\}|\{-?0\d+\.\.-?\d+\}", node["Value"]):
                    self.find(node, "brace-step")
        if "Redirs" in node:
            for redirect in node["Redirs"] or []:
                if redirect.get("Op") == OPS["append-both"]:
                    self.find(redirect, "append-both")
                number = (redirect.get("N") or {}).get("Value", "")
                if number.startswith("{"):
                    self.find(redirect, "fd-variable")
        for assign in node.get("Assigns", []) if kind == "CallExpr" else []:
            if self.negative(assign.get("Index")):
                self.find(node, "negative-subscript")

    def negative(self, index):
        if not isinstance(index, dict):
            return False
        if index.get("Type") == "UnaryArithm" and index.get("Op") == OPS["minus"]:
            return True
        text = literal(index) if index.get("Type") == "Word" else None
        return bool(text and re.fullmatch(r"-\s*\d+", text))

    def parameter(self, node, path):
        name = (node.get("Param") or {}).get("Value", "")
        exp = node.get("Exp") or {}
        if exp.get("Op") in OPS["case-modify"]:
            self.find(node, "case-modify")
        if exp.get("Op") == OPS["at-exp"]:
            self.find(node, "transform")
        if self.negative(node.get("Index")):
            self.find(node, "negative-subscript")
        length = (node.get("Slice") or {}).get("Length")
        if self.negative(length):
            self.find(node, "negative-length")
        if name in BASH4_VARIABLES:
            self.find(node, "bash4-variable", "$" + name)
        index = literal(node.get("Index")) if isinstance(node.get("Index"), dict) else None
        if (self.nounset and name in self.maybe_empty and index in ("@", "*") and not node.get("Length")
                and not exp and not self.is_guarded(name, node, path)):
            self.find(node, "empty-array-nounset", name)

    def is_guarded(self, name, node, path):
        """Inside ${name[@]+...}, or in the branch of a test of ${#name[@]}."""
        def mentions_length(tree):
            found = []

            def look(inner, _p):
                if inner.get("Type") == "ParamExp" and inner.get("Length") and \
                        (inner.get("Param") or {}).get("Value") == name:
                    found.append(True)
            walk(tree, look)
            return bool(found)

        for i, ancestor in enumerate(path):
            kind = ancestor.get("Type")
            if kind == "ParamExp" and (ancestor.get("Param") or {}).get("Value") == name and \
                    (ancestor.get("Exp") or {}).get("Op") == OPS["plus-exp"]:
                return True
            if kind == "IfClause" and mentions_length(ancestor.get("Cond")):
                # Only the branch taken when the test holds.
                below = path[i + 1] if i + 1 < len(path) else node
                if any(below is stmt or below is stmt.get("Cmd") for stmt in ancestor.get("Then", [])):
                    return True
            if kind == "BinaryCmd" and ancestor.get("Op") == OPS["and"] and mentions_length(ancestor.get("X")):
                return True
        return False

    def declaration(self, node):
        variant = (node.get("Variant") or {}).get("Value", "")
        for arg in node.get("Args", []):
            text = literal(arg.get("Value")) if arg.get("Value") is not None and not arg.get("Name") else None
            if not text or not text.startswith("-"):
                continue
            flags = set(text[1:])
            if "A" in flags:
                self.find(node, "assoc-array")
            if "n" in flags:
                self.find(node, "nameref")
            if flags & {"l", "u"}:
                self.find(node, "case-modify")
            if "g" in flags and variant in ("declare", "typeset"):
                self.find(node, "declare-g")

    def call(self, node):
        words = [literal(a) for a in node.get("Args", [])]
        nodes = node.get("Args", [])
        # Skip what only runs the command after it: env and its assignments,
        # xargs and its options, the script's own wrappers.
        i = 0
        wrapped = {}
        while i < len(words) and words[i] in self.wrappers:
            wrapper = words[i].rsplit("/", 1)[-1]
            options = wrapped.setdefault(wrapper, [])
            i += 1
            while i < len(words) and words[i] is not None and (
                    words[i].startswith("-") or (wrapper == "env" and "=" in words[i])):
                options.append(words[i])
                if wrapper == "env" and words[i] in ("-u", "-C", "-S"):
                    i += 1
                i += 1
        if "xargs" in wrapped:
            own = wrapped["xargs"]
            if short_flags(own) & {"r", "d", "a"} or {w.split("=")[0] for w in own} & {
                    "--no-run-if-empty", "--delimiter", "--arg-file"}:
                self.find(node, "xargs-gnu")
        if i >= len(words):
            return
        command, args = words[i], words[i + 1:]
        if command is None:
            return
        command = command.rsplit("/", 1)[-1]
        flags = short_flags(args)
        longs = {a.split("=", 1)[0] for a in args if a and a.startswith("--")}

        if command in ("mapfile", "readarray"):
            self.find(node, "mapfile")
        elif command == "shopt" and flags & {"s", "u"}:
            for option in args:
                if option in BASH4_SHOPT:
                    self.find(node, "shopt-bash4", option)
        elif command in ("test", "[") and "-v" in args:
            self.find(node, "test-v")
        elif command == "wait" and flags & {"n", "f", "p"}:
            self.find(node, "wait-n")
        elif command == "read" and flags & {"N", "i"}:
            self.find(node, "read-bash4")
        elif command == "printf" and any(a and re.search(r"%(-?\d*)\([^)]*\)T", a) for a in args):
            self.find(node, "printf-time")
        elif command in GNU_COMMANDS:
            self.find(node, "gnu-command", command)
        elif command == "sed":
            self.sed(node, args, flags, longs)
        elif command == "stat" and ("c" in flags or longs & {"--format", "--printf"}):
            self.find(node, "stat-c")
        elif command == "date":
            if flags & {"d", "I"} or longs & {"--date", "--iso-8601", "--rfc-3339"}:
                self.find(node, "date-d")
            if any(a and a.startswith("+") and "%N" in a for a in args):
                self.find(node, "date-N")
        elif command == "grep" and ("P" in flags or "--perl-regexp" in longs):
            self.find(node, "grep-P")
        elif command == "find":
            self.find_command(node, args)
        if command == "base64" and ("w" in flags or "--wrap" in longs):
            self.find(node, "base64-w")
        if command == "readlink" and (flags & {"f", "e", "m"} or any(l.startswith("--canonicalize") for l in longs)):
            self.find(node, "readlink-f")
        if command == "head":
            for j, arg in enumerate(args):
                nxt = args[j + 1] if j + 1 < len(args) else None
                if (arg in ("-n", "-c") and nxt and re.fullmatch(r"-\d+", nxt)) or \
                        (arg and re.fullmatch(r"-[nc]-\d+", arg)):
                    self.find(node, "head-negative")
        if command in ("cp", "mv", "install", "ln") and ("t" in flags or "--target-directory" in longs):
            self.find(node, "target-directory")
        if (command == "ln" and "r" in flags) or (command == "install" and "D" in flags):
            self.find(node, "target-directory")
        if command == "mktemp" and longs & {"--tmpdir", "--suffix"}:
            self.find(node, "mktemp-gnu")
        if command in ("awk", "gawk"):
            for arg in args:
                if arg and GAWK_NAMES.search(arg):
                    self.find(node, "awk-gnu", GAWK_NAMES.search(arg).group(1))
                    break

    def sed(self, node, args, flags, longs):
        # -i with its suffix in the same word (-i.bak) is the portable form;
        # -i alone, or ending a cluster of letters, reads differently.
        if any(a and re.fullmatch(r"-[A-Za-z]*i[A-Za-z]*", a) for a in args if a != "--") or "--in-place" in longs:
            self.find(node, "sed-in-place")
        if "r" in flags or "--regexp-extended" in longs:
            self.find(node, "sed-r")
        if "z" in flags or longs & {"--null-data", "--zero-terminated", "--separate", "--debug", "--sandbox"}:
            self.find(node, "sed-gnu-option")
        extended = "E" in flags or "r" in flags
        # The scripts: each -e's word, or the first operand.
        scripts = []
        j = 0
        operands = []
        while j < len(args):
            arg = args[j]
            if arg in ("-e", "--expression"):
                if j + 1 < len(args):
                    scripts.append(args[j + 1])
                j += 2
                continue
            if arg == "-f":
                j += 2
                continue
            if arg is None or not arg.startswith("-"):
                operands.append(arg)
            j += 1
        if not scripts and operands:
            scripts.append(operands[0])
        pattern = r"\\[sSwW]" if extended else r"\\[sSwW+?|]"
        if any(s and re.search(pattern, s) for s in scripts):
            self.find(node, "sed-gnu-regex")

    def find_command(self, node, args):
        j = 0
        # BSD find's own options come before the path.
        while j < len(args) and args[j] in ("-H", "-L", "-P", "-E", "-X", "-d", "-s", "-x", "-f"):
            j += 2 if args[j] == "-f" else 1
        if j < len(args) and args[j] is not None and (args[j].startswith("-") or args[j] in ("(", "!")):
            self.find(node, "find-no-path")
        for arg in args:
            if arg in FIND_GNU:
                self.find(node, "find-gnu", arg)


# ---- what the Mac runs --------------------------------------------------------

def runs_on_macos(job):
    runs_on = job.get("runs-on")
    labels = runs_on if isinstance(runs_on, list) else [runs_on]
    text = " ".join(str(label) for label in labels)
    if "${{" in text:
        # A matrix value: the labels the matrix gives, or, unknown, checked.
        matrix = (job.get("strategy") or {}).get("matrix") or {}
        values = json.dumps(matrix)
        return "macos" in values or not matrix
    return "macos" in text


def workflow_blocks(path):
    """(name, text, first line) of each run: block of a macOS job."""
    with open(path) as handle:
        source = handle.read()
    workflow = yaml.safe_load(source)
    lines = source.splitlines()
    blocks = []
    for job_name, job in (workflow.get("jobs") or {}).items():
        if not runs_on_macos(job):
            continue
        shell = ((job.get("defaults") or {}).get("run") or {}).get("shell", "bash")
        for number, step in enumerate(job.get("steps") or []):
            if "run" not in step or step.get("shell", shell) not in ("bash", "sh"):
                continue
            text = re.sub(r"\$\{\{.*?\}\}", "GITHUB_EXPRESSION", step["run"])
            # The block's first line in the file, for the messages.
            first = step["run"].splitlines()[0].strip() if step["run"].strip() else ""
            start = next((n for n, line in enumerate(lines) if first and first in line), 0)
            label = "%s: job %s, step %s" % (os.path.relpath(path, ROOT), job_name, step.get("name", number + 1))
            blocks.append((label, text, start))
    return blocks


def named_scripts(text):
    """Paths ending in .sh that a script names as words."""
    try:
        tree = shfmt_tree(text)
    except Finding:
        return []
    found = []

    def look(node, _p):
        if "Parts" in node and node.get("Type") is None:
            word = literal(node)
            if word and word.endswith(".sh") and not word.startswith("-"):
                found.append(word)
    walk(tree, look)
    return found


def mac_sources():
    """(label, text, line offset) of everything the Mac runs, and the files found."""
    sources = []
    for path in sorted(glob.glob(os.path.join(ROOT, ".github", "workflows", "*.y*ml"))):
        sources.extend(workflow_blocks(path))
    files = sorted(os.path.relpath(p, ROOT) for p in glob.glob(os.path.join(ROOT, "tests", "scripts", "*.sh")))
    texts = [text for _, text, _ in sources]
    seen = set()
    queue = list(files)
    for text in texts:
        queue.extend(named_scripts(text))
    while queue:
        name = os.path.normpath(queue.pop(0))
        if name in seen or not os.path.isfile(os.path.join(ROOT, name)):
            continue
        seen.add(name)
        with open(os.path.join(ROOT, name)) as handle:
            text = handle.read()
        sources.append((name, text, 0))
        queue.extend(named_scripts(text))
    return sources, seen


def report(label, findings):
    for line, rule, detail in findings:
        message = RULES.get(rule, rule if rule != "parse" else detail)
        extra = " (%s)" % detail if detail and rule != "parse" else ""
        print("mac-shell-check: %s:%d: %s%s: %s" % (label, line, rule, extra, message))


def check_sources(sources):
    failed = 0
    for label, text, offset in sources:
        findings = Checker(label, text, offset).run()
        report(label, findings)
        failed += len(findings)
    return failed


def canaries():
    """Each section of canaries.sh gives exactly its rule; canaries.yml its."""
    failures = 0
    path = os.path.join(HERE, "canaries.sh")
    with open(path) as handle:
        text = handle.read()
    sections = re.split(r"^# canary: ", text, flags=re.M)[1:]
    caught = set()
    for section in sections:
        head, _, body = section.partition("\n")
        expected = head.split()[0]
        if expected != "clean" and expected not in RULES:
            print("mac-shell-check: canary of an unknown rule %s" % expected)
            failures += 1
            continue
        found = {rule for _, rule, _ in Checker("canary " + head, body).run()}
        wanted = set() if expected == "clean" else {expected}
        if found != wanted:
            print("mac-shell-check: canary \"%s\" gave %s, not %s" % (head.strip(), sorted(found) or "nothing",
                                                                   sorted(wanted) or "nothing"))
            failures += 1
        caught |= found
    missing = set(RULES) - caught
    if missing:
        print("mac-shell-check: no canary shows %s" % ", ".join(sorted(missing)))
        failures += 1
    blocks = workflow_blocks(os.path.join(HERE, "canaries.yml"))
    found = [rule for label, text, _ in blocks for _, rule, _ in Checker(label, text).run()]
    if found != ["mapfile"] or len(blocks) != 1:
        print("mac-shell-check: canaries.yml gave %s from %d blocks, not mapfile from its one macOS block"
              % (found, len(blocks)))
        failures += 1
    print("mac-shell-check: %d canaries, %d passed, %d failed" % (len(sections) + 1, len(sections) + 1 - failures,
                                                                   failures))
    return failures


def main(argv):
    global OPS
    OPS = learn_operators()
    if argv[1:2] == ["--canaries"]:
        return 1 if canaries() else 0
    if argv[1:]:
        sources = []
        for name in argv[1:]:
            with open(name) as handle:
                sources.append((name, handle.read(), 0))
        return 1 if check_sources(sources) else 0
    sources, files = mac_sources()
    failed = check_sources(sources)
    for name in MUST_FIND:
        if name not in files:
            print("mac-shell-check: %s is not among the scripts found: the Mac runs it" % name)
            failed += 1
    print("mac-shell-check: %d scripts and run blocks the Mac runs (%s), %d findings"
          % (len(sources), ", ".join(sorted(files)), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
