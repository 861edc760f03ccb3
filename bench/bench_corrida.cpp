// Speed of the reconciliation on embedded databases: for each N, creates an
// origin and a destination with N audit rows of a mix of types, runs every
// type once, batched and row by row, and prints rows per second, statements
// executed and peak memory.
// Usage: bench_corrida [N ...]   (default 1000 10000 100000)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/medir.h"
#include "tests/apoyo/datos_masivos.h"
#include "principalautorep/companias.h"
#include "reconcile/corrida.h"
#include "tests/apoyo/entorno_prueba.h"

using namespace autorep;

using bench::VistaMuda;

namespace {

// ru_maxrss is taken as kilobytes, so dividing by 1024 gives MiB. It is the process's peak so far,
// so later cases never show less than earlier ones.
long memoriaPicoMiB() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> tamanios;
    for (int i = 1; i < argc; ++i) tamanios.push_back(std::atol(argv[i]));
    // With no arguments, the sizes are 1000, 10000 and 100000.
    if (tamanios.empty()) tamanios = {1000, 10000, 100000};

    std::printf("%10s %12s %10s %12s %12s %14s %10s\n", "N", "modo", "filas", "segundos", "filas/s", "sentencias",
                "pico MiB");
    // Each size runs twice, batched first and then row by row. For example, sizes {1000} give
    // (1000, false) and (1000, true).
    std::vector<std::pair<long, bool>> casos;
    for (long n : tamanios) {
        casos.emplace_back(n, false);
        casos.emplace_back(n, true);
    }
    for (const auto& [n, filaAFila] : casos) {
        // Every case builds its own scenario and connections, so neither mode runs on the other's
        // data or statement counts.
        prueba::Escenario e;
        prueba::llenar(e, n);
        bd::Conexion DbCia("DbCia"), DBEnvio("DBEnvio");
        principal::configurarConexionCompania(DbCia);
        principal::configurarConexionCompania(DBEnvio);
        // Only the origin database is set here. The destination is reached through
        // e.servidorDestino() in entradas, with an empty user and password.
        DbCia.ponerParametro("Database", e.rutaOrigen);
        const plataforma::Regional regional = prueba::regionalPrueba();
        const plataforma::RelojSistema reloj;
        prueba::AvisadorGrabador avisador;
        VistaMuda vista;
        conciliacion::EntornoCorrida entorno{regional, reloj, [&] { return e.aplicacion(); }, avisador, vista};

        std::size_t filas = 0;
        const auto inicio = std::chrono::steady_clock::now();
        // Each of the five types runs once, and filas adds up the rows of all of them.
        for (const char* tipo : {"21", "31", "61", "11", "1"}) {
            const conciliacion::EntradasCorrida entradas{"Empresa Uno", "002", tipo,
                                                         plataforma::FechaHora{{2016, 10, 1}, {}},
                                                         plataforma::FechaHora{{2016, 10, 31}, {23, 59, 59, 999}},
                                                         e.servidorDestino(), "", "", filaAFila};
            const auto t0 = std::chrono::steady_clock::now();
            filas += conciliacion::ejecutarCorrida(DbCia, DBEnvio, entradas, entorno).registros;
            // When AUTOREP_BENCH_DETALLE is set to any value, each type's time goes to stderr.
            if (std::getenv("AUTOREP_BENCH_DETALLE"))
                std::fprintf(stderr, "  tipo %s: %.2f s\n", tipo,
                             std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            std::fflush(stderr);
        }
        const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
        // Rows per second is filas divided by segundos. The statement count covers both
        // connections across all five types.
        std::printf("%10ld %12s %10zu %12.2f %12.0f %14llu %10ld\n", n, filaAFila ? "fila a fila" : "por lotes", filas,
                    segundos, filas / segundos,
                    static_cast<unsigned long long>(DbCia.sentenciasEjecutadas() + DBEnvio.sentenciasEjecutadas()),
                    memoriaPicoMiB());
        std::fflush(stdout);
    }
}
