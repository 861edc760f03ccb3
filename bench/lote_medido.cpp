/*
 * Runs autorep-lote as a timed child process and builds or reuses the bulk fixture. correrLote
 * forks, points the child's output at files, execs the program, then waits with wait4 to collect
 * exit status and resource use. fixture reuses a kept folder only when its "listo" marker exists;
 * otherwise it fills a fresh scenario and, if a folder is named, copies it there, marks it ready
 * and returns paths into the copy.
 */
#include "bench/lote_medido.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/apoyo/base_prueba.h"
#include "tests/apoyo/datos_masivos.h"
#include "tests/apoyo/entorno_prueba.h"

namespace autorep::bench {

Medida correrLote(const std::vector<std::string>& argumentos, const std::string& salida, const std::string& programa,
                  const std::vector<std::pair<std::string, std::string>>& entorno) {
    // Flushed before fork so text still buffered in the parent is not written a second time by the
    // child's copy of the buffer.
    std::fflush(stdout);
    const auto inicio = std::chrono::steady_clock::now();
    const pid_t hijo = fork();
    if (hijo == 0) {
        setenv("AUTOREP_CLAVE", prueba::claveServidor(), 1);
        setenv("AUTOREP_REGISTRO", "/nonexistent", 1);
        for (const auto& [nombre, valor] : entorno) setenv(nombre.c_str(), valor.c_str(), 1);
        // A failed redirect exits 127 without running the program, as a failed execv does; callers
        // treat any status other than 0 or 1 as failure.
        if (!freopen((salida + ".out").c_str(), "w", stdout) || !freopen((salida + ".err").c_str(), "w", stderr)) _exit(127);
        std::vector<char*> a = {const_cast<char*>(programa.c_str())};
        for (const auto& x : argumentos) a.push_back(const_cast<char*>(x.c_str()));
        a.push_back(nullptr);
        execv(programa.c_str(), a.data());
        _exit(127);
    }
    int estado = 0;
    rusage uso{};
    wait4(hijo, &estado, 0, &uso);
    Medida m;
    m.segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    // A child ended by a signal has no exit code and is reported as -1.
    m.estado = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    // On Linux ru_maxrss is in kilobytes, so 2097152 becomes 2048 MiB.
    m.memoriaMiB = uso.ru_maxrss / 1024;
    m.cpu = static_cast<double>(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) +
            static_cast<double>(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
    m.error = prueba::leerArchivo(salida + ".err");
    return m;
}

Fixture fixture(long n, bool mezcla, const std::string& conservar) {
    namespace fs = std::filesystem;
    Fixture f;
    const fs::path guardada = conservar.empty() ? fs::path() : fs::path(conservar) / (std::to_string(n) + (mezcla ? "-mezcla" : ""));
    auto desde = [&](const fs::path& base) {
        f.servidorOrigen = (base / "origen").string();
        f.servidorDestino = (base / "destino").string();
        f.aplicacion = (base / "app").string();
        f.origen = f.servidorOrigen + "/datos/001/quorix.fdb";
        f.destino = f.servidorDestino + "/datos/002/quorix.fdb";
    };
    // The marker is written only after the copy finishes, so an interrupted copy lacks it and is
    // rebuilt.
    if (!guardada.empty() && fs::exists(guardada / "listo")) {
        desde(guardada);
        return f;
    }
    const auto t0 = std::chrono::steady_clock::now();
    f.escenario = std::make_unique<prueba::Escenario>();
    // Type 0 asks for the mix of types instead of type 21 alone.
    prueba::llenar(*f.escenario, n, mezcla ? 0 : 21);
    std::fprintf(stderr, "  fixture de %ld filas: %.1f s\n", n,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    desde(f.escenario->base());
    if (!guardada.empty()) {
        fs::create_directories(guardada);
        fs::copy(f.escenario->base(), guardada, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        for (const auto& p : fs::recursive_directory_iterator(guardada)) fs::permissions(p.path(), fs::perms::all);
        fs::permissions(guardada, fs::perms::all);
        std::FILE* listo = std::fopen((guardada / "listo").c_str(), "w");
        if (listo) std::fclose(listo);
        // The scenario is dropped and the paths are pointed at the kept copy.
        f.escenario.reset();
        desde(guardada);
    }
    return f;
}

}  // namespace autorep::bench
