// The routines a kt38if library exports, in the header's order: one
// X(NAME, member, pointer type) each.  The loader's routine table and
// EntryPoints are made from this list, and so is the planted test library,
// which includes nothing else; a file that must spell the names by hand is
// checked against it by tests/routine_names/check_routine_names.py.
#ifndef KT38IF_TOOLS_LOADER_ROUTINE_LIST_H
#define KT38IF_TOOLS_LOADER_ROUTINE_LIST_H

// NOLINTBEGIN(cppcoreguidelines-macro-usage): a list the preprocessor
// expands into declarations, rows and exported definitions alike.
#define KT38IF_ROUTINES(X)                            \
  X(KT38IF_PUMOLWTS, pumolwts, kt38if_pumolwts_fn)    \
  X(KT38IF_PUAVMOLW, puavmolw, kt38if_puavmolw_fn)    \
  X(KT38IF_PUGENTHM, pugenthm, kt38if_mixture_fn)     \
  X(KT38IF_PUGHCAPMCV, pughcapmcv, kt38if_mixture_fn) \
  X(KT38IF_PUGVISC, pugvisc, kt38if_mixture_fn)
// NOLINTEND(cppcoreguidelines-macro-usage)

#endif
