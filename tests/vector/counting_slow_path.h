// How often the array loop's kernels fell back to the power of ten's slow
// path (tests/vector/counting_slow_path.cpp).
#ifndef KT38IF_TESTS_VECTOR_COUNTING_SLOW_PATH_H
#define KT38IF_TESTS_VECTOR_COUNTING_SLOW_PATH_H

namespace kt38if::test {

// The calls since the last time this was asked, and starts counting anew.
long long take_slow_path_calls();

}  // namespace kt38if::test

#endif
