// resumen.json read back: a file this program reads again is untrusted
// input. What it wrote reads back; anything else is refused with its reason,
// never taken with a wrapped count or a type turned negative.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "platform/cp1252.h"
#include "platform/rutas.h"
#include "reconcile/hallazgos.h"
#include "reconcile/resumen_json.h"
#include "reconcile/revision_leida.h"

using namespace autorep::conciliacion;
using autorep::plataforma::rutaArchivo;
using nlohmann::json;

namespace {

// A revision as the program writes it: two pairs, one compared.
json escrita() {
    Revision v;
    v.inicio = "2026-12-10T02:00:00-03:00";
    v.fin = "2026-12-10T02:14:31-03:00";
    v.origen = "srv1:/erp";
    v.destino = "srv2:/erp";
    v.desde = {2026, 12, 1};
    v.hasta = {2026, 12, 31};
    v.estadoSalida = 1;
    v.comparadaCon = "/srv/revisiones/20261209-020000";
    // Type 21 gets differences, a comparison and carried findings. Type 31 stays equal with none
    // of them, so the reader is checked both with and without these optional parts.
    for (const std::int64_t tipo : {21, 31}) {
        ParRevision p;
        p.compania = "001";
        p.companiaDestino = "101";
        p.tipo = tipo;
        p.estado = tipo == 21 ? ParRevision::Estado::Diferencias : ParRevision::Estado::Igual;
        p.resumen.registros = p.resumen.lineas = 10;
        p.resumen.noEncontrados = tipo == 21 ? 2 : 0;
        p.hallazgos = "001/hallazgos" + std::to_string(tipo) + ".jsonl";
        if (tipo == 21) {
            // The reader reports 1 persistent finding for this pair from this comparison (see the
            // check on `persistentes`). Pair 31 has no comparison and reads back with none.
            p.comparacion = HallazgosAnteriores::Cuentas{1, 1, 0, 0, {}, {}};
            p.comparadaCon = v.comparadaCon;
            // Earlier findings outside the range, checked again.
            p.arrastre.emplace();
            // The reader reports these 3 carried records as `documentos`. The 2 carried not-found
            // add to the range's 2, and the 1 carried surplus adds to the range's 0.
            p.arrastre->registros = p.arrastre->lineas = 3;
            p.arrastre->noEncontrados = 2;
            p.arrastre->borradosRevisados = true;
            p.arrastre->sobrantes = 1;
            p.arrastrados = 3;
        }
        v.pares.push_back(std::move(p));
    }
    // The JSON is parsed back into a tree so each case below can edit one field and dump it again,
    // starting from exactly what the writer produces.
    return json::parse(jsonRevision(v));
}

TEST(ResumenLeido, LoQueEscribeSeLeeIgual) {
    std::string error;
    // The folder given here is the base that the relative `hallazgos` path of each pair is
    // resolved against.
    const auto r = leerResumen(escrita().dump(), "/srv/revisiones/r", error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->version, versionResumen);
    // Both times share the -03:00 offset, so the UTC difference is 14 min 31 s, which is 871
    // seconds.
    EXPECT_EQ(r->finUtc - r->inicioUtc, 14 * 60 + 31);
    ASSERT_EQ(r->pares.size(), 2u);
    EXPECT_EQ(r->pares[0].tipo, 21);
    EXPECT_EQ(r->pares[0].noEncontrados, 2u);
    EXPECT_EQ(r->pares[0].persistentes, 1u);
    EXPECT_EQ(r->pares[0].comparadaCon, "/srv/revisiones/20261209-020000");
    // The expected path is built with the platform's own join rather than a literal, so it matches
    // whatever separator `rutaArchivo` uses.
    EXPECT_EQ(r->pares[0].hallazgos, rutaArchivo(rutaArchivo("/srv/revisiones/r", "\\001"), "\\hallazgos21.jsonl"));
    ASSERT_TRUE(r->pares[0].arrastre);
    EXPECT_EQ(r->pares[0].arrastre->documentos, 3u);
    // 2 not found in the range plus 2 carried gives 4.
    EXPECT_EQ(r->pares[0].todosNoEncontrados(), 4u) << "the range's and the carried ones'";
    EXPECT_EQ(r->pares[0].todosSobrantes(), 1u);
    EXPECT_FALSE(r->pares[1].arrastre);
    // The equal pair had no comparison, so it has no persistent count and no earlier revision.
    EXPECT_FALSE(r->pares[1].persistentes);
    EXPECT_EQ(r->pares[1].comparadaCon, "");
    EXPECT_TRUE(r->pares[1].completo());
}

TEST(ResumenLeido, LoQueNoEscribioSeRechazaConSuMotivo) {
    // This is the largest `uint64`; a reader that took it into a signed type would see -1.
    const std::uint64_t maximo = 18446744073709551615ULL;
    struct Caso {
        const char* nombre;
        std::function<void(json&)> cambiar;
        const char* motivo;  // part of the reason
    };
    const Caso casos[] = {
        {"una cuenta de 2^64-1", [&](json& j) { j["resultados"][0]["no_encontrados"] = maximo; }, "no_encontrados"},
        {"una cuenta más allá del máximo", [](json& j) { j["resultados"][0]["lineas"] = cuentaMaxima + 1; }, "lineas"},
        {"una cuenta negativa", [](json& j) { j["resultados"][0]["iguales"] = -1; }, "iguales"},
        {"una cuenta con decimales", [](json& j) { j["resultados"][0]["duplicados"] = 1.5; }, "duplicados"},
        {"una cuenta como texto", [](json& j) { j["resultados"][0]["registros"] = "10"; }, "registros"},
        {"sumas que se desbordan",
         [](json& j) {
             // The loop sets `pendientes` to `cuentaMaxima` on pairs 0, 1 and 0 again. The pushed
             // copy of pair 0 then makes three pairs, each at `cuentaMaxima`, so the refusal
             // naming `suma` comes from their total.
             for (int i = 0; i < 3; ++i) j["resultados"][i % 2]["pendientes"] = cuentaMaxima;
             j["resultados"].push_back(j["resultados"][0]);
         },
         "suma"},
        {"un tipo de 2^64-1", [&](json& j) { j["resultados"][0]["tipo"] = maximo; }, "tipo"},
        {"arrastrados con una cuenta de 2^64-1",
         [&](json& j) { j["resultados"][0]["arrastrados"]["no_encontrados"] = maximo; }, "arrastrados, no_encontrados"},
        {"arrastrados que no son un objeto", [](json& j) { j["resultados"][0]["arrastrados"] = 3; }, "arrastrados"},
        {"arrastrados sin sus documentos", [](json& j) { j["resultados"][0]["arrastrados"].erase("documentos"); },
         "documentos"},
        {"sumas con los arrastrados que se desbordan",
         [](json& j) {
             j["resultados"][0]["no_encontrados"] = cuentaMaxima;
             j["resultados"][0]["arrastrados"]["no_encontrados"] = 1;
         },
         "arrastrados, est"},
        {"un estado que no existe", [](json& j) { j["resultados"][1]["estado"] = "casi"; }, "estado"},
        {"un par sin compañía", [](json& j) { j["resultados"][1].erase("compania"); }, "compania"},
        {"un inicio sin zona", [](json& j) { j["inicio"] = "2026-12-10T02:00:00"; }, "inicio"},
        {"un fin antes del inicio", [](json& j) { j["fin"] = "2026-12-09T02:00:00-03:00"; }, "fin"},
        {"sin fin", [](json& j) { j.erase("fin"); }, "fin"},
        {"hasta antes que desde", [](json& j) { j["hasta"] = "2026-11-30"; }, "hasta"},
        {"una fecha imposible", [](json& j) { j["desde"] = "2026-02-30"; }, "desde"},
        {"un estado de salida que no existe", [](json& j) { j["estado_salida"] = 7; }, "estado_salida"},
        {"interrumpida con estado 1", [](json& j) { j["interrumpido"] = true; }, "interrumpido"},
        {"un margen negativo", [](json& j) { j["margen_minutos"] = -5; }, "margen_minutos"},
        {"hallazgos fuera de la carpeta", [](json& j) { j["resultados"][0]["hallazgos"] = "../otra/h.jsonl"; }, "hallazgos"},
        {"hallazgos en una ruta absoluta", [](json& j) { j["resultados"][0]["hallazgos"] = "/etc/passwd"; }, "hallazgos"},
        {"avisos que no son textos", [](json& j) { j["avisos"] = {1, 2}; }, "avisos"},
        {"resultados que no son una lista", [](json& j) { j["resultados"] = json::object(); }, "resultados"},
        {"otra versión", [](json& j) { j["version"] = 3; }, "otra versi"},
        {"no es un objeto", [](json& j) { j = json::array(); }, "no es un objeto"},
    };
    // Every case starts from a fresh written revision, so one case's edit never leaks into the
    // next.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        json j = escrita();
        c.cambiar(j);
        std::string error;
        const auto r = leerResumen(j.dump(), "/srv/revisiones/r", error);
        EXPECT_FALSE(r);
        // The fragment is searched after `ansi`, because the reason is compared in that encoding.
        // The fragments stop before accented letters, as in `otra versi`.
        EXPECT_NE(error.find(autorep::plataforma::ansi(c.motivo)), std::string::npos) << error;
    }
    std::string error;
    // Cutting the text at 300 characters leaves JSON that does not parse, and that failure must
    // name JSON.
    EXPECT_FALSE(leerResumen(escrita().dump().substr(0, 300), "r", error)) << "cut short";
    EXPECT_NE(error.find("JSON"), std::string::npos) << error;
}

// A findings line carries its audit row's user and sending mark as read,
// since when its document is found and whether it was carried; a line of
// an earlier version has none of them, and a line with them of another type
// is not one this program wrote.
TEST(ResumenLeido, LineasDeHallazgosConSuHistoria) {
    Hallazgo h;
    h.sobra = true;
    h.codigo = "FC000013";
    h.idDoc = "113";
    h.oper = "D";
    h.momento = {{2026, 11, 26}, {17, 0, 0, 0}};
    h.importeDestino = "13575";
    // The user is kept in Windows-1252. The line carries it as UTF-8, and reading it back must
    // give the same bytes.
    h.usuario = autorep::plataforma::ansi("JOSÉ");
    h.vistoDesde = "2026-11-27T02:00:00-03:00";
    h.revisiones = 9;
    h.arrastrado = true;
    std::string linea = lineaHallazgo(h);
    // `pop_back` drops the line's final terminator character before the line is parsed on its own.
    linea.pop_back();
    const auto j = json::parse(linea);
    EXPECT_EQ(j["usuario"], "JOSÉ") << "Windows-1252 turned into UTF-8";
    // `envio` was never set, so it is written as null and read back as absent, not as empty text.
    EXPECT_TRUE(j["envio"].is_null()) << "NULL stays apart from an empty text";
    const auto leida = leerLineaHallazgo(linea);
    ASSERT_TRUE(leida);
    EXPECT_EQ(leida->usuario, h.usuario);
    EXPECT_FALSE(leida->envio);
    EXPECT_EQ(leida->vistoDesde, h.vistoDesde);
    EXPECT_EQ(leida->revisiones, 9u);
    EXPECT_TRUE(leida->arrastrado);

    json antigua = j;
    // Removing the five history fields turns the line into one of an earlier version, which must
    // still read, with defaults.
    for (const char* k : {"usuario", "envio", "visto_desde", "revisiones", "arrastrado"}) antigua.erase(k);
    const auto vieja = leerLineaHallazgo(antigua.dump());
    ASSERT_TRUE(vieja) << "a line written before";
    EXPECT_TRUE(vieja->vistoDesde.empty());
    EXPECT_EQ(vieja->revisiones, 0u);
    EXPECT_FALSE(vieja->arrastrado);

    // Each entry gives one history field a value of the wrong kind or out of range. Any one of
    // these alone makes the line unreadable.
    const std::pair<const char*, json> ajenas[] = {
        {"usuario", 5},
        {"envio", json::array()},
        {"visto_desde", "ayer"},
        {"visto_desde", "2026-11-27T02:00:00"},  // without its offset
        {"revisiones", -1},
        {"revisiones", 18446744073709551615ULL},
        {"revisiones", 2.5},
        {"arrastrado", "si"},
    };
    // Each bad value is put into a copy of the good line, so only that one field differs.
    for (const auto& [campo, valor] : ajenas) {
        json x = j;
        x[campo] = valor;
        EXPECT_FALSE(leerLineaHallazgo(x.dump())) << campo << " = " << valor;
    }
}

}  // namespace
