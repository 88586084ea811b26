// A host written in TypeScript and compiled to CommonJS ("module": "commonjs"),
// as many Electron main processes are: its imports become require(). Prints
// what it saw as one line of JSON.
import { NativeHelper, NativeHelperError, type HelloResult, type HelperExit, type MicProcess } from "native-helper-client";

async function main(): Promise<void> {
  // The form the README once advised; compiled to CommonJS it is a require() too.
  const loaded = await import("native-helper-client");
  const { version: packageVersion } = require("native-helper-client/package.json") as { version: string };
  const helper = new NativeHelper({ path: process.env.NATIVE_HELPER_BINARY as string });
  helper.on("mic.changed", (processes: MicProcess[]) => void processes.length);
  helper.on("exit", (exit: HelperExit) => void exit.code);
  if (process.argv.length < 0) {
    // Never run: what the declarations must refuse.
    // @ts-expect-error: no such request type
    void helper.request("calendar.lst");
    // @ts-expect-error: no such event
    helper.on("mic.change", () => {});
  }
  const hello: HelloResult = await helper.hello();
  const protocol: 1 = hello.version;
  const status = await helper.request("calendar.status");
  const error: unknown = await helper.micWatch("true" as unknown as boolean).catch((e: unknown) => e);
  const badArgument = error instanceof NativeHelperError && error instanceof loaded.NativeHelperError && error.code === "bad-argument";
  const exit = await helper.close();
  console.log(JSON.stringify({ form: "cjs-ts", packageVersion, protocol, status, badArgument, state: helper.state, exitCode: exit.code }));
}

void main();
