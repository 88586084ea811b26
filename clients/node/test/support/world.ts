// Temporary simulated Macs (docs/world.md) and the helper binary the tests run.
import { cpSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { NativeHelper, type NativeHelperOptions } from "native-helper-client";

/** The repository's root (this file runs from clients/node/test-dist/support). */
export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), "../../../..");

/** The helper under test: NATIVE_HELPER_BINARY, else the repository's build/native-helper. */
export const helperBinary = process.env.NATIVE_HELPER_BINARY ?? join(repoRoot, "build", "native-helper");

/** A world directory in a fresh temporary folder; `remove()` deletes it. */
export class World {
  readonly dir = mkdtempSync(join(tmpdir(), "nh-client-"));

  constructor(system: object = {}) {
    this.writeSystem(system);
  }

  /** Writes `text` to <world>/<relative>, making folders as needed. */
  write(relative: string, text: string | Buffer): void {
    const file = join(this.dir, relative);
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, text);
  }

  /** Replaces system.json in one step, as the helper may read it at any moment. */
  writeSystem(system: object): void {
    this.write("system.json.new", JSON.stringify(system));
    renameSync(join(this.dir, "system.json.new"), join(this.dir, "system.json"));
  }

  readSystem(): Record<string, unknown> {
    return JSON.parse(readFileSync(join(this.dir, "system.json"), "utf8")) as Record<string, unknown>;
  }

  /** Copies a file or folder of the repository into the world. */
  copyFromRepo(sourceRelative: string, relative: string): void {
    cpSync(join(repoRoot, sourceRelative), join(this.dir, relative), { recursive: true });
  }

  path(relative: string): string {
    return join(this.dir, relative);
  }

  remove(): void {
    rmSync(this.dir, { recursive: true, force: true });
  }
}

/** The demo world's settings: three applications running, two processes recording, the https handler. */
export function demoSystem(): Record<string, unknown> {
  return JSON.parse(readFileSync(join(repoRoot, "examples/world/system.json"), "utf8")) as Record<string, unknown>;
}

/** Starts the real helper on `world`, in UTC. */
export function startHelper(world: World, options: Partial<NativeHelperOptions> = {}): NativeHelper {
  return new NativeHelper({
    path: helperBinary,
    env: { ...process.env, NATIVE_HELPER_WORLD: world.dir, TZ: "UTC" },
    ...options,
  });
}

/**
 * An executable that runs the fake helper (test/support/fake-helper.ts) with the node running the tests, in
 * `dir`; its behaviour is chosen by the FAKE_* variables of the environment given to the client.
 */
export function fakeHelper(dir: string): string {
  const script = join(dirname(fileURLToPath(import.meta.url)), "fake-helper.js");
  const file = join(dir, "fake-helper");
  writeFileSync(file, `#!/bin/sh\nexec '${process.execPath}' '${script}'\n`, { mode: 0o755 });
  return file;
}
