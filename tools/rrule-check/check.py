#!/usr/bin/python3
"""Checks the simulated calendar store's recurrence rules against dateutil.

Runs the helper on a world of one calendar per rule (floating times, TZ=UTC)
and asks for each rule's occurrences over the years after its DTSTART; then
expands the same rule with python3-dateutil's rrule (Debian's package, which
scripts/setup.sh installs: an implementation independent of libical) and
compares the two. DTSTART counts as an occurrence in both, as RFC 5545 says.

Rules where the two are known to differ are listed in KNOWN_DIFFERENCES with
the reason; the store's answer for them is pinned by the unit test
SimCalendarTest.WeekNumbersByTheIsoWeeks. Any other difference fails.

Usage: /usr/bin/python3 tools/rrule-check/check.py path/to/native-helper
"""
import os
import sys
import tempfile
from datetime import datetime, timedelta

from dateutil.rrule import rrulestr

import helper_replies

# (DTSTART, RRULE, years to look at)
CASES = [
    # By week number (FREQ=YEARLY only, as RFC 5545 allows).
    ("19970512T090000", "FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO", 8),
    ("20191230T090000", "FREQ=YEARLY;BYWEEKNO=1;BYDAY=MO", 12),
    ("20240101T090000", "FREQ=YEARLY;BYWEEKNO=1;BYDAY=MO;WKST=SU", 12),
    ("20200101T090000", "FREQ=YEARLY;BYWEEKNO=-53;BYDAY=MO", 12),
    ("20200101T090000", "FREQ=YEARLY;BYWEEKNO=-1;BYDAY=SU", 12),
    ("20200101T090000", "FREQ=YEARLY;BYWEEKNO=53;BYDAY=TH,FR,SA,SU", 12),
    ("20260513T100000", "FREQ=YEARLY;BYWEEKNO=20", 6),
    ("20200101T090000", "FREQ=YEARLY;BYWEEKNO=10,20;BYDAY=WE;BYHOUR=8,17", 6),
    ("20200101T090000", "FREQ=YEARLY;BYWEEKNO=2;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", 8),
    ("20200131T090000", "FREQ=YEARLY;INTERVAL=2;BYWEEKNO=5;BYDAY=FR", 12),
    ("20200101T090000", "FREQ=YEARLY;BYWEEKNO=1,52;BYDAY=SA;WKST=SA", 10),
    ("20200101T090000", "FREQ=YEARLY;BYWEEKNO=9;BYDAY=MO,SU;BYMONTH=3", 12),
    # Other BY parts, which libical expands.
    ("20200131T090000", "FREQ=MONTHLY;BYDAY=-1FR", 3),
    ("20200131T090000", "FREQ=MONTHLY;BYMONTHDAY=-1", 3),
    ("20200131T090000", "FREQ=MONTHLY;BYMONTHDAY=31", 3),
    ("20200409T090000", "FREQ=YEARLY;BYYEARDAY=100,-1", 6),
    ("20200102T090000", "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH;WKST=SU", 2),
    ("20200131T090000", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-2", 3),
    ("20200329T090000", "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", 10),
    ("20200229T090000", "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=29", 12),
    ("20200113T090000", "FREQ=YEARLY;BYMONTH=1,7;BYDAY=2MO", 6),
    ("20200104T000000", "FREQ=HOURLY;INTERVAL=5;BYDAY=SA", 1),
    ("20200106T090000", "FREQ=WEEKLY;BYDAY=MO,WE;COUNT=9", 1),
    ("20200101T090000", "FREQ=YEARLY;BYMONTH=6;BYMONTHDAY=1,15;BYHOUR=9,18", 4),
    ("20200101T090000", "FREQ=MONTHLY;INTERVAL=3;BYDAY=1MO,-1MO", 4),
    # The series of the calendar benchmark's generated world (bench/calendar_bench.cpp).
    ("20240101T100000", "FREQ=WEEKLY;BYDAY=MO,TH;UNTIL=20281231T230000", 6),
    ("20240103T160000", "FREQ=WEEKLY;BYDAY=WE,MO;UNTIL=20281231T230000", 6),
]

# Weekly rules of plain weekdays, which the store walks itself, with weeks
# from each day (WKST matters where INTERVAL skips weeks; libical reads it
# wrong) and DTSTARTs on a Monday, a Saturday at midnight and a late Sunday.
for _dtstart in ("20240226T093000", "20240302T000000", "20240303T230000"):
    for _interval in (2, 3):
        for _wkst in ("SU", "TU", "WE", "TH", "FR", "SA"):
            for _days in ("", ";BYDAY=MO", ";BYDAY=SU,MO", ";BYDAY=TU,TH", ";BYDAY=FR,WE,MO"):
                CASES.append((_dtstart, f"FREQ=WEEKLY;INTERVAL={_interval}{_days};WKST={_wkst}", 1))
CASES += [
    ("20240226T093000", "FREQ=WEEKLY;INTERVAL=2;BYDAY=SU,MO;WKST=TU;COUNT=7", 1),
    ("20240228T093000", "FREQ=WEEKLY;INTERVAL=3;BYDAY=SA,TU;WKST=WE;UNTIL=20240801T093000", 1),
    ("20240229T180000", "FREQ=WEEKLY;BYDAY=TH,SA", 2),
    # Plain daily, monthly and yearly rules, which the store walks itself too:
    # months without the 31st and years without 29 February are passed over.
    ("20240131T093000", "FREQ=MONTHLY", 2),
    ("20240131T093000", "FREQ=MONTHLY;INTERVAL=2;COUNT=9", 3),
    ("20240229T180000", "FREQ=YEARLY", 13),
    ("20240229T180000", "FREQ=YEARLY;INTERVAL=3;UNTIL=20400301T000000", 17),
    ("20240229T180000", "FREQ=DAILY;INTERVAL=3", 1),
]

# Where dateutil is not RFC 5545 (or reads an unclear passage otherwise), and
# the store keeps to the RFC with the weeks of ISO 8601.
KNOWN_DIFFERENCES = {
    "FREQ=YEARLY;BYWEEKNO=-53;BYDAY=MO":
        "dateutil keeps a week's days within one calendar year, so week -53 of a 53-week year (its week 1) "
        "loses the Monday that falls in December of the year before",
    "FREQ=YEARLY;BYWEEKNO=53;BYDAY=TH,FR,SA,SU":
        "dateutil gives 1 and 2 January 2022 as days of week 53 of 2021, which has 52 weeks (ISO 8601: they are in "
        "its week 52); it reckons the previous year's weeks with the length of the current year",
    "FREQ=YEARLY;BYWEEKNO=20":
        "dateutil gives all seven days of the week; RFC 5545 takes the day missing from the rule from DTSTART",
}


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    binary = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as world:
        requests = []
        for i, (dtstart, rule, years) in enumerate(CASES):
            folder = os.path.join(world, "calendars", "rules", f"case{i:02d}")
            os.makedirs(folder)
            with open(os.path.join(folder, "e.ics"), "w", newline="") as f:
                f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//check//EN\r\nBEGIN:VEVENT\r\n"
                        f"UID:case{i}\r\nDTSTART:{dtstart}\r\nRRULE:{rule}\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
            start = datetime.strptime(dtstart, "%Y%m%dT%H%M%S")
            end = start.replace(year=start.year + years, day=min(start.day, 28))
            requests.append({"id": i, "type": "calendar.events", "calendars": [f"rules/case{i:02d}"],
                             "from": start.strftime("%Y-%m-%dT%H:%M:%SZ"), "to": end.strftime("%Y-%m-%dT%H:%M:%SZ")})
        replies = helper_replies.replies(binary, world, requests, "UTC", 120)
        if replies is None:
            return 1
        print(f"{'rule':<60} {'helper':>6} {'dateutil':>8}  verdict")
        for i, (dtstart, rule, years) in enumerate(CASES):
            request = requests[i]
            ours = sorted(datetime.strptime(e["start"], "%Y-%m-%dT%H:%M:%SZ") for e in replies[i]["result"])
            start = datetime.strptime(request["from"], "%Y-%m-%dT%H:%M:%SZ")
            end = datetime.strptime(request["to"], "%Y-%m-%dT%H:%M:%SZ")
            expanded = rrulestr(f"DTSTART:{dtstart}\nRRULE:{rule}")
            theirs = set(t for t in expanded.between(start, end - timedelta(seconds=1), inc=True))
            first = datetime.strptime(dtstart, "%Y%m%dT%H%M%S")
            if "COUNT=" in rule:
                # COUNT counts DTSTART even where the rule does not give it.
                theirs = set(list(rrulestr(f"DTSTART:{dtstart}\nRRULE:{rule}"))[: int(rule.split("COUNT=")[1])])
            theirs.add(first)
            theirs = sorted(theirs)
            same = ours == theirs
            if same:
                verdict = "same"
            elif rule in KNOWN_DIFFERENCES:
                verdict = "differs, as known: " + KNOWN_DIFFERENCES[rule]
            else:
                verdict = "DIFFERS"
                failures += 1
            print(f"{rule:<60} {len(ours):>6} {len(theirs):>8}  {verdict}")
            if not same:
                only_ours = sorted(set(ours) - set(theirs))
                only_theirs = sorted(set(theirs) - set(ours))
                print("    only the helper:  " + " ".join(t.strftime("%Y-%m-%d %a %H:%M") for t in only_ours[:8]))
                print("    only dateutil:    " + " ".join(t.strftime("%Y-%m-%d %a %H:%M") for t in only_theirs[:8]))
        stale = [r for r in KNOWN_DIFFERENCES if r not in [c[1] for c in CASES]]
        for rule in stale:
            print(f"a known difference names no case: {rule}")
            failures += 1
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
