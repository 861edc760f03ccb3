/*
 * Builds a seeded random fixture for the differential tests. Generador draws amounts, code
 * prefixes and zero-padded numbers from one mt19937, and llenarAlAzar walks each document family
 * in a fixed order, collecting origin and destination statements before handing them to the
 * Escenario. Every value comes from the same generator in sequence, so one seed always yields the
 * same fixture, and adding, removing or reordering any draw shifts every value drawn after it.
 */
#include "tests/apoyo/datos_al_azar.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace autorep::prueba {

// NULL 8% of the time; otherwise a count of cents in [-50000, 500000] printed as units and two
// decimals, e.g. -1234 gives "-12", then 34/10 = 3 and 4, so "-12.34".
std::string Generador::monto() {
    if (probable(8)) return "NULL";
    const int centavos = entre(-50000, 500000);
    return std::to_string(centavos / 100) + "." + std::to_string(std::abs(centavos % 100) / 10) +
           std::to_string(std::abs(centavos % 10));
}

// One of seven prefixes, uniformly, covering an empty one, a quote, a comma and a byte above 127.
std::string Generador::prefijo() {
    static const char* prefijos[] = {"AB", "A'B", "", "C,D", "\xD1O", "ZZZZ", "x"};
    return prefijos[entre(0, 6)];
}

// 80% of the time left-padded with zeros to `ancho` (42 at width 6 becomes "000042"); a number
// already wider is left as is because the pad length is clamped at zero.
std::string Generador::numero(int ancho) {
    std::string n = std::to_string(entre(1, 999999));
    if (probable(80)) n = std::string(static_cast<std::size_t>(std::max(0, ancho - static_cast<int>(n.size()))), '0') + n;
    return n;
}

void llenarAlAzar(Escenario& e, unsigned semilla) {
    Generador g(semilla);
    std::vector<std::string> origen, destino;
    // Destination ids start above 100000 and only grow, so each destination row gets a fresh id
    // apart from the origin ids 1 to 25.
    long idDestino = 100000;
    // Adds one to three audit rows with a random day and hour; the operation is 'I' 54%, 'U' 36%
    // and 'D' 10% (0.9·0.6, 0.9·0.4, 0.1).
    auto auditar = [&](int tipo, long id, const std::string& codigo) {
        for (int k = g.entre(1, 3); k > 0; --k)
            e.auditar("2016-10-" + std::to_string(g.entre(10, 28)), "0" + std::to_string(g.entre(0, 9)) + ":00:00", tipo, id,
                      g.probable(90) ? (g.probable(60) ? 'I' : 'U') : 'D', codigo);
    };
    // Per type, 25 documents: in origin 90%, copied to destination 75% with the same amount 70% of
    // the time, and an extra destination duplicate 10%.
    for (int tipo : {21, 31, 41, 42, 51, 52, 61, 62}) {
        const auto& t = prueba::tablaImporte(tipo);
        for (long id = 1; id <= 25; ++id) {
            const std::string pre = g.prefijo(), num = g.numero(static_cast<int>(t.ancho));
            const std::string monto = g.monto();
            if (g.probable(90)) origen.push_back(Escenario::documento(tipo, id, pre, num, monto));
            if (g.probable(75)) destino.push_back(Escenario::documento(tipo, ++idDestino, pre, num, g.probable(70) ? monto : g.monto()));
            if (g.probable(10)) destino.push_back(Escenario::documento(tipo, ++idDestino, pre, num, g.monto()));
            auditar(tipo, id, pre + num);
        }
    }
    for (int tipo : {11, 13}) {
        for (long id = 1; id <= 25; ++id) {
            const std::string pre = g.prefijo(), num = g.numero(6);
            std::vector<std::string> montos;
            // Zero to three detail amounts, so a document with no detail lines also occurs.
            for (int k = g.entre(0, 3); k > 0; --k) montos.push_back(g.monto());
            if (g.probable(90))
                for (auto& s : Escenario::conDetalle(tipo, id, pre, num, montos)) origen.push_back(s);
            // Copies: none 25%, two 0.75·0.15 = 11.25%, one 63.75%; a copy keeps the origin
            // amounts 70% of the time, otherwise gets one new amount.
            for (int copias = g.probable(75) ? (g.probable(15) ? 2 : 1) : 0; copias > 0; --copias) {
                std::vector<std::string> otros = g.probable(70) ? montos : std::vector<std::string>{g.monto()};
                for (auto& s : Escenario::conDetalle(tipo, ++idDestino, pre, num, otros)) destino.push_back(s);
            }
            auditar(tipo, id, pre + num);
        }
    }
    for (long id = 1; id <= 25; ++id) {
        const std::string tico = g.probable(50) ? "CD" : "N'C", pre = g.prefijo(), num = g.numero(6);
        std::vector<std::pair<std::string, std::string>> lineas;
        for (int k = g.entre(0, 3); k > 0; --k) lineas.emplace_back(g.monto(), g.monto());
        if (g.probable(90))
            for (auto& s : Escenario::comprobante(id, tico, pre, num, lineas)) origen.push_back(s);
        for (int copias = g.probable(75) ? (g.probable(15) ? 2 : 1) : 0; copias > 0; --copias) {
            auto otras = g.probable(70) ? lineas : std::vector<std::pair<std::string, std::string>>{{g.monto(), g.monto()}};
            for (auto& s : Escenario::comprobante(++idDestino, tico, pre, num, otras)) destino.push_back(s);
        }
        auditar(1, id, "CP" + num);
    }
    // Rows of a type without a rule, which no run of the types above reads.
    for (long id = 1; id <= 10; ++id) auditar(2, id, "XX" + g.numero(6));
    // Both sides are handed over only after all drawing is done.
    e.enOrigen(origen);
    e.enDestino(destino);
}

}  // namespace autorep::prueba
