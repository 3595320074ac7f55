#include "options.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <set>
#include <string_view>
#include <system_error>

#include "shown_text.h"

namespace kt38if::table {
namespace {

// Absorbs the rounding of (to - from) / step, so that 0.1 to 0.3 by 0.1 has
// three rows.
constexpr double kRowTolerance = 1e-9;
// How far, in units in the last place of --to, the last row may lie from it
// by the rounding of from + k * step alone.
constexpr double kRoundingUnits = 4.0;

// An argument as an error message shows it: cut to a short length, its
// control characters escaped.
constexpr std::size_t kShownLength = 40;

std::string quoted(std::string_view text) {
  return "'" + shown(text.substr(0, kShownLength)) +
         (text.size() > kShownLength ? "'... (" + std::to_string(text.size()) + " characters)"
                                     : "'");
}

double parse_number(std::string_view option, std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [last, error] = std::from_chars(text.data(), end, value);
  if (!text.empty() && error == std::errc::result_out_of_range && last == end) {
    throw UsageError(std::string(option) + ": " + quoted(text) +
                     " is out of the range of a double");
  }
  if (text.empty() || error != std::errc() || last != end) {
    throw UsageError(std::string(option) + ": " + quoted(text) + " is not a number");
  }
  if (!std::isfinite(value)) {
    throw UsageError(std::string(option) + ": " + quoted(text) + " is not a finite number");
  }
  return value;
}

void parse_fractions(std::string_view text, Options& options) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos) {
    throw UsageError("--x: expected exactly two mole fractions X1,X2, got " + quoted(text));
  }
  options.x1 = parse_number("--x", text.substr(0, comma));
  options.x2 = parse_number("--x", text.substr(comma + 1));
}

// given: the options on the command line, so that a range error blames the
// one the user gave.
void validate(const Options& options, const std::set<std::string, std::less<>>& given) {
  if (options.from_k <= 0.0) {
    throw UsageError("--from: the temperature must be above 0 K");
  }
  if (options.to_k <= 0.0) {
    throw UsageError("--to: the temperature must be above 0 K");
  }
  if (options.from_k > options.to_k) {
    if (given.count("--to") != 0 && given.count("--from") == 0) {
      throw UsageError("--to: the last temperature is below --from (default 200)");
    }
    throw UsageError("--from: the first temperature is above --to");
  }
  if (options.step_k <= 0.0) {
    throw UsageError("--step: the step must be above 0 K");
  }
  // The row limit is blamed on the end of the range when the user set it,
  // the step being what the rows are counted in.
  const std::int64_t rows = row_count(options);
  if (rows > kMaxRows) {
    throw UsageError((given.count("--to") != 0 ? "--to" : "--step") +
                     std::string(": the table would have more than ") + std::to_string(kMaxRows) +
                     " rows");
  }
  // Every row a higher temperature than the last: a step too small to move
  // T would print the same row twice.
  for (std::int64_t row = 1; row < rows; ++row) {
    if (!(row_temperature(options, row) > row_temperature(options, row - 1))) {
      throw UsageError(
          "--step: the step is too small to raise the temperature from one row to "
          "the next");
    }
  }
}

}  // namespace

Options parse_options(int argc, const char* const* argv) {
  Options options;
  std::set<std::string, std::less<>> given;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    std::string_view name = argument;
    std::string_view value;
    bool has_value = false;
    if (const std::size_t equals = argument.find('=');
        argument.rfind("--", 0) == 0 && equals != std::string_view::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
      has_value = true;
    }
    const std::string canonical = name == "-h" ? "--help" : std::string(name);
    if (canonical.rfind("--", 0) == 0 && !given.insert(canonical).second) {
      throw UsageError(canonical + ": given twice");
    }
    if (name == "--help" || name == "-h" || name == "--csv" || name == "--version") {
      if (has_value) {
        throw UsageError(std::string(name) + ": takes no value");
      }
      bool& flag = name == "--csv"       ? options.csv
                   : name == "--version" ? options.version
                                         : options.help;
      flag = true;
      continue;
    }
    if (name != "--lib" && name != "--x" && name != "--from" && name != "--to" &&
        name != "--step") {
      throw UsageError(argument.rfind('-', 0) == 0 ? "unknown option " + quoted(argument)
                                                   : "unexpected argument " + quoted(argument));
    }
    if (!has_value) {
      if (i + 1 >= argc) {
        throw UsageError(std::string(name) + ": missing value");
      }
      value = argv[++i];
    }
    if (name == "--lib") {
      if (value.empty()) {
        throw UsageError("--lib: empty path");
      }
      options.library_path = std::string(value);
    } else if (name == "--x") {
      parse_fractions(value, options);
    } else if (name == "--from") {
      options.from_k = parse_number(name, value);
    } else if (name == "--to") {
      options.to_k = parse_number(name, value);
    } else {
      options.step_k = parse_number(name, value);
    }
  }
  if (!options.help && !options.version) {
    validate(options, given);
  }
  return options;
}

std::int64_t row_count(const Options& options) {
  const double intervals =
      std::floor((options.to_k - options.from_k) / options.step_k + kRowTolerance);
  // Counts past the limit need not be exact, only above it.
  if (!(intervals < static_cast<double>(kMaxRows))) {
    return kMaxRows + 1;
  }
  return static_cast<std::int64_t>(intervals) + 1;
}

double row_temperature(const Options& options, std::int64_t row) {
  const double temperature_k = options.from_k + static_cast<double>(row) * options.step_k;
  // A range that divides into whole steps ends at --to itself, not at the
  // sum's rounding of it (0.1 + 2 * 0.1 is 0.30000000000000004).
  const double units_of_to = std::nextafter(options.to_k, INFINITY) - options.to_k;
  if (row + 1 == row_count(options) &&
      std::fabs(temperature_k - options.to_k) <= kRoundingUnits * units_of_to) {
    return options.to_k;
  }
  return temperature_k;
}

std::string usage_text() {
  return "usage: kt38if-table [--x X1,X2] [--from T] [--to T] [--step T] [--csv] [--lib PATH]\n"
         "       kt38if-table --version [--lib PATH]\n"
         "\n"
         "Prints the properties of a nitrogen/oxygen mixture over a temperature range,\n"
         "computed by the kt38if library loaded at run time.\n"
         "\n"
         "  --x X1,X2    mole fractions of species 1 (N2) and 2 (O2), used as given\n"
         "               (default 0.79,0.21: air)\n"
         "  --from T     first temperature in K, above 0 (default 200)\n"
         "  --to T       last temperature in K, not below --from (default 1000)\n"
         "  --step T     temperature step in K, above 0 (default 100)\n"
         "  --csv        comma-separated values with 17 significant digits\n"
         "  --lib PATH   the library file to load, made absolute against the current\n"
         "               folder (a name without a folder is a file in it).  Without it:\n"
         "               KT38IF_LIBRARY, else " KT38IF_LIBRARY_FILE_NAME
         " beside this program or in\n"
         "               its install; see LIBRARY SEARCH in kt38if-table(1)\n"
         "  --version    the version of this program and of the library\n"
         "  --help       this text\n"
         "\n"
         "Each option may be given once.\n"
         "\n"
         "Exit status: 0 success, 1 the library cannot be found or loaded, 2 bad command\n"
         "line, 3 the output cannot be written.\n";
}

}  // namespace kt38if::table
