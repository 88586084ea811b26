// A stand-in for the helper, for what the real one never does: it misbehaves
// on purpose. Started through the executable script that `fakeHelper` writes.
//
// FAKE_MODE:
// - "echo": answers each request at once with {"type", "received"} (how many
//   requests it has read so far). With FAKE_GARBAGE=1 it surrounds each
//   answer with lines that are no message or match no request.
// - "batch": holds its answers until no request has come for 30 ms, then
//   answers them all with {"received", "maxUnanswered"}: the most requests it
//   had read and not yet answered at once.
// - "silent": reads requests and never answers.
// - "exit": exits at once with status 3.
// - "flood": writes without ever ending a line, and reads nothing.
// FAKE_WAIT_FOR: a file; nothing is read from standard input until it exists.
// FAKE_FIRST_SILENT: a file; the first helper started (the one that makes
//   the file) acts "silent", those after it act as FAKE_MODE says.
// FAKE_STDERR: text written to standard error at the start.
import { existsSync, writeFileSync } from "node:fs";

if (process.env.FAKE_STDERR) process.stderr.write(process.env.FAKE_STDERR);

let firstSilent = false;
const silentMarker = process.env.FAKE_FIRST_SILENT;
if (silentMarker) {
  try {
    writeFileSync(silentMarker, "", { flag: "wx" });
    firstSilent = true;
  } catch {
    firstSilent = false;
  }
}
const mode = firstSilent ? "silent" : (process.env.FAKE_MODE ?? "echo");
const garbage = process.env.FAKE_GARBAGE === "1";
const waitFor = process.env.FAKE_WAIT_FOR;

if (mode === "exit") process.exit(3);
if (mode === "flood") {
  const chunk = Buffer.alloc(1 << 20, 0x78);
  const flood = (): void => {
    while (process.stdout.write(chunk));
    process.stdout.once("drain", flood);
  };
  flood();
}

let received = 0;
let maxUnanswered = 0;
let held: Array<{ id: unknown }> = [];
let flushTimer: NodeJS.Timeout | undefined;
let partial: string[] = [];

function write(line: string): void {
  process.stdout.write(line + "\n");
}

function answer(request: { id: unknown; type?: unknown }): void {
  if (garbage) {
    write("not json");
    write("");
    write("[1,2,3]");
    write('"a string"');
    write('{"id":');
    write(JSON.stringify({ id: 999_999_999, result: "no such request" }));
    write(JSON.stringify({ id: String(request.id), result: "an id of another type" }));
    write(JSON.stringify({ id: request.id, neither: "result nor error" }));
    write(JSON.stringify({ push: "no.such.push" }));
    write(JSON.stringify({ push: "mic.changed", processes: "not a list" }));
    process.stdout.write(Buffer.from([0xff, 0xfe, 0x0a]));
  }
  if (garbage) write(JSON.stringify({ push: "calendar.changed" }));
  write(JSON.stringify({ id: request.id, result: { type: request.type, received } }));
}

function flush(): void {
  for (const request of held) write(JSON.stringify({ id: request.id, result: { received, maxUnanswered } }));
  held = [];
}

function onLine(line: string): void {
  const request = JSON.parse(line) as { id: unknown; type?: unknown };
  received += 1;
  if (mode === "silent") return;
  if (mode === "batch") {
    held.push(request);
    maxUnanswered = Math.max(maxUnanswered, held.length);
    clearTimeout(flushTimer);
    flushTimer = setTimeout(flush, 30);
    return;
  }
  answer(request);
}

function read(): void {
  process.stdin.setEncoding("utf8");
  process.stdin.on("data", (chunk: string) => {
    if (!chunk.includes("\n")) {
      partial.push(chunk);
      return;
    }
    const lines = (partial.join("") + chunk).split("\n");
    partial = [lines.pop() ?? ""];
    for (const line of lines) onLine(line);
  });
  process.stdin.on("end", () => process.exit(0));
}

if (mode === "flood") {
  // Reads nothing.
} else if (waitFor) {
  const poll = setInterval(() => {
    if (!existsSync(waitFor)) return;
    clearInterval(poll);
    read();
  }, 10);
} else {
  read();
}
