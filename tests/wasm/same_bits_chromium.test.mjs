// The same-bits digest in headless Chromium, from the same bytes as the
// Node tests: a loopback server hands the page same_bits.mjs, the routine
// table and the module, and the page posts back what it computed.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { test } from "node:test";

import { chromiumFlags, freshProfile, startChromium } from "./chromium.mjs";
import { expectedSameBits, modulePath, routineTablePath } from "./module_path.mjs";

const here = new URL(".", import.meta.url);
const files = {
  "/": ["text/html", readFileSync(new URL("same_bits_page.html", here))],
  "/same_bits.mjs": ["text/javascript", readFileSync(new URL("same_bits.mjs", here))],
  "/routines.json": ["application/json", readFileSync(routineTablePath)],
  "/kt38if.wasm": ["application/wasm", readFileSync(modulePath)],
};

function serve(onResult) {
  const server = createServer((request, response) => {
    if (request.method === "POST" && request.url === "/result") {
      let body = "";
      request.on("data", (chunk) => (body += chunk));
      request.on("end", () => {
        response.end();
        onResult(JSON.parse(body));
      });
      return;
    }
    const file = files[request.url];
    if (!file) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": file[0] }).end(file[1]);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

test("one digest in headless Chromium", { timeout: 180_000 }, async () => {
  let settle;
  const result = new Promise((resolve) => (settle = resolve));
  const server = await serve(settle);
  const { profile, remove } = freshProfile();
  const url = `http://127.0.0.1:${server.address().port}/`;
  const { exited, stop } = startChromium([...chromiumFlags(profile), url]);
  try {
    const got = await Promise.race([result, exited]);
    assert.ok(!("exited" in got), `Chromium exited (${got.exited}) before the page reported`);
    assert.equal(got.error, undefined, got.error);
    console.log(`${got.digest} over ${got.results} results in ${got.agent}`);
    const expected = expectedSameBits();
    assert.equal(got.results, expected.results);
    assert.equal(got.digest, `0x${expected.digest.toString(16)}`, got.agent);
  } finally {
    await stop();
    server.close();
    remove();
  }
});
