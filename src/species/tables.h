// Per-species constants: species 1 carries the published constants of
// nitrogen, species 2 those of oxygen.  Index 0 holds species 1.
#ifndef KT38IF_SPECIES_TABLES_H
#define KT38IF_SPECIES_TABLES_H

namespace kt38if::species {

constexpr int kSpeciesCount = 2;

// Molecular weight, g/mol.
constexpr double MOLWT[kSpeciesCount] = {28.0, 32.0};

// Heat-capacity polynomial a + b*T + c*T^2 + d*T^3, J/(mol*K), T in kelvin.
struct HeatCapacityCoefficients {
  double a;
  double b;
  double c;
  double d;
};
constexpr HeatCapacityCoefficients CPCOEF[kSpeciesCount] = {
    {31.15, -0.01356, 2.679e-5, -1.168e-8},
    {28.106, -3.68e-6, 1.745e-5, -1.065e-8},
};

// Viscosity correlation 10^(A*(1/T - 1/B)), centipoise; B in kelvin.
struct ViscosityConstants {
  double a;
  double b_k;
};
constexpr ViscosityConstants VISCOEF[kSpeciesCount] = {
    {90.3, 46.14},
    {85.68, 51.5},
};

}  // namespace kt38if::species

#endif
