// A C++ host against the installed header: the species molecular weights.
#include <kt38if.h>

#include <cstdint>
#include <cstdio>

int main() {
  double rprops[3] = {-1.0, -1.0, -1.0};
  const std::int64_t nspec = 2;
  const std::int64_t ipptr = 2;
  KT38IF_PUMOLWTS(nullptr, nullptr, rprops, &nspec, nullptr, &ipptr, nullptr);
  if (rprops[0] != -1.0 || rprops[1] != 28.0 || rprops[2] != 32.0) {
    std::fprintf(stderr, "cpp_host: got %g %g %g\n", rprops[0], rprops[1], rprops[2]);
    return 1;
  }
  std::puts("cpp_host: 28 and 32 g/mol");
  return 0;
}
