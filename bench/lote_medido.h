#pragma once
// autorep-lote run as a child through the loopback server's test user, with
// its wall time, exit status and peak memory.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/apoyo/escenario.h"

namespace autorep::bench {

struct Medida {
    int estado = -1;
    double segundos = 0;
    double cpu = 0;  // seconds of processor the program itself used, user and system
    long memoriaMiB = 0;
    std::string error;  // what it wrote on standard error
};

// Its standard output and error go to `salida`.out and `salida`.err. Another
// build's program may be given, and variables for its environment.
Medida correrLote(const std::vector<std::string>& argumentos, const std::string& salida,
                  const std::string& programa = AUTOREP_LOTE,
                  const std::vector<std::pair<std::string, std::string>>& entorno = {});

// The bulk fixture of N audit rows (type 21, or the mix of types), made
// afresh, or kept in (and taken from) DIR/<N>[-mezcla] when `conservar`
// names a folder.
struct Fixture {
    std::unique_ptr<prueba::Escenario> escenario;
    std::string origen, destino, servidorOrigen, servidorDestino, aplicacion;
};
Fixture fixture(long n, bool mezcla, const std::string& conservar);

}  // namespace autorep::bench
