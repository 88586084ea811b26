// The test kit, the package's "native-helper-client/testing": simulated Macs
// built from a test's code, for hosts' tests on machines without a Mac. Its
// own entry point, so an application's bundle of the client never holds it.
export {
  createWorld,
  TestWorld,
  WorldCalendar,
  writeAtomically,
  type AppSpec,
  type AudioProcessSpec,
  type Authorization,
  type CalendarSpec,
  type EventSpec,
  type IconSpec,
  type InstalledApp,
  type PermissionSetting,
  type ReminderSpec,
  type RunningAppSpec,
  type WindowSpec,
  type WorldOptions,
  type WrittenEvent,
  type WrittenReminder,
} from "./kit/world.cjs";
export {
  type EventDetails,
  type KitEventAvailability,
  type KitEventStatus,
  type KitParticipantKind,
  type KitParticipantRole,
  type KitParticipantStatus,
  type ParticipantSpec,
  type ReminderDetails,
} from "./kit/ics.cjs";
export { icnsOf, solidPng, type InfoValue } from "./kit/bundles.cjs";
export { durationMs, resolveTime, wireTime, type DurationSpec, type TimeSpec } from "./kit/times.cjs";
