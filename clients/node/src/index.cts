// The package's CommonJS form, and the one implementation: the ES module form
// (index.mts) re-exports these same classes, so `instanceof` holds whichever
// form a host loads.
export { NativeHelper } from "./client.cjs";
export { NativeHelperError } from "./errors.cjs";
export {
  HELPER_READ_AHEAD,
  MAX_LINE_BYTES,
  MIN_RESTART_DELAY_MS,
  STDERR_TAIL_CHARS,
  type HelperExit,
  type HelperRestart,
  type HelperState,
  type NativeHelperEvents,
  type NativeHelperOptions,
  type PushEvent,
  type RequestOptions,
  type RestartOptions,
} from "./client-types.cjs";
export {
  NEVER_RETRIED_REQUESTS,
  PROMPTING_REQUESTS,
  READ_ONLY_REQUESTS,
  type AppIconQuery,
  type AppSetIconArgs,
  type CalendarEvent,
  type CalendarEventsArgs,
  type CalendarEventsQuery,
  type CalendarInfo,
  type CalendarStatus,
  type ClientErrorCode,
  type ErrorCode,
  type HelloResult,
  type HelperErrorCode,
  type EventAvailability,
  type EventStatus,
  type MicProcess,
  type NativeHelperRequests,
  type NoArgs,
  type Participant,
  type ParticipantStatus,
  type Reminder,
  type ParticipantKind,
  type ParticipantRole,
  type RemindersArgs,
  type RemindersQuery,
  type ReminderState,
  type RequestType,
} from "./protocol.cjs";
