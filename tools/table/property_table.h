// Computes a property table through the library's entry points and formats it
// for people or for spreadsheets.
#ifndef KT38IF_TOOLS_TABLE_PROPERTY_TABLE_H
#define KT38IF_TOOLS_TABLE_PROPERTY_TABLE_H

#include <array>
#include <string>
#include <vector>

#include "library_loader.h"
#include "options.h"

namespace kt38if::table {

struct Row {
  double temperature_k;
  double mean_molecular_weight_g_per_mol;
  double enthalpy_kj_per_mol;
  double heat_capacity_kj_per_mol_k;
  double viscosity_pa_s;
};

struct PropertyTable {
  std::array<double, 2> species_molecular_weight_g_per_mol;
  std::vector<Row> rows;
};

PropertyTable compute_table(const host::EntryPoints& routines, const Options& options);

std::string format_csv(const PropertyTable& table);
std::string format_text(const PropertyTable& table, const Options& options,
                        const std::string& library_path);

}  // namespace kt38if::table

#endif
