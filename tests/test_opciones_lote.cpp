/*
 * Tests leerOpcionesLote and fijarDias. leerOpcionesLote turns the batch's arguments and a
 * reference date into an options record, or throws lote::ErrorOpciones naming the faulty option.
 * fijarDias later moves a --dias range onto the origin server's date. Most calls start from base,
 * the four required options, extended by con; hoy is fixed so the default month is known. The
 * cases cover defaults, passwords from the environment, rejected input, day ranges, help and
 * version, and the lists that make a run a revision.
 */
#include <gtest/gtest.h>

#include "lote/opciones_lote.h"
#include "tests/apoyo/entorno_prueba.h"

using namespace autorep;
using lote::leerOpcionesLote;
using V = std::vector<std::string>;

namespace {

// 2024 is a leap year, so the default range taken from this date runs from 2024-02-01 to
// 2024-02-29.
const plataforma::Fecha hoy{2024, 2, 10};
const V base = {"--origen", "srv", "--usuario", "admin", "--compania", "001", "--destino", "rep"};

// Returns a copy of base with extra appended after the required options; an option found in both,
// such as --origen, is a repeat.
V con(V extra) {
    V r = base;
    r.insert(r.end(), extra.begin(), extra.end());
    return r;
}

TEST(OpcionesLote, ValoresYOmisiones) {
    // leerOpcionesLote reads these variables, so a value left in the environment would change the
    // expected passwords.
    unsetenv("AUTOREP_CLAVE");
    unsetenv("AUTOREP_CLAVE_DESTINO");
    // With only the required options, the destination user and company copy the origin's. tipo
    // defaults to "21", the range is hoy's whole month, no directory is set and compression is
    // Auto.
    const auto o = leerOpcionesLote(base, hoy);
    EXPECT_EQ(o.origen, "srv");
    EXPECT_EQ(o.usuarioDestino, "admin");
    EXPECT_EQ(o.companiaDestino, "001");
    EXPECT_EQ(o.tipo, "21");
    EXPECT_EQ(o.desde, (plataforma::Fecha{2024, 2, 1}));
    EXPECT_EQ(o.hasta, (plataforma::Fecha{2024, 2, 29}));
    EXPECT_FALSE(o.directorio.has_value());
    EXPECT_EQ(o.compresion, bd::Compresion::Auto);

    // One list mixes the "--name value" and "--name=value" forms.
    const auto o2 = leerOpcionesLote(con({"--tipo=31", "--desde", "2016-10-01", "--hasta=2016-10-31", "--clave=x",
                                          "--usuario-destino", "otro", "--compania-destino=002", "--directorio", "/d"}),
                                     hoy);
    EXPECT_EQ(o2.tipo, "31");
    EXPECT_EQ(o2.desde, (plataforma::Fecha{2016, 10, 1}));
    EXPECT_EQ(o2.hasta, (plataforma::Fecha{2016, 10, 31}));
    EXPECT_EQ(o2.clave, "x");
    EXPECT_EQ(o2.claveDestino, "x") << "the destination password defaults to the origin's";
    EXPECT_EQ(o2.usuarioDestino, "otro");
    EXPECT_EQ(o2.companiaDestino, "002");
    EXPECT_EQ(o2.directorio, "/d");

    // The compression word is matched without regard to case, including an upper-case accented
    // letter written as a byte.
    for (const auto& [texto, compresion] : std::vector<std::pair<std::string, bd::Compresion>>{
             {"si", bd::Compresion::Si}, {"S\xCD", bd::Compresion::Si}, {"No", bd::Compresion::No}, {"AUTO", bd::Compresion::Auto}})
        EXPECT_EQ(leerOpcionesLote(con({"--compresion", texto}), hoy).compresion, compresion) << texto;
}

// Precedence traced: AUTOREP_CLAVE alone fills both passwords. AUTOREP_CLAVE_DESTINO then changes
// only the destination's, and --clave on the command line beats the environment for the origin's.
TEST(OpcionesLote, ClavesDelEntorno) {
    prueba::VariableEntorno clave("AUTOREP_CLAVE", "de-entorno");
    {
        const auto o = leerOpcionesLote(base, hoy);
        EXPECT_EQ(o.clave, "de-entorno");
        EXPECT_EQ(o.claveDestino, "de-entorno");
    }
    prueba::VariableEntorno destino("AUTOREP_CLAVE_DESTINO", "otra");
    EXPECT_EQ(leerOpcionesLote(base, hoy).claveDestino, "otra");
    EXPECT_EQ(leerOpcionesLote(con({"--clave", "opcion"}), hoy).clave, "opcion");
}

// Each list must throw lote::ErrorOpciones whose message contains nombra. --tolerancia,
// --conservar, --metricas, --comparar-con and --sin-comparar are rejected outside a revision, as
// their bare cases show. Their bad-value cases add "--tipo 21,31" to make a revision, so the value
// is the only fault. For --dias, 3661 fails here while 3660 is accepted below. "0,5" fails because
// only a point is taken as a decimal sign.
TEST(OpcionesLote, ErroresQueNombranLaOpcion) {
    struct {
        V argumentos;
        const char* nombra;
    } casos[] = {
        {{"--origen", "srv"}, "--usuario"},
        {con({"--desconocida=1"}), "--desconocida"},
        {con({"--desde", "2016-13-01"}), "--desde"},
        {con({"--hasta", "31/10/2016"}), "--hasta"},
        {con({"--desde", "2023-02-29"}), "--desde"},
        {con({"--tipo", "21 OR 1=1"}), "--tipo"},
        {con({"--tipo", ""}), "--tipo"},
        {con({"--tipo", "abc"}), "--tipo"},
        {con({"--tipo", "99999999999999999999"}), "--tipo"},
        {con({"--tipo"}), "--tipo"},
        {con({"--origen", "otro"}), "--origen"},
        {con({"suelto"}), "suelto"},
        {{"--origen", "", "--usuario", "a", "--compania", "1", "--destino", "d"}, "--origen"},
        {con({"--tipo", "21,,31"}), "--tipo"},
        {con({"--tipo", "21,todos"}), "--tipo"},
        {{"--origen", "s", "--usuario", "a", "--compania", "001,", "--destino", "d"}, "--compania"},
        {{"--origen", "s", "--usuario", "a", "--compania", "001,002", "--destino", "d", "--compania-destino", "101"},
         "--compania-destino"},
        {{"--origen", "s", "--usuario", "a", "--compania", "todas", "--destino", "d", "--compania-destino", "101"},
         "--compania-destino"},
        {con({"--compania-destino", "003=103"}), "--compania-destino"},
        {con({"--compania-destino", "001="}), "--compania-destino"},
        {con({"--compania-destino", "001=101,001=102"}), "--compania-destino"},
        {con({"--tipo", "21,31", "--paralelo", "0"}), "--paralelo"},
        {con({"--tipo", "21,31", "--margen-minutos", "-5"}), "--margen-minutos"},
        {con({"--tipo", "21,31", "--tolerancia", "0,5"}), "--tolerancia"},
        {con({"--tipo", "21,31", "--tolerancia", "-1"}), "--tolerancia"},
        {con({"--tipo", "21,31", "--tolerancia", "1."}), "--tolerancia"},
        {con({"--tolerancia", "1"}), "--tolerancia"},
        {con({"--revision", ""}), "--revision"},
        {con({"--tipo", "21,31", "--conservar", "0"}), "--conservar"},
        {con({"--tipo", "21,31", "--conservar", "-1"}), "--conservar"},
        {con({"--tipo", "21,31", "--conservar", "2.5"}), "--conservar"},
        {con({"--tipo", "21,31", "--conservar", ""}), "--conservar"},
        {con({"--conservar", "5"}), "--conservar"},
        {con({"--metricas", "/var/lib/node/autorep.prom"}), "--metricas"},
        {con({"--tipo", "21,31", "--metricas", ""}), "--metricas"},
        {con({"--tipo", "21,31", "--desde", "2016-10-31", "--hasta", "2016-10-01"}), "--desde"},
        {con({"--comparar-con", "r"}), "--comparar-con"},
        {con({"--sin-comparar"}), "--sin-comparar"},
        {con({"--tipo", "21,31", "--comparar-con", "r", "--sin-comparar"}), "--sin-comparar"},
        {con({"--tipo", "21,31", "--comparar-con", ""}), "--comparar-con"},
        {{"--reverificar", "", "--usuario", "a"}, "--reverificar"},
        {{"--reverificar", "r"}, "--usuario"},
        // What a re-check takes from the revision it checks cannot be given.
        {{"--reverificar", "r", "--usuario", "a", "--compania", "001"}, "--compania"},
        {{"--reverificar", "r", "--usuario", "a", "--tipo", "21"}, "--tipo"},
        {{"--reverificar", "r", "--usuario", "a", "--desde", "2016-10-01"}, "--desde"},
        {{"--reverificar", "r", "--usuario", "a", "--tolerancia", "1"}, "--tolerancia"},
        {{"--reverificar", "r", "--usuario", "a", "--sin-comparar"}, "--sin-comparar"},
        {{"--reverificar", "r", "--usuario", "a", "--dias", "3"}, "--dias"},
        // A rolling range: beside fixed dates it would be ambiguous; none, or
        // a century, is surely a slip.
        {con({"--dias", "3", "--desde", "2016-10-01"}), "--dias"},
        {con({"--hasta=2016-10-31", "--dias=3"}), "--dias"},
        {con({"--dias", "0"}), "--dias"},
        {con({"--dias", "-1"}), "--dias"},
        {con({"--dias", "36500"}), "--dias"},
        {con({"--dias", "3661"}), "--dias"},
        {con({"--dias", "tres"}), "--dias"},
        {con({"--dias", ""}), "--dias"},
        // What the user typed comes back as typed (Windows-1252), not converted twice.
        {con({"--compresion", "zlib"}), "--compresion"},
        {con({"--compresion", ""}), "--compresion"},
        {con({"--desde", "a\xF1o-01-01"}), "\"a\xF1o-01-01\""},
        {con({"--compania-destino", "Compa\xF1\xED" "a=1"}), "\"Compa\xF1\xED" "a\""},
    };
    for (const auto& c : casos) {
        try {
            leerOpcionesLote(c.argumentos, hoy);
            // Reached only when nothing was thrown; an exception of another type escapes the loop
            // and fails the whole test.
            ADD_FAILURE() << "accepted: " << c.nombra;
        } catch (const lote::ErrorOpciones& e) {
            EXPECT_NE(std::string(e.what()).find(c.nombra), std::string::npos) << e.what();
        }
    }
}

// --dias N reaches back N days from the origin server's date, across months,
// years and leap days; the default month stays until the date is known.
TEST(OpcionesLote, DiasCuentanDesdeLaFechaDelOrigen) {
    using plataforma::Fecha;
    // Traced: one day back from 2028-03-01 is 2028-02-29, but from 2027-03-01 it is 2027-02-28.
    // 365 days back from 2028-02-29 land on 2027-03-01. Reading only stores the count; fijarDias
    // moves desde back by it and sets hasta to the origin's date.
    struct {
        const char* dias;
        Fecha hoyOrigen, desde;
    } casos[] = {
        {"1", {2028, 3, 1}, {2028, 2, 29}},
        {"1", {2027, 3, 1}, {2027, 2, 28}},
        {"3", {2026, 1, 1}, {2025, 12, 29}},
        {"365", {2028, 2, 29}, {2027, 3, 1}},
        {"366", {2028, 12, 31}, {2027, 12, 31}},
        {"3660", {2026, 12, 10}, {2016, 12, 2}},
    };
    for (const auto& c : casos) {
        auto o = leerOpcionesLote(con({"--dias", c.dias}), hoy);
        EXPECT_EQ(o.dias, std::stoul(c.dias));
        EXPECT_EQ(o.desde, (Fecha{2024, 2, 1})) << "nothing moves before the origin's date is known";
        lote::fijarDias(o, c.hoyOrigen);
        EXPECT_EQ(o.desde, c.desde) << c.dias;
        EXPECT_EQ(o.hasta, c.hoyOrigen) << c.dias;
    }
    // fijarDias leaves the given dates alone when no --dias was read.
    auto fijas = leerOpcionesLote(con({"--desde", "2016-10-01", "--hasta", "2016-10-31"}), hoy);
    lote::fijarDias(fijas, {2028, 3, 1});
    EXPECT_EQ(fijas.desde, (Fecha{2016, 10, 1})) << "without --dias the dates stay as given";
    EXPECT_EQ(fijas.hasta, (Fecha{2016, 10, 31}));
}

// These lists lack the required options, which would otherwise make the call throw.
TEST(OpcionesLote, AyudaYVersionNoPidenNadaMas) {
    EXPECT_TRUE(leerOpcionesLote({"--ayuda"}, hoy).ayuda);
    EXPECT_TRUE(leerOpcionesLote({"-h"}, hoy).ayuda);
    EXPECT_TRUE(leerOpcionesLote({"--version"}, hoy).version);
}

TEST(OpcionesLote, ListasTodasYTodosHacenUnaRevision) {
    struct {
        V extra;
        V companias;
        bool todas;
        V tipos;
        bool todos;
        bool revision;
    } casos[] = {
        {{}, {"001"}, false, {"21"}, false, false},
        {{"--tipo", "31"}, {"001"}, false, {"31"}, false, false},
        {{"--tipo", "31,1,31"}, {"001"}, false, {"31", "1"}, false, true},
        {{"--tipo", "todos"}, {"001"}, false, {}, true, true},
        {{"--revision", "/r"}, {"001"}, false, {"21"}, false, true},
    };
    for (const auto& c : casos) {
        const auto o = leerOpcionesLote(con(c.extra), hoy);
        EXPECT_EQ(o.companias, c.companias);
        EXPECT_EQ(o.todasLasCompanias, c.todas);
        EXPECT_EQ(o.tipos, c.tipos);
        EXPECT_EQ(o.todosLosTipos, c.todos);
        EXPECT_EQ(o.esRevision(), c.revision) << (c.extra.empty() ? "" : c.extra[0]);
    }
    // With "todas", --compania-destino takes origin=destination pairs, read into the destinos map.
    // --tolerancia stays as its text "0.05".
    const auto todas = leerOpcionesLote({"--origen", "s", "--usuario", "a", "--compania", "todas", "--destino", "d",
                                         "--compania-destino", "001=101,002=102", "--paralelo", "3",
                                         "--margen-minutos", "90", "--tolerancia", "0.05"},
                                        hoy);
    EXPECT_TRUE(todas.todasLasCompanias);
    EXPECT_TRUE(todas.esRevision());
    EXPECT_EQ(todas.destinos, (std::map<std::string, std::string>{{"001", "101"}, {"002", "102"}}));
    EXPECT_EQ(todas.paralelo, 3u);
    EXPECT_EQ(todas.margenMinutos, 90);
    EXPECT_EQ(todas.tolerancia, "0.05");
    EXPECT_FALSE(todas.conservar) << "keeps every revision unless told";
    EXPECT_EQ(leerOpcionesLote(con({"--revision", "/r", "--conservar=30"}), hoy).conservar, 30u);
    EXPECT_EQ(leerOpcionesLote(con({"--tipo", "todos", "--metricas", "a.prom"}), hoy).metricas, "a.prom");
    // With a single company, a pair whose origin is that company sets companiaDestino.
    const auto pares = leerOpcionesLote(con({"--compania-destino", "001=101"}), hoy);
    EXPECT_EQ(pares.companiaDestino, "101") << "a pair for the one company is its destination";
}

}  // namespace
