// What a pair's state and a revision's completion make of the earlier
// findings a pair could not look up again, and how the carried ones are told.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "reconcile/revision.h"

using namespace autorep::conciliacion;

namespace {

using Estado = ParRevision::Estado;

// A pair that ran: `registros` audit rows, `diferentes` of them different.
ParRevision parQueCorrio(std::size_t registros, std::size_t diferentes = 0) {
    // A pair that ran with no error; the fixed findings path stays non-empty, and the completion
    // cases clear it to stand for findings that could not be written.
    ParRevision p;
    p.compania = "001";
    p.tipo = 31;
    p.resumen.registros = registros;
    p.resumen.lineas = registros;
    // diferentes must not exceed registros, since iguales is their unsigned difference:
    // parQueCorrio(3, 1) gives 3 rows, 2 equal and 1 different.
    p.resumen.iguales = registros - diferentes;
    p.resumen.diferentes = diferentes;
    p.hallazgos = "001/hallazgos31.jsonl";
    return p;
}

// Only the unverified and resolved counts are set; every other count keeps its default.
HallazgosAnteriores::Cuentas cuentas(std::size_t sinVerificar, std::size_t resueltos = 0) {
    HallazgosAnteriores::Cuentas c;
    c.sinVerificar = sinVerificar;
    c.resueltos = resueltos;
    return c;
}

// Each case begins from a default pair, which preparar replaces with parQueCorrio and then
// changes; the expected state shows that an unverified earlier finding outranks Igual and
// SinMovimientos but not Error.
TEST(EstadoDelPar, UnHallazgoSinVerificarNoDejaElParIgualNiSinMovimientos) {
    struct Caso {
        const char* nombre;
        std::function<void(ParRevision&)> preparar;
        Estado estado;
    };
    const std::vector<Caso> casos = {
        {"sin filas y sin nada anterior", [](ParRevision& p) { p = parQueCorrio(0); }, Estado::SinMovimientos},
        {"filas iguales y nada anterior", [](ParRevision& p) { p = parQueCorrio(3); }, Estado::Igual},
        {"filas iguales y lo anterior resuelto",
         [](ParRevision& p) {
             p = parQueCorrio(3);
             // Earlier findings that are all resolved leave three equal rows Igual.
             p.comparacion = cuentas(0, 2);
         },
         Estado::Igual},
        {"sin filas, su único hallazgo sin verificar",
         [](ParRevision& p) {
             p = parQueCorrio(0);
             // With no audit rows, one unverified finding gives Diferencias rather than
             // SinMovimientos.
             p.comparacion = cuentas(1);
         },
         Estado::Diferencias},
        {"filas iguales, un hallazgo anterior sin verificar",
         [](ParRevision& p) {
             p = parQueCorrio(3);
             // One unverified finding outweighs four resolved ones.
             p.comparacion = cuentas(1, 4);
         },
         Estado::Diferencias},
        {"sin filas, los arrastrados iguales salvo uno sin verificar",
         [](ParRevision& p) {
             p = parQueCorrio(0);
             p.arrastre.emplace();
             // The chained assignment makes both carried rows equal, so only the unverified
             // finding can make differences.
             p.arrastre->registros = p.arrastre->iguales = p.arrastre->lineas = 2;
             p.comparacion = cuentas(1, 2);
         },
         Estado::Diferencias},
        {"un arrastrado que sigue sin estar", [](ParRevision& p) {
             p = parQueCorrio(2);
             p.arrastre.emplace();
             // A carried row still not found gives Diferencias even with no comparacion counts
             // set.
             p.arrastre->registros = p.arrastre->noEncontrados = p.arrastre->lineas = 1;
         },
         Estado::Diferencias},
        {"filas con diferencias y un hallazgo sin verificar",
         [](ParRevision& p) {
             p = parQueCorrio(3, 1);
             p.comparacion = cuentas(2);
         },
         Estado::Diferencias},
        {"un par que falló con un hallazgo sin verificar",
         [](ParRevision& p) {
             p = parQueCorrio(0);
             p.comparacion = cuentas(1);
             // The error wins over the unverified finding, so the state is Error and not
             // Diferencias.
             p.error = "No se pudo conectar";
         },
         Estado::Error},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        ParRevision p;
        c.preparar(p);
        // Comparing the words rather than the enum values makes a failing case print readable
        // states.
        EXPECT_EQ(palabraEstado(estadoDe(p)), palabraEstado(c.estado));
    }
}

// The terminal's line and the page say how many carried documents were
// looked up again and how many could not be.
TEST(EstadoDelPar, LosArrastradosVerificadosYLosQueNo) {
    struct Caso {
        std::size_t documentos, verificados;
        std::string texto;
    };
    // Each case gives the carried documents, how many were verified, and the sentence; for {6, 4},
    // 6 - 4 = 2 could not be verified, and none or a single document takes its own wording.
    const std::vector<Caso> casos = {
        {6, 6, "6 documentos con hallazgos fuera del período se volvieron a verificar"},
        {1, 1, "1 documento con hallazgos fuera del período se volvió a verificar"},
        {6, 4, "de 6 documentos con hallazgos fuera del período, 4 se volvieron a verificar y 2 no se pudieron"},
        {2, 1, "de 2 documentos con hallazgos fuera del período, 1 se volvió a verificar y 1 no se pudo"},
        {3, 0, "de 3 documentos con hallazgos fuera del período, ninguno se pudo volver a verificar"},
        {1, 0, "de 1 documento con hallazgos fuera del período, no se pudo volver a verificar"},
        {15000, 14999,
         "de 15\u202f000 documentos con hallazgos fuera del período, 14\u202f999 se volvieron a verificar y 1 no se pudo"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        // The third argument is the phrase placed after "hallazgos" in every form of the sentence.
        EXPECT_EQ(textoArrastrados(c.documentos, c.verificados, "fuera del período"), c.texto);
    }
}

// Old revisions go after one whose every pair ran, even when earlier findings
// it could not look up again make it fail; never after one that did not complete.
TEST(EstadoDelPar, UnaRevisionSeCompletoSiSoloLeQuedanHallazgosSinVerificar) {
    struct Caso {
        const char* nombre;
        std::function<void(Revision&)> preparar;
        bool completa;
    };
    // Gives the second pair two earlier findings that could not be looked up again, which on their
    // own still let the revision complete.
    const auto sinVerificar = [](Revision& v) { v.pares[1].comparacion = cuentas(2); };
    const std::vector<Caso> casos = {
        {"todo igual", [](Revision&) {}, true},
        {"con diferencias", [](Revision& v) { v.pares[0] = parQueCorrio(3, 1); }, true},
        {"sin ninguna fila de auditoría", [](Revision& v) { v.pares = {parQueCorrio(0), parQueCorrio(0)}; }, true},
        {"solo hallazgos anteriores sin verificar", sinVerificar, true},
        {"hallazgos sin verificar y un par que falló",
         [&](Revision& v) {
             sinVerificar(v);
             v.pares[0].error = "No se pudo conectar";
         },
         false},
        {"hallazgos sin verificar y un par cortado",
         [&](Revision& v) {
             sinVerificar(v);
             v.pares[0].incompleto = true;
         },
         false},
        {"hallazgos sin verificar y pares sin revisar",
         [&](Revision& v) {
             sinVerificar(v);
             v.sinRevisar.push_back(parQueCorrio(0));
         },
         false},
        {"hallazgos sin verificar que no se pudieron escribir",
         [&](Revision& v) {
             sinVerificar(v);
             // Clearing the findings path stands for findings that could not be written, which
             // stops the revision from completing.
             v.pares[1].hallazgos.clear();
         },
         false},
        {"un par que falló", [](Revision& v) { v.pares[1].error = "No se pudo conectar"; }, false},
        {"interrumpida", [](Revision& v) { v.interrumpida = true; }, false},
        {"sin pares", [](Revision& v) { v.pares.clear(); }, false},
        {"una re-verificación con hallazgos sin verificar",
         [&](Revision& v) {
             // A re-check keeps the same rule: unverified findings let it complete, and a failed
             // pair does not.
             v.reverificacionDe = "/r/20261209-020000";
             sinVerificar(v);
         },
         true},
        {"una re-verificación con un par que falló",
         [&](Revision& v) {
             v.reverificacionDe = "/r/20261209-020000";
             sinVerificar(v);
             v.pares[0].error = "No se pudo conectar";
         },
         false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        Revision v;
        v.desde = {2026, 12, 1};
        v.hasta = {2026, 12, 31};
        v.pares = {parQueCorrio(3), parQueCorrio(2)};
        c.preparar(v);
        // States are recomputed after preparar, so each pair's state matches the case's changes
        // before concluir runs.
        for (auto& p : v.pares) p.estado = estadoDe(p);
        concluir(v);
        // estadoSalida is printed on a failure to show what concluir decided.
        EXPECT_EQ(seCompleto(v), c.completa) << "estado de salida " << v.estadoSalida;
    }
}

}  // namespace
