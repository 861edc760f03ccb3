// --conservar N: what retention removes, what it must keep, and revisions
// that run at the same time in one folder.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "tests/apoyo/revisiones_prueba.h"

using namespace autorep;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A folder's lock held as a revision at work holds it.
class CerrojoAjeno {
public:
    // flock conflicts between separate open() calls even inside one process, so a revision in this
    // test process that opens the same lock file finds it held. A failure is recorded without
    // throwing, so the test goes on.
    explicit CerrojoAjeno(const std::string& carpeta)
        : fd_(::open((carpeta + "/revision.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644)) {
        if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) ADD_FAILURE() << "no lock on " << carpeta;
    }
    // Closing the descriptor releases the lock.
    ~CerrojoAjeno() {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    // Negative when open failed; the destructor then has nothing to close.
    int fd_;
};

class Conservar : public prueba::RevisionesPrueba {
protected:
    // Three revisions r0, r1, r2 made once, copied into each case's folder.
    void SetUp() override {
        RevisionesPrueba::SetUp();
        // The three base revisions are made once per test. Each case copies them rather than
        // running them again.
        for (const char* r : {"base/r0", "base/r1", "base/r2"}) ASSERT_EQ(revisar(opciones(r)).revision.estadoSalida, 1);
    }
    // Returns the name relative to carpeta(), ready for opciones() and carpeta().
    std::string caso(const std::string& nombre) {
        fs::create_directories(carpeta(nombre));
        for (const char* r : {"r0", "r1", "r2"})
            fs::copy(carpeta("base/") + r, carpeta(nombre + "/" + r), fs::copy_options::recursive);
        return nombre;
    }
    // Only real directories count: a symlink such as "hoy", and files such as historial.jsonl or
    // indice.html, are left out.
    std::set<std::string> quedanEn(const std::string& dir) const {
        std::set<std::string> r;
        for (const auto& f : fs::directory_iterator(dir))
            if (f.is_directory() && !f.is_symlink()) r.insert(f.path().filename().string());
        return r;
    }
    // One JSON object per line; returns each object's "carpeta" in file order. A missing file
    // gives an empty vector, and a line that is not JSON throws from parse.
    static std::vector<std::string> lineas(const std::string& dir) {
        std::vector<std::string> r;
        std::ifstream archivo(dir + "/historial.jsonl", std::ios::binary);
        for (std::string l; std::getline(archivo, l);) r.push_back(json::parse(l)["carpeta"]);
        return r;
    }
};

TEST_F(Conservar, BorraSoloLoQueDebeYDiceQueBorro) {
    // Declared outside the cases so a case's preparar can hold a lock while the revision runs. It
    // is released right after that revision, below.
    std::unique_ptr<CerrojoAjeno> cerrojo;
    struct Caso {
        const char* nombre;
        unsigned conservar;
        std::function<void(const std::string& dir)> preparar;  // the case's folder, with r0, r1 and r2
        // Directory names left in the case's folder, and the file names the new summary lists
        // under "borradas".
        std::set<std::string> quedan;
        std::set<std::string> borradas;
        std::string revision = "r3";  // the new revision's --revision, in the case's folder
        std::function<void(const std::string& dir, const json& nueva)> ademas = {};
    };
    const std::string reverificada = "r\xC3\xA9";  // "ré" in UTF-8
    const Caso casos[] = {
        {"la revisión nueva por un enlace", 1,
         [](const std::string& dir) {
             // The new revision is given as "hoy", a link to r3. Even with --conservar 1, r2 stays
             // beside r3, because the new revision compared against it.
             fs::create_directory(dir + "/r3");
             fs::create_directory_symlink("r3", dir + "/hoy");
         },
         {"r2", "r3"}, {"r0", "r1"}, "hoy",
         [](const std::string& dir, const json& nueva) {
             EXPECT_EQ(nueva["comparada_con"], dir + "/r2");
             EXPECT_EQ(lineas(dir), (std::vector<std::string>{"r2", "r3"}));
         }},
        {"dos réplicas en una carpeta", 2,
         [&](const std::string& dir) {
             // The only revision of another replica of the same origin.
             fs::copy(e.servidorDestino(), e.base() + "/otro-destino", fs::copy_options::recursive);
             // Strips padre() and the slash from dir, so for example padre() + "/caso1" becomes
             // "caso1/otra".
             auto o = opciones(std::string(dir.substr(padre().size() + 1)) + "/otra");
             o.destino = e.base() + "/otro-destino";
             // Begun with r0: the oldest of the folder.
             EXPECT_EQ(revisar(o, 0).revision.estadoSalida, 1);
         },
         {"otra", "r2", "r3"}, {"r0", "r1"}},
        {"una línea del historial dañada", 2,
         [](const std::string& dir) {
             // Only the history line of r1 gets a far-future start; its resumen.json is untouched.
             // Retention still removes r0 and r1, as it would with an intact history.
             std::string texto = prueba::contenido(dir + "/historial.jsonl");
             std::string nuevo;
             std::istringstream entrada(texto);
             for (std::string l; std::getline(entrada, l);) {
                 auto j = json::parse(l);
                 if (j["carpeta"] == "r1") j["inicio"] = "2099-01-01T00:00:00+00:00";
                 nuevo += j.dump() + "\n";
             }
             std::ofstream(dir + "/historial.jsonl", std::ios::binary | std::ios::trunc) << nuevo;
         },
         {"r2", "r3"}, {"r0", "r1"}},
        {"una carpeta del usuario con un resumen.json ajeno", 2,
         [](const std::string& dir) {
             // A folder the user made, with a summary-like file but nothing else of a revision. It
             // stays, and so does the rest of its content.
             fs::create_directory(dir + "/notas");
             std::ofstream(dir + "/notas/resumen.json")
                 << R"({"version": 1, "inicio": "2016-10-30T09:00:00+00:00", "resultados": []})";
             std::ofstream(dir + "/notas/importante.txt") << "no borrar";
         },
         {"notas", "r2", "r3"}, {"r0", "r1"},
         "r3",
         [](const std::string& dir, const json&) {
             EXPECT_EQ(prueba::contenido(dir + "/notas/importante.txt"), "no borrar");
         }},
        {"un nombre que no es UTF-8", 2,
         [&](const std::string& dir) {
             // A re-check made after r2, and beside it a copy of r0 under a
             // Latin-1 name, which UTF-8 would read as the same name.
             fs::copy(dir + "/r1", dir + "/" + reverificada, fs::copy_options::recursive);
             // In an ISO time the search from index 14 skips the colon at index 13, so seconds of
             // ":00" become ":30", which places the re-check after r2.
             std::string despues = resumen(dir + "/r2")["inicio"];
             despues.replace(despues.find(":00", 14), 3, ":30");
             // The copy poses as a re-check of r1 made after r2, so it stays among the newest
             // while r1 itself is removed.
             editar(dir + "/" + reverificada, [&](json& j) {
                 j["inicio"] = j["fin"] = despues;
                 j["reverificacion_de"] = dir + "/r1";
             });
             // This name is a single non-UTF-8 byte after the r. It stays even though its content
             // is a copy of r0.
             fs::copy(dir + "/r0", dir + "/r\xE9", fs::copy_options::recursive);
         },
         {"r2", reverificada, "r3", "r\xE9"}, {"r0", "r1"}},
        {"una carpeta que difiere de la nueva en mayúsculas", 2,
         [](const std::string& dir) { fs::copy(dir + "/r0", dir + "/R3", fs::copy_options::recursive); },
         {"r2", "r3"}, {"r0", "r1", "R3"}},
        {"la carpeta de una revisión que sigue en curso", 2,
         [&](const std::string& dir) {
             // A copy of r0 whose lock is held for the whole run; it stays because its revision
             // has not ended.
             fs::copy(dir + "/r0", dir + "/en-curso", fs::copy_options::recursive);
             cerrojo = std::make_unique<CerrojoAjeno>(dir + "/en-curso");
         },
         {"en-curso", "r2", "r3"}, {"r0", "r1"}},
        {"una revisión muerta sin resumen", 2,
         [](const std::string& dir) {
             // A lock file nobody holds, a progress file and a partial report. It stays and is not
             // added to the history.
             fs::create_directories(dir + "/muerta/001");
             std::ofstream(dir + "/muerta/revision.lock");
             std::ofstream(dir + "/muerta/en_curso.json")
                 << R"({"inicio": "2016-10-31T11:59:00+00:00", "origen": "o", "destino": "d"})";
             std::ofstream(dir + "/muerta/001/comparacion21.txt") << "AB000001,01/10/2016,10,10\r\n";
         },
         {"muerta", "r2", "r3"}, {"r0", "r1"}, "r3",
         [](const std::string& dir, const json&) {
             EXPECT_EQ(lineas(dir), (std::vector<std::string>{"r2", "r3"})) << "not a revision";
             const std::string pagina = prueba::contenido(dir + "/indice.html");
             const auto fila = pagina.find(">muerta<");
             EXPECT_NE(fila, std::string::npos) << "the page shows it";
             if (fila != std::string::npos) {
                 // Searches from the row's position, so "Interrumpida" must come after the dead
                 // folder's name on the page.
                 EXPECT_NE(pagina.find("Interrumpida", fila), std::string::npos);
             }
         }},
        // A night with the machine's clock a year and more ahead: it must not
        // take a place among the newest, nor be the last in the history.
        {"un resumen fechado en el futuro", 2,
         [](const std::string& dir) {
             // The future-dated r0 is neither removed nor counted among the newest: r1 goes
             // instead, and the history still ends with r3.
             editar(dir + "/r0", [](json& j) {
                 j["inicio"] = "2099-12-12T02:00:00+00:00";
                 j["fin"] = "2099-12-12T02:00:05+00:00";
             });
         },
         {"r0", "r2", "r3"}, {"r1"}, "r3",
         [](const std::string& dir, const json& nueva) {
             EXPECT_EQ(lineas(dir), (std::vector<std::string>{"r2", "r3"}));
             EXPECT_NE(nueva["avisos"].dump().find("posterior"), std::string::npos) << nueva["avisos"];
         }},
        {"un resumen cortado después de entrar en el historial", 10,
         [](const std::string& dir) { fs::resize_file(dir + "/r1/resumen.json", 100); },
         {"r0", "r1", "r2", "r3"}, {}, "r3",
         [](const std::string& dir, const json& nueva) {
             EXPECT_EQ(lineas(dir), (std::vector<std::string>{"r0", "r2", "r3"}));
             EXPECT_NE(nueva["avisos"].dump().find(dir + "/r1/resumen.json"), std::string::npos)
                 << "its warning is in the summary: " << nueva["avisos"];
         }},
    };
    // Each case gets its own folder, caso0, caso1 and so on, with fresh copies of r0 to r2.
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const std::string nombre = caso("caso" + std::to_string(n++));
        const std::string dir = carpeta(nombre);
        // Each case's r0..r2 in the history, as earlier nights left it.
        ASSERT_EQ(revisar(opciones(nombre + "/previa")).revision.estadoSalida, 1);
        fs::remove_all(dir + "/previa");
        c.preparar(dir);
        const auto r = revisar(opciones(nombre + "/" + c.revision, {"--conservar", std::to_string(c.conservar)}));
        // Released before the checks, so the lock does not outlive its case.
        cerrojo.reset();
        EXPECT_EQ(r.revision.estadoSalida, 1) << r.revision.mensaje;
        EXPECT_EQ(quedanEn(dir), c.quedan);
        // Fatal so resumen is never read from an empty path.
        ASSERT_FALSE(r.resumen.empty());
        const auto nueva = resumen(r.carpeta);
        std::set<std::string> borradas;
        // A summary without "borradas" gives an empty set; full paths are cut to their last
        // component to match the table.
        for (const auto& b : nueva.value("borradas", json::array())) borradas.insert(fs::path(b.get<std::string>()).filename().string());
        EXPECT_EQ(borradas, c.borradas) << nueva.value("borradas", json::array());
        if (c.ademas) c.ademas(dir, nueva);
    }
}

// A running revision holds its folder, names the revisions it compares with
// before it runs, and compares only with revisions that ended before it began.
TEST_F(Conservar, RevisionesQueTerminanALaVez) {
    caso("juntas");
    // A revision at work beside them has chosen r0 to compare with.
    fs::create_directories(carpeta("juntas/otra"));
    // Held for the whole test. Together with en_curso.json naming r0 as a base, this must keep r0
    // from being removed.
    const CerrojoAjeno otra(carpeta("juntas/otra"));
    std::ofstream(carpeta("juntas/otra/en_curso.json"))
        << json{{"inicio", "2016-10-31T12:20:00+00:00"}, {"origen", e.servidorOrigen()}, {"destino", e.servidorDestino()},
                {"bases", {carpeta("juntas/r0")}}}
               .dump();
    // Four revisions begun in one second, each keeping three.
    constexpr int cuantas = 4;
    // Each thread writes only its own slot of r. Exceptions are caught inside the thread, because
    // one escaping a std::thread calls std::terminate.
    std::vector<lote::ResultadoRevision> r(cuantas);
    std::vector<std::thread> hilos;
    std::atomic<int> fallidas{0};
    // All four start in the same minute, one after the base revisions.
    const unsigned enMinuto = minuto + 1;
    for (int i = 0; i < cuantas; ++i)
        hilos.emplace_back([&, i] {
            try {
                r[i] = revisar(opciones("juntas/s" + std::to_string(i), {"--conservar", "3"}), enMinuto);
            } catch (const std::exception& x) {
                ++fallidas;
                ADD_FAILURE() << x.what();
            }
        });
    for (auto& h : hilos) h.join();
    // Fatal so the checks below never read the result of a thread that threw.
    ASSERT_EQ(fallidas, 0);
    const auto quedan = quedanEn(carpeta("juntas"));
    for (int i = 0; i < cuantas; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(quedan.count("s" + std::to_string(i))) << "no sibling removes another";
        const auto j = resumen(r[i]);
        EXPECT_EQ(j["comparada_con"], carpeta("juntas/r2")) << "none compared with a sibling";
        // No path the revisions removed lies under a sibling "s" folder.
        for (const auto& b : j.value("borradas", json::array())) EXPECT_EQ(b.get<std::string>().find("/s"), std::string::npos) << b;
    }
    EXPECT_TRUE(quedan.count("r0")) << "chosen by the revision at work";
    EXPECT_TRUE(quedan.count("r2")) << "the siblings compared with it";
    EXPECT_FALSE(quedan.count("r1"));
    // r1 is removed and its history line goes with it; each revision keeps three, and r0 stays for
    // the revision at work.
    EXPECT_EQ(lineas(carpeta("juntas")).size(), 6u) << "r0, r2 and the four";
}

// Two revisions given one folder: exactly one runs, the other is refused
// before it writes anything.
TEST_F(Conservar, DosRevisionesNoComparteUnaCarpeta) {
    // Eight rounds give the race between the two threads several chances to show.
    for (int ronda = 0; ronda < 8; ++ronda) {
        SCOPED_TRACE(ronda);
        const std::string nombre = "misma" + std::to_string(ronda);
        std::atomic<int> rechazadas{0};
        std::vector<lote::ResultadoRevision> r(2);
        std::vector<std::string> errores(2);
        std::vector<std::thread> hilos;
        for (int i = 0; i < 2; ++i)
            hilos.emplace_back([&, i] {
                try {
                    // Both threads use the same folder and the same minute, 30.
                    r[i] = revisar(opciones(nombre), 30);
                } catch (const lote::ErrorRevision& x) {
                    ++rechazadas;
                    errores[i] = x.what();
                }
            });
        for (auto& h : hilos) h.join();
        ASSERT_EQ(rechazadas, 1) << "exactly one runs";
        // The winner is the thread with no error text.
        const int gano = errores[0].empty() ? 0 : 1;
        // Matching "otra revis" avoids the accented letters further on in the message.
        EXPECT_NE(errores[1 - gano].find("otra revis"), std::string::npos) << errores[1 - gano];
        EXPECT_EQ(r[gano].revision.estadoSalida, 1);
        // Each of the five lines appears once, so the refused revision wrote nothing into the
        // report.
        EXPECT_EQ(prueba::contenido(carpeta(nombre) + "/001/comparacion21.txt"),
                  "AB000001,01/10/2016,10,10\r\nAB000002,02/10/2016,20,No encontrado\r\nAB000003,03/10/2016,30,29\r\n"
                  "AB000004,04/10/2016,40,No encontrado\r\nAB000005,05/10/2016,50,50\r\n")
            << "each line once";
        EXPECT_EQ(par(resumen(carpeta(nombre)), 21)["lineas"], 5);
    }
}

}  // namespace
