// A simulated Mac (docs/world.md) built from a test's code in a temporary
// folder, and changed while a helper runs on it. Every change is one rename:
// a new file is written beside its target under a name no reader takes (".new-"
// and random hexadecimal digits), then renamed over it; a new calendar or
// application folder is filled beside its place and renamed into it. So the
// helper reads the old world or the new one, never half a file.
import { randomBytes, randomUUID } from "node:crypto";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, posix } from "node:path";

import type { CalendarStatus } from "../protocol.cjs";
import { icnsOf, imageExtension, infoPlistXml, solidPng, type InfoValue } from "./bundles.cjs";
import { calendarFile, eventLines, reminderLines, type EventDetails, type ReminderDetails } from "./ics.cjs";
import { durationMs, localDateText, resolveTime, wholeSeconds, wireTime, type DurationSpec, type TimeSpec } from "./times.cjs";

/** How a world is made. */
export interface WorldOptions {
  /** What "now" is for relative times: a fixed Date, or a function asked at each change. Default: the clock. */
  now?: Date | (() => Date);
  /** The system.json to start from; default `{}` (see docs/world.md for its defaults). */
  system?: Record<string, unknown>;
  /** The folder that holds the world's temporary folder; default the system's temporary folder. */
  parent?: string;
}

/** A permission as the world writes it: a status name, or a raw integer the platform would report. */
export type Authorization = CalendarStatus | number;

/** A permission and how the simulated user answers its prompt. */
export interface PermissionSetting {
  /** What the system holds now. */
  authorization?: Authorization;
  /** How the user answers a prompt while it is "notDetermined": what it becomes, after how long; null: the default ("denied" at once). */
  onRequest?: { becomes: Authorization; afterMs?: number } | null;
}

/** A window as an application answers for it; see docs/world.md, "Running applications and windows". */
export type WindowSpec =
  | string
  | null
  | { error: number }
  | {
      /** The title: text, null for none, or `{ error }` for a query that fails with that code. */
      title: string | null | { error: number };
      /** Where it is, in points; missing: unreadable. */
      bounds?: { x: number; y: number; width: number; height: number };
      main?: boolean;
      focused?: boolean;
      minimized?: boolean;
    };

/** A running application, as the workspace lists it. */
export interface RunningAppSpec {
  /** Its bundle identifier; null or missing for none. */
  bundleId?: string | null;
  /** Its process id; default: one above every process id of the world, from 1000. */
  pid?: number;
  /** Its localized name. */
  name?: string;
  /** Its windows, or `{ error }` for a query of them that fails; missing: none. */
  windows?: readonly WindowSpec[] | { error: number };
  /** How long it takes to answer each query, in milliseconds, or "never" for a hung application. */
  answersAfterMs?: number | "never";
}

/** A process of the audio system. */
export interface AudioProcessSpec {
  pid: number;
  /** The bundle identifier the audio system reports for it; default null (a read with no string). */
  bundleId?: string | null;
  /** Its executable's path in the simulated file system (a process table entry); missing: none. */
  path?: string;
  /** Whether it records audio now. */
  recording: boolean;
  /** The audio object's id (2 or more); default: the one it had, or a new one. */
  object?: number;
}

/** A calendar (and list of reminders) of the world's store. */
export interface CalendarSpec {
  /** Its title (the displayname file). */
  title: string;
  /** The account folder that holds it; null or missing: a calendar of no account. */
  account?: string | null;
  /** Its folder's name; default: made from the title. */
  name?: string;
  /** "#RRGGBB" or "#RRGGBBAA". */
  color?: string;
}

/** An event, written as one .ics file of the calendar. */
export interface EventSpec extends EventDetails {
  /** Its UID; default: a new UUID. An event written with the UID of one already there replaces it. */
  uid?: string;
  title: string;
  start: TimeSpec;
  /** Its end; or give `duration`. Default: an hour after the start (a day, all-day). */
  end?: TimeSpec;
  duration?: DurationSpec;
  /** An all-day event, on the local dates of `start` up to the day before `end` (as DTEND: the day after the last). */
  allDay?: boolean;
}

/** An event as it was written, to compare with what the helper answers. */
export interface WrittenEvent {
  /** The helper's identifier of it: "<calendar id>:<UID>". */
  id: string;
  uid: string;
  calendarId: string;
  title: string;
  /** Timed: as the helper writes instants, "2026-05-01T09:30:00Z". All-day: the local dates "2026-05-01" (end: the day after the last). */
  start: string;
  end: string;
  allDay: boolean;
}

/** A reminder (a VTODO), written as one .ics file of the list. */
export interface ReminderSpec extends ReminderDetails {
  /** Its UID; default: a new UUID. A reminder written with the UID of one already there replaces it. */
  uid?: string;
  title: string;
  /** When it is due; missing: never. */
  due?: TimeSpec;
  /** Due on the local date of `due`, all-day. */
  allDay?: boolean;
  /** Done: true (now), or when. */
  completed?: boolean | TimeSpec;
}

/** A reminder as it was written. */
export interface WrittenReminder {
  /** The helper's identifier of it: "<list id>:<UID>". */
  id: string;
  uid: string;
  listId: string;
  title: string;
  /** As the helper writes instants, "2026-05-01T09:30:00Z"; all-day: the local date "2026-05-01"; null: none. */
  due: string | null;
  completed: boolean;
  /** When it was done, as the helper writes instants; null: open. */
  completedAt: string | null;
}

/** The icon of an application: the bytes of an image file (PNG, .icns, JPEG), or one drawn in a colour. */
export type IconSpec = Buffer | { color: string; format?: "icns" | "png"; size?: number };

/** An application bundle. */
export interface AppSpec {
  /** The bundle's name: the folder "<name>.app", CFBundleName and CFBundleExecutable. */
  name: string;
  /** CFBundleIdentifier; missing: none. */
  bundleId?: string;
  /** The simulated folder that holds it; default "/Applications". */
  folder?: string;
  /** CFBundleDisplayName. */
  displayName?: string;
  /** The icon file (CFBundleIconFile in Contents/Resources); missing: the generic icon. A colour: an .icns of PNGs of 32 to 256 pixels, or a PNG of `size` (256). */
  icon?: IconSpec;
  /** More Info.plist keys. */
  info?: Readonly<Record<string, InfoValue>>;
}

/** An application bundle of the world. */
export interface InstalledApp {
  name: string;
  bundleId: string | null;
  /** Its simulated path, "/Applications/Name.app". */
  path: string;
  /** Its executable's simulated path, for a process of the audio system ("pids"). */
  executable: string;
}

type Json = Record<string, unknown>;

function isObject(value: unknown): value is Json {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// The object at `key`, made when missing or of another kind.
function objectAt(parent: Json, key: string): Json {
  const value = parent[key];
  if (isObject(value)) return value;
  const made: Json = {};
  parent[key] = made;
  return made;
}

function hiddenName(): string {
  return `.new-${randomBytes(8).toString("hex")}`;
}

/**
 * Writes `data` to `file` in one step: into a new file beside it, then renamed over it, so a reader sees the old
 * file or the new one. The new file takes the mode of the one it replaces (0644 when there is none).
 */
export function writeAtomically(file: string, data: string | Buffer): void {
  const temp = join(dirname(file), hiddenName());
  writeFileSync(temp, data, { flag: "wx", mode: 0o644 });
  try {
    if (existsSync(file)) chmodSync(temp, statSync(file).mode & 0o7777);
    renameSync(temp, file);
  } catch (error) {
    rmSync(temp, { force: true });
    throw error;
  }
}

// Fills a new folder beside `target` and renames it into place, so it appears whole.
function makeFolderAtomically(target: string, fill: (folder: string) => void): void {
  if (existsSync(target)) throw new Error(`${target} exists already`);
  mkdirSync(dirname(target), { recursive: true });
  const temp = join(dirname(target), hiddenName());
  mkdirSync(temp);
  try {
    fill(temp);
    renameSync(temp, target);
  } catch (error) {
    rmSync(temp, { recursive: true, force: true });
    throw error;
  }
}

// Takes a folder away in one step (renamed out of sight), then deletes it.
function removeFolderAtomically(target: string): void {
  if (!existsSync(target)) return;
  const temp = join(dirname(target), hiddenName());
  renameSync(target, temp);
  rmSync(temp, { recursive: true, force: true });
}

function folderName(what: string, name: string): string {
  if (typeof name !== "string" || name === "" || name === "." || name === ".." || name.includes("/") || name.startsWith(".")) {
    throw new TypeError(`${what} must be a folder name without "/" that does not start with ".", not ${JSON.stringify(name)}`);
  }
  return name;
}

// A file name of the UID's characters, those that a file name could not hold escaped.
function itemFileName(uid: string): string {
  return `${encodeURIComponent(uid).replace(/^\./, "%2E")}.ics`;
}

function windowValue(window: WindowSpec): unknown {
  if (window === null) return { error: 0 };
  if (typeof window === "string" || !("title" in window)) return window;
  const title = window.title === null ? { error: 0 } : window.title;
  const { bounds, main, focused, minimized } = window;
  // A window of a title alone is written as a title, as every reader of the world takes it.
  if (bounds === undefined && main === undefined && focused === undefined && minimized === undefined) return title;
  const entry: Json = { title };
  if (bounds !== undefined) entry.bounds = { x: bounds.x, y: bounds.y, width: bounds.width, height: bounds.height };
  if (main !== undefined) entry.main = main;
  if (focused !== undefined) entry.focused = focused;
  if (minimized !== undefined) entry.minimized = minimized;
  return entry;
}

function windowsValue(windows: RunningAppSpec["windows"]): unknown {
  return Array.isArray(windows) ? windows.map(windowValue) : windows;
}

function runningEntry(app: RunningAppSpec, pid: number): Json {
  const entry: Json = { bundleId: app.bundleId ?? null, pid };
  if (app.name !== undefined) entry.name = app.name;
  if (app.windows !== undefined) entry.windows = windowsValue(app.windows);
  if (app.answersAfterMs !== undefined) entry.answersAfterMs = app.answersAfterMs;
  return entry;
}

function permissionValue(what: string, value: unknown): Authorization {
  if (typeof value === "string" || (typeof value === "number" && Number.isInteger(value))) return value as Authorization;
  throw new TypeError(`${what} must be a status name or an integer, not ${JSON.stringify(value)}`);
}

export interface TestWorld {
  /** Removes the world, as `remove()` (`using world = createWorld()`). Where the runtime has it. */
  [Symbol.dispose](): void;
}

/** Makes a world in a new temporary folder: system.json, an empty calendar store and file system. */
export function createWorld(options: WorldOptions = {}): TestWorld {
  return new TestWorld(options);
}

/**
 * A simulated Mac in a temporary folder. Give the helper `env()`; change the world with the methods, each one
 * change the helper sees whole; `remove()` it once the helper has ended.
 */
export class TestWorld {
  /** The world's folder, for NATIVE_HELPER_WORLD. */
  readonly dir: string;
  private readonly clock: () => Date;

  constructor(options: WorldOptions = {}) {
    const now = options.now;
    this.clock = now === undefined ? () => new Date() : now instanceof Date ? () => new Date(now.getTime()) : now;
    this.dir = mkdtempSync(join(options.parent ?? tmpdir(), "native-helper-world-"));
    mkdirSync(join(this.dir, "calendars"));
    mkdirSync(join(this.dir, "root"));
    writeAtomically(join(this.dir, "system.json"), JSON.stringify(options.system ?? {}));
  }

  /** An environment for the helper: `base` (default this process's) with NATIVE_HELPER_WORLD set to this world. */
  env(base: NodeJS.ProcessEnv = process.env): NodeJS.ProcessEnv {
    return { ...base, NATIVE_HELPER_WORLD: this.dir };
  }

  /** The instant `spec` names now, in whole seconds, as the world writes it. */
  time(spec: TimeSpec): Date {
    return wholeSeconds(resolveTime(spec, this.clock()));
  }

  /** The real path of a simulated absolute path ("/Applications/Foo.app"). */
  path(simulated: string): string {
    if (typeof simulated !== "string" || !simulated.startsWith("/")) throw new TypeError(`a simulated path must be absolute, not ${JSON.stringify(simulated)}`);
    return join(this.dir, "root", posix.normalize(simulated));
  }

  /** Deletes the world. End the helper first: a helper still running may write into it. */
  remove(): void {
    rmSync(this.dir, { recursive: true, force: true });
  }

  // --- system.json ----------------------------------------------------------------------------------------------

  /** system.json as it is now (the helper writes a permission's answer back into it); `{}` when unreadable. */
  system(): Record<string, unknown> {
    try {
      const parsed = JSON.parse(readFileSync(join(this.dir, "system.json"), "utf8")) as unknown;
      return isObject(parsed) ? parsed : {};
    } catch {
      return {};
    }
  }

  /**
   * Changes system.json: `change` edits (or returns) the settings as they are now, and the result is written in
   * one step. The other methods of system.json go through it. A change made while the helper writes a
   * permission's answer back may undo that answer: wait for `calendarRequest()` (or `remindersRequest()`) first.
   */
  updateSystem(change: (system: Record<string, unknown>) => Record<string, unknown> | void): void {
    const system = this.system();
    const changed = change(system) ?? system;
    writeAtomically(join(this.dir, "system.json"), JSON.stringify(changed));
  }

  /** The system version ("macOS"): "14.5". */
  setMacOS(version: string): void {
    this.updateSystem((system) => {
      system.macOS = version;
    });
  }

  /**
   * The calendar or reminders permission: its status (a name or raw integer) or `{ authorization, onRequest }`, how
   * the simulated user answers a prompt while it is "notDetermined" (`{ becomes, afterMs }`; null: the default).
   * Keys left out stay as they are.
   */
  setPermission(service: "calendar" | "reminders", setting: Authorization | PermissionSetting): void {
    const fields: PermissionSetting = typeof setting === "object" && setting !== null ? setting : { authorization: setting };
    this.updateSystem((system) => {
      const section = objectAt(system, service);
      if (fields.authorization !== undefined) section.authorization = permissionValue("authorization", fields.authorization);
      if (fields.onRequest === null) delete section.onRequest;
      else if (fields.onRequest !== undefined) {
        const answer: Json = { becomes: permissionValue("onRequest.becomes", fields.onRequest.becomes) };
        if (fields.onRequest.afterMs !== undefined) answer.afterMs = fields.onRequest.afterMs;
        section.onRequest = answer;
      }
    });
  }

  /** The permission a service holds now, as system.json says (the helper writes a prompt's answer back). */
  permission(service: "calendar" | "reminders"): Authorization | undefined {
    const section = this.system()[service];
    return isObject(section) ? (section.authorization as Authorization | undefined) : undefined;
  }

  /** Grants (or takes away) the Accessibility permission, which window titles need. */
  setAccessibility(trusted: boolean): void {
    this.updateSystem((system) => {
      system.accessibility = { trusted };
    });
  }

  /** The user's addresses: an organizer or attendee with one of them is the user ("me"). */
  setMe(addresses: readonly string[]): void {
    this.updateSystem((system) => {
      objectAt(system, "calendar").me = [...addresses];
    });
  }

  /** The application that opens URLs of `scheme`; null: none. */
  setUrlHandler(scheme: string, bundleId: string | null): void {
    this.updateSystem((system) => {
      const handlers = objectAt(system, "urlHandlers");
      if (bundleId === null) delete handlers[scheme.toLowerCase()];
      else handlers[scheme.toLowerCase()] = bundleId;
    });
  }

  // --- Running applications -------------------------------------------------------------------------------------

  /** The running applications, in the order the workspace lists them; returns their process ids. */
  setRunning(apps: readonly RunningAppSpec[]): number[] {
    const pids: number[] = [];
    this.updateSystem((system) => {
      system.running = [];
      for (const app of apps) {
        const pid = app.pid ?? this.freePid(system);
        pids.push(pid);
        (system.running as Json[]).push(runningEntry(app, pid));
      }
    });
    return pids;
  }

  /** Starts an application (after those running); returns its process id. */
  launch(app: RunningAppSpec): number {
    let pid = 0;
    this.updateSystem((system) => {
      pid = app.pid ?? this.freePid(system);
      system.running = [...(Array.isArray(system.running) ? system.running : []), runningEntry(app, pid)];
    });
    return pid;
  }

  /** Ends the running application of this process id; whether it ran. */
  quit(pid: number): boolean {
    let found = false;
    this.updateSystem((system) => {
      const running = Array.isArray(system.running) ? (system.running as unknown[]) : [];
      system.running = running.filter((entry) => !(isObject(entry) && entry.pid === pid));
      found = (system.running as unknown[]).length < running.length;
    });
    return found;
  }

  /** The windows of the running application of this process id (throws when none runs). */
  setWindows(pid: number, windows: RunningAppSpec["windows"]): void {
    this.updateSystem((system) => {
      const entry = (Array.isArray(system.running) ? (system.running as unknown[]) : []).find((app) => isObject(app) && app.pid === pid);
      if (!isObject(entry)) throw new Error(`no application runs with pid ${pid}`);
      if (windows === undefined) delete entry.windows;
      else entry.windows = windowsValue(windows);
    });
  }

  // One above every process id the world names, from 1000.
  private freePid(system: Json): number {
    const audio = system.audio;
    const entries: unknown[] = [
      ...(Array.isArray(system.running) ? system.running : []),
      ...(isObject(audio) && Array.isArray(audio.processes) ? audio.processes : []),
    ];
    return Math.max(999, ...entries.map((entry) => (isObject(entry) && typeof entry.pid === "number" ? entry.pid : 0))) + 1;
  }

  // --- The audio system -----------------------------------------------------------------------------------------

  /**
   * The audio system's processes (and the process table's paths of them), in place of those there were. An audio
   * object's id is kept for a pid that had one.
   */
  setAudioProcesses(processes: readonly AudioProcessSpec[]): void {
    this.updateSystem((system) => {
      const audio = objectAt(system, "audio");
      const before = new Map<number, number>();
      for (const entry of Array.isArray(audio.processes) ? audio.processes : []) {
        if (isObject(entry) && typeof entry.pid === "number" && typeof entry.object === "number") before.set(entry.pid, entry.object);
      }
      let next = Math.max(99, ...before.values(), ...processes.map((p) => p.object ?? 0)) + 1;
      const pids: Json = {};
      audio.processes = processes.map((process) => {
        if (process.path !== undefined) pids[String(process.pid)] = process.path;
        return { object: process.object ?? before.get(process.pid) ?? next++, input: process.recording ? 1 : 0, pid: process.pid, bundleId: process.bundleId ?? null };
      });
      system.pids = pids;
    });
  }

  /** Whether the audio process of this pid records (throws when there is none). */
  setRecording(pid: number, recording: boolean): void {
    this.updateSystem((system) => {
      const processes = objectAt(system, "audio").processes;
      const entry = (Array.isArray(processes) ? processes : []).find((process: unknown) => isObject(process) && process.pid === pid) as unknown;
      if (!isObject(entry)) throw new Error(`no audio process has pid ${pid}`);
      entry.input = recording ? 1 : 0;
    });
  }

  /**
   * The default input device: "running" (it records somewhere: "inputRunning"), "idle", or "none" (no default input
   * device: "noInputDevice").
   */
  setInputDevice(state: "running" | "idle" | "none"): void {
    if (state !== "running" && state !== "idle" && state !== "none") throw new TypeError(`the input device is "running", "idle" or "none", not ${JSON.stringify(state)}`);
    this.updateSystem((system) => {
      const audio = objectAt(system, "audio");
      delete audio.inputRunning;
      delete audio.noInputDevice;
      if (state === "running") audio.inputRunning = true;
      if (state === "none") audio.noInputDevice = true;
    });
  }

  // --- Calendars and reminders ----------------------------------------------------------------------------------

  /** Adds a calendar (a folder of the store, with its title and colour), whole. */
  addCalendar(spec: CalendarSpec): WorldCalendar {
    const account = spec.account ?? null;
    if (account !== null) folderName("account", account);
    const name = folderName("the calendar's name", spec.name ?? (spec.title.toLowerCase().replace(/[^a-z0-9]+/g, "-").replace(/^-+|-+$/g, "") || "calendar"));
    const id = account === null ? name : `${account}/${name}`;
    const folder = join(this.dir, "calendars", ...id.split("/"));
    makeFolderAtomically(folder, (temp) => {
      writeFileSync(join(temp, "displayname"), spec.title);
      if (spec.color !== undefined) writeFileSync(join(temp, "color"), spec.color);
    });
    return new WorldCalendar(this, id, spec.title, folder);
  }

  /** Adds a list of reminders: a calendar folder, which holds reminders once one is added. */
  addReminderList(spec: CalendarSpec): WorldCalendar {
    return this.addCalendar(spec);
  }

  // --- Applications and files -----------------------------------------------------------------------------------

  /** Installs an application bundle, whole: Info.plist, an executable, and the icon file if given. */
  addApp(spec: AppSpec): InstalledApp {
    const name = folderName("the application's name", spec.name);
    const path = posix.join(spec.folder ?? "/Applications", `${name}.app`);
    const executable = posix.join(path, "Contents/MacOS", name);
    const info: Record<string, InfoValue> = { CFBundleName: name, CFBundleExecutable: name, CFBundlePackageType: "APPL" };
    if (spec.bundleId !== undefined) info.CFBundleIdentifier = spec.bundleId;
    if (spec.displayName !== undefined) info.CFBundleDisplayName = spec.displayName;
    const icon = spec.icon;
    const iconBytes =
      icon === undefined
        ? undefined
        : Buffer.isBuffer(icon)
          ? icon
          : icon.format === "png"
            ? solidPng(icon.color, icon.size ?? 256)
            : icnsOf([32, 64, 128, 256].map((size) => solidPng(icon.color, size)));
    if (iconBytes) info.CFBundleIconFile = `AppIcon.${imageExtension(iconBytes)}`;
    Object.assign(info, spec.info);
    makeFolderAtomically(this.path(path), (temp) => {
      mkdirSync(join(temp, "Contents", "MacOS"), { recursive: true });
      writeFileSync(join(temp, "Contents", "Info.plist"), infoPlistXml(info));
      writeFileSync(join(temp, "Contents", "MacOS", name), "#!/bin/sh\n", { mode: 0o755 });
      if (iconBytes) {
        mkdirSync(join(temp, "Contents", "Resources"));
        writeFileSync(join(temp, "Contents", "Resources", info.CFBundleIconFile as string), iconBytes);
      }
    });
    return { name, bundleId: spec.bundleId ?? null, path, executable };
  }

  /** Removes an application bundle (or any folder), whole. */
  removeApp(app: InstalledApp | string): void {
    removeFolderAtomically(this.path(typeof app === "string" ? app : app.path));
  }

  /** Writes a file of the simulated file system (an image for "app.setIcon", say), in one step; returns its path. */
  addFile(simulated: string, data: string | Buffer): string {
    const file = this.path(simulated);
    mkdirSync(dirname(file), { recursive: true });
    writeAtomically(file, data);
    return simulated;
  }

  /** The instant "now" is for this world. */
  now(): Date {
    return this.clock();
  }
}

/** A calendar of a world, which is a list of reminders too once it holds one. */
export class WorldCalendar {
  constructor(
    private readonly world: TestWorld,
    /** The helper's identifier of it: "<account>/<name>", or "<name>". */
    readonly id: string,
    readonly title: string,
    private readonly folder: string,
  ) {}

  /** Writes an event (or replaces the one of its UID), in one step. */
  addEvent(spec: EventSpec): WrittenEvent {
    if (typeof spec?.title !== "string") throw new TypeError("an event needs a title");
    if (spec.end !== undefined && spec.duration !== undefined) throw new TypeError("give an event an end or a duration, not both");
    const now = this.world.now();
    const uid = spec.uid ?? randomUUID();
    const allDay = spec.allDay === true;
    let start = wholeSeconds(resolveTime(spec.start, now));
    let end: Date;
    if (allDay) {
      start = new Date(start.getFullYear(), start.getMonth(), start.getDate());
      if (spec.end !== undefined) {
        const last = resolveTime(spec.end, now);
        end = new Date(last.getFullYear(), last.getMonth(), last.getDate());
      } else {
        const days = Math.max(1, Math.ceil(durationMs(spec.duration ?? "1 day") / 86_400_000));
        end = new Date(start.getFullYear(), start.getMonth(), start.getDate() + days);
      }
    } else {
      end = spec.end !== undefined ? wholeSeconds(resolveTime(spec.end, now)) : new Date(start.getTime() + durationMs(spec.duration ?? "1 hour"));
    }
    if (end < start) throw new TypeError(`the event "${spec.title}" ends before it starts`);
    const lines = eventLines({ ...spec, uid, stamp: now, start, end, allDay });
    writeAtomically(join(this.folder, itemFileName(uid)), calendarFile("VEVENT", lines));
    const text = allDay ? localDateText : wireTime;
    return { id: `${this.id}:${uid}`, uid, calendarId: this.id, title: spec.title, start: text(start), end: text(end), allDay };
  }

  /** Writes a reminder (or replaces the one of its UID), in one step: this calendar is then a list of reminders. */
  addReminder(spec: ReminderSpec): WrittenReminder {
    if (typeof spec?.title !== "string") throw new TypeError("a reminder needs a title");
    const now = this.world.now();
    const uid = spec.uid ?? randomUUID();
    const dueAllDay = spec.allDay === true;
    let due = spec.due === undefined ? undefined : wholeSeconds(resolveTime(spec.due, now));
    if (due && dueAllDay) due = new Date(due.getFullYear(), due.getMonth(), due.getDate());
    const completed = spec.completed ?? false;
    const completedAt = completed === false ? undefined : completed === true ? wholeSeconds(now) : wholeSeconds(resolveTime(completed, now));
    if (spec.priority !== undefined && !(Number.isInteger(spec.priority) && spec.priority >= 0 && spec.priority <= 9)) {
      throw new TypeError(`a reminder's priority is a whole number from 0 to 9, not ${spec.priority}`);
    }
    const lines = reminderLines({ ...spec, uid, stamp: now, due, dueAllDay, completedAt });
    writeAtomically(join(this.folder, itemFileName(uid)), calendarFile("VTODO", lines));
    return {
      id: `${this.id}:${uid}`,
      uid,
      listId: this.id,
      title: spec.title,
      due: due === undefined ? null : dueAllDay ? localDateText(due) : wireTime(due),
      completed: completedAt !== undefined,
      completedAt: completedAt === undefined ? null : wireTime(completedAt),
    };
  }

  /** Removes the event or reminder of this UID; whether there was one. */
  removeItem(item: string | { uid: string }): boolean {
    const file = join(this.folder, itemFileName(typeof item === "string" ? item : item.uid));
    if (!existsSync(file)) return false;
    rmSync(file);
    return true;
  }

  /** Removes the calendar with everything in it, whole. */
  remove(): void {
    removeFolderAtomically(this.folder);
  }
}

// Where the runtime has Symbol.dispose (Node 18.18, 20.4 and later): `using`
// removes the world.
const dispose = (Symbol as { dispose?: symbol }).dispose;
if (typeof dispose === "symbol") {
  Object.defineProperty(TestWorld.prototype, dispose, {
    value: function remove(this: TestWorld): void {
      this.remove();
    },
    writable: true,
    configurable: true,
  });
}
