// What kt38if-table prints for these options, for the page's tests to hold
// the page to: the text, the CSV, or the message less its program name and
// its pointer to --help.
import { spawnSync } from "node:child_process";

export function tableProgram(program, args) {
  const run = (extra) => spawnSync(program, [...args, ...extra], { encoding: "utf8", maxBuffer: 1 << 28 });
  const text = run([]);
  if (text.status !== 0) {
    return { message: text.stderr.trim().replace(/^kt38if-table: /, "").replace(/ \(see --help\)$/, "") };
  }
  return { text: text.stdout, csv: run(["--csv"]).stdout };
}
