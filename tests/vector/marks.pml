/* The workers' marks of the array loop (array_loop.h), for Spin.
 *
 * One worker and the caller of one call.  The worker stores its mark (1),
 * reads "stopped" and, where the call still runs, writes its results, then
 * stores its mark (0).  The caller stores "stopped" and waits until the
 * mark reads 0.  Safety: when the wait returns, a worker that saw the call
 * running has its results in memory.
 *
 * Memory: each of the worker's stores that is not sequentially consistent
 * waits in a buffer of one slot per location, from which it reaches memory
 * at any later moment, in any order (stores pass later loads, as on x86,
 * and other stores, as on ARM64).  A sequentially consistent store first
 * drains the buffer, then writes memory (a full fence); a release store
 * drains the buffer and waits in it itself.  The memory orders are given as
 * MARK_SET, MARK_CLEAR (0 relaxed, 1 release, 2 sequentially consistent)
 * and WAIT_LOAD (0 relaxed: the caller may read the results before the
 * mark; else acquire or stronger); tests/vector/check_marks_model.py takes
 * them from array_loop.cpp.
 */
#ifndef MARK_SET
#define MARK_SET 2
#endif
#ifndef MARK_CLEAR
#define MARK_CLEAR 2
#endif
#ifndef WAIT_LOAD
#define WAIT_LOAD 2
#endif

bit mark = 0;
bit stopped = 0;
bit results = 0;
bit running = 0;
/* The worker's buffer: a pending store per location. */
bit mark_pending = 0;
bit mark_value = 0;
bit results_pending = 0;

inline drain() {
  if :: mark_pending -> mark = mark_value; mark_pending = 0 :: else -> skip fi;
  if :: results_pending -> results = 1; results_pending = 0 :: else -> skip fi
}

inline store_mark(order, value) {
  if
  :: order == 2 -> atomic { drain(); mark = value }
  :: order == 1 -> atomic { drain(); mark_value = value; mark_pending = 1 }
  :: order == 0 -> atomic {
       if :: mark_pending -> mark = mark_value :: else -> skip fi;
       mark_value = value; mark_pending = 1 }
  fi
}

/* The buffer reaches memory one location at a time, in any order. */
active proctype buffer() {
end_buffer:
  do
  :: atomic { mark_pending -> mark = mark_value; mark_pending = 0 }
  :: atomic { results_pending -> results = 1; results_pending = 0 }
  od
}

active proctype worker() {
  store_mark(MARK_SET, 1);
  atomic {
    if
    :: stopped == 0 -> running = 1
    :: else -> skip
    fi
  }
  if
  :: running -> results_pending = 1   /* a plain store of the results */
  :: else -> skip
  fi;
  store_mark(MARK_CLEAR, 0)
}

active proctype caller() {
  bit ahead = 0;
  bit seen = 0;
  stopped = 1;   /* sequentially consistent */
  if
  :: WAIT_LOAD == 0 -> seen = results; ahead = 1   /* a relaxed wait may read ahead */
  :: true -> skip
  fi;
  (mark == 0);
  atomic {
    if :: !ahead -> seen = results :: else -> skip fi;
    assert(!running || seen)
  }
}
