// The run over a slow or narrow link: type-21 runs of the bulk fixture
// through the loopback server, direct and through the delay proxy (10 ms each
// way; unlimited, or each direction one 10 Mbit/s wire that every connection
// shares), with the wire compression each build chooses by itself, forced
// on and forced off; one or two builds run in turn, case by case. The proxy
// listens on a non-loopback address of this machine, so a build that tells
// this machine by its name takes it for another. Prints every run (seconds,
// megabytes each way, round trips, the report's checksum), then per case and
// build the median and the spread, and the median against the direct run's.
// Needs scripts/servidor-prueba.sh.
// Usage: bench_enlace [--veces R] [--conservar DIR] [--lote ETIQUETA=PROGRAMA ...] [--caso TEXTO ...] [N ...]
//   N            audit rows (default 1000000 10000)
//   --veces      sittings: every case of every build R times (default 3)
//   --conservar  keeps each fixture in DIR/<N> and reuses it when there
//   --caso       only the cases whose name is TEXTO (default: all)
//   --lote       a build to measure (default: this one, "esta"); given twice,
//                both run in turn. A build without --compresion (an older
//                one) gets compression forced on through a client
//                firebird.conf of its own (FIREBIRD=<folder>).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/lote_medido.h"
#include "bench/medir.h"
#include "bench/proxy_retardo.h"
#include "tests/apoyo/base_prueba.h"
#include "tests/apoyo/entorno_prueba.h"

using namespace autorep;
namespace fs = std::filesystem;

using bench::mediana;

namespace {

struct Build {
    std::string etiqueta, programa;
    bool conOpcion = false;  // knows --compresion
};

struct Caso {
    const char* nombre;
    int retardo;          // ms each way; -1: no proxy, straight to the server
    double megabits;      // 0: unlimited
    const char* compresion;  // nullptr: the build's own choice
};

const std::vector<Caso> casos = {
    {"directo", -1, 0, nullptr},
    {"directo, compresion no", -1, 0, "no"},
    {"directo, compresion si", -1, 0, "si"},
    {"20 ms", 10, 0, nullptr},
    {"20 ms, compresion no", 10, 0, "no"},
    {"20 ms, compresion si", 10, 0, "si"},
    {"20 ms 10 Mbit/s", 10, 10, nullptr},
    {"20 ms 10 Mbit/s, compresion no", 10, 10, "no"},
    {"20 ms 10 Mbit/s, compresion si", 10, 10, "si"},
};

struct Corrida {
    double segundos = 0, bajada = 0, subida = 0;  // MB
    double idasYVueltas = 0;
};

bool conoceCompresion(const std::string& programa) {
    const std::string orden = programa + " --ayuda 2>/dev/null";
    std::FILE* p = popen(orden.c_str(), "r");
    if (!p) return false;
    std::string texto;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) texto.append(buf, n);
    pclose(p);
    return texto.find("--compresion") != std::string::npos;
}

// A client root like the system's, whose firebird.conf asks for compression.
std::string raizConCompresion(const std::string& carpeta) {
    const fs::path sistema = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
    fs::create_directories(carpeta);
    for (const auto& e : fs::directory_iterator(sistema))
        if (e.path().filename() != "firebird.conf") {
            std::error_code ec;
            fs::create_symlink(e.path(), fs::path(carpeta) / e.path().filename(), ec);
        }
    std::ofstream(fs::path(carpeta) / "firebird.conf") << "WireCompression = true\n";
    return carpeta;
}

std::uint64_t suma(const std::string& ruta) {
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : prueba::leerArchivo(ruta)) h = (h ^ c) * 1099511628211ULL;
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    if (!prueba::servidorEscuchando()) {
        std::fprintf(stderr, "bench_enlace: no hay servidor Firebird en 127.0.0.1:3050 (scripts/servidor-prueba.sh)\n");
        return 2;
    }
    int veces = 3;
    std::string conservar;
    std::vector<Build> builds;
    std::vector<long> tamanios;
    std::vector<std::string> soloCasos;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--veces") == 0 && i + 1 < argc) veces = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--conservar") == 0 && i + 1 < argc) conservar = argv[++i];
        else if (std::strcmp(argv[i], "--caso") == 0 && i + 1 < argc) soloCasos.push_back(argv[++i]);
        else if (std::strcmp(argv[i], "--lote") == 0 && i + 1 < argc) {
            const std::string b = argv[++i];
            const auto igual = b.find('=');
            builds.push_back({b.substr(0, igual), b.substr(igual + 1)});
        } else tamanios.push_back(std::atol(argv[i]));
    }
    if (tamanios.empty()) tamanios = {1000000, 10000};
    if (builds.empty()) builds.push_back({"esta", AUTOREP_LOTE});
    for (auto& b : builds) b.conOpcion = conoceCompresion(b.programa);
    std::string aqui = bench::direccionDeEsteEquipo();
    if (aqui.empty()) {
        std::fprintf(stderr, "bench_enlace: sin otra dirección que la del loopback; el proxy escucha en 127.0.0.1\n");
        aqui = "127.0.0.1";
    }
    prueba::DirectorioTemporal temporal;
    const std::string raiz = raizConCompresion(temporal.str() + "/raiz-compresion");

    std::map<std::string, std::vector<Corrida>> medidas;  // "N|caso|build"
    std::printf("# proxy en %s; builds:", aqui.c_str());
    for (const auto& b : builds) std::printf(" %s=%s%s", b.etiqueta.c_str(), b.programa.c_str(), b.conOpcion ? "" : " (sin --compresion)");
    std::printf("\n%9s %-32s %-8s %9s %10s %10s %8s %6s %16s\n", "N", "caso", "build", "segundos", "MB bajada",
                "MB subida", "iv", "estado", "suma del reporte");
    for (int vez = 0; vez < veces; ++vez) {
        for (long n : tamanios) {
            const bench::Fixture f = bench::fixture(n, false, conservar);
            for (const auto& c : casos) {
                if (!soloCasos.empty() && std::find(soloCasos.begin(), soloCasos.end(), c.nombre) == soloCasos.end()) continue;
                for (const auto& b : builds) {
                    // An older build has no option: its own choice is never
                    // to compress, and "si" comes from its client's configuration.
                    if (!b.conOpcion && c.compresion && std::strcmp(c.compresion, "no") == 0) continue;
                    std::optional<bench::ProxyRetardo> proxy;
                    std::string via = "127.0.0.1:";
                    if (c.retardo >= 0) {
                        proxy.emplace(3050, std::chrono::milliseconds(c.retardo), c.megabits, aqui);
                        via = aqui + "/" + std::to_string(proxy->puerto()) + ":";
                    }
                    std::vector<std::string> a = {"--origen", via + f.servidorOrigen, "--usuario", prueba::usuarioServidor(),
                                                  "--compania", "001", "--destino", via + f.servidorDestino,
                                                  "--compania-destino", "002", "--tipo", "21", "--desde", "2016-10-01",
                                                  "--hasta", "2016-10-31", "--directorio", f.aplicacion};
                    std::vector<std::pair<std::string, std::string>> entorno;
                    if (c.compresion && b.conOpcion) a.insert(a.end(), {"--compresion", c.compresion});
                    else if (c.compresion) entorno.emplace_back("FIREBIRD", raiz);
                    const std::string reporte = f.aplicacion + "/comparacion21.txt";
                    fs::remove(reporte);
                    const bench::Medida m = bench::correrLote(a, f.aplicacion + "/salida", b.programa, entorno);
                    Corrida r;
                    r.segundos = m.segundos;
                    if (proxy) {
                        r.bajada = static_cast<double>(proxy->bytesHaciaCliente()) / 1e6;
                        r.subida = static_cast<double>(proxy->bytesHaciaServidor()) / 1e6;
                        r.idasYVueltas = static_cast<double>(proxy->idasYVueltas());
                    }
                    std::printf("%9ld %-32s %-8s %9.2f %10.1f %10.1f %8.0f %6d %016llx\n", n, c.nombre, b.etiqueta.c_str(),
                                r.segundos, r.bajada, r.subida, r.idasYVueltas, m.estado,
                                static_cast<unsigned long long>(suma(reporte)));
                    std::fflush(stdout);
                    if (m.estado != 0 && m.estado != 1) {
                        std::fprintf(stderr, "autorep-lote terminó con %d:\n%s", m.estado, m.error.c_str());
                        return 1;
                    }
                    medidas[std::to_string(n) + "|" + c.nombre + "|" + b.etiqueta].push_back(r);
                }
            }
        }
    }

    std::printf("\n# medianas de %d vez/veces (mínimo-máximo); veces: frente a la mediana directa del mismo build\n", veces);
    std::printf("%9s %-32s %-8s %9s %15s %8s %10s %10s\n", "N", "caso", "build", "mediana s", "min-max s", "veces",
                "MB bajada", "MB subida");
    for (long n : tamanios)
        for (const auto& c : casos)
            for (const auto& b : builds) {
                const auto it = medidas.find(std::to_string(n) + "|" + c.nombre + "|" + b.etiqueta);
                if (it == medidas.end()) continue;
                std::vector<double> s, baj, sub;
                for (const auto& r : it->second) {
                    s.push_back(r.segundos);
                    baj.push_back(r.bajada);
                    sub.push_back(r.subida);
                }
                std::vector<double> directo;
                for (const auto& r : medidas[std::to_string(n) + "|directo|" + b.etiqueta]) directo.push_back(r.segundos);
                const double veces = directo.empty() ? 0 : mediana(s) / mediana(directo);
                char rango[32];
                std::snprintf(rango, sizeof rango, "%.2f-%.2f", *std::min_element(s.begin(), s.end()),
                              *std::max_element(s.begin(), s.end()));
                std::printf("%9ld %-32s %-8s %9.2f %15s %8.2f %10.1f %10.1f\n", n, c.nombre, b.etiqueta.c_str(), mediana(s),
                            rango, veces, mediana(baj), mediana(sub));
            }
}
