// The client's own cost per request: CPU time of this process (the helper's
// is not counted, it is another process) while N "hello" requests are in
// flight at once against the real helper, through the client and through a
// bare baseline that writes the same lines and splits and parses the replies
// by hand. Median of the runs. A benchmark: it measures, it never fails.
//
//   NATIVE_HELPER_BINARY=/path/to/native-helper node bench/client-bench.mjs [requests] [runs]
import { spawn } from "node:child_process";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { NativeHelper } from "../dist/index.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
const binary = process.env.NATIVE_HELPER_BINARY ?? join(root, "build", "native-helper");
const env = { ...process.env, NATIVE_HELPER_WORLD: join(root, "examples", "world") };
const count = Number(process.argv[2] ?? 50_000);
const runs = Number(process.argv[3] ?? 5);

function cpuMicros(since) {
  const used = process.cpuUsage(since);
  return used.user + used.system;
}

async function throughClient() {
  const helper = new NativeHelper({ path: binary, env, timeoutMs: Number(process.env.BENCH_TIMEOUT_MS ?? 30000) });
  await helper.hello(); // started
  const cpu = process.cpuUsage();
  const wall = performance.now();
  await Promise.all(Array.from({ length: count }, () => helper.hello()));
  const result = { cpu: cpuMicros(cpu), wall: performance.now() - wall };
  await helper.close();
  return result;
}

async function bare() {
  const child = spawn(binary, [], { stdio: ["pipe", "pipe", "ignore"], env });
  let pending = "";
  let answered = 0;
  let done;
  const all = new Promise((resolve) => (done = resolve));
  let waitFirst;
  const first = new Promise((resolve) => (waitFirst = resolve));
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (chunk) => {
    const lines = (pending + chunk).split("\n");
    pending = lines.pop();
    for (const line of lines) {
      const message = JSON.parse(line);
      if (message.id === 0) waitFirst();
      else if (++answered === count) done();
    }
  });
  child.stdin.write('{"id":0,"type":"hello"}\n');
  await first;
  const cpu = process.cpuUsage();
  const wall = performance.now();
  let text = "";
  for (let id = 1; id <= count; ++id) text += `{"id":${id},"type":"hello"}\n`;
  child.stdin.write(text);
  await all;
  const result = { cpu: cpuMicros(cpu), wall: performance.now() - wall };
  child.stdin.end();
  await new Promise((resolve) => child.on("close", resolve));
  return result;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const results = { client: [], bare: [] };
for (let run = 0; run < runs; ++run) {
  results.client.push(await throughClient());
  results.bare.push(await bare());
}
console.log(`${count} "hello" requests in flight at once, median of ${runs} runs (${process.version})`);
console.log("| | client CPU per request | wall time |");
console.log("|---|---|---|");
for (const [name, list] of Object.entries(results)) {
  const cpu = median(list.map((r) => r.cpu)) / count;
  const wall = median(list.map((r) => r.wall));
  console.log(`| ${name} | ${cpu.toFixed(2)} us (${Math.min(...list.map((r) => r.cpu / count)).toFixed(2)}-${Math.max(...list.map((r) => r.cpu / count)).toFixed(2)}) | ${wall.toFixed(0)} ms |`);
}
