// A re-check accounts for every finding it was asked about: each ends
// resolved, remaining or unverified, and the re-check passes only when every
// one was looked at again and found right.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "platform/cp1252.h"
#include "tests/apoyo/revisiones_prueba.h"

using namespace autorep;
using prueba::Escenario;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class Reverificacion : public prueba::RevisionesPrueba {};

// The revision checked again is damaged, cut short, edited by hand, or taken
// away in the middle; the replica has not changed since it ran, so its three
// documents of type 21 (AB2, AB3, AB4) still want.
TEST_F(Reverificacion, NuncaPasaPorLoQueNoVerifico) {
    const auto a = revisar(opciones("a"));
    ASSERT_EQ(a.revision.estadoSalida, 1);
    struct Caso {
        const char* nombre;
        std::function<void(json&)> cambiar;   // its resumen.json
        std::function<void(const std::string&)> danar;  // the copy's files
        bool quitarDurante;  // the copy is removed once the re-check has begun
        int estado;
        const char* causa;   // part of the re-check's message
        int persistentes;    // of type 21, -1 when that pair could not be checked
        int sinVerificar;
    };
    const Caso casos[] = {
        {"sin tocar", {}, {}, false, 1, "Quedan 3", 3, 0},
        {"su lista de hallazgos no se pudo escribir",
         [](json& j) {
             for (auto& p : j["resultados"])
                 if (p["tipo"] == 21) p["hallazgos"] = nullptr;
         },
         [](const std::string& d) { fs::remove(d + "/001/hallazgos21.jsonl"); }, false, 2, "no guard", -1, 0},
        {"se interrumpió antes de revisar ningún par",
         [](json& j) {
             j["sin_revisar"] = json::array();
             for (const auto& p : j["resultados"])
                 j["sin_revisar"].push_back(
                     {{"compania", p["compania"]}, {"compania_destino", p["compania_destino"]}, {"tipo", p["tipo"]}});
             j["resultados"] = json::array();
             j["interrumpido"] = true;
             j["estado_salida"] = 130;
         },
         {}, false, 2, "sin revisar", -1, 0},
        {"desaparece mientras se vuelve a verificar", {}, {}, true, 1, "Quedan 3", 3, 0},
        {"un par con diferencias marcado a mano como error",
         [](json& j) {
             for (auto& p : j["resultados"])
                 if (p["tipo"] == 21) p["estado"] = "error";
         },
         {}, false, 2, "no se complet", -1, 0},
        {"el rango movido a un año sin auditoría",
         [](json& j) {
             j["desde"] = "2020-01-01";
             j["hasta"] = "2020-12-31";
         },
         {}, false, 2, "3 documentos", 0, 3},
        {"su lista de hallazgos cortada",
         {},
         [](const std::string& d) { fs::resize_file(d + "/001/hallazgos21.jsonl", 30); },
         false, 2, "cortad", -1, 0},
        // Whole lines, each a finding: only the count the summary recorded tells.
        {"su lista de hallazgos vaciada", {},
         [](const std::string& d) { fs::resize_file(d + "/001/hallazgos21.jsonl", 0); }, false, 2,
         "cortado o cambiado", -1, 0},
        {"su lista de hallazgos cortada al final de una línea", {},
         [](const std::string& d) {
             const std::string f = d + "/001/hallazgos21.jsonl", todo = prueba::contenido(f);
             std::ofstream(f, std::ios::binary | std::ios::trunc) << todo.substr(0, todo.find('\n') + 1);
         },
         false, 2, "cortado o cambiado", -1, 0},
        // AB3 differs by 1 (30 against 29): a tolerance of 5 would pass it.
        {"su tolerancia cambiada a mano", [](json& j) { j["tolerancia"] = "5"; }, {}, false, 2, "no concuerda", -1, 0},
        {"vaciada, en un resumen que no dice cuántos hallazgos escribió",
         [](json& j) {
             for (auto& p : j["resultados"]) p.erase("hallazgos_lineas");
         },
         [](const std::string& d) { fs::resize_file(d + "/001/hallazgos21.jsonl", 0); }, false, 2, "vac", -1, 0},
    };
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const std::string nombre = "d" + std::to_string(n);
        const std::string dir = copiar(a.carpeta, nombre, c.cambiar);
        if (c.danar) c.danar(dir);
        if (c.quitarDurante) tablero.alEmpezar = [dir] { fs::remove_all(dir); };
        lote::ResultadoRevision r;
        try {
            r = revisar(reverificar(dir, "r" + std::to_string(n++)));
        } catch (const std::exception& x) {
            ADD_FAILURE() << "the re-check did not begin: " << x.what();
            continue;
        }
        tablero.alEmpezar = {};
        EXPECT_EQ(r.revision.estadoSalida, c.estado) << r.revision.mensaje;
        EXPECT_NE(r.revision.mensaje.find(plataforma::ansi(c.causa)), std::string::npos) << r.revision.mensaje;
        ASSERT_FALSE(r.resumen.empty());
        const auto j = resumen(r);
        EXPECT_EQ(j["estado_salida"], c.estado);
        const auto pares = j["resultados"];
        const auto p21 = std::find_if(pares.begin(), pares.end(), [](const json& p) { return p["tipo"] == 21; });
        if (p21 == pares.end()) {
            ADD_FAILURE() << "every pair of the revision checked again is in the re-check";
            continue;
        }
        const json& p = *p21;
        if (c.persistentes < 0) {
            EXPECT_EQ(p["estado"], "error");
        } else {
            EXPECT_EQ(p["persistentes"], c.persistentes);
            EXPECT_EQ(p["sin_verificar"], c.sinVerificar);
            const bool cuentas = p["persistentes"].is_number() && p["resueltos"].is_number() && p["sin_verificar"].is_number();
            ASSERT_TRUE(cuentas) << p.dump();
            EXPECT_EQ(p["persistentes"].get<int>() + p["resueltos"].get<int>() + p["sin_verificar"].get<int>(), 3)
                << "each of the three documents ends as exactly one of them";
        }
        const std::string pagina = prueba::contenido(r.carpeta + "/resumen.html");
        EXPECT_EQ(pagina.find("La réplica está completa"), std::string::npos);
    }
}

// A revision without findings leaves nothing to look at again: its re-check
// checked nothing, and says so rather than pass.
TEST_F(Reverificacion, SinHallazgosNoHayNadaQueVerificar) {
    e.enDestino({Escenario::documento(21, 92, "AB", "000002", "20.00"), Escenario::documento(21, 94, "AB", "000004", "40.00"),
                 "UPDATE FACTURAS_COMPRA SET FACO_TOTAL = 30 WHERE FACO_NUMERO = '000003'"});
    const auto a = revisar(opciones("a"));
    ASSERT_EQ(a.revision.estadoSalida, 0);
    const auto r = revisar(reverificar(a.carpeta, "r"));
    EXPECT_EQ(r.revision.estadoSalida, 3) << r.revision.mensaje;
    EXPECT_NE(r.revision.mensaje.find("no hubo nada que volver a verificar"), std::string::npos) << r.revision.mensaje;
    EXPECT_EQ(prueba::contenido(r.carpeta + "/resumen.html").find("La réplica está completa"), std::string::npos);
}

// Each pair of the revision checked again goes to its own destination
// company, also when one origin company's pairs name two of them.
TEST_F(Reverificacion, CadaParConSuCompaniaDeDestino) {
    // Destination 003 holds type 21 whole and lacks the type 31 invoice.
    const std::string destino003 = prueba::crearCompania(e.servidorDestino(), "003");
    prueba::ejecutar(destino003, {Escenario::documento(21, 1, "AB", "000001", "10.00"),
                                  Escenario::documento(21, 2, "AB", "000002", "20.00"),
                                  Escenario::documento(21, 3, "AB", "000003", "30.00"),
                                  Escenario::documento(21, 4, "AB", "000004", "40.00"),
                                  Escenario::documento(21, 5, "AB", "000005", "50.00")});
    const auto a = revisar(opciones("a"));
    ASSERT_EQ(a.revision.estadoSalida, 1);
    // Type 31 of that revision went to 003 and missed its invoice there.
    const std::string dir = copiar(a.carpeta, "dos-destinos", [](json& j) {
        for (auto& p : j["resultados"])
            if (p["tipo"] == 31) p["compania_destino"] = "003", p["estado"] = "diferencias", p["no_encontrados"] = 1,
                p["hallazgos_lineas"] = 1;
    });
    std::ofstream(dir + "/001/hallazgos31.jsonl", std::ios::binary | std::ios::trunc)
        << R"({"codigo":"FV00000001","iddoc":"1","oper":"I","momento":"2016-10-02T10:00:00.000","fecha":"02/10/2016",)"
        << R"("clase":"no_encontrado","diferente":false,"duplicado":false,"origen":"7","destino":"No encontrado"})" << "\n";
    const auto r = revisar(reverificar(dir, "r"));
    EXPECT_EQ(r.revision.estadoSalida, 1) << r.revision.mensaje;
    const auto j = resumen(r);
    EXPECT_EQ(par(j, 21)["compania_destino"], "002");
    EXPECT_EQ(par(j, 21)["persistentes"], 3) << "type 21 against 002, where nothing changed";
    EXPECT_EQ(par(j, 31)["compania_destino"], "003");
    EXPECT_EQ(par(j, 31)["persistentes"], 1) << "type 31 against 003, which still lacks it";
}

}  // namespace
