// Chromium for the browser tests: the one KT38IF_CHROMIUM names, else
// chromium or chromium-browser on PATH, started headless with a fresh
// profile and nothing that reaches the network on its own.  --no-sandbox
// only as root, where Chromium refuses to start without it.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { accessSync, constants, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, join } from "node:path";

import { serveFolder } from "./serve_folder.mjs";

export function findChromium() {
  const named = process.env.KT38IF_CHROMIUM;
  if (named) return named;
  for (const folder of (process.env.PATH ?? "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const path = join(folder, name);
      try {
        accessSync(path, constants.X_OK);
        return path;
      } catch {
        // not here
      }
    }
  }
  throw new Error("no chromium on PATH: install it (Debian: chromium) or name it in KT38IF_CHROMIUM");
}

// Chromium in a process group of its own, so that ending it ends its
// helper processes too.  Resolves `exited` with the exit code.
export function startChromium(args) {
  const browser = spawn(findChromium(), args, { stdio: "ignore", detached: true });
  const exited = new Promise((resolve) => browser.on("exit", (code) => resolve({ exited: code })));
  const stop = async () => {
    try {
      process.kill(-browser.pid, "SIGTERM");
    } catch {
      // already gone
    }
    await exited;
  };
  return { exited, stop };
}

export function chromiumFlags(profile) {
  const flags = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    `--user-data-dir=${profile}`,
  ];
  if (process.getuid?.() === 0) flags.push("--no-sandbox");
  return flags;
}

// A fresh profile folder, removed by the returned function.
export function freshProfile() {
  const profile = mkdtempSync(join(tmpdir(), "kt38if-chromium-"));
  // Chromium's helpers may still write there for a moment after it ends.
  const remove = () => rmSync(profile, { recursive: true, force: true, maxRetries: 20 });
  return { profile, remove };
}

// What a page served from `folder` posts to /result once Chromium has
// loaded it; fails if Chromium exits first or the page reports an error.
export async function chromiumReport(folder) {
  let settle;
  const result = new Promise((resolve) => (settle = resolve));
  const server = await serveFolder(folder, settle);
  const { profile, remove } = freshProfile();
  const { exited, stop } = startChromium([...chromiumFlags(profile),
                                          `http://127.0.0.1:${server.address().port}/`]);
  try {
    const got = await Promise.race([result, exited]);
    assert.ok(!("exited" in got), `Chromium exited (${got.exited}) before the page reported`);
    assert.equal(got.error, undefined, got.error);
    return got;
  } finally {
    await stop();
    server.close();
    remove();
  }
}
