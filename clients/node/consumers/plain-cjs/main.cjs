// A host in plain CommonJS JavaScript. Prints what it saw as one line of JSON.
"use strict";
const { NativeHelper, NativeHelperError } = require("native-helper-client");
const { version: packageVersion } = require("native-helper-client/package.json");

async function main() {
  const helper = new NativeHelper({ path: process.env.NATIVE_HELPER_BINARY });
  const hello = await helper.hello();
  const status = await helper.request("calendar.status");
  const error = await helper.micWatch("true").catch((e) => e);
  const badArgument = error instanceof NativeHelperError && error.code === "bad-argument";
  const exit = await helper.close();
  console.log(JSON.stringify({ form: "plain-cjs", packageVersion, protocol: hello.version, status, badArgument, state: helper.state, exitCode: exit.code }));
}

main();
