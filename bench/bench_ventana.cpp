// The window's run against autorep-lote's on the same embedded databases:
// N audit rows of type 21 of the bulk fixture, the window driven as a user
// drives it (sign-in dialog, company, destination code, "Enviar"), and the
// command as a child process, in turns, so that both meet the same load.
// Prints each run's seconds, the medians and spreads, and the ratio of the
// medians. The window's time is from the click to the end of the run; the
// command's is its whole process, on copies of the same databases. Both
// reports must hold the same bytes.
// Under Xvfb with QT_QPA_PLATFORM=xcb the window paints on a real X display.
// Usage: bench_ventana [N] [turnos]   (default 300000 5)
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/lote_medido.h"
#include "bench/medir.h"
#include "principalautorep/principalautorep.h"
#include "principalautorep/selector_compania.h"
#include "tests/apoyo/datos_masivos.h"
#include "tests/apoyo/entorno_prueba.h"
#include "tests/apoyo/qt_prueba.h"
#include "ui_principalautorep.h"

using namespace autorep;

using bench::mediana;

int main(int argc, char** argv) {
    const long n = argc > 1 ? std::atol(argv[1]) : 300000;
    const int turnos = argc > 2 ? std::atoi(argv[2]) : 5;
    // Both programs read the regional settings of the system, not a registry file's.
    setenv("AUTOREP_REGISTRO", "/nonexistent", 1);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication aplicacion(argc, argv);
    aplicacion.setQuitOnLastWindowClosed(false);

    prueba::Escenario e;
    std::fprintf(stderr, "bench_ventana: %ld filas de auditoría del tipo 21 ...\n", n);
    prueba::llenar(e, n, 21);
    prueba::refrescarEstadisticas(e);
    const std::string dirVentana = e.aplicacion(), dirLote = e.dir.str() + "/lote";
    std::filesystem::create_directories(dirLote);
    // The window keeps its general database open, and an embedded engine
    // holds its files for itself: the command reads copies of the same bytes.
    const std::string origenLote = e.dir.str() + "/lote-origen", destinoLote = e.dir.str() + "/lote-destino";
    std::filesystem::copy(e.servidorOrigen(), origenLote, std::filesystem::copy_options::recursive);
    std::filesystem::copy(e.servidorDestino(), destinoLote, std::filesystem::copy_options::recursive);

    const plataforma::Regional regional = plataforma::leerRegional(*plataforma::registroDelSistema());
    const plataforma::RelojSistema reloj;
    prueba::AvisadorGrabador avisador;
    principal::Tfprincipalautorep v({{}, reloj, regional, avisador, [&] { return dirVentana; }, [] {}});
    v.show();
    prueba::conDialogo([&](QWidget* d) { prueba::ingresar(d, e.servidorOrigen(), "admin", e.servidorDestino()); });
    v.activar();
    emit v.controles().LCiaOri->activated(0);
    v.controles().CiaDes->setText("002");
    v.controles().FecIni->ponerValor(plataforma::FechaHora{{2016, 10, 1}, {}});
    v.controles().FecFin->ponerValor(plataforma::FechaHora{{2016, 10, 31}, {23, 59, 59, 999}});

    std::printf("%6s %10s %10s\n", "turno", "ventana s", "lote s");
    std::vector<double> ventana, lote;
    for (int t = 0; t < turnos; ++t) {
        // The window first in even turns, the command first in odd ones.
        double sv = 0, sl = 0;
        for (int paso = 0; paso < 2; ++paso) {
            if ((paso == 0) == (t % 2 == 0)) {
                std::filesystem::remove(dirVentana + "/comparacion21.txt");
                const auto inicio = std::chrono::steady_clock::now();
                QTest::mouseClick(v.controles().SpeedButton1, Qt::LeftButton);
                sv = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
                if (!avisador.mensajes.empty()) {
                    std::fprintf(stderr, "bench_ventana: la ventana dijo: %s\n", avisador.mensajes.front().c_str());
                    return 1;
                }
            } else {
                std::filesystem::remove(dirLote + "/comparacion21.txt");
                const auto m = bench::correrLote({"--origen", origenLote, "--usuario", "admin", "--compania", "001",
                                                  "--destino", destinoLote, "--compania-destino", "002", "--desde",
                                                  "2016-10-01", "--hasta", "2016-10-31", "--directorio", dirLote},
                                                 e.dir.str() + "/lote-salida");
                if (m.estado != 0 && m.estado != 1) {
                    std::fprintf(stderr, "bench_ventana: autorep-lote terminó con %d: %s\n", m.estado, m.error.c_str());
                    return 1;
                }
                sl = m.segundos;
            }
        }
        if (prueba::leerArchivo(dirVentana + "/comparacion21.txt") != prueba::leerArchivo(dirLote + "/comparacion21.txt")) {
            std::fprintf(stderr, "bench_ventana: los dos reportes difieren\n");
            return 1;
        }
        ventana.push_back(sv);
        lote.push_back(sl);
        std::printf("%6d %10.2f %10.2f\n", t + 1, sv, sl);
        std::fflush(stdout);
    }
    const auto [vmin, vmax] = std::minmax_element(ventana.begin(), ventana.end());
    const auto [lmin, lmax] = std::minmax_element(lote.begin(), lote.end());
    std::printf("mediana ventana %.2f s (%.2f-%.2f), autorep-lote %.2f s (%.2f-%.2f): ventana / lote %.2f\n",
                mediana(ventana), *vmin, *vmax, mediana(lote), *lmin, *lmax, mediana(ventana) / mediana(lote));
    return 0;
}
