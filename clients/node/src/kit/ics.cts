// iCalendar text (RFC 5545) for the world's calendars: one VEVENT or VTODO a
// file, as a vdir calendar holds them, with the properties the simulated
// Mac's store reads (docs/world.md, "The calendar store" and "Reminders").
import { localDateText } from "./times.cjs";

/** A participant's answer, in the wire's words; written as PARTSTAT. */
export type KitParticipantStatus = "pending" | "accepted" | "declined" | "tentative" | "unknown";
/** A participant's role, in the wire's words; written as ROLE. */
export type KitParticipantRole = "required" | "optional" | "chair" | "nonParticipant" | "unknown";
/** What a participant is, in the wire's words; written as CUTYPE. */
export type KitParticipantKind = "person" | "room" | "resource" | "group" | "unknown";
/** An event's status, in the wire's words; written as STATUS ("none": no STATUS). */
export type KitEventStatus = "none" | "confirmed" | "tentative" | "cancelled";
/** How an event shows the user's time, in the wire's words; written as TRANSP and X-MICROSOFT-CDO-BUSYSTATUS. */
export type KitEventAvailability = "busy" | "free" | "tentative" | "unavailable";

/** The organizer or an attendee of an event. */
export interface ParticipantSpec {
  /** An e-mail address (written as a mailto: URL), or a URL of another scheme as it is ("urn:uuid:..."). */
  email: string;
  /** The name (CN). */
  name?: string;
  /** PARTSTAT: "pending" (NEEDS-ACTION), "accepted", "declined", "tentative"; "unknown" or missing: none. */
  status?: KitParticipantStatus;
  /** ROLE: "required" (REQ-PARTICIPANT), "optional" (OPT-PARTICIPANT), "chair", "nonParticipant"; "unknown": X-UNKNOWN. */
  role?: KitParticipantRole;
  /** CUTYPE: "person" (INDIVIDUAL), "room", "resource", "group", "unknown". */
  kind?: KitParticipantKind;
}

const PARTSTAT: Record<KitParticipantStatus, string | undefined> = {
  pending: "NEEDS-ACTION",
  accepted: "ACCEPTED",
  declined: "DECLINED",
  tentative: "TENTATIVE",
  unknown: undefined,
};
// RFC 5545 has no role "unknown" and reads a missing ROLE as REQ-PARTICIPANT,
// so an unknown role is written as an experimental value no reader knows.
const ROLE: Record<KitParticipantRole, string> = {
  required: "REQ-PARTICIPANT",
  optional: "OPT-PARTICIPANT",
  chair: "CHAIR",
  nonParticipant: "NON-PARTICIPANT",
  unknown: "X-UNKNOWN",
};
const CUTYPE: Record<KitParticipantKind, string> = {
  person: "INDIVIDUAL",
  room: "ROOM",
  resource: "RESOURCE",
  group: "GROUP",
  unknown: "UNKNOWN",
};
const STATUS: Record<KitEventStatus, string | undefined> = {
  none: undefined,
  confirmed: "CONFIRMED",
  tentative: "TENTATIVE",
  cancelled: "CANCELLED",
};
// TRANSP says busy or free; the tentative and out-of-office kinds of busy
// exist only as Outlook's X-MICROSOFT-CDO-BUSYSTATUS, written beside it.
const AVAILABILITY: Record<KitEventAvailability, string[]> = {
  busy: ["TRANSP:OPAQUE"],
  free: ["TRANSP:TRANSPARENT"],
  tentative: ["TRANSP:OPAQUE", "X-MICROSOFT-CDO-BUSYSTATUS:TENTATIVE"],
  unavailable: ["TRANSP:OPAQUE", "X-MICROSOFT-CDO-BUSYSTATUS:OOF"],
};

function known<K extends string, V>(table: Record<K, V>, what: string, value: unknown): V {
  if (typeof value !== "string" || !Object.prototype.hasOwnProperty.call(table, value)) {
    throw new TypeError(`${what} must be one of ${Object.keys(table).map((key) => `"${key}"`).join(", ")}, not ${JSON.stringify(value)}`);
  }
  return table[value as K];
}

/** A TEXT value: backslash, semicolon, comma and line ends escaped. */
export function textValue(text: string): string {
  return text.replace(/\\/g, "\\\\").replace(/;/g, "\\;").replace(/,/g, "\\,").replace(/\r\n|\r|\n/g, "\\n");
}

// A parameter value: quoted when it holds ":", ";" or ",". A parameter value
// can hold no double quote and no control character: those become spaces.
function parameterValue(text: string): string {
  const clean = text.replace(/["\u0000-\u001f\u007f]/g, " ");
  return /[:;,]/.test(clean) ? `"${clean}"` : clean;
}

// A value written as it is (a URL, a rule) must stay on its line.
function oneLine(what: string, value: string): string {
  if (typeof value !== "string" || /[\r\n]/.test(value)) throw new TypeError(`${what} must be text of one line`);
  return value;
}

function addressOf(email: string): string {
  return email.includes(":") ? email : `mailto:${email}`;
}

function participantLine(property: "ORGANIZER" | "ATTENDEE", who: ParticipantSpec): string {
  if (typeof who?.email !== "string" || who.email === "") throw new TypeError(`an ${property.toLowerCase()} needs an email`);
  const parameters: string[] = [];
  if (who.name !== undefined) parameters.push(`CN=${parameterValue(who.name)}`);
  if (who.kind !== undefined) parameters.push(`CUTYPE=${known(CUTYPE, "kind", who.kind)}`);
  if (who.role !== undefined) parameters.push(`ROLE=${known(ROLE, "role", who.role)}`);
  const partstat = who.status === undefined ? undefined : known(PARTSTAT, "status", who.status);
  if (partstat !== undefined) parameters.push(`PARTSTAT=${partstat}`);
  return [property, ...parameters].join(";") + ":" + oneLine("an email", addressOf(who.email));
}

/** An instant as a UTC DATE-TIME: "20260501T093000Z". */
export function icsTime(date: Date): string {
  return date.toISOString().replace(/[-:]/g, "").replace(/\.\d{3}/, "");
}

/** A local date as a DATE: "20260501". */
export function icsDate(date: Date): string {
  return localDateText(date).replace(/-/g, "");
}

// Lines longer than 75 octets are folded (RFC 5545, 3.1), never inside a UTF-8 character.
function folded(line: string): string {
  const bytes = Buffer.from(line, "utf8");
  if (bytes.length <= 75) return line;
  const pieces: string[] = [];
  let start = 0;
  let limit = 75;
  while (start < bytes.length) {
    let end = Math.min(bytes.length, start + limit);
    while (end < bytes.length && ((bytes[end] as number) & 0xc0) === 0x80) end -= 1;
    pieces.push(bytes.subarray(start, end).toString("utf8"));
    start = end;
    limit = 74; // a continuation line starts with a space
  }
  return pieces.join("\r\n ");
}

/** A VCALENDAR holding one component, its lines given without the BEGIN and END. */
export function calendarFile(component: "VEVENT" | "VTODO", lines: string[]): string {
  const all = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//native-helper-client//test kit//EN", `BEGIN:${component}`, ...lines, `END:${component}`, "END:VCALENDAR"];
  return all.map(folded).join("\r\n") + "\r\n";
}

/** What an event says besides its times. */
export interface EventDetails {
  location?: string;
  url?: string;
  notes?: string;
  organizer?: ParticipantSpec;
  attendees?: readonly ParticipantSpec[];
  /** STATUS. */
  status?: KitEventStatus;
  /** TRANSP (and Outlook's busy status for "tentative" and "unavailable"); missing: neither. */
  availability?: KitEventAvailability;
  /** An RRULE, as "FREQ=DAILY;COUNT=5". */
  recurrence?: string;
}

/** What an event's file says, resolved: its times already instants (or local dates, all-day). */
export interface EventFields extends EventDetails {
  uid: string;
  stamp: Date;
  title: string;
  start: Date;
  end: Date;
  allDay: boolean;
}

/** The lines of a VEVENT. */
export function eventLines(event: EventFields): string[] {
  const lines = [`UID:${event.uid}`, `DTSTAMP:${icsTime(event.stamp)}`];
  if (event.allDay) lines.push(`DTSTART;VALUE=DATE:${icsDate(event.start)}`, `DTEND;VALUE=DATE:${icsDate(event.end)}`);
  else lines.push(`DTSTART:${icsTime(event.start)}`, `DTEND:${icsTime(event.end)}`);
  if (event.recurrence !== undefined) lines.push(`RRULE:${oneLine("recurrence", event.recurrence).replace(/^RRULE:/i, "")}`);
  lines.push(`SUMMARY:${textValue(event.title)}`);
  if (event.location !== undefined) lines.push(`LOCATION:${textValue(event.location)}`);
  if (event.url !== undefined) lines.push(`URL:${oneLine("url", event.url)}`);
  if (event.notes !== undefined) lines.push(`DESCRIPTION:${textValue(event.notes)}`);
  const status = event.status === undefined ? undefined : known(STATUS, "status", event.status);
  if (status !== undefined) lines.push(`STATUS:${status}`);
  if (event.availability !== undefined) lines.push(...known(AVAILABILITY, "availability", event.availability));
  if (event.organizer !== undefined) lines.push(participantLine("ORGANIZER", event.organizer));
  for (const attendee of event.attendees ?? []) lines.push(participantLine("ATTENDEE", attendee));
  return lines;
}

/** What a reminder says besides its times. */
export interface ReminderDetails {
  /** 0 (none) to 9. */
  priority?: number;
  notes?: string;
  url?: string;
  /** An RRULE: a recurring reminder. */
  recurrence?: string;
}

/** What a reminder's file says, resolved. */
export interface ReminderFields extends ReminderDetails {
  uid: string;
  stamp: Date;
  title: string;
  due?: Date;
  dueAllDay: boolean;
  completedAt?: Date;
}

/** The lines of a VTODO. */
export function reminderLines(reminder: ReminderFields): string[] {
  const lines = [`UID:${reminder.uid}`, `DTSTAMP:${icsTime(reminder.stamp)}`, `SUMMARY:${textValue(reminder.title)}`];
  if (reminder.due !== undefined) lines.push(reminder.dueAllDay ? `DUE;VALUE=DATE:${icsDate(reminder.due)}` : `DUE:${icsTime(reminder.due)}`);
  if (reminder.completedAt !== undefined) lines.push("STATUS:COMPLETED", `COMPLETED:${icsTime(reminder.completedAt)}`);
  else lines.push("STATUS:NEEDS-ACTION");
  if (reminder.priority !== undefined) lines.push(`PRIORITY:${reminder.priority}`);
  if (reminder.notes !== undefined) lines.push(`DESCRIPTION:${textValue(reminder.notes)}`);
  if (reminder.url !== undefined) lines.push(`URL:${oneLine("url", reminder.url)}`);
  if (reminder.recurrence !== undefined) lines.push(`RRULE:${oneLine("recurrence", reminder.recurrence).replace(/^RRULE:/i, "")}`);
  return lines;
}
