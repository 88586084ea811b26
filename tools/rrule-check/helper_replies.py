"""Runs the helper on a world and gathers its replies: what the calendar
checks share (check.py, history.py, tools/zone-check/check.py)."""
import json
import os
import subprocess


def replies(binary, world, requests, tz, timeout):
    """The helper's replies by id to `requests`, sent at once to a helper on
    `world` in the zone `tz`; none, with the reason printed, when it does not
    end with status 0 and nothing on standard error."""
    env = dict(os.environ, NATIVE_HELPER_WORLD=world, TZ=tz)
    lines = "".join(json.dumps(r) + "\n" for r in requests)
    done = subprocess.run([binary], input=lines, capture_output=True, text=True, env=env, timeout=timeout)
    if done.returncode != 0 or done.stderr:
        print(f"the helper failed: status {done.returncode}, standard error {done.stderr!r}")
        return None
    out = {}
    for line in done.stdout.splitlines():
        message = json.loads(line)
        if "id" in message:
            out[message["id"]] = message
    return out
