// Command line of kt38if-table.  Parsing is strict: every number must be a
// finite decimal that is consumed whole, and every error names its option.
#ifndef KT38IF_TOOLS_TABLE_OPTIONS_H
#define KT38IF_TOOLS_TABLE_OPTIONS_H

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kt38if::table {

struct Options {
  std::string library_path;  // empty: the library beside the program
  double x1 = 0.79;          // air
  double x2 = 0.21;
  double from_k = 200.0;
  double to_k = 1000.0;
  double step_k = 100.0;
  bool csv = false;
  bool help = false;
  bool version = false;  // print the program's and the library's version
};

// Keeps the output bounded whatever the step.
constexpr std::int64_t kMaxRows = 100000;

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws UsageError with a one-line message naming the offending option.
Options parse_options(int argc, const char* const* argv);

// Number of rows from --from to --to by --step; any count past kMaxRows
// comes back as kMaxRows + 1.  The temperatures must be ordered and the step
// above 0.
std::int64_t row_count(const Options& options);

// The temperature of row `row` (from 0): --from plus that many steps, and
// exactly --to for the last row of a range that divides into whole steps.
double row_temperature(const Options& options, std::int64_t row);

std::string usage_text();

}  // namespace kt38if::table

#endif
