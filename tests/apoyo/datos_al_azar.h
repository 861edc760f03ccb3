#pragma once
// The randomized fixture of the differential tests: every type, documents
// missing on either side or duplicated in the destination, quotes, commas
// and high bytes in codes, NULL amounts and sums, several audit rows per
// document, and rows of a type without a rule.
#include <random>
#include <string>

#include "tests/apoyo/escenario.h"

namespace autorep::prueba {

class Generador {
public:
    explicit Generador(unsigned semilla) : azar_(semilla) {}
    int entre(int a, int b) { return std::uniform_int_distribution<int>(a, b)(azar_); }
    bool probable(int porCiento) { return entre(1, 100) <= porCiento; }
    std::string monto();
    std::string prefijo();
    std::string numero(int ancho);

private:
    std::mt19937 azar_;
};

// Fills both companies of the Escenario with the fixture of this seed.
void llenarAlAzar(Escenario& e, unsigned semilla);

}  // namespace autorep::prueba
