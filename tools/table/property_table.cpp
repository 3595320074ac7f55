#include "property_table.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace kt38if::table {
namespace {

// %.17g: every double written back to the same bits.
constexpr int kCsvDigits = 17;
// %g
constexpr int kShortDigits = 6;

// One value formatted once, as printf's "%.<precision><format>" would write
// it, but with one spelling of NaN ("nan") on every platform, whatever its
// sign.  %.2f of 1e300 needs over 300 characters: the buffer holds any.
std::string formatted(double value, std::chars_format format, int precision) {
  if (std::isnan(value)) {
    return "nan";
  }
  char text[512];
  const std::to_chars_result result =
      std::to_chars(std::begin(text), std::end(text), value, format, precision);
  return {std::begin(text), result.ptr};
}

std::string short_number(double value) {
  return formatted(value, std::chars_format::general, kShortDigits);
}

// Right-aligns to a width in characters; the unit headers hold the
// two-byte UTF-8 middle dot.
std::string right_aligned(const std::string& text, std::size_t width) {
  std::size_t characters = 0;
  for (const char byte : text) {
    if ((static_cast<unsigned char>(byte) & 0xC0U) != 0x80U) {
      ++characters;
    }
  }
  return characters < width ? std::string(width - characters, ' ') + text : text;
}

struct Column {
  const char* header;
  std::chars_format format;
  int precision;
  std::size_t width;
};

constexpr Column kColumns[] = {
    {"T [K]", std::chars_format::fixed, 2, 10},
    {"M [g/mol]", std::chars_format::fixed, 4, 12},
    {"h [kJ/mol]", std::chars_format::fixed, 6, 13},
    {"cp [kJ/(mol·K)]", std::chars_format::fixed, 9, 17},
    {"mu [Pa·s]", std::chars_format::scientific, 6, 15},
};

}  // namespace

PropertyTable compute_table(const host::EntryPoints& routines, const Options& options) {
  PropertyTable table{};
  const std::int64_t nspec = 2;
  const std::int64_t first = 1;
  routines.pumolwts(nullptr, nullptr, table.species_molecular_weight_g_per_mol.data(), &nspec,
                    nullptr, &first, nullptr);

  // The state as a host lays it out: temperature, an unused slot, fractions.
  const std::int64_t ivptr[3] = {1, 2, 3};
  const std::int64_t ixptr = 3;
  const std::int64_t rows = row_count(options);
  table.rows.reserve(static_cast<std::size_t>(rows));
  for (std::int64_t k = 0; k < rows; ++k) {
    const double temperature_k = row_temperature(options, k);
    const double rvars[4] = {temperature_k, 0.0, options.x1, options.x2};
    double results[4] = {};
    const std::int64_t result_position[4] = {1, 2, 3, 4};
    std::int64_t iflag = 0;
    routines.puavmolw(rvars, &nspec, results, nullptr, &ixptr, &result_position[0], &iflag);
    routines.pugenthm(rvars, &nspec, results, nullptr, ivptr, &result_position[1], nullptr);
    routines.pughcapmcv(rvars, &nspec, results, nullptr, ivptr, &result_position[2], nullptr);
    routines.pugvisc(rvars, &nspec, results, nullptr, ivptr, &result_position[3], nullptr);
    table.rows.push_back({temperature_k, results[0], results[1], results[2], results[3]});
  }
  return table;
}

std::string format_csv(const PropertyTable& table) {
  std::string out = "T_K,M_g_per_mol,h_kJ_per_mol,cp_kJ_per_mol_K,mu_Pa_s\n";
  for (const Row& row : table.rows) {
    for (const double value : {row.temperature_k, row.mean_molecular_weight_g_per_mol,
                               row.enthalpy_kj_per_mol, row.heat_capacity_kj_per_mol_k}) {
      out += formatted(value, std::chars_format::general, kCsvDigits);
      out += ',';
    }
    out += formatted(row.viscosity_pa_s, std::chars_format::general, kCsvDigits);
    out += '\n';
  }
  return out;
}

std::string format_text(const PropertyTable& table, const Options& options,
                        const std::string& library_path) {
  std::string out = "kt38if property table (library " + library_path + ")\n";
  out += "species 1: M = " + short_number(table.species_molecular_weight_g_per_mol[0]) +
         " g/mol, species 2: M = " + short_number(table.species_molecular_weight_g_per_mol[1]) +
         " g/mol\n";
  out += "mole fractions: x1 = " + short_number(options.x1) + ", x2 = " + short_number(options.x2) +
         "\n\n";
  for (const Column& column : kColumns) {
    out += right_aligned(column.header, column.width);
  }
  out += "\n";
  for (const Row& row : table.rows) {
    const double values[] = {row.temperature_k, row.mean_molecular_weight_g_per_mol,
                             row.enthalpy_kj_per_mol, row.heat_capacity_kj_per_mol_k,
                             row.viscosity_pa_s};
    for (std::size_t i = 0; i < std::size(kColumns); ++i) {
      out += right_aligned(formatted(values[i], kColumns[i].format, kColumns[i].precision),
                           kColumns[i].width);
    }
    out += "\n";
  }
  return out;
}

}  // namespace kt38if::table
