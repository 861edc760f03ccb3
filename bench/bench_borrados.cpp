// What the deletions' check adds to a run, through the loopback server: N
// audit rows of type 21 (the bulk fixture) and K deletion rows of documents
// gone from the origin, every other one still in the destination. The run
// without the check and with it go in turns, R times each; prints each run,
// then the medians, their spread and the ratio. Needs scripts/servidor-prueba.sh.
// Usage: bench_borrados [N [K [R]]]   (default 1000000 1000 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/medir.h"
#include "principalautorep/companias.h"
#include "reconcile/borrados.h"
#include "reconcile/corrida.h"
#include "tests/apoyo/datos_masivos.h"
#include "tests/apoyo/entorno_prueba.h"

using namespace autorep;

using bench::VistaMuda;
using bench::ahora;
using bench::mediana;

int main(int argc, char** argv) {
    // With no loopback server the program returns 2 before building anything.
    if (!prueba::servidorEscuchando()) {
        std::fprintf(stderr, "bench_borrados: no hay servidor Firebird en 127.0.0.1:3050 (scripts/servidor-prueba.sh)\n");
        return 2;
    }
    // The counts come through atol and atoi, so an argument that is not a number becomes 0.
    const long n = argc > 1 ? std::atol(argv[1]) : 1000000;
    const long k = argc > 2 ? std::atol(argv[2]) : 1000;
    const int rondas = argc > 3 ? std::atoi(argv[3]) : 3;

    prueba::Escenario e;
    double t0 = ahora();
    prueba::llenar(e, n, 21);
    // Deleted documents the bulk fixture never had: ids and numbers of their own.
    std::vector<std::string> auditorias, destino;
    // Each j gives one deleted document. For j = 7: number "000007", audit id 90000007, document
    // id 9000007, date 2016-10-08 (1 + 7 % 28). Days stay between 1 and 28, all inside the October
    // range of the runs.
    for (long j = 0; j < k; ++j) {
        char numero[32];
        std::snprintf(numero, sizeof numero, "%06ld", j);
        // Audit ids beyond the fixture's.
        auditorias.push_back("INSERT INTO AUDITORIA (AUDI_ID, AUDI_USUARIO, AUDI_FECHA, AUDI_HORA, TIDO_COD, AUDI_IDDOC, "
                             "AUDI_OPER, AUDI_COD, AUDI_ENVIO) VALUES (" + std::to_string(90000000 + j) +
                             ", 'ADMIN', '2016-10-" + std::to_string(1 + j % 28) + "', '23:00:00', 21, " +
                             std::to_string(9000000 + j) + ", 'D', 'BR" + numero + "', 'N')");
        // Only even j get a destination document. With K = 1000, that means 500 deleted documents
        // are still in the destination and 500 are gone.
        if (j % 2 == 0) destino.push_back(prueba::Escenario::documento(21, 9000000 + j, "BR", numero, "1.00"));
    }
    e.enOrigen(auditorias);
    e.enDestino(destino);
    prueba::refrescarEstadisticas(e);
    std::printf("datos de prueba: %ld filas y %ld borrados en %.1f s\n", n, k, ahora() - t0);

    const plataforma::Regional regional = prueba::regionalPrueba();
    const plataforma::RelojSistema reloj;
    prueba::AvisadorGrabador avisador;
    VistaMuda vista;
    std::printf("%10s %8s %14s %9s %9s %9s %11s\n", "N", "K", "corrida", "segundos", "registros", "sobrantes",
                "sentencias");
    // correr opens new connections on every call, so each run pays for its own connect. Only DbCia
    // gets a database and credentials here; the destination is reached through the server, user
    // and password in entradas.
    auto correr = [&](bool borrados) {
        bd::Conexion DbCia("DbCia"), DBEnvio("DBEnvio");
        principal::configurarConexionCompania(DbCia);
        principal::configurarConexionCompania(DBEnvio);
        DbCia.ponerParametro("Database", "127.0.0.1:" + e.rutaOrigen);
        DbCia.ponerParametro("User_Name", prueba::usuarioServidor());
        DbCia.ponerParametro("Password", prueba::claveServidor());
        conciliacion::EntradasCorrida entradas{"Empresa Uno", "002", "21",
                                               plataforma::FechaHora{{2016, 10, 1}, {}},
                                               plataforma::FechaHora{{2016, 10, 31}, {23, 59, 59, 999}},
                                               "127.0.0.1:" + e.servidorDestino(), prueba::usuarioServidor(),
                                               prueba::claveServidor()};
        // The only difference between the two runs is whether the deletions' check is on.
        entradas.borrados = borrados;
        conciliacion::EntornoCorrida entorno{regional, reloj, [&] { return e.aplicacion(); }, avisador, vista};
        const double inicio = ahora();
        const auto r = conciliacion::ejecutarCorrida(DbCia, DBEnvio, entradas, entorno);
        const double segundos = ahora() - inicio;
        // The statements column adds the counts of both connections. They are new on each call, so
        // the figure belongs to this run alone.
        std::printf("%10ld %8ld %14s %9.2f %9zu %9zu %11llu\n", n, k, borrados ? "con borrados" : "sin borrados",
                    segundos, r.registros, r.sobrantes,
                    static_cast<unsigned long long>(DbCia.sentenciasEjecutadas() + DBEnvio.sentenciasEjecutadas()));
        std::fflush(stdout);
        return segundos;
    };
    std::vector<double> sin, con;
    // Without and with alternate inside each round, so a slow drift of the machine falls on both
    // sets.
    for (int i = 0; i < rondas; ++i) {
        sin.push_back(correr(false));
        con.push_back(correr(true));
    }
    // The check alone, on connections of its own: the read of the 'D' rows,
    // then the lookups of their documents.
    std::vector<double> lecturas, busquedas;
    for (int i = 0; i < rondas; ++i) {
        bd::Conexion DbCia("DbCia"), DBEnvio("DBEnvio");
        // Both connections get the same configuration and credentials; only Database differs, just
        // below.
        for (auto* c : {&DbCia, &DBEnvio}) {
            principal::configurarConexionCompania(*c);
            c->ponerParametro("User_Name", prueba::usuarioServidor());
            c->ponerParametro("Password", prueba::claveServidor());
        }
        DbCia.ponerParametro("Database", "127.0.0.1:" + e.rutaOrigen);
        DBEnvio.ponerParametro("Database", "127.0.0.1:" + e.rutaDestino);
        DbCia.conectar();
        DBEnvio.conectar();
        const conciliacion::Conteo conteo;
        conciliacion::Borrados borrados(*conciliacion::reglaImporte(21), regional, conteo);
        conciliacion::Resumen resumen;
        const double t1 = ahora();
        // t1 to t2 times only the read of the 'D' rows of type 21 for October from the origin.
        borrados.leer(DbCia, "21", {2016, 10, 1}, {2016, 10, 31}, nullptr, [] {});
        const double t2 = ahora();
        // t2 to t3 times the lookups in both databases, which are tallied into resumen.borrados.
        borrados.juzgar(DbCia, DBEnvio, resumen, [] {});
        const double t3 = ahora();
        lecturas.push_back(t2 - t1);
        busquedas.push_back(t3 - t2);
        std::printf("solo la revisión de borrados: lectura de las filas D %.2f s, búsquedas para %zu filas D %.2f s\n",
                    t2 - t1, resumen.borrados, t3 - t2);
    }
    std::printf("mediana de la lectura %.2f s, de las búsquedas %.2f s\n", mediana(lecturas), mediana(busquedas));
    // The ratio and difference come from the medians. For example, 10.00 s without and 10.50 s
    // with prints 1.050x, +0.50 s.
    const double ms = mediana(sin), mc = mediana(con);
    std::printf("mediana sin borrados %.2f s (%.2f a %.2f), con borrados %.2f s (%.2f a %.2f): %.3fx, +%.2f s\n", ms,
                *std::min_element(sin.begin(), sin.end()), *std::max_element(sin.begin(), sin.end()), mc,
                *std::min_element(con.begin(), con.end()), *std::max_element(con.begin(), con.end()), mc / ms, mc - ms);
}
