// Two revisions of one replica, the destination changed in between: what is
// new, what persists and what was resolved; and where the earlier revision
// comes from, or why there is none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <nlohmann/json.hpp>

#include "platform/cp1252.h"
#include "tests/apoyo/lote_prueba.h"
#include "tests/apoyo/revisiones_prueba.h"

using namespace autorep;
using prueba::Escenario;
namespace fs = std::filesystem;

namespace {

class Comparacion : public prueba::RevisionesPrueba {};

TEST_F(Comparacion, NuevosPersistentesYResueltosEnElResumenYLaPagina) {
    const auto a = revisar(opciones("a"));
    ASSERT_EQ(a.revision.estadoSalida, 1);
    const auto ja = resumen(a);
    EXPECT_TRUE(ja["comparada_con"].is_null()) << "nothing before the first revision";
    EXPECT_TRUE(par(ja, 21)["nuevos"].is_null());
    EXPECT_EQ(par(ja, 21)["hallazgos"], "001/hallazgos21.jsonl");

    cambiarDestino();
    const auto b = revisar(opciones("b"));
    ASSERT_EQ(b.revision.estadoSalida, 1);
    const auto jb = resumen(b);
    EXPECT_EQ(jb["comparada_con"], a.carpeta);
    struct Caso {
        int tipo;
        int nuevos, persistentes, resueltos;
    };
    for (const Caso c : {Caso{21, 1, 1, 2}, Caso{31, 0, 0, 0}}) {
        SCOPED_TRACE(c.tipo);
        const auto& p = par(jb, c.tipo);
        EXPECT_EQ(p["nuevos"], c.nuevos);
        EXPECT_EQ(p["persistentes"], c.persistentes);
        EXPECT_EQ(p["resueltos"], c.resueltos);
    }

    // The listed documents carry their word, the persistent one first.
    const std::string pagina = prueba::contenido(b.carpeta + "/resumen.html");
    const auto ab4 = pagina.find(">AB000004<"), ab5 = pagina.find(">AB000005<");
    ASSERT_NE(ab4, std::string::npos);
    ASSERT_NE(ab5, std::string::npos);
    EXPECT_LT(ab4, ab5) << "persistent findings come first";
    EXPECT_NE(pagina.find("etiqueta-persistente", ab4), std::string::npos);
    EXPECT_LT(pagina.find("etiqueta-persistente", ab4), ab5);
    EXPECT_NE(pagina.find("etiqueta-nuevo", ab5), std::string::npos);
    EXPECT_NE(pagina.find("1 nuevo · 1 persistente · 2 resueltos"), std::string::npos);
    EXPECT_NE(pagina.find(a.carpeta), std::string::npos) << "the page names the revision compared with";
}

// Which earlier revision is compared with; a warning when the latest cannot
// be, and a refusal before anything runs when the one the user named cannot.
TEST_F(Comparacion, LaRevisionAnteriorYCuandoNoLaHay) {
    const auto a = revisar(opciones("a"));
    ASSERT_EQ(a.revision.estadoSalida, 1);
    // Written by an older version: it keeps no findings.
    fs::create_directories(carpeta("vieja"));
    std::ofstream(carpeta("vieja") + "/resumen.json")
        << R"({"version": 1, "inicio": "2016-10-31T11:00:00+00:00", "fin": "2016-10-31T11:00:00+00:00", "origen": ")"
        << e.servidorOrigen() << R"(", "destino": ")" << e.servidorDestino()
        << R"(", "desde": "2016-10-01", "hasta": "2016-10-31", "estado_salida": 0, "interrumpido": false, )"
        << R"("resultados": []})";
    // A file cut short, and a revision a stop cut short before either pair
    // completed: neither is compared with, though the second began later than `a`.
    fs::create_directories(carpeta("cortada"));
    std::ofstream(carpeta("cortada") + "/resumen.json") << R"({"version": 2, "inicio": "2016-10-31T12:)";
    fs::copy(a.carpeta, carpeta("parada"), fs::copy_options::recursive);
    editar(carpeta("parada"), [](nlohmann::json& j) {
        std::string despues = j["inicio"];
        despues.replace(despues.find(":00", 14), 3, ":30");
        j["inicio"] = j["fin"] = despues;
        j["interrumpido"] = true;
        j["estado_salida"] = 130;
        auto& pares = j["resultados"];
        pares[0]["estado"] = "error", pares[0]["incompleto"] = true, pares[0]["hallazgos"] = nullptr;
        j["sin_revisar"] = {{{"compania", "001"}, {"compania_destino", "002"}, {"tipo", 31}}};
        pares.erase(1);
    });
    const std::string hallazgosA = a.carpeta + "/001/hallazgos21.jsonl";
    // Whole revisions, but none that this one's findings can be compared
    // with. Outside the folder, so that only --comparar-con names them.
    const std::string fuera = e.dir.str() + "/fuera";
    fs::create_directories(fuera);
    const auto copiaFuera = [&](const std::string& nombre, const std::function<void(nlohmann::json&)>& cambiar) {
        fs::copy(a.carpeta, fuera + "/" + nombre, fs::copy_options::recursive);
        editar(fuera + "/" + nombre, cambiar);
        return fuera + "/" + nombre;
    };
    const std::string otrosServidores = copiaFuera("otros", [](nlohmann::json& j) { j["destino"] = "otro:/erp"; });
    const std::string reverificacion =
        copiaFuera("reverificacion", [&](nlohmann::json& j) { j["reverificacion_de"] = a.carpeta; });
    const std::string posterior = copiaFuera("posterior", [](nlohmann::json& j) {
        j["inicio"] = "2016-10-31T12:00:00+00:00";
        j["fin"] = "2016-10-31T23:00:00+00:00";
    });

    struct Caso {
        const char* nombre;
        std::vector<std::string> extra;
        std::function<void()> antes;
        std::string comparadaCon;  // empty: not compared
        std::string aviso;         // a part of the warning expected, if any
        bool rechazada = false;    // --comparar-con refused: the revision does not run
    };
    const std::vector<Caso> casos = {
        {"la última con los mismos servidores", {}, {}, a.carpeta, "cortada"},
        // The summary that does not read is named all the same: it is left out of the history.
        {"sin comparar", {"--sin-comparar"}, {}, "", "cortada"},
        {"una que no existe", {"--comparar-con", carpeta("nada")}, {}, "", "no hay resumen.json", true},
        {"una de otra versión", {"--comparar-con", carpeta("vieja")}, {}, "", "no guarda la lista de sus hallazgos", true},
        {"una de otros servidores", {"--comparar-con", otrosServidores}, {}, "", "revisó otros servidores", true},
        {"una reverificación", {"--comparar-con", reverificacion}, {}, "", "es una reverificación", true},
        {"una que terminó después de empezar esta", {"--comparar-con", posterior}, {}, "", "no terminó antes", true},
        {"la lista de hallazgos de un par cortada",
         {"--comparar-con", a.carpeta},
         [&] { std::ofstream(hallazgosA, std::ios::app) << R"({"codigo":"AB0)"; },
         a.carpeta,
         "cortado"},
    };
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        if (c.antes) c.antes();
        const std::string nombre = "c" + std::to_string(n++);
        if (c.rechazada) {
            try {
                revisar(opciones(nombre, c.extra));
                ADD_FAILURE() << "the revision ran";
            } catch (const lote::ErrorRevision& error) {
                const std::string mensaje = plataforma::cp1252AUtf8(error.what());
                EXPECT_NE(mensaje.find(c.aviso), std::string::npos) << mensaje;
            }
            EXPECT_FALSE(fs::exists(carpeta(nombre))) << "nothing is claimed nor written";
            continue;
        }
        const auto r = revisar(opciones(nombre, c.extra));
        EXPECT_EQ(r.revision.estadoSalida, 1) << "a comparison that cannot be made does not fail the revision";
        const auto j = resumen(r);
        EXPECT_EQ(j["comparada_con"].is_null() ? std::string() : j["comparada_con"].get<std::string>(), c.comparadaCon);
        std::string avisos;
        for (const auto& x : j["avisos"]) avisos += x.get<std::string>() + "\n";
        if (c.aviso.empty()) EXPECT_EQ(avisos, "");
        else EXPECT_NE(avisos.find(c.aviso), std::string::npos) << avisos;
        // A pair whose earlier list cannot be read is not compared; the others are.
        const bool cortada = std::string(c.nombre).find("cortada") != std::string::npos;
        EXPECT_EQ(par(j, 21)["persistentes"].is_null(), c.comparadaCon.empty() || cortada);
        EXPECT_EQ(par(j, 31)["persistentes"].is_null(), c.comparadaCon.empty());
    }
}

// A re-check reads only the first revision's findings, and passes once the
// replica has caught up with every one.
TEST_F(Comparacion, ReverificarSoloLosHallazgos) {
    // More rows that are no finding: a re-check must not read them.
    for (int i = 6; i <= 40; ++i) {
        const std::string n = (i < 10 ? "00000" : "0000") + std::to_string(i);
        e.enOrigen({Escenario::documento(21, i, "AB", n, "1.00")});
        e.enDestino({Escenario::documento(21, 100 + i, "AB", n, "1.00")});
        e.auditar("2016-10-10", "09:00:00", 21, i, 'I', "AB" + n);
    }
    // AB3 audited again: the finding is the I row and the U row.
    e.auditar("2016-10-20", "09:00:00", 21, 3, 'U', "AB000003");
    const auto a = revisar(opciones("a"));
    ASSERT_EQ(a.revision.estadoSalida, 1);

    struct Caso {
        const char* nombre;
        std::vector<std::string> cambio;  // on the destination before the re-check
        int estado;
        int persistentes, resueltos;
        std::string lineas;  // the type 21 report
        std::vector<std::string> enOrigen = {};
        int sinVerificar = 0;
        std::size_t filas = 4;  // audit rows read
    };
    const std::vector<Caso> casos = {
        {"nada cambió", {}, 1, 3, 0,
         "AB000002,02/10/2016,20,No encontrado\r\nAB000003,03/10/2016,30,29\r\nAB000003,20/10/2016,30,29\r\n"
         "AB000004,04/10/2016,40,No encontrado\r\n"},
        {"la réplica se puso al día en parte",
         {Escenario::documento(21, 92, "AB", "000002", "20.00"),
          "UPDATE FACTURAS_COMPRA SET FACO_TOTAL = 30 WHERE FACO_NUMERO = '000003'",
          "DELETE FROM FACTURAS_COMPRA WHERE FACO_NUMERO = '000005'"},
         1, 1, 2,
         "AB000002,02/10/2016,20,20\r\nAB000003,03/10/2016,30,30\r\nAB000003,20/10/2016,30,30\r\n"
         "AB000004,04/10/2016,40,No encontrado\r\n"},
        {"la réplica se puso al día del todo", {Escenario::documento(21, 94, "AB", "000004", "40.00")}, 0, 0, 3,
         "AB000002,02/10/2016,20,20\r\nAB000003,03/10/2016,30,30\r\nAB000003,20/10/2016,30,30\r\n"
         "AB000004,04/10/2016,40,40\r\n"},
        // A finding whose audit row is gone was not checked: not resolved, and no pass.
        {"la fila de auditoría de un hallazgo ya no está", {}, 2, 0, 2,
         "AB000002,02/10/2016,20,20\r\nAB000003,03/10/2016,30,30\r\nAB000003,20/10/2016,30,30\r\n",
         {"DELETE FROM AUDITORIA WHERE AUDI_IDDOC = 4"}, 1, 3},
    };
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        e.enDestino(c.cambio);
        e.enOrigen(c.enOrigen);
        auto o = lote::leerOpcionesLote(
            {"--reverificar", a.carpeta, "--usuario", "admin", "--revision", carpeta("r" + std::to_string(n++))},
            {2016, 10, 31});
        const auto r = revisar(o);
        EXPECT_EQ(r.revision.estadoSalida, c.estado) << r.revision.mensaje;
        EXPECT_EQ(r.filasAuditoria, c.filas) << "only the findings' audit rows are read";
        const auto j = resumen(r);
        EXPECT_EQ(j["reverificacion_de"], a.carpeta);
        EXPECT_EQ(j["comparada_con"], a.carpeta);
        ASSERT_EQ(j["resultados"].size(), 1u) << "type 31 had no finding: it is not checked again";
        const auto& p = par(j, 21);
        EXPECT_EQ(p["persistentes"], c.persistentes);
        EXPECT_EQ(p["resueltos"], c.resueltos);
        EXPECT_EQ(p["nuevos"], 0);
        EXPECT_EQ(p["sin_verificar"], c.sinVerificar);
        EXPECT_EQ(prueba::contenido(r.carpeta + "/001/comparacion21.txt"), c.lineas);
    }

    // A pair that did not complete in the revision checked again was never
    // checked: the re-check cannot pass for it.
    fs::copy(a.carpeta, carpeta("con-error"), fs::copy_options::recursive);
    auto conError = resumen(a);
    for (auto& p : conError["resultados"])
        if (p["tipo"] == 31) {
            p["estado"] = "error";
            p["hallazgos"] = nullptr;
        }
    std::ofstream(carpeta("con-error") + "/resumen.json", std::ios::trunc) << conError.dump();
    const auto r = revisar(lote::leerOpcionesLote(
        {"--reverificar", carpeta("con-error"), "--usuario", "admin", "--revision", carpeta("r-error")}, {2016, 10, 31}));
    EXPECT_EQ(r.revision.estadoSalida, 2);
    EXPECT_EQ(par(resumen(r), 31)["estado"], "error");

    // What cannot be checked again is an error of the re-check.
    fs::create_directories(carpeta("vieja"));
    std::ofstream(carpeta("vieja") + "/resumen.json")
        << R"({"version": 1, "inicio": "2016-10-31T11:00:00+00:00", "origen": "o", "destino": "d", )"
        << R"("desde": "2016-10-01", "hasta": "2016-10-31", "resultados": []})";
    for (const auto& dir : {carpeta("vieja"), carpeta("ninguna")}) {
        SCOPED_TRACE(dir);
        const auto o = lote::leerOpcionesLote({"--reverificar", dir, "--usuario", "admin"}, {2016, 10, 31});
        EXPECT_THROW(revisar(o), lote::ErrorRevision);
    }
}

// Revisions run one after another within one second: each compares with
// the one just before it, which ended before it began.
TEST_F(Comparacion, RevisionesSeguidasEnUnMismoSegundo) {
    std::vector<lote::ResultadoRevision> hechas;
    for (const unsigned ms : {100u, 600u, 900u}) {
        plataforma::RelojFijo reloj{{dia, {12, 0, 0, ms}}};
        lote::EntornoRevision entorno{regional, reloj, e.aplicacion(), nullptr, tablero, std::chrono::seconds(5)};
        entorno.relojOrigen = [&] { return reloj.ahora(); };
        hechas.push_back(lote::ejecutarRevision(opciones("s" + std::to_string(ms)), entorno));
        ASSERT_EQ(hechas.back().revision.estadoSalida, 1);
    }
    EXPECT_NE(resumen(hechas[0])["inicio"].get<std::string>().find(":00.100"), std::string::npos)
        << "the moment keeps its milliseconds";
    for (std::size_t i = 1; i < hechas.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(resumen(hechas[i])["comparada_con"], hechas[i - 1].carpeta);
        EXPECT_EQ(par(resumen(hechas[i]), 21)["persistentes"], 3);
    }
}

// A finding of the revision before leaves the list as resolved only when this
// revision looked its document up and found it right.
TEST_F(Comparacion, UnaFilaDeAuditoriaPurgadaNoSeDaPorResuelta) {
    const auto a = revisar(opciones("a"));
    ASSERT_EQ(a.revision.estadoSalida, 1);
    // AB4, still missing from the replica, loses its audit row in the origin.
    e.enOrigen({"DELETE FROM AUDITORIA WHERE AUDI_IDDOC = 4 AND TIDO_COD = 21"});
    const auto b = revisar(opciones("b"));
    EXPECT_EQ(b.revision.estadoSalida, 2) << "an earlier finding not checked again is no pass";
    EXPECT_NE(b.revision.mensaje.find("1 documento con hallazgos de la revisi"), std::string::npos) << b.revision.mensaje;
    const auto jb = resumen(b);
    const auto& p = par(jb, 21);
    EXPECT_EQ(p["nuevos"], 0);
    EXPECT_EQ(p["persistentes"], 2) << "AB2 and AB3";
    EXPECT_EQ(p["resueltos"], 0) << "AB4 was not looked at again";
    EXPECT_EQ(p["sin_verificar"], 1);
    const std::string pagina = prueba::contenido(b.carpeta + "/resumen.html");
    const auto lista = pagina.find("Sin verificar");
    ASSERT_NE(lista, std::string::npos) << "the page lists the documents not looked at again";
    EXPECT_NE(pagina.find(">AB000004<", lista), std::string::npos);
    EXPECT_NE(pagina.find("1 sin verificar"), std::string::npos);
    EXPECT_EQ(pagina.find("La réplica está completa"), std::string::npos);

    // AB4 stays on the list: neither the next revision nor a re-check of b
    // forgets it, and neither passes over it. With the replica caught up on
    // everything else, it is all that is left.
    e.enDestino({Escenario::documento(21, 92, "AB", "000002", "20.00"),
                 "UPDATE FACTURAS_COMPRA SET FACO_TOTAL = 30 WHERE FACO_NUMERO = '000003'"});
    const auto c = revisar(opciones("c"));
    EXPECT_EQ(c.revision.estadoSalida, 2) << c.revision.mensaje;
    EXPECT_EQ(par(resumen(c), 21)["sin_verificar"], 1);
    EXPECT_EQ(par(resumen(c), 21)["resueltos"], 2);
    const auto r = revisar(reverificar(b.carpeta, "rb"));
    EXPECT_EQ(r.revision.estadoSalida, 2) << r.revision.mensaje;
    EXPECT_EQ(par(resumen(r), 21)["sin_verificar"], 1);
    // Once its audit row is back, the next revision finds it again.
    e.auditar("2016-10-04", "09:00:00", 21, 4, 'I', "AB000004");
    const auto d = revisar(opciones("d"));
    EXPECT_EQ(d.revision.estadoSalida, 1) << d.revision.mensaje;
    EXPECT_EQ(par(resumen(d), 21)["persistentes"], 1);
    EXPECT_EQ(par(resumen(d), 21)["sin_verificar"], 0);
}

// Each pair is compared with the latest earlier revision of the same servers
// in which that pair completed: a night whose pairs all failed, or a partial
// run by hand during the day, does not hide the good revision before it.
TEST_F(Comparacion, CadaParConLaUltimaRevisionEnQueSeCompleto) {
    // A type 31 invoice the replica lacks, so both pairs have findings.
    e.enOrigen({Escenario::documento(31, 2, "FV", "00000002", "8")});
    e.auditar("2016-10-03", "10:00:00", 31, 2, 'I', "FV00000002");
    const std::string destino = e.rutaDestino, apartado = e.rutaDestino + ".fuera";
    struct Caso {
        const char* nombre;
        std::function<void(lote::OpcionesLote&)> entre;  // the run between the two revisions
        bool sinReplica;                                  // the replica out of reach meanwhile
        int estadoEntre;
        const char* base31;  // the revision pair 31 is compared with: "a" or "b"
        const char* base21 = "a";
    };
    const Caso casos[] = {
        {"una noche sin réplica", {}, true, 2, "a"},
        {"una corrida parcial a mano", [](lote::OpcionesLote& o) { o.tipos = {"21"}; }, false, 1, "a", "b"},
        {"una corrida con la compañía mal escrita", [](lote::OpcionesLote& o) { o.companias = {"00l"}; }, false, 2, "a"},
        // It neither compared nor carried: its list lacks what a found outside its range.
        {"una corrida a mano sin comparar, de otro rango",
         [](lote::OpcionesLote& o) {
             o.tipos = {"21"};
             o.sinComparar = true;
             o.desde = {2016, 10, 4};
             o.hasta = {2016, 10, 5};
         },
         false, 1, "a"},
    };
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const std::string caso = "caso" + std::to_string(n++) + "/";
        const auto a = revisar(opciones(caso + "a"));
        ASSERT_EQ(a.revision.estadoSalida, 1);
        auto o = opciones(caso + "b");
        if (c.entre) c.entre(o);
        if (c.sinReplica) fs::rename(destino, apartado);
        const auto b = revisar(o);
        if (c.sinReplica) fs::rename(apartado, destino);
        ASSERT_EQ(b.revision.estadoSalida, c.estadoEntre);
        const auto r = revisar(opciones(caso + "c"));
        ASSERT_EQ(r.revision.estadoSalida, 1);
        const auto j = resumen(r);
        EXPECT_EQ(avisos(j), "") << "a pair without an earlier completed revision is simply new";
        const bool parcial = std::string(c.base21) == "b";
        EXPECT_EQ(par(j, 21)["comparada_con"], parcial ? b.carpeta : a.carpeta);
        EXPECT_EQ(par(j, 21)["persistentes"], 3) << "AB2, AB3 and AB4";
        EXPECT_EQ(par(j, 31)["comparada_con"], a.carpeta);
        EXPECT_EQ(par(j, 31)["persistentes"], 1) << "FV2";
        EXPECT_EQ(j["comparada_con"], parcial ? b.carpeta : a.carpeta);
    }
}

// Old revisions go only after a revision that completed.
TEST_F(Comparacion, ConservarNoBorraTrasUnaRevisionFallida) {
    const auto a = revisar(opciones("a"));
    ASSERT_EQ(a.revision.estadoSalida, 1);
    // A destination company that does not exist: every pair fails.
    auto o = opciones("b", {"--conservar", "1"});
    o.destinos["001"] = o.companiaDestino = "999";
    const auto b = revisar(o);
    ASSERT_EQ(b.revision.estadoSalida, 2);
    EXPECT_TRUE(fs::exists(a.carpeta + "/resumen.json"));
    // Compared with the last revision in which its pairs completed, not with
    // the failed one.
    const auto c = revisar(opciones("c", {"--conservar", "1"}));
    ASSERT_EQ(c.revision.estadoSalida, 1);
    EXPECT_EQ(resumen(c)["comparada_con"], a.carpeta);
    EXPECT_TRUE(fs::exists(a.carpeta)) << "the revision compared with stays";
    EXPECT_FALSE(fs::exists(b.carpeta)) << "beyond the newest one, after a revision that completed";
}

// --metricas: after each revision, the figures a scraping monitor reads; a
// night whose revision failed still names when the last one that completed
// ended.
TEST_F(Comparacion, MetricasParaUnMonitor) {
    const std::string reg = e.dir.str() + "/registro.reg", prom = e.dir.str() + "/autorep.prom";
    std::ofstream(reg, std::ios::binary) << prueba::textoRegistro(e.aplicacion(), "dd/MM/yyyy");
    auto lote = [&](const std::string& destino) {
        return prueba::correrLote({"--origen", e.servidorOrigen(), "--usuario", "admin", "--destino", destino,
                                   "--compania", "001", "--compania-destino", "002", "--tipo", "21,31", "--desde",
                                   "2016-10-01", "--hasta", "2016-10-31", "--metricas", prom},
                                  {{"AUTOREP_REGISTRO", reg}});
    };
    auto serie = [&](const std::string& texto, const std::string& nombre) -> std::string {
        const auto p = texto.find("\n" + nombre + "{");
        if (p == std::string::npos) return "";
        const auto fin = texto.find('\n', p + 1);
        const std::string linea = texto.substr(p + 1, fin - p - 1);
        return linea.substr(linea.rfind(' ') + 1);
    };
    const auto buena = lote(e.servidorDestino());
    ASSERT_EQ(buena.estado, 1) << buena.error;
    const std::string primera = prueba::contenido(prom);
    EXPECT_EQ(serie(primera, "autorep_revision_estado_salida"), "1");
    EXPECT_NE(primera.find("autorep_revision_pares{origen=\"" + e.servidorOrigen() + "\",destino=\"" + e.servidorDestino() +
                           "\",clase=\"revision\",estado=\"diferencias\"} 1\n"),
              std::string::npos)
        << primera;
    EXPECT_NE(primera.find(",hallazgo=\"no_encontrado\"} 2\n"), std::string::npos) << primera;
    const std::string fin = serie(primera, "autorep_revision_fin_segundos");
    ASSERT_FALSE(fin.empty()) << primera;
    EXPECT_EQ(serie(primera, "autorep_revision_ultima_completa_fin_segundos"), fin);
    EXPECT_EQ(primera.find("# TYPE autorep_revision_estado_salida gauge\n") != std::string::npos, true);

    // The replica's server folder out of reach: every pair fails.
    const auto mala = lote(e.base() + "/no-existe");
    ASSERT_EQ(mala.estado, 2) << mala.error;
    const std::string segunda = prueba::contenido(prom);
    EXPECT_EQ(serie(segunda, "autorep_revision_estado_salida"), "2");
    EXPECT_EQ(serie(segunda, "autorep_revision_ultima_completa_fin_segundos"), "") << "another pair of servers";

    sleep(1);  // a revision folder is named by its second
    const auto sinReplica = [&] {
        const std::string apartado = e.rutaDestino + ".fuera";
        fs::rename(e.rutaDestino, apartado);
        const auto r = lote(e.servidorDestino());
        fs::rename(apartado, e.rutaDestino);
        return r;
    }();
    ASSERT_EQ(sinReplica.estado, 2) << sinReplica.error;
    const std::string tercera = prueba::contenido(prom);
    EXPECT_EQ(serie(tercera, "autorep_revision_estado_salida"), "2");
    EXPECT_EQ(serie(tercera, "autorep_revision_ultima_completa_fin_segundos"), fin)
        << "the last revision that completed is the first one";
    // A sample is a name, its labels and a value: no timestamp after it.
    std::istringstream lineas(tercera);
    for (std::string l; std::getline(lineas, l);) {
        if (l.empty() || l[0] == '#') continue;
        EXPECT_EQ(l.find(' ', l.find('}') + 2), std::string::npos) << l;
    }

    // A re-check that cannot begin, its servers not given: its figures
    // carry those of the revision it was to check again.
    const auto resumenBuena = buena.salida.find("resumen: ");
    ASSERT_NE(resumenBuena, std::string::npos) << buena.salida;
    const std::string dirBuena = fs::path(buena.salida.substr(resumenBuena + 9, buena.salida.find('\n', resumenBuena) -
                                                                                    resumenBuena - 9))
                                     .parent_path()
                                     .string();
    const auto reverificacion = prueba::correrLote(
        {"--reverificar", dirBuena, "--usuario", "admin", "--directorio", e.base() + "/no-existe", "--metricas", prom},
        {{"AUTOREP_REGISTRO", reg}});
    ASSERT_EQ(reverificacion.estado, 2) << reverificacion.error;
    const std::string cuarta = prueba::contenido(prom);
    EXPECT_NE(cuarta.find("autorep_revision_estado_salida{origen=\"" + e.servidorOrigen() + "\",destino=\"" +
                          e.servidorDestino() + "\",clase=\"reverificacion\"} 2\n"),
              std::string::npos)
        << cuarta;
}

// Deletions the replica never applied, on type 31 (all equal in the
// fixture): a document whose last audit row in the range is a 'D', gone from
// the origin and still in the destination, is a finding of its own that fails
// the revision; the report keeps its lines.
TEST_F(Comparacion, BorradosQueLaReplicaNoAplico) {
    auto opciones31 = [&](const std::string& revision, std::vector<std::string> extra = {}) {
        std::vector<std::string> a = {"--origen",  e.servidorOrigen(), "--usuario",        "admin",
                                      "--destino", e.servidorDestino(), "--compania",      "001",
                                      "--compania-destino", "002",     "--tipo",           "31",
                                      "--desde",   "2016-10-01",       "--hasta",          "2016-10-31",
                                      "--margen-minutos", "60",        "--revision",       carpeta(revision)};
        a.insert(a.end(), extra.begin(), extra.end());
        return lote::leerOpcionesLote(a, {2016, 10, 31});
    };
    auto fv = [](long id, const char* monto) { return Escenario::documento(31, id, "FV", "00000002", monto); };
    const std::string igual = "FV00000001,02/10/2016,7,7\r\n";
    struct Caso {
        const char* nombre;
        std::vector<std::string> origen, destino;  // documents and audit rows beside FV00000001
        int estado;
        const char* estadoPar;
        int borrados, sobrantes, pendientes;
        std::string clase;  // FV00000002's finding, if any
        std::string reporte;
    };
    const std::vector<Caso> casos = {
        {"no aplicado",
         {e.auditoria("2016-10-05", "09:00:00", 31, "2", 'I', "FV00000002"),
          e.auditoria("2016-10-06", "09:00:00", 31, "2", 'D', "FV00000002")},
         {fv(92, "8")}, 1, "diferencias", 1, 1, 0, "sobra", igual},
        {"aplicado",
         {e.auditoria("2016-10-05", "09:00:00", 31, "2", 'I', "FV00000002"),
          e.auditoria("2016-10-06", "09:00:00", 31, "2", 'D', "FV00000002")},
         {}, 0, "igual", 1, 0, 0, "", igual},
        // Juzgado por la fila posterior: the document is back, equal on both sides.
        {"vuelto a insertar después del borrado",
         {e.auditoria("2016-10-05", "09:00:00", 31, "2", 'I', "FV00000002"),
          e.auditoria("2016-10-06", "09:00:00", 31, "2", 'D', "FV00000002"),
          e.auditoria("2016-10-07", "09:00:00", 31, "3", 'I', "FV00000002"), fv(3, "9")},
         {fv(93, "9")}, 0, "igual", 1, 0, 0, "", igual + "FV00000002,07/10/2016,9,9\r\n"},
        // Back, then deleted again after the range: within the range the last
        // row is an insertion, which the replica rightly holds.
        {"vuelto a insertar y borrado después del rango",
         {e.auditoria("2016-10-05", "09:00:00", 31, "2", 'I', "FV00000002"),
          e.auditoria("2016-10-06", "09:00:00", 31, "2", 'D', "FV00000002"),
          e.auditoria("2016-10-07", "09:00:00", 31, "3", 'I', "FV00000002"),
          e.auditoria("2016-11-02", "09:00:00", 31, "3", 'D', "FV00000002")},
         {fv(93, "9")}, 0, "igual", 1, 0, 0, "", igual},
        // Inserted anew after the range: the origin holds the code, the replica rightly too.
        {"vuelto a insertar después del rango",
         {e.auditoria("2016-10-05", "09:00:00", 31, "2", 'I', "FV00000002"),
          e.auditoria("2016-10-06", "09:00:00", 31, "2", 'D', "FV00000002"),
          e.auditoria("2016-11-02", "09:00:00", 31, "4", 'I', "FV00000002"), fv(4, "9")},
         {fv(94, "9")}, 0, "igual", 1, 0, 0, "", igual},
        // The origin still holds the deleted id (under another number now):
        // the document was not deleted for good.
        {"el origen aún tiene el id",
         {e.auditoria("2016-10-05", "09:00:00", 31, "2", 'I', "FV00000002"),
          e.auditoria("2016-10-06", "09:00:00", 31, "2", 'D', "FV00000002"),
          Escenario::documento(31, 2, "FV", "00000009", "8")},
         {fv(92, "8")}, 0, "igual", 1, 0, 0, "", igual + "FV00000002,05/10/2016,8,8\r\n"},
        // Deleted within the pending margin (the origin's clock reads 12:00 or later).
        {"pendiente",
         {e.auditoria("2016-10-05", "09:00:00", 31, "2", 'I', "FV00000002"),
          e.auditoria("2016-10-31", "11:30:00", 31, "2", 'D', "FV00000002")},
         {fv(92, "8")}, 0, "igual", 1, 0, 1, "pendiente", igual},
        // Inserted last month, deleted this one: the range holds the deletion alone.
        {"solo el borrado en el rango",
         {e.auditoria("2016-09-28", "09:00:00", 31, "2", 'I', "FV00000002"),
          e.auditoria("2016-10-03", "09:00:00", 31, "2", 'D', "FV00000002")},
         {fv(92, "8")}, 1, "diferencias", 1, 1, 0, "sobra", igual},
    };
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        e.enOrigen({"DELETE FROM AUDITORIA WHERE TIDO_COD = 31 AND AUDI_IDDOC <> 1", "DELETE FROM FACTURAS WHERE FACT_ID <> 1"});
        e.enDestino({"DELETE FROM FACTURAS WHERE FACT_NUMERO <> '00000001'"});
        e.enOrigen(c.origen);
        e.enDestino(c.destino);
        const auto r = revisar(opciones31("b" + std::to_string(n++), {"--sin-comparar"}));
        EXPECT_EQ(r.revision.estadoSalida, c.estado);
        const auto j = resumen(r);
        const auto& p = par(j, 31);
        EXPECT_EQ(p["estado"], c.estadoPar);
        EXPECT_EQ(p["borrados"], c.borrados);
        EXPECT_EQ(p["sobrantes"], c.sobrantes);
        EXPECT_EQ(p["pendientes"], c.pendientes);
        EXPECT_EQ(prueba::contenido(r.carpeta + "/001/comparacion31.txt"), c.reporte) << "no line for a deletion";
        const std::string hallazgos = prueba::contenido(r.carpeta + "/001/hallazgos31.jsonl");
        if (c.clase.empty()) {
            EXPECT_EQ(hallazgos, "");
            continue;
        }
        const auto h = nlohmann::json::parse(hallazgos);
        EXPECT_EQ(h["codigo"], "FV00000002");
        EXPECT_EQ(h["clase"], c.clase);
        EXPECT_EQ(h["sobra"], true);
        EXPECT_EQ(h["oper"], "D");
        EXPECT_EQ(h["origen"], "");
        EXPECT_EQ(h["destino"], "8");
    }

    // Compared and checked again like any finding: it persists until the
    // replica applies the deletion, then it is resolved.
    e.enOrigen({"DELETE FROM AUDITORIA WHERE TIDO_COD = 31 AND AUDI_IDDOC <> 1", "DELETE FROM FACTURAS WHERE FACT_ID <> 1"});
    e.enDestino({"DELETE FROM FACTURAS WHERE FACT_NUMERO <> '00000001'", fv(92, "8")});
    e.enOrigen(casos[0].origen);
    const auto a = revisar(opciones31("a", {"--sin-comparar"}));
    ASSERT_EQ(a.revision.estadoSalida, 1);
    const std::string pagina = prueba::contenido(a.carpeta + "/resumen.html");
    EXPECT_NE(pagina.find("etiqueta-sobra\">sobra en la réplica"), std::string::npos);
    EXPECT_NE(pagina.find(">FV00000002<"), std::string::npos);
    EXPECT_NE(pagina.find("<span title=\"1 sobra en la réplica\">⊕ 1</span>"), std::string::npos);
    const auto b = revisar(opciones31("a2", {"--comparar-con", a.carpeta}));
    EXPECT_EQ(par(resumen(b), 31)["persistentes"], 1);
    auto reverificar = [&](const std::string& revision) {
        return revisar(lote::leerOpcionesLote(
            {"--reverificar", a.carpeta, "--usuario", "admin", "--revision", carpeta(revision)}, {2016, 10, 31}));
    };
    const auto sigue = reverificar("r1");
    EXPECT_EQ(sigue.revision.estadoSalida, 1);
    EXPECT_EQ(par(resumen(sigue), 31)["persistentes"], 1);
    e.enDestino({"DELETE FROM FACTURAS WHERE FACT_NUMERO = '00000002'"});
    const auto resuelto = reverificar("r2");
    EXPECT_EQ(resuelto.revision.estadoSalida, 0) << resuelto.revision.mensaje;
    EXPECT_EQ(par(resumen(resuelto), 31)["resueltos"], 1);
    EXPECT_EQ(par(resumen(resuelto), 31)["sin_verificar"], 0);
    const auto c = revisar(opciones31("c", {"--comparar-con", a.carpeta}));
    EXPECT_EQ(c.revision.estadoSalida, 0);
    EXPECT_EQ(par(resumen(c), 31)["resueltos"], 1);
}

// A rolling range ends on the origin server's date: the fixture's clock
// reads 31 October 2016.
TEST_F(Comparacion, DiasDesdeLaFechaDelOrigen) {
    std::vector<std::string> a = {"--origen", e.servidorOrigen(), "--usuario", "admin", "--destino", e.servidorDestino(),
                                  "--compania", "001", "--compania-destino", "002", "--tipo", "21", "--dias", "27",
                                  "--revision", carpeta("dias")};
    const auto r = revisar(lote::leerOpcionesLote(a, {2030, 1, 15}));
    const auto j = resumen(r);
    EXPECT_EQ(j["desde"], "2016-10-04");
    EXPECT_EQ(j["hasta"], "2016-10-31");
    EXPECT_EQ(par(j, 21)["registros"], 2) << "AB000004 and AB000005, audited on the 4th and the 5th";
    EXPECT_EQ(par(j, 21)["no_encontrados"], 1);
}

// The revisions of one replica around the 1st of a month, in folders of
// their own under `caso`: type 21 holds AB2 and AB4 missing and AB3 with
// another amount (audited 2 to 4 October), type 31 FV2, deleted in the
// origin on 6 October and kept by the replica.
class CambioDeMes : public prueba::RevisionesPrueba {
protected:
    void SetUp() override {
        RevisionesPrueba::SetUp();
        e.enOrigen({e.auditoria("2016-10-05", "09:00:00", 31, "2", 'I', "FV00000002"),
                    e.auditoria("2016-10-06", "09:00:00", 31, "2", 'D', "FV00000002")});
        e.enDestino({Escenario::documento(31, 92, "FV", "00000002", "8")});
    }
    // Without dates the range is the month of `hoy`.
    lote::OpcionesLote opcionesDe(const std::string& revision, std::vector<std::string> extra, plataforma::Fecha hoy,
                                  const std::string& tipos = "21,31") {
        std::vector<std::string> a = {"--origen",   e.servidorOrigen(),  "--usuario",  "admin",
                                      "--destino",  e.servidorDestino(), "--compania", "001",
                                      "--compania-destino", "002",       "--tipo",     tipos,
                                      "--revision", carpeta(revision)};
        a.insert(a.end(), extra.begin(), extra.end());
        return lote::leerOpcionesLote(a, hoy);
    }
    // The findings file of a pair, line by line.
    static std::vector<nlohmann::json> hallazgos(const std::string& carpeta, int tipo) {
        std::vector<nlohmann::json> r;
        std::istringstream lineas(prueba::contenido(carpeta + "/001/hallazgos" + std::to_string(tipo) + ".jsonl"));
        for (std::string l; std::getline(lineas, l);) r.push_back(nlohmann::json::parse(l));
        return r;
    }
};

// The range moves on to the new month, with or without dates: last month's
// findings are carried, looked up again within their pair, and resolved or
// kept; none vanishes. The pair's report keeps the bytes a single run of the
// range writes; the carried findings' lines go to a report of their own.
TEST_F(CambioDeMes, LosHallazgosDelMesAnteriorSeVuelvenAVerificar) {
    const std::vector<std::string> alDia = {Escenario::documento(21, 92, "AB", "000002", "20.00"),
                                            "UPDATE FACTURAS_COMPRA SET FACO_TOTAL = 30 WHERE FACO_NUMERO = '000003'",
                                            "DELETE FROM FACTURAS WHERE FACT_NUMERO = '00000002'"};
    const std::vector<std::string> comoAntes = {"UPDATE FACTURAS_COMPRA SET FACO_TOTAL = 29 WHERE FACO_NUMERO = '000003'",
                                                "DELETE FROM FACTURAS_COMPRA WHERE FACO_NUMERO IN ('000002', '000004')",
                                                "DELETE FROM FACTURAS WHERE FACT_NUMERO = '00000002'",
                                                Escenario::documento(31, 92, "FV", "00000002", "8")};
    const plataforma::Fecha octubre31{2016, 10, 31}, noviembre1{2016, 11, 1}, noviembre2{2016, 11, 2};
    struct Caso {
        const char* nombre;
        std::vector<std::string> primera, segunda;  // options beside the company and the types
        plataforma::Fecha dia;                      // the clocks' day at the second revision
        std::vector<std::string> destino, origen;   // changed between the two
        int estado;
        int persistentes21, resueltos21, persistentes31, resueltos31;
        std::string reporte21;     // the second revision's report of type 21 (its range)
        std::string arrastrados21; // and of the findings it carried
    };
    const std::string a2 = "AB000002,02/10/2016,20,", a3 = "AB000003,03/10/2016,30,", a4 = "AB000004,04/10/2016,40,";
    const std::vector<Caso> casos = {
        {"sin fechas, del 31 de octubre al 1 de noviembre", {}, {}, noviembre1, {}, {}, 1, 3, 0, 1, 0, "",
         a2 + "No encontrado\r\n" + a3 + "29\r\n" + a4 + "No encontrado\r\n"},
        {"--dias, el reloj del origen del 31 de octubre al 2 de noviembre", {"--dias", "31"}, {"--dias", "3"}, noviembre2,
         alDia, {}, 1, 1, 2, 0, 1, "", a2 + "20\r\n" + a3 + "30\r\n" + a4 + "No encontrado\r\n"},
        // Nothing in November's range: the carried findings were checked and
        // all are resolved, yet no audit row of the range was compared.
        {"la réplica se puso al día del todo", {}, {}, noviembre1,
         [&] {
             auto v = alDia;
             v.push_back(Escenario::documento(21, 94, "AB", "000004", "40.00"));
             return v;
         }(),
         {}, 3, 0, 3, 0, 1, "", a2 + "20\r\n" + a3 + "30\r\n" + a4 + "40\r\n"},
        // AB3 audited again on 1 November: its new row judges it, in the
        // range; it is not carried.
        {"un documento arrastrado vuelve a auditarse en el mes nuevo", {}, {}, noviembre1, {},
         {e.auditoria("2016-11-01", "08:00:00", 21, "3", 'U', "AB000003")}, 1, 3, 0, 1, 0,
         "AB000003,01/11/2016,30,29\r\n", a2 + "No encontrado\r\n" + a4 + "No encontrado\r\n"},
    };
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        e.enDestino(comoAntes);
        const std::string caso = "caso" + std::to_string(n++) + "/";
        dia = octubre31;
        const auto a = revisar(opcionesDe(caso + "a", c.primera, dia));
        ASSERT_EQ(a.revision.estadoSalida, 1);
        ASSERT_EQ(resumen(a)["hasta"], "2016-10-31");
        e.enDestino(c.destino);
        e.enOrigen(c.origen);
        dia = c.dia;
        const auto b = revisar(opcionesDe(caso + "b", c.segunda, dia));
        EXPECT_EQ(b.revision.estadoSalida, c.estado) << b.revision.mensaje;
        const auto j = resumen(b);
        EXPECT_GE(j["desde"].get<std::string>(), "2016-10-30") << "October's findings lie outside the new range";
        struct Par {
            int tipo, persistentes, resueltos, antes;
        };
        for (const Par p : {Par{21, c.persistentes21, c.resueltos21, 3}, Par{31, c.persistentes31, c.resueltos31, 1}}) {
            SCOPED_TRACE(p.tipo);
            const auto& x = par(j, p.tipo);
            EXPECT_EQ(x["comparada_con"], a.carpeta);
            EXPECT_EQ(x["persistentes"], p.persistentes);
            EXPECT_EQ(x["resueltos"], p.resueltos);
            EXPECT_EQ(x["sin_verificar"], 0) << "no finding vanishes with the calendar";
            EXPECT_EQ(x["nuevos"], 0);
            EXPECT_EQ(x["persistentes"].get<int>() + x["resueltos"].get<int>(), p.antes);
        }
        EXPECT_EQ(prueba::contenido(b.carpeta + "/001/comparacion21.txt"), c.reporte21)
            << "the pair's report: its range's lines alone";
        EXPECT_EQ(prueba::contenido(b.carpeta + "/001/arrastrados21.txt"), c.arrastrados21);
        EXPECT_EQ(par(j, 21)["arrastrados"]["reporte"], b.carpeta + "/001/arrastrados21.txt");
        EXPECT_EQ(par(j, 31)["arrastrados"]["documentos"], 1) << "a deletion the replica kept is carried too";
        // What remains is carried on: outside the range, since the first revision, a second time.
        for (int tipo : {21, 31})
            for (const auto& h : hallazgos(b.carpeta, tipo)) {
                if (h["momento"].get<std::string>() >= "2016-11") continue;
                EXPECT_EQ(h["arrastrado"], true) << h;
                EXPECT_EQ(h["visto_desde"], resumen(a)["inicio"]) << h;
                EXPECT_EQ(h["revisiones"], 2) << h;
                EXPECT_EQ(h["usuario"], "ADMIN") << h;
                EXPECT_EQ(h["envio"], "N") << h;
            }
    }
}

// A finding carried from one revision to the next keeps since when it is
// open and how many revisions have found it; the page lists the oldest
// first and names what was resolved.
TEST_F(CambioDeMes, VistoDesdeYRevisionesEnTresRevisiones) {
    // a finds AB3 and AB4 (its range starts on the 3rd), b AB2 besides;
    // AB3 is corrected and c, in November, carries the three.
    const auto a = revisar(opcionesDe("a", {"--desde", "2016-10-03", "--hasta", "2016-10-31"}, dia, "21"));
    const auto b = revisar(opcionesDe("b", {"--desde", "2016-10-01", "--hasta", "2016-11-30"}, dia, "21"));
    e.enDestino({"UPDATE FACTURAS_COMPRA SET FACO_TOTAL = 30 WHERE FACO_NUMERO = '000003'"});
    dia = {2016, 11, 1};
    const auto c = revisar(opcionesDe("c", {}, dia, "21"));
    ASSERT_EQ(c.revision.estadoSalida, 1);
    const std::string ia = resumen(a)["inicio"], ib = resumen(b)["inicio"], ic = resumen(c)["inicio"];
    struct Esperado {
        const char* codigo;
        std::string enA, enB, enC;  // visto_desde in each revision, empty when not a finding there
        int revisionesEnC;
    };
    const Esperado esperados[] = {
        {"AB000002", "", ib, ib, 2},
        {"AB000004", ia, ia, ia, 3},
    };
    for (const auto& x : esperados) {
        SCOPED_TRACE(x.codigo);
        const std::pair<const lote::ResultadoRevision*, std::string> revisiones[] = {{&a, x.enA}, {&b, x.enB}, {&c, x.enC}};
        int n = 0;
        for (const auto& [r, visto] : revisiones) {
            ++n;
            nlohmann::json encontrado;
            for (const auto& h : hallazgos(r->carpeta, 21))
                if (h["codigo"] == x.codigo) encontrado = h;
            if (visto.empty()) {
                EXPECT_TRUE(encontrado.is_null()) << n;
                continue;
            }
            ASSERT_FALSE(encontrado.is_null()) << n;
            EXPECT_EQ(encontrado["visto_desde"], visto) << n;
            if (r == &c) {
                EXPECT_EQ(encontrado["revisiones"], x.revisionesEnC);
            }
        }
    }
    const auto jc = resumen(c);
    const auto& p = par(jc, 21);
    EXPECT_EQ(p["persistentes"], 2);
    EXPECT_EQ(p["resueltos"], 1) << "AB3";
    EXPECT_NE(ic, ia);
    // The page: the oldest first, since when, and what was resolved.
    const std::string pagina = prueba::contenido(c.carpeta + "/resumen.html");
    const auto ab4 = pagina.find(">AB000004<"), ab2 = pagina.find(">AB000002<");
    ASSERT_NE(ab4, std::string::npos);
    ASSERT_NE(ab2, std::string::npos);
    EXPECT_LT(ab4, ab2) << "open since the first revision: listed before one open since the second";
    EXPECT_NE(pagina.find("desde el 31 de octubre, 3 revisiones", ab4), std::string::npos);
    EXPECT_LT(pagina.find("desde el 31 de octubre, 3 revisiones", ab4), ab2);
    EXPECT_NE(pagina.find("desde el 31 de octubre, 2 revisiones", ab2), std::string::npos);
    EXPECT_NE(pagina.find("Resueltos desde la revisión anterior: <span class=\"codigo\">AB000003</span>"),
              std::string::npos);
    EXPECT_NE(pagina.find("<th scope=\"col\" class=\"aux\" title=\"AUDI_USUARIO de la fila de auditoría\">Usuario</th>"),
              std::string::npos);
    EXPECT_NE(pagina.find("<td class=\"aux\">ADMIN</td><td class=\"aux\">N</td>"), std::string::npos);
}

// A carried finding whose audit row was purged from the origin cannot be
// looked up again: it is not verified, with its reason, never resolved.
TEST_F(CambioDeMes, UnHallazgoArrastradoSinFilaDeAuditoriaQuedaSinVerificar) {
    const auto a = revisar(opcionesDe("a", {}, dia, "21"));
    ASSERT_EQ(a.revision.estadoSalida, 1);
    e.enOrigen({"DELETE FROM AUDITORIA WHERE AUDI_IDDOC = 4 AND TIDO_COD = 21"});
    dia = {2016, 11, 1};
    const auto b = revisar(opcionesDe("b", {}, dia, "21"));
    EXPECT_EQ(b.revision.estadoSalida, 2) << "AB4 was not checked again";
    const auto jb = resumen(b);
    const auto& p = par(jb, 21);
    EXPECT_EQ(p["persistentes"], 2) << "AB2 and AB3, carried";
    EXPECT_EQ(p["resueltos"], 0);
    EXPECT_EQ(p["sin_verificar"], 1) << "AB4";
    EXPECT_EQ(p["arrastrados"]["documentos"], 3) << "asked for";
    EXPECT_EQ(prueba::contenido(b.carpeta + "/001/arrastrados21.txt"),
              "AB000002,02/10/2016,20,No encontrado\r\nAB000003,03/10/2016,30,29\r\n");
    const std::string pagina = prueba::contenido(b.carpeta + "/resumen.html");
    EXPECT_NE(pagina.find("De 3 documentos con hallazgos de la revisión anterior cuyas filas de auditoría caen fuera "
                          "del período, 2 se volvieron a verificar y 1 no se pudo: reporte"),
              std::string::npos)
        << "AB4 was asked for, not checked again";
    const auto lista = pagina.find("<h4>Sin verificar</h4>");
    ASSERT_NE(lista, std::string::npos);
    EXPECT_NE(pagina.find(">AB000004<", lista), std::string::npos);
    EXPECT_NE(pagina.find("su fila de auditoría ya no está en el origen como estaba", lista), std::string::npos);
    // And a re-check of b finds the carried rows again outside b's range.
    e.enDestino({Escenario::documento(21, 92, "AB", "000002", "20.00")});
    const auto r = revisar(lote::leerOpcionesLote(
        {"--reverificar", b.carpeta, "--usuario", "admin", "--revision", carpeta("r")}, {2016, 11, 1}));
    EXPECT_EQ(r.revision.estadoSalida, 2) << "AB4 is still not verified: " << r.revision.mensaje;
    const auto jr = resumen(r);
    EXPECT_EQ(par(jr, 21)["resueltos"], 1);
    EXPECT_EQ(par(jr, 21)["persistentes"], 1);
    EXPECT_EQ(par(jr, 21)["sin_verificar"], 1);
}

// The latest revision's list of a pair cannot be read: that pair is
// compared with the revision before it, whose list carries its findings,
// and the other pair with the latest.
TEST_F(Comparacion, UnaListaIlegibleDejaPasoALaRevisionAnterior) {
    const auto a = revisar(opciones("a"));
    const auto b = revisar(opciones("b"));
    ASSERT_EQ(resumen(b)["comparada_con"], a.carpeta);
    // Cut mid-line: the file no longer holds what its summary counted.
    const std::string lista = b.carpeta + "/001/hallazgos21.jsonl";
    const std::string entera = prueba::contenido(lista);
    ASSERT_GT(entera.size(), 10u);
    std::ofstream(lista, std::ios::trunc) << entera.substr(0, entera.size() / 2);

    const auto c = revisar(opciones("c"));
    const auto j = resumen(c);
    EXPECT_EQ(par(j, 21)["comparada_con"], a.carpeta);
    EXPECT_EQ(par(j, 31)["comparada_con"], b.carpeta);
    EXPECT_EQ(par(j, 21)["persistentes"], par(resumen(a), 21)["hallazgos_lineas"]) << "a's findings are all carried";
    std::string avisos;
    for (const auto& x : j["avisos"]) avisos += x.get<std::string>() + "\n";
    EXPECT_NE(avisos.find(b.carpeta), std::string::npos) << avisos;
}

// Runs of one type with --conservar 1 keep the revision the other type's
// next run compares with: it alone carries that pair's open findings.
TEST_F(Comparacion, ConservarGuardaLaBaseDeLosParesQueNoCorrieron) {
    const auto a = revisar(opciones("a"));
    ASSERT_EQ(a.revision.estadoSalida, 1);
    auto solo21 = [&](const std::string& nombre) {
        auto o = opciones(nombre, {"--conservar", "1"});
        o.tipos = {"21"};
        return revisar(o);
    };
    solo21("b");
    const auto c = solo21("c");
    EXPECT_TRUE(fs::exists(a.carpeta)) << "a holds type 31's findings";
    const auto d = revisar(opciones("d"));
    EXPECT_EQ(par(resumen(d), 31)["comparada_con"], a.carpeta);
    EXPECT_EQ(par(resumen(d), 21)["comparada_con"], c.carpeta);
}

// A pair whose only finding is an earlier one it could not look up again
// (its audit rows purged) is neither equal nor without movements: nobody
// knows whether the replica holds that document.
TEST_F(CambioDeMes, UnParCuyoUnicoHallazgoQuedaSinVerificarNoSeDaPorIgual) {
    const std::string fv2 = "DELETE FROM AUDITORIA WHERE AUDI_IDDOC = 2 AND TIDO_COD = 31";
    struct Caso {
        const char* nombre;
        std::vector<std::string> origen;  // besides purging FV2's rows, before the second revision
        int registros;                    // the second revision's audit rows in its range
        std::string antes;                // what the state said before it looked at earlier findings
    };
    const std::vector<Caso> casos = {
        {"nada en el rango", {fv2}, 0, "sin_movimientos"},
        {"un documento igual en el rango", {fv2, e.auditoria("2016-11-01", "08:00:00", 31, "1", 'U', "FV00000001")}, 1,
         "igual"},
    };
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const std::string caso = "solo-sin-verificar" + std::to_string(n++) + "/";
        e.enOrigen({e.auditoria("2016-10-05", "09:00:00", 31, "2", 'I', "FV00000002"),
                    e.auditoria("2016-10-06", "09:00:00", 31, "2", 'D', "FV00000002")});
        dia = {2016, 10, 31};
        const auto a = revisar(opcionesDe(caso + "a", {}, dia, "31"));
        ASSERT_EQ(a.revision.estadoSalida, 1) << "FV2, deleted in the origin, kept by the replica";
        e.enOrigen(c.origen);
        dia = {2016, 11, 1};
        const auto b = revisar(opcionesDe(caso + "b", {}, dia, "31"));
        EXPECT_EQ(b.revision.estadoSalida, 2) << b.revision.mensaje;
        const auto j = resumen(b);
        const auto& p = par(j, 31);
        EXPECT_EQ(p["registros"], c.registros);
        EXPECT_EQ(p["sin_verificar"], 1) << "FV2";
        EXPECT_EQ(p["estado"], "diferencias") << "not " << c.antes;
        EXPECT_EQ(b.revision.pares.at(0).estado, conciliacion::ParRevision::Estado::Diferencias);
        const std::string pagina = prueba::contenido(b.carpeta + "/resumen.html");
        EXPECT_NE(pagina.find("1 par revisado: 1 con diferencias."), std::string::npos);
        EXPECT_EQ(pagina.find("La réplica está completa"), std::string::npos);
    }
}

// An earlier finding not verified again keeps its revision from passing, but
// the revision completed: its findings file carries that finding on, and
// --conservar prunes after it as after one that found differences.
TEST_F(Comparacion, ConservarBorraTrasUnaRevisionQueSoloNoPudoVerificarHallazgos) {
    const auto a = revisar(opciones("a"));
    ASSERT_EQ(a.revision.estadoSalida, 1);
    e.enOrigen({"DELETE FROM AUDITORIA WHERE AUDI_IDDOC = 4 AND TIDO_COD = 21"});
    const auto b = revisar(opciones("b"));
    ASSERT_EQ(b.revision.estadoSalida, 2) << b.revision.mensaje;
    const auto c = revisar(opciones("c", {"--conservar", "1"}));
    EXPECT_EQ(c.revision.estadoSalida, 2) << "AB4 is still not verified: " << c.revision.mensaje;
    for (const auto& aviso : c.revision.avisos) EXPECT_EQ(aviso.find("--conservar"), std::string::npos) << aviso;
    EXPECT_FALSE(fs::exists(a.carpeta)) << "beyond the newest one and not compared with";
    EXPECT_TRUE(fs::exists(b.carpeta + "/resumen.json")) << "the revision compared with stays";
    const auto j = resumen(c);
    ASSERT_EQ(j["borradas"].size(), 1u) << j["borradas"];
    EXPECT_EQ(fs::path(j["borradas"][0].get<std::string>()).filename(), fs::path(a.carpeta).filename());
    EXPECT_EQ(par(j, 21)["sin_verificar"], 1);
    // AB4 is still on c's own list, for the next revision to look for.
    EXPECT_NE(prueba::contenido(c.carpeta + "/001/hallazgos21.jsonl").find("AB000004"), std::string::npos);
}

}  // namespace
