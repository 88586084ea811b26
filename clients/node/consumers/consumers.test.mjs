// The package as a host gets it: packed with `npm pack`, installed from the
// tarball into the host projects beside this file, built with their own
// TypeScript settings, and run on this Node and on Node 18 (npm's `node`
// package, a dependency of this folder) against the real helper, on worlds
// each host builds with the test kit ("native-helper-client/testing").
//
// Needs `npm ci` here first, and the package built (`npm run build` in
// clients/node); scripts/test.sh does both.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const packageDir = resolve(here, "..");
const repoRoot = resolve(packageDir, "../..");
const helperBinary = process.env.NATIVE_HELPER_BINARY ?? join(repoRoot, "build", "native-helper");
const node18 = join(here, "node_modules", ".bin", "node");
const tsc = join(here, "node_modules", "typescript", "bin", "tsc");
const esbuild = join(here, "node_modules", "esbuild", "bin", "esbuild");
const npm = process.platform === "win32" ? "npm.cmd" : "npm";

function run(file, args, options = {}) {
  return execFileSync(file, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"], ...options });
}

test("npm pack ships the built package, its sources and licence, and no tests", () => {
  const [packed] = JSON.parse(run(npm, ["pack", "--dry-run", "--json", "--ignore-scripts"], { cwd: packageDir }));
  const files = packed.files.map((file) => file.path).sort();
  const kit = ["dist/kit.cjs", "dist/kit.mjs", "dist/kit.d.cts", "dist/kit.d.mts", "dist/kit.bundle.mjs"];
  for (const needed of ["LICENSE", "README.md", "package.json", "dist/index.cjs", "dist/index.mjs", "dist/index.d.cts", "dist/index.d.mts", ...kit]) {
    assert.ok(files.includes(needed), `${needed} is packed`);
  }
  assert.deepEqual(files.filter((file) => /test|consumer|bench|tsconfig|node_modules/.test(file)), []);
  assert.equal(readFileSync(join(packageDir, "LICENSE"), "utf8"), readFileSync(join(repoRoot, "LICENSE"), "utf8"));
  const manifest = JSON.parse(readFileSync(join(packageDir, "package.json"), "utf8"));
  assert.equal(manifest.license, "MIT");
  assert.equal(manifest.private, undefined);
  // No script runs when a host installs it (npm warns of each on every install).
  for (const script of ["preinstall", "install", "postinstall", "prepare"]) assert.equal(manifest.scripts[script], undefined, script);
  for (const bundled of ["dist/index.bundle.mjs", "dist/index.bundle.mjs.map"]) assert.ok(files.includes(bundled), `${bundled} is packed`);
});

test("hosts in ES modules, CommonJS TypeScript and plain CommonJS load the packed package, as they are and bundled by esbuild, on Node 20 and 18", { timeout: 300_000 }, () => {
  assert.ok(existsSync(node18), "run `npm ci` in clients/node/consumers first");
  const packDir = mkdtempSync(join(tmpdir(), "nh-pack-"));
  try {
    const [packed] = JSON.parse(run(npm, ["pack", "--json", "--ignore-scripts", "--pack-destination", packDir], { cwd: packageDir }));
    run(npm, ["install", "--no-save", "--offline", "--no-audit", "--no-fund", "--ignore-scripts", join(packDir, packed.filename)], { cwd: here });

    // Built by each host's own settings; @ts-expect-error lines in them check
    // that the declarations refuse what they must.
    for (const project of ["esm-ts", "cjs-ts"]) run(process.execPath, [tsc, "-p", join(here, project)]);

    // Each host bundled as an application is: the package inside the bundle,
    // Node's own modules left to Node. Bundlers take the package's "module"
    // condition, an ES module without require(), for import and require
    // alike, so a bundle holds one NativeHelper class; the test kit's own
    // bundle holds no client.
    const bundles = [
      ["esm-ts", join("esm-ts", "main.ts"), "esm", join("esm-ts", "dist", "bundle.mjs")],
      ["cjs-ts", join("cjs-ts", "main.ts"), "cjs", join("cjs-ts", "dist", "bundle.cjs")],
      ["plain-cjs", join("plain-cjs", "main.cjs"), "cjs", join("plain-cjs", "dist", "bundle.cjs")],
    ];
    for (const [, entry, format, out] of bundles) {
      run(esbuild, [join(here, entry), "--bundle", "--platform=node", "--target=node18", `--format=${format}`, "--log-level=warning", `--outfile=${join(here, out)}`]);
      const bundled = readFileSync(join(here, out), "utf8");
      assert.match(bundled, /node_modules\/native-helper-client\/dist\/index\.bundle\.mjs/, out);
      assert.doesNotMatch(bundled, /native-helper-client\/dist\/index\.c?js\b/, out);
      assert.match(bundled, /node_modules\/native-helper-client\/dist\/kit\.bundle\.mjs/, out);
      assert.doesNotMatch(bundled, /native-helper-client\/dist\/kit\.c?js\b/, out);
    }

    const hosts = [
      ["esm-ts", join(here, "esm-ts", "dist", "main.js")],
      ["cjs-ts", join(here, "cjs-ts", "dist", "main.js")],
      ["plain-cjs", join(here, "plain-cjs", "main.cjs")],
      ...bundles.map(([form, , , out]) => [form, join(here, out)]),
    ];
    const nodes = [
      [process.version, process.execPath],
      [run(node18, ["--version"]).trim(), node18],
    ];
    assert.match(nodes[1][0], /^v18\./);
    const env = { ...process.env, NATIVE_HELPER_BINARY: helperBinary, TZ: "UTC" };
    for (const [nodeVersion, nodeBinary] of nodes) {
      for (const [form, script] of hosts) {
        const output = run(nodeBinary, [script], { env });
        assert.deepEqual(
          JSON.parse(output),
          { form, packageVersion: packed.version, protocol: 1, status: "denied", badArgument: true, events: ["Stand-up"], worldRemoved: true, state: "closed", exitCode: 0 },
          `${script} on Node ${nodeVersion}`,
        );
      }
    }
  } finally {
    rmSync(packDir, { recursive: true, force: true });
  }
});

// The oldest @types/node of each line the peer range admits, and the last
// 20.x before it, whose EventEmitter has no type parameter: a NativeHelper
// has no `on` there (TS2576). The 18.19 bound is the folder's own @types/node.
test("the @types/node peer range: its 20.x bound types a host, the version before it does not", { timeout: 120_000 }, () => {
  const manifest = JSON.parse(readFileSync(join(packageDir, "package.json"), "utf8"));
  assert.equal(manifest.peerDependencies["@types/node"], "^18.19.130 || >=20.11.21");
  assert.ok(existsSync(join(here, "node_modules", "native-helper-client")), "the host test installs the package first");
  const cases = [
    ["types-node-20-first", "20.11.21", true],
    ["types-node-20-before", "20.11.20", false],
  ];
  for (const [alias, version, compiles] of cases) {
    const roots = mkdtempSync(join(tmpdir(), "nh-types-"));
    try {
      symlinkSync(join(here, "node_modules", alias), join(roots, "node"), "dir");
      let output = "";
      try {
        run(process.execPath, [tsc, "-p", join(here, "esm-ts"), "--noEmit", "--typeRoots", roots, "--types", "node"]);
      } catch (error) {
        output = String(error.stdout);
      }
      const installed = JSON.parse(readFileSync(join(here, "node_modules", alias, "package.json"), "utf8")).version;
      assert.equal(installed, version);
      if (compiles) assert.equal(output, "", `@types/node ${version}`);
      else assert.match(output, /TS2576: Property 'on' does not exist on type 'NativeHelper'/, `@types/node ${version}`);
    } finally {
      rmSync(roots, { recursive: true, force: true });
    }
  }
});
