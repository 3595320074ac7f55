// The Python package's array loop as the tests reach it: its vector loop,
// and its loop that calls a routine per element, for comparison.  Taken from
// the loop's file beside the test program (vector_loop_native.cpp), or from
// its ARM64 DLL mapped by the test PE loader (vector_loop_mapped.cpp).
#ifndef KT38IF_TESTS_SUPPORT_VECTOR_LOOP_H
#define KT38IF_TESTS_SUPPORT_VECTOR_LOOP_H

#include <cstdint>

#include "kt38if.h"

namespace kt38if::test {

struct VectorLoop {
  const char* (*path_name)(int path);
  int (*path_runs)(int path);
  int (*best_path)();
  int (*vector)(int path, int property, const std::int64_t* layout);
  int (*mixture)(kt38if_mixture_fn routine, const std::int64_t* layout);
  int (*mean_molecular_weight)(kt38if_puavmolw_fn routine, const std::int64_t* layout);
};

const VectorLoop& vector_loop();

// Every function of the loop by its exported name, from `address_of`.
template <typename AddressOf>
VectorLoop resolve_vector_loop(AddressOf address_of) {
  VectorLoop loop{};
  // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): exports come as addresses
  loop.path_name =
      reinterpret_cast<decltype(loop.path_name)>(address_of("kt38if_array_vector_path_name"));
  loop.path_runs =
      reinterpret_cast<decltype(loop.path_runs)>(address_of("kt38if_array_vector_path_runs"));
  loop.best_path =
      reinterpret_cast<decltype(loop.best_path)>(address_of("kt38if_array_vector_best_path"));
  loop.vector = reinterpret_cast<decltype(loop.vector)>(address_of("kt38if_array_vector"));
  loop.mixture = reinterpret_cast<decltype(loop.mixture)>(address_of("kt38if_array_mixture"));
  loop.mean_molecular_weight = reinterpret_cast<decltype(loop.mean_molecular_weight)>(
      address_of("kt38if_array_mean_molecular_weight"));
  // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
  return loop;
}

}  // namespace kt38if::test

#endif
