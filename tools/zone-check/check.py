#!/usr/bin/python3
"""Checks the simulated calendar store's time zones against Python's zoneinfo.

Every zone of the system's zoneinfo that Python's zoneinfo lists, every year
from 1970 to 2037: Python finds each change of offset (a grid of weeks, then
halving), and the helper is asked for the instants of wall-clock times around
each change, given with the zone's name as TZID and no VTIMEZONE (so the
store reads the zone from the system's zoneinfo): the last second before the
change, the first after it, and the middle of the hour skipped or repeated,
and noon on 1 July of every year. Python reads a wall-clock time with fold=0,
which is RFC 5545's reading: a skipped time with the offset from before the
change, a repeated one as the first. Both read the same tzdata files, with
implementations of their own (abseil's in the helper). Any difference fails.

Usage: /usr/bin/python3 tools/zone-check/check.py path/to/native-helper
"""
import os
import sys
import tempfile
import zoneinfo
from datetime import datetime, timedelta, timezone

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "rrule-check"))
import helper_replies  # noqa: E402

FIRST_YEAR, LAST_YEAR = 1970, 2037


def wall_changes(zone):
    """The wall-clock times at which fold=0 readings change offset: the
    first second read with the new offset, with the offsets before and after."""
    base = datetime(FIRST_YEAR, 1, 1)
    end = datetime(LAST_YEAR + 1, 1, 1)
    offset = zone.utcoffset
    changes = []
    week = timedelta(weeks=1)
    second = timedelta(seconds=1)
    t = base
    before = offset(t)
    while t < end:
        u = min(t + week, end)
        after = offset(u)
        if after != before:
            lo, hi = t, u  # offset(lo) == before, offset(hi) != before
            while hi - lo > second:
                mid = lo + (hi - lo) // 2
                mid = mid.replace(microsecond=0)
                if offset(mid) == before:
                    lo = mid
                else:
                    hi = mid
            now = offset(hi)
            changes.append((hi, before, now))
            t, before = hi, now
            continue
        t = u
    return changes


def probes(zone):
    walls = set()
    for at, before, after in wall_changes(zone):
        walls.add(at - timedelta(seconds=1))
        walls.add(at)
        # Inside the skipped or repeated hour: it begins at the change's
        # instant read with the smaller of the two offsets.
        step = abs(after - before)
        walls.add(at - step + step // 2)
    for year in range(FIRST_YEAR, LAST_YEAR + 1):
        walls.add(datetime(year, 7, 1, 12))
    return sorted(walls)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    binary = sys.argv[1]
    names = sorted(zoneinfo.available_timezones())
    expected = {}
    with tempfile.TemporaryDirectory() as world:
        requests = []
        for i, name in enumerate(names):
            zone = zoneinfo.ZoneInfo(name)
            walls = probes(zone)
            expected[i] = sorted({(w.replace(tzinfo=zone, fold=0).astimezone(timezone.utc)).strftime("%Y-%m-%dT%H:%M:%SZ")
                                  for w in walls})
            lines = [f"RDATE;TZID={name}:{w:%Y%m%dT%H%M%S}\r\n" for w in walls[1:]]
            folder = os.path.join(world, "calendars", "z", str(i))
            os.makedirs(folder)
            with open(os.path.join(folder, "z.ics"), "w", newline="") as f:
                f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//check//EN\r\nBEGIN:VEVENT\r\nUID:z\r\n"
                        f"DTSTART;TZID={name}:{walls[0]:%Y%m%dT%H%M%S}\r\n" + "".join(lines) +
                        "END:VEVENT\r\nEND:VCALENDAR\r\n")
            requests.append({"id": i, "type": "calendar.events", "calendars": [f"z/{i}"],
                             "from": f"{FIRST_YEAR - 1}-12-01T00:00:00Z", "to": f"{LAST_YEAR + 1}-02-01T00:00:00Z"})
        replies = helper_replies.replies(binary, world, requests, "UTC", 600)
        if replies is None:
            return 1
    failures = 0
    probed = 0
    for i, name in enumerate(names):
        probed += len(expected[i])
        reply = replies.get(i, {})
        if "result" not in reply:
            print(f"{name}: no result: {reply}")
            failures += 1
            continue
        ours = sorted({e["start"] for e in reply["result"]})
        if ours != expected[i]:
            failures += 1
            only_ours = sorted(set(ours) - set(expected[i]))
            only_theirs = sorted(set(expected[i]) - set(ours))
            years = sorted({t[:4] for t in only_ours + only_theirs})
            print(f"{name}: differs in {', '.join(years)}")
            print("    only the helper:  " + " ".join(only_ours[:6]))
            print("    only zoneinfo:    " + " ".join(only_theirs[:6]))
    print(f"{len(names)} zones, {probed} instants: {len(names) - failures} agree, {failures} differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
