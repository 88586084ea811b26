// A host written as an ES module in TypeScript, with the package installed
// from its tarball: starts the helper named by NATIVE_HELPER_BINARY and
// prints what it saw as one line of JSON.
import { createRequire } from "node:module";

import { NativeHelper, NativeHelperError, type HelloResult, type HelperExit, type MicProcess } from "native-helper-client";

const { version: packageVersion } = createRequire(import.meta.url)("native-helper-client/package.json") as { version: string };

const helper = new NativeHelper({ path: process.env.NATIVE_HELPER_BINARY as string, restart: true });
helper.on("mic.changed", (processes: MicProcess[]) => void processes.length);
helper.on("exit", (exit: HelperExit) => void exit.code);
if (process.argv.length < 0) {
  // Never run: what the declarations must refuse.
  // @ts-expect-error: no such request type
  void helper.request("calendar.lst");
  // @ts-expect-error: "on" is a boolean
  void helper.request("mic.watch", { on: "true" });
  // @ts-expect-error: no such event
  helper.on("mic.change", () => {});
}
const hello: HelloResult = await helper.hello();
const protocol: 1 = hello.version;
const status = await helper.request("calendar.status");
const error: unknown = await helper.micWatch("true" as unknown as boolean).catch((e: unknown) => e);
const badArgument = error instanceof NativeHelperError && error.code === "bad-argument";
const exit = await helper.close();
console.log(JSON.stringify({ form: "esm-ts", packageVersion, protocol, status, badArgument, state: helper.state, exitCode: exit.code }));
