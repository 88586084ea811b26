#!/usr/bin/python3
"""Checks a generated history of the simulated calendar store against dateutil.

A working life, the same on every run: 15 years (2011 to 2025) of a few
hundred finished series, ended by COUNT or by UNTIL, daily to yearly, plain
and with BY parts, in zones of the system's zoneinfo (named by TZID alone), in
a file's own VTIMEZONE, in UTC and floating, timed and all-day; and a few live
series that go on past it (a daily stand-up on weekdays, a review every other
week, a monthly and a yearly one, a rule by the hour). The helper is asked for
every month of the last two years (2024 and 2025) and for every whole year
from 2011 to 2026, and must give exactly the occurrences that
python3-dateutil's rrule (an implementation independent of libical) and
Python's zoneinfo give: no occurrence missing, none too many, and never
"too-large" (the history costs the rule budget next to nothing).

DTSTART is always an occurrence of its rule here, so that dateutil's COUNT is
RFC 5545's. A rule runs on DTSTART's wall clock; each occurrence is read in
DTSTART's zone with fold=0 (RFC 5545's reading of skipped and repeated
times); an UNTIL in UTC bounds the instants, a floating one the wall-clock
times.

Usage: /usr/bin/python3 tools/rrule-check/history.py path/to/native-helper
"""
import os
import random
import sys
import tempfile
import zoneinfo
from datetime import datetime, timedelta, timezone

from dateutil.rrule import rrulestr

import helper_replies

LOCAL = "Europe/Berlin"  # the helper's TZ: floating times and all-day events
ZONES = ["Europe/Berlin", "America/New_York", "Asia/Kolkata", "Australia/Sydney", "America/Sao_Paulo"]
OWN_ZONE = ("Custom/Berlin", "Europe/Berlin")  # a VTIMEZONE of the file's own, and the zone it copies
UTC = timezone.utc
HORIZON = datetime(2027, 1, 1)  # no query reaches further

BERLIN_VTIMEZONE = (
    "BEGIN:VTIMEZONE\r\nTZID:Custom/Berlin\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
    "DTSTART:19810329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nBEGIN:STANDARD\r\n"
    "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nDTSTART:19961027T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
    "END:STANDARD\r\nEND:VTIMEZONE\r\n")

# Rules without COUNT or UNTIL: those the store walks itself, then those
# libical walks.
PLAIN = ["FREQ=DAILY", "FREQ=DAILY;INTERVAL=2", "FREQ=WEEKLY", "FREQ=WEEKLY;BYDAY=MO,WE",
         "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH", "FREQ=WEEKLY;INTERVAL=3", "FREQ=MONTHLY", "FREQ=MONTHLY;INTERVAL=2",
         "FREQ=YEARLY"]
OTHER = ["FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", "FREQ=MONTHLY;BYDAY=2TU", "FREQ=MONTHLY;BYMONTHDAY=-1",
         "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU",
         "FREQ=WEEKLY;BYDAY=MO,WE;BYHOUR=9,15", "FREQ=MONTHLY;INTERVAL=3;BYDAY=1MO,-1MO",
         "FREQ=YEARLY;BYMONTH=6,12;BYMONTHDAY=1,15", "FREQ=HOURLY;INTERVAL=5;BYDAY=SA"]
LIVE = [
    ("standup", "Europe/Berlin", datetime(2015, 1, 5, 9, 15), "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", False),
    ("review", "America/New_York", datetime(2016, 1, 7, 14, 0), "FREQ=WEEKLY;INTERVAL=2;BYDAY=TH", False),
    ("board", "UTC", datetime(2012, 1, 2, 16, 0), "FREQ=MONTHLY;BYDAY=1MO;COUNT=300", False),
    ("birthday", None, datetime(2011, 4, 2), "FREQ=YEARLY", True),
    ("backup", "Asia/Kolkata", datetime(2018, 1, 6, 1, 30), "FREQ=HOURLY;INTERVAL=5;BYDAY=SA,SU", False),
    ("rent", None, datetime(2013, 1, 31, 8, 0), "FREQ=MONTHLY;COUNT=400", False),
]


def zone_of(name):
    return zoneinfo.ZoneInfo(name if name != OWN_ZONE[0] else OWN_ZONE[1])


def instant(wall, zone, all_day):
    """The instant (UTC, naive) a wall-clock time of the series is read at."""
    if zone == "UTC":
        return wall
    z = zoneinfo.ZoneInfo(LOCAL) if zone is None or all_day else zone_of(zone)
    return wall.replace(tzinfo=z, fold=0).astimezone(UTC).replace(tzinfo=None)


def text(t, all_day):
    return t.strftime("%Y%m%d") if all_day else t.strftime("%Y%m%dT%H%M%S")


def expand(dtstart, rule, all_day):
    return list(rrulestr(f"DTSTART:{text(dtstart, all_day)}\nRRULE:{rule}", forceset=False).between(
        dtstart, HORIZON, inc=True))


def generate(r):
    series = []  # (uid, zone, dtstart, rule, all_day, expected walls)
    for i in range(300):
        all_day = r.random() < 0.15
        zone = None if all_day else r.choice(ZONES + ["UTC", None, OWN_ZONE[0]])
        base = r.choice(PLAIN if r.random() < 0.5 else OTHER)
        if all_day and "BYHOUR" in base or all_day and "HOURLY" in base:
            base = r.choice(PLAIN)
        first_day = datetime(2011, 1, 1) + timedelta(days=r.randrange(15 * 365 - 60))
        candidate = first_day if all_day else first_day.replace(hour=r.randrange(7, 20), minute=r.choice([0, 30]))
        if "BYHOUR" in base:
            candidate = candidate.replace(minute=0)
        # DTSTART is the rule's first occurrence from the day drawn.
        dtstart = rrulestr(f"DTSTART:{text(candidate, all_day)}\nRRULE:{base}").after(candidate, inc=True)
        if dtstart is None or dtstart.year > 2025:
            continue
        walls = expand(dtstart, base, all_day)
        if r.random() < 0.5:
            count = r.randrange(2, 60)
            walls = [w for w in walls[:count]]
            if walls[-1].year > 2025 or len(walls) < count:
                continue
            rule = f"{base};COUNT={count}"
        else:
            end = dtstart + timedelta(days=r.randrange(20, 3 * 365))
            if end.year > 2025:
                end = datetime(2025, 12, 1, 12)
            if all_day:
                until = end.strftime("%Y%m%d")
                walls = [w for w in walls if w.date() <= end.date()]
            elif zone is None:
                until = end.strftime("%Y%m%dT%H%M%S")
                walls = [w for w in walls if w <= end]
            else:
                # In UTC, as a zoned (or UTC) DTSTART has it: it bounds the instants.
                until = end.strftime("%Y%m%dT%H%M%SZ")
                walls = [w for w in walls if instant(w, zone, False) <= end]
            rule = f"{base};UNTIL={until}"
        series.append((f"h{i}", zone, dtstart, rule, all_day, walls))
    for uid, zone, dtstart, rule, all_day in LIVE:
        walls = expand(dtstart, rule.split(";COUNT=")[0], all_day)
        if ";COUNT=" in rule:
            walls = walls[:int(rule.split(";COUNT=")[1])]
        series.append((uid, zone, dtstart, rule, all_day, walls))
    return series


def vevent(uid, zone, dtstart, rule, all_day):
    if all_day:
        start = f"DTSTART;VALUE=DATE:{text(dtstart, True)}"
    elif zone == "UTC":
        start = f"DTSTART:{text(dtstart, False)}Z"
    elif zone is None:
        start = f"DTSTART:{text(dtstart, False)}"
    else:
        start = f"DTSTART;TZID={zone}:{text(dtstart, False)}"
    length = "" if all_day else "DURATION:PT1H\r\n"
    return f"BEGIN:VEVENT\r\nUID:{uid}\r\nSUMMARY:{uid}\r\n{start}\r\n{length}RRULE:{rule}\r\nEND:VEVENT\r\n"


def occurrences(series):
    """(id, start, end) of every occurrence, as instants (naive UTC)."""
    out = []
    for uid, zone, dtstart, rule, all_day, walls in series:
        calendar = "life/live" if uid[0] != "h" else f"life/history{int(uid[1:]) % 3}"
        for w in walls:
            start = instant(w, zone, all_day)
            # An all-day event ends a second before the next local midnight (macOS 13 on).
            end = instant(w + timedelta(days=1), zone, True) - timedelta(seconds=1) if all_day else \
                start + timedelta(hours=1)
            out.append((f"{calendar}:{uid}", start, end))
    return out


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    binary = sys.argv[1]
    series = generate(random.Random(39))
    with tempfile.TemporaryDirectory() as world:
        files = {}
        for s in series:
            uid = s[0]
            folder = "live" if uid[0] != "h" else f"history{int(uid[1:]) % 3}"
            name = f"{folder}/{int(uid[1:]) % 7 if uid[0] == 'h' else 0}.ics"
            files.setdefault(name, []).append(vevent(*s[:5]))
        for name, events in files.items():
            path = os.path.join(world, "calendars", "life", name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", newline="") as f:
                f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//check//EN\r\n" + BERLIN_VTIMEZONE +
                        "".join(events) + "END:VCALENDAR\r\n")
        ranges = [(datetime(y, m, 1), datetime(y + m // 12, m % 12 + 1, 1)) for y in (2024, 2025) for m in range(1, 13)]
        ranges += [(datetime(y, 1, 1), datetime(y + 1, 1, 1)) for y in range(2011, 2027)]
        requests = [{"id": i, "type": "calendar.events", "from": f"{a:%Y-%m-%dT%H:%M:%SZ}",
                     "to": f"{b:%Y-%m-%dT%H:%M:%SZ}"} for i, (a, b) in enumerate(ranges)]
        replies = helper_replies.replies(binary, world, requests, LOCAL, 240)
        if replies is None:
            return 1
    every = occurrences(series)
    failures = 0
    total = 0
    for i, (a, b) in enumerate(ranges):
        expected = sorted((uid, s) for uid, s, e in every if s < b and (e > a or (e == s and s >= a)))
        reply = replies.get(i, {})
        if "result" not in reply:
            print(f"{a:%Y-%m} to {b:%Y-%m}: no result: {reply}")
            failures += 1
            continue
        ours = sorted((e["id"], datetime.strptime(e["start"], "%Y-%m-%dT%H:%M:%SZ")) for e in reply["result"])
        total += len(ours)
        if ours != expected:
            failures += 1
            only_ours = sorted(set(ours) - set(expected))
            only_theirs = sorted(set(expected) - set(ours))
            print(f"{a:%Y-%m-%d} to {b:%Y-%m-%d}: {len(ours)} from the helper, {len(expected)} from dateutil")
            print("    only the helper:  " + " ".join(f"{u}@{s:%Y-%m-%dT%H:%M}" for u, s in only_ours[:6]))
            print("    only dateutil:    " + " ".join(f"{u}@{s:%Y-%m-%dT%H:%M}" for u, s in only_theirs[:6]))
    finished = sum(1 for s in series if s[0][0] == "h")
    print(f"{finished} finished series and {len(series) - finished} live ones, {len(ranges)} ranges, "
          f"{total} occurrences: {len(ranges) - failures} agree, {failures} differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
