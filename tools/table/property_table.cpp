#include "property_table.h"

#include <cstdint>
#include <cstdio>

namespace kt38if::table {
namespace {

// Whatever its length: %.2f of 1e300 needs over 300 characters.
std::string formatted(const char* format, double value) {
  const int length = std::snprintf(nullptr, 0, format, value);
  if (length <= 0) {
    return {};
  }
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, value);
  text.resize(static_cast<std::size_t>(length));
  return text;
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
  const char* format;
  std::size_t width;
};

constexpr Column kColumns[] = {
    {"T [K]", "%.2f", 10},           {"M [g/mol]", "%.4f", 12}, {"h [kJ/mol]", "%.6f", 13},
    {"cp [kJ/(mol·K)]", "%.9f", 17}, {"mu [Pa·s]", "%.6e", 15},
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
      out += formatted("%.17g", value) + ",";
    }
    out += formatted("%.17g", row.viscosity_pa_s) + "\n";
  }
  return out;
}

std::string format_text(const PropertyTable& table, const Options& options,
                        const std::string& library_path) {
  std::string out = "kt38if property table (library " + library_path + ")\n";
  out += "species 1: M = " + formatted("%g", table.species_molecular_weight_g_per_mol[0]) +
         " g/mol, species 2: M = " + formatted("%g", table.species_molecular_weight_g_per_mol[1]) +
         " g/mol\n";
  out += "mole fractions: x1 = " + formatted("%g", options.x1) +
         ", x2 = " + formatted("%g", options.x2) + "\n\n";
  for (const Column& column : kColumns) {
    out += right_aligned(column.header, column.width);
  }
  out += "\n";
  for (const Row& row : table.rows) {
    const double values[] = {row.temperature_k, row.mean_molecular_weight_g_per_mol,
                             row.enthalpy_kj_per_mol, row.heat_capacity_kj_per_mol_k,
                             row.viscosity_pa_s};
    for (std::size_t i = 0; i < std::size(kColumns); ++i) {
      out += right_aligned(formatted(kColumns[i].format, values[i]), kColumns[i].width);
    }
    out += "\n";
  }
  return out;
}

}  // namespace kt38if::table
