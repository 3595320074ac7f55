// How much longer than on a quiet machine the tests' browser work may take
// now: the JavaScript side of tests/support/patience.py.  A bound on a
// task's time (the page's longest task, say) holds on a quiet machine with
// a margin; beside other work on every core the same task takes longer, so
// the bound is the quiet one times this factor, never below 1.  The factor
// is a fixed piece of CPU work timed in this process (the median of five
// runs) over its time on a quiet machine, or KT38IF_TEST_PATIENCE when set,
// which the Python side sets for its children too.

// What the work takes on a quiet 2020s x86-64 core: about 55 ms.
const quietWorkMs = 60;

function workMs() {
  const started = performance.now();
  let total = 0;
  for (let i = 0; i < 10_000_000; ++i) total += Math.sqrt(i) % 3;
  // Used, so that the loop is not dropped.
  if (total < 0) throw new Error("unreachable");
  return performance.now() - started;
}

let measured;

export function patience() {
  if (measured === undefined) {
    const given = Number(process.env.KT38IF_TEST_PATIENCE);
    if (Number.isFinite(given) && given > 0) {
      measured = Math.max(1, given);
    } else {
      const runs = Array.from({ length: 5 }, workMs).sort((a, b) => a - b);
      measured = Math.max(1, runs[2] / quietWorkMs);
    }
  }
  return measured;
}

// The bound for work a quiet machine ends well within quietMs.
export function limitMs(quietMs) {
  return quietMs * patience();
}
