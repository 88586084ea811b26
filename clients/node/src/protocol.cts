// The messages of the helper's wire protocol (docs/protocol.md), as TypeScript
// types. Every record member is always present; the types say which can be null.

/**
 * The calendar permission, as "calendar.status" and "calendar.request" give it; the reminders permission, a separate
 * one, as "reminders.status" and "reminders.request" give it, in the same words.
 */
export type CalendarStatus = "notDetermined" | "restricted" | "denied" | "fullAccess" | "writeOnly";

/** The codes of the helper's error replies. */
export type HelperErrorCode = "unknown-type" | "no-access" | "bad-range" | "no-icon" | "bad-path" | "too-large" | "no-memory" | "timed-out";

/**
 * The codes of the errors this client makes itself:
 * - "timeout": no reply within the request's time limit;
 * - "aborted": the request's AbortSignal fired first;
 * - "exited": the helper ended (crashed, was killed, exited, or could not be started) before replying;
 * - "closed": `close()` was called before the reply came;
 * - "bad-argument": an argument the helper could not take (a wrong type, a lone surrogate in a string, a BigInt);
 *   the request was never sent.
 */
export type ClientErrorCode = "timeout" | "aborted" | "exited" | "closed" | "bad-argument";

/**
 * Every code a request can reject with: the codes above, and any other text a newer helper may answer, so that code
 * written for this client keeps compiling and a `switch` has a `default` to go to.
 */
export type ErrorCode = HelperErrorCode | ClientErrorCode | (string & {});

/** The result of "hello". */
export interface HelloResult {
  /** The protocol version. */
  version: 1;
  /** Whether "mic.watch" works on this system (macOS 14.2 and later). */
  micWatch: boolean;
  /** Whether "mic.active" is offered: on every supported system (an older helper leaves it out). */
  micActive: boolean;
}

/** One calendar of "calendar.list". */
export interface CalendarInfo {
  /** The calendar's identifier, for the `calendars` filter of `calendarEvents`. */
  id: string;
  title: string;
  /** The title of the account that holds it; "" when none. */
  account: string;
  /** "#rrggbb" in lower-case sRGB; null when the calendar has no colour. */
  color: string | null;
}

/** A participant's answer to an event. */
export type ParticipantStatus = "pending" | "accepted" | "declined" | "tentative" | "unknown";

/** A participant's role in an event; "nonParticipant": copied for information. */
export type ParticipantRole = "required" | "optional" | "chair" | "nonParticipant" | "unknown";

/** What a participant is: a room or a resource booked for the event is no person. */
export type ParticipantKind = "person" | "room" | "resource" | "group" | "unknown";

/** The organizer or an attendee of an event. */
export interface Participant {
  name: string | null;
  /** The address of a mailto: URL, percent-decoded; null for another scheme. */
  email: string | null;
  status: ParticipantStatus;
  role: ParticipantRole;
  kind: ParticipantKind;
  /** Whether the participant is the user. */
  me: boolean;
}

/** An event's status; a cancelled meeting stays in the store with "cancelled". */
export type EventStatus = "none" | "confirmed" | "tentative" | "cancelled";

/** How an event shows the user's time to others; "unavailable": out of office. */
export type EventAvailability = "busy" | "free" | "tentative" | "unavailable";

/** One occurrence of an event, from "calendar.events". */
export interface CalendarEvent {
  /** The event's identifier, shared by the occurrences of a recurring event; "" when none. */
  id: string;
  /** The identifier on the calendar server (iCalendar UID). */
  externalId: string | null;
  /** The `id` of its calendar; "" when none. */
  calendarId: string;
  /** "" when none. */
  title: string;
  /** Whole seconds in GMT: "2024-05-01T09:30:00Z". */
  start: string;
  /** Whole seconds in GMT: "2024-05-01T10:30:00Z". */
  end: string;
  allDay: boolean;
  location: string | null;
  url: string | null;
  notes: string | null;
  organizer: Participant | null;
  /** In the store's order; [] when none. */
  attendees: Participant[];
  /** The status of the first attendee who is the user; null when none is. */
  myStatus: ParticipantStatus | null;
  status: EventStatus;
  /** Null when its calendar keeps no availability. */
  availability: EventAvailability | null;
}

/** The arguments of "calendar.events". */
export interface CalendarEventsQuery {
  /** Start of the range: a Date, or an RFC 3339 date-time with a zone ("2024-05-01T09:30:00Z"). */
  from: Date | string;
  /** End of the range, as `from`. A range longer than four years is cut to its first four years. */
  to: Date | string;
  /** Only the calendars with these ids; absent: every calendar. */
  calendars?: readonly string[];
}

/** Which reminders "reminders.items" gives: not completed (the default), completed, or both. */
export type ReminderState = "open" | "completed" | "all";

/** The arguments of "reminders.items". */
export interface RemindersQuery {
  /** Only the lists with these ids (from "reminders.lists"); absent: every list. */
  lists?: readonly string[];
  /** Default "open". */
  state?: ReminderState;
  /**
   * Start of the range, inclusive: a Date, or an RFC 3339 date-time with a zone. Open reminders are ranged by their
   * due date (those without one are given only when neither bound is), completed ones by their completion date.
   */
  from?: Date | string;
  /** End of the range, exclusive, as `from`. */
  to?: Date | string;
}

/** The arguments of "reminders.items" as they are sent: dates as RFC 3339 text. */
export interface RemindersArgs {
  lists?: readonly string[];
  state?: ReminderState;
  from?: string;
  to?: string;
}

/** One reminder, from "reminders.items". */
export interface Reminder {
  /** The reminder's identifier; "" when none. */
  id: string;
  /** The identifier on the server (iCalendar UID). */
  externalId: string | null;
  /** The `id` of its list; "" when none. */
  listId: string;
  /** "" when none. */
  title: string;
  notes: string | null;
  url: string | null;
  /** 0 for none, 1 (highest) to 9 (lowest). */
  priority: number;
  /** Whole seconds in GMT; a due date without a time of day is its local midnight. Null when none. */
  due: string | null;
  /** Whether the due date has no time of day. */
  dueAllDay: boolean;
  completed: boolean;
  /** Whole seconds in GMT; null when not completed (or completed at no known time). */
  completedAt: string | null;
  /** Whether it repeats; a recurring reminder is one record. */
  recurring: boolean;
}

/** A process that records audio, from a "mic.changed" push. */
export interface MicProcess {
  /** The process id; -1 when the audio system cannot tell it. */
  pid: number;
  /** The bundle identifier the audio system reports; null when none. */
  bundleId: string | null;
  /** The path of the executable; null when the process has ended or its pid is -1. */
  path: string | null;
  /** The bundle identifier of the owning application; null when there is none. */
  appId: string | null;
  /** The owning application's name; null when there is none. */
  appName: string | null;
  /** The owning application's bundle path, ending in ".app"; null when there is none. */
  appPath: string | null;
}

/**
 * The arguments of "app.icon": the first of `path`, `bundleId` (when installed) and an https `url` (its
 * handler) names the application.
 */
export interface AppIconQuery {
  /** The application's bundle path, ending in ".app". Final when given, even when nothing is there. */
  path?: string;
  /** The bundle identifier of an installed application. */
  bundleId?: string;
  /** An https URL: the application that would open it. */
  url?: string;
  /** In points, 16 to 128 (clamped); default 32. The PNG is twice as many pixels square. */
  size?: number;
}

/** The arguments of "app.setIcon". */
export interface AppSetIconArgs {
  /** The application's bundle path, ending in ".app" (else the error "bad-path"). */
  path: string;
  /** The image file (PNG, JPEG, .icns, ...) to become its custom icon; absent: remove the custom icon. */
  image?: string;
}

/** Where a window is, in points: its top-left corner from the top-left corner of the main screen, and its size. */
export interface WindowBounds {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** One window of a running application, with its owner, from "app.windows". */
export interface AppWindow {
  /** The owner's bundle identifier; null when it has none. */
  bundleId: string | null;
  /** The owner's process id. */
  pid: number;
  /** The owner's name as the user sees it; null when it has none. */
  name: string | null;
  /** The window's title ("" for an empty one); null when it cannot be read. */
  title: string | null;
  /** Null when its position or size cannot be read. */
  bounds: WindowBounds | null;
  /** Whether it is its application's main window. */
  main: boolean;
  /** Whether it is its application's focused window. */
  focused: boolean;
  minimized: boolean;
}

/** The arguments of "app.windows". */
export interface AppWindowsArgs {
  /** Only the applications with these bundle identifiers ("" for those without one); absent: every application. */
  bundleIds?: readonly string[];
}

/** The arguments of "calendar.events" as they are sent: dates as RFC 3339 text. */
export interface CalendarEventsArgs {
  from: string;
  to: string;
  calendars?: readonly string[];
}

/** No arguments. */
export type NoArgs = Record<never, never>;

/**
 * Every request type: its arguments (the request's members beside "id" and "type") and its result. `request()` is
 * typed by it.
 */
export interface NativeHelperRequests {
  hello: { args: NoArgs; result: HelloResult };
  "calendar.status": { args: NoArgs; result: CalendarStatus };
  "calendar.request": { args: NoArgs; result: CalendarStatus };
  "calendar.list": { args: NoArgs; result: CalendarInfo[] };
  "calendar.events": { args: CalendarEventsArgs; result: CalendarEvent[] };
  "reminders.status": { args: NoArgs; result: CalendarStatus };
  "reminders.request": { args: NoArgs; result: CalendarStatus };
  "reminders.lists": { args: NoArgs; result: CalendarInfo[] };
  "reminders.items": { args: RemindersArgs; result: Reminder[] };
  "mic.watch": { args: { on: boolean }; result: boolean };
  "mic.active": { args: { on: boolean }; result: boolean };
  "app.icon": { args: AppIconQuery; result: string };
  "app.setIcon": { args: AppSetIconArgs; result: boolean };
  "app.windowTitles": { args: { bundleIds: readonly string[] }; result: string[] };
  "app.windows": { args: AppWindowsArgs; result: AppWindow[] };
}

/** The name of a request type. */
export type RequestType = keyof NativeHelperRequests;

/**
 * The request types that read and change nothing: the only ones the client sends again to a new helper when the
 * `retry` option asks for it. Every other type is in NEVER_RETRIED_REQUESTS.
 */
export const READ_ONLY_REQUESTS: ReadonlySet<string> = new Set<RequestType>([
  "hello",
  "calendar.status",
  "calendar.list",
  "calendar.events",
  "reminders.status",
  "reminders.lists",
  "reminders.items",
  "app.icon",
  "app.windowTitles",
  "app.windows",
]);

/**
 * The request types the client never sends twice, whatever `retry` says: "calendar.request" and "reminders.request"
 * may prompt the user,
 * "mic.watch" and "mic.active" switch a watcher (the client switches it on again by itself after a restart),
 * "app.setIcon" changes the bundle. A type the client does not know (`requestAny`) is never sent twice either.
 */
export const NEVER_RETRIED_REQUESTS: ReadonlySet<string> = new Set<RequestType>([
  "calendar.request",
  "reminders.request",
  "mic.watch",
  "mic.active",
  "app.setIcon",
]);

/**
 * The request types whose reply waits for a person (a permission prompt): no time limit by default, and no place
 * among `maxInFlight` while they wait.
 */
export const PROMPTING_REQUESTS: ReadonlySet<string> = new Set<RequestType>(["calendar.request", "reminders.request"]);
