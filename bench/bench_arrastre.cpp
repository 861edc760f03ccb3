// What carrying open findings into a revision costs, through the loopback
// server: the bulk fixture's N audit rows of type 21 in October 2016, and M
// rows in September of which K (spread over the month) the replica lacks.
// A revision of September finds the K; then, in turns, a revision of
// October that compares with nothing, the same revision compared with
// September's (it carries the K findings, their rows outside its range, and
// looks them up again), and the re-check of September's findings alone.
// Prints each run's wall time and, per round and as medians, what carrying
// added beside what the re-check alone costs.
// Usage: bench_arrastre [N [M [K [RONDAS]]]]   (default 1000000 100000 1000 3)
//   With AUTOREP_LOTE_ANTES naming another build's autorep-lote, each round
//   also runs the uncompared revision with it (an earlier build, to weigh
//   what this one reads more of each audit row).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/lote_medido.h"
#include "bench/medir.h"
#include "tests/apoyo/base_prueba.h"
#include "tests/apoyo/datos_masivos.h"
#include "tests/apoyo/entorno_prueba.h"

using namespace autorep;

using bench::mediana;

namespace {

std::string rango(const std::vector<double>& v) {
    char t[64];
    std::snprintf(t, sizeof t, "%.2f-%.2f", *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (!prueba::servidorEscuchando()) {
        std::fprintf(stderr, "bench_arrastre: no hay servidor Firebird en 127.0.0.1:3050 (scripts/servidor-prueba.sh)\n");
        return 2;
    }
    const long n = argc > 1 ? std::atol(argv[1]) : 1000000;
    const long m = argc > 2 ? std::atol(argv[2]) : 100000;
    const long k = argc > 3 ? std::atol(argv[3]) : 1000;
    const int rondas = argc > 4 ? std::atoi(argv[4]) : 3;
    const char* antes = std::getenv("AUTOREP_LOTE_ANTES");

    prueba::Escenario e;
    prueba::llenar(e, n, 21);
    // September: ids after the bulk fixture's, every (M / K)th missing in the replica.
    const long desde = 2 * n + 1, cada = std::max(1L, m / k);
    const std::string bloque = "EXECUTE BLOCK AS DECLARE I INTEGER = " + std::to_string(desde) +
                               "; BEGIN WHILE (I < " + std::to_string(desde + m) + ") DO BEGIN ";
    e.enOrigen({bloque +
                "INSERT INTO AUDITORIA (AUDI_ID, AUDI_USUARIO, AUDI_FECHA, AUDI_HORA, TIDO_COD, AUDI_IDDOC, AUDI_OPER, "
                "AUDI_COD, AUDI_ENVIO) VALUES (:I, 'ADMIN', DATEADD(MOD(:I, 30) DAY TO DATE '2016-09-01'), TIME '07:00:00', "
                "21, :I, 'I', 'SE' || LPAD(:I - " + std::to_string(desde) + ", 6, '0'), 'N'); "
                "INSERT INTO FACTURAS_COMPRA VALUES (:I, 'SE', LPAD(:I - " + std::to_string(desde) + ", 6, '0'), 5); "
                "I = I + 1; END END"});
    e.enDestino({bloque + "IF (MOD(:I - " + std::to_string(desde) + ", " + std::to_string(cada) +
                 ") <> 0) THEN INSERT INTO FACTURAS_COMPRA VALUES (:I, 'SE', LPAD(:I - " + std::to_string(desde) +
                 ", 6, '0'), 5); I = I + 1; END END"});
    prueba::refrescarEstadisticas(e);

    const std::string via = "127.0.0.1:", carpeta = e.dir.str();
    auto revision = [&](const std::string& nombre, std::vector<std::string> extra,
                        const std::string& programa = AUTOREP_LOTE) {
        std::vector<std::string> a = {"--origen", via + e.servidorOrigen(), "--usuario", prueba::usuarioServidor(),
                                      "--compania", "001", "--compania-destino", "002", "--tipo", "21", "--destino",
                                      via + e.servidorDestino(), "--directorio", e.aplicacion(), "--revision",
                                      carpeta + "/" + nombre};
        a.insert(a.end(), extra.begin(), extra.end());
        return bench::correrLote(a, carpeta + "/" + nombre + "-salida", programa);
    };
    auto resultado = [&](const std::string& nombre) {
        try {
            return nlohmann::json::parse(prueba::contenido(carpeta + "/" + nombre + "/resumen.json"))["resultados"][0];
        } catch (const std::exception&) {
            return nlohmann::json();
        }
    };

    std::printf("%-34s %9s %7s %7s %10s %12s %13s\n", "corrida", "segundos", "cpu", "estado", "registros",
                "arrastrados", "persistentes");
    auto linea = [&](const std::string& nombre, const std::string& carpetaRevision, const bench::Medida& medida) {
        const auto p = resultado(carpetaRevision);
        const long registros = p.is_object() ? p.value("registros", 0L) : 0;
        const long arrastrados = p.is_object() && p["arrastrados"].is_object() ? p["arrastrados"].value("documentos", 0L) : 0;
        const long quedan = p.is_object() && p["persistentes"].is_number() ? p["persistentes"].get<long>() : -1;
        std::printf("%-34s %9.2f %7.2f %7d %10ld %12ld %13ld\n", nombre.c_str(), medida.segundos, medida.cpu,
                    medida.estado, registros, arrastrados, quedan);
        std::fflush(stdout);
    };
    const auto septiembre = revision("septiembre", {"--desde", "2016-09-01", "--hasta", "2016-09-30"});
    linea("septiembre (la revisión anterior)", "septiembre", septiembre);

    std::vector<double> sola, arrastrando, reverificando, anterior, agregado, dentro, reverificacionPar, cpuSola,
        cpuAnterior;
    for (int r = 1; r <= rondas; ++r) {
        const std::string s = std::to_string(r);
        const std::vector<std::string> octubre = {"--desde", "2016-10-01", "--hasta", "2016-10-31"};
        auto conExtra = [&](std::vector<std::string> extra) {
            auto a = octubre;
            a.insert(a.end(), extra.begin(), extra.end());
            return a;
        };
        // The other build before this one's in odd rounds, after it in even ones.
        auto otra = [&] {
            if (!antes) return;
            const auto x = revision("antes" + s, conExtra({"--sin-comparar"}), antes);
            linea("octubre sin comparar (otra build)", "antes" + s, x);
            anterior.push_back(x.segundos);
            cpuAnterior.push_back(x.cpu);
        };
        if (r % 2) otra();
        const auto a = revision("sola" + s, conExtra({"--sin-comparar"}));
        linea("octubre sin comparar", "sola" + s, a);
        if (r % 2 == 0) otra();
        const auto b = revision("arrastra" + s, conExtra({"--comparar-con", carpeta + "/septiembre"}));
        linea("octubre, arrastra los de septiembre", "arrastra" + s, b);
        // The carried findings' own run, inside that revision.
        const auto p = resultado("arrastra" + s);
        if (p.is_object() && p["arrastrados"].is_object()) dentro.push_back(p["arrastrados"].value("segundos", 0.0));
        const auto c = bench::correrLote({"--reverificar", carpeta + "/septiembre", "--usuario", prueba::usuarioServidor(),
                                          "--directorio", e.aplicacion(), "--revision", carpeta + "/reverifica" + s},
                                         carpeta + "/reverifica" + s + "-salida");
        linea("reverificar septiembre, solo", "reverifica" + s, c);
        const auto q = resultado("reverifica" + s);
        if (q.is_object()) reverificacionPar.push_back(q.value("segundos", 0.0));
        sola.push_back(a.segundos);
        cpuSola.push_back(a.cpu);
        arrastrando.push_back(b.segundos);
        reverificando.push_back(c.segundos);
        agregado.push_back(b.segundos - a.segundos);
    }
    std::printf("# medianas (rango) de %d rondas: octubre sin comparar %.2f s (%s), arrastrando %.2f s (%s),\n", rondas,
                mediana(sola), rango(sola).c_str(), mediana(arrastrando), rango(arrastrando).c_str());
    std::printf("# lo que agrega arrastrar %.2f s (%s) frente a reverificar solos los hallazgos %.2f s (%s)\n",
                mediana(agregado), rango(agregado).c_str(), mediana(reverificando), rango(reverificando).c_str());
    if (!dentro.empty() && !reverificacionPar.empty())
        std::printf("# dentro de la revisión, la corrida de los arrastrados %.2f s (%s); en la reverificación, la del par "
                    "%.2f s (%s)\n",
                    mediana(dentro), rango(dentro).c_str(), mediana(reverificacionPar), rango(reverificacionPar).c_str());
    if (antes)
        std::printf("# octubre sin comparar con la otra build: %.2f s (%s), cpu %.2f s (%s); con esta, cpu %.2f s (%s)\n",
                    mediana(anterior), rango(anterior).c_str(), mediana(cpuAnterior), rango(cpuAnterior).c_str(),
                    mediana(cpuSola), rango(cpuSola).c_str());
    return 0;
}
