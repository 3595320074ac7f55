// kt38if-table: loads the kt38if library as a host does and prints the
// properties of a mixture over a temperature range.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "windows_text.h"
#endif

#include "kt38if_version.h"
#include "library_loader.h"
#include "library_search.h"
#include "options.h"
#include "property_table.h"
#include "shown_text.h"

namespace {

constexpr int kLoadFailure = 1;
constexpr int kUsageFailure = 2;
constexpr int kWriteFailure = 3;

int fail(int status, const std::string& message) {
  std::fprintf(stderr, "kt38if-table: %s\n", kt38if::table::shown(message).c_str());
  return status;
}

// Writes all of `text` to standard output and flushes it.
int write_out(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    return fail(kWriteFailure, "cannot write to standard output");
  }
  return 0;
}

// The arguments as UTF-8.  On Windows, argv holds them in the ANSI code page,
// which cannot spell every path: they are taken from the wide command line.
std::vector<std::string> utf8_arguments(int argc, char** argv) {
#if defined(_WIN32)
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr) {
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      arguments.push_back(kt38if::host::utf8_from_wide(wide[i]));
    }
    LocalFree(static_cast<HLOCAL>(wide));
    return arguments;
  }
#endif
  return {argv, argv + argc};
}

// The program's version, then the library's path and version, read from the
// file (its version resource on Windows, its version note on Linux) without
// loading it.
int print_versions(const std::string& requested_path) {
  const std::string program_line = std::string("kt38if-table ") + KT38IF_VERSION + "\n";
  std::string library_line;
  try {
    const kt38if::host::LibraryFile file = kt38if::host::find_library(requested_path);
    library_line =
        "library " + kt38if::table::shown(file.path()) + ": version " + file.version() + "\n";
  } catch (const kt38if::host::LoadError& error) {
    const int written = write_out(program_line);
    return written != 0 ? written : fail(kLoadFailure, error.what());
  }
  return write_out(program_line + library_line);
}

int run(int argc, char** argv) {
  using namespace kt38if;
  table::Options options;
  try {
    const std::vector<std::string> arguments = utf8_arguments(argc, argv);
    std::vector<const char*> pointers;
    pointers.reserve(arguments.size());
    for (const std::string& argument : arguments) {
      pointers.push_back(argument.c_str());
    }
    options = table::parse_options(static_cast<int>(pointers.size()), pointers.data());
  } catch (const table::UsageError& error) {
    return fail(kUsageFailure, std::string(error.what()) + " (see --help)");
  }
  if (options.help) {
    return write_out(table::usage_text());
  }
  if (options.version) {
    return print_versions(options.library_path);
  }
  std::string text;
  try {
    const host::Library library(host::find_library(options.library_path));
    const table::PropertyTable property_table =
        table::compute_table(library.entry_points(), options);
    text = options.csv ? table::format_csv(property_table)
                       : table::format_text(property_table, options, table::shown(library.path()));
  } catch (const host::LoadError& error) {
    return fail(kLoadFailure, error.what());
  }

  // The whole table is formatted before anything is written: an error never
  // leaves a partial table behind.
  return write_out(text);
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  // The same bytes on every platform: LF line ends, UTF-8 unit headers.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  // Whatever goes wrong ends in one line and status 1, never an abort.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    return fail(kLoadFailure, "out of memory");
  } catch (const std::exception& error) {
    return fail(kLoadFailure, error.what());
  } catch (...) {
    return fail(kLoadFailure, "unexpected error");
  }
}
