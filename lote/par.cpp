/*
 * Prepares what one (company, type) pair needs before its run: checks that a company code can name
 * a Windows folder, signs in to the origin's general database, finds the company's row, reads the
 * origin server's clock and builds the run's inputs. ingresarOrigen comes first, because it opens
 * the company list that companiaListada searches and returns the values that conectarOrigen and
 * entradasPar take. Failures are thrown as exceptions, while motivoCarpeta returns its reason as
 * text.
 */
#include "lote/par.h"

#include <array>
#include <stdexcept>

#include "app/inicio.h"
#include "platform/cp1252.h"
#include "platform/texto.h"
#include "reconcile/rechazos.h"

namespace autorep::lote {

namespace {

using plataforma::ansi;

// Windows keeps these device names whatever the extension: "NUL.txt" is NUL.
bool nombreDeDispositivo(std::string_view codigo) {
    // Only the part before the first dot counts, in upper case: "com3.log" gives "COM3", and a
    // code without a dot is taken whole.
    const std::string base = plataforma::mayusculasAscii(codigo.substr(0, codigo.find('.')));
    static constexpr std::array<std::string_view, 4> fijos = {"CON", "PRN", "AUX", "NUL"};
    for (const auto f : fijos)
        if (base == f) return true;
    // Exactly four characters ending in 1-9, so "COM1" and "LPT9" match but "COM0" and "COM10" do
    // not.
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' && base[3] <= '9';
}

}  // namespace

std::string motivoCarpeta(const std::string& codigo) {
    const std::string nombre = ansi("El código de compañía \"") + plataforma::textoVisible(codigo) + "\"";
    // The length 10 keeps the embedded NUL in the set. This test rejects the empty code before
    // back() is read below.
    if (codigo.empty() || codigo == "." || codigo == ".." ||
        codigo.find_first_of(std::string("/\\:*?\"<>|\0", 10)) != std::string::npos ||
        std::any_of(codigo.begin(), codigo.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return nombre + ansi(" no puede ser el nombre de una carpeta.");
    if (codigo.back() == '.' || codigo.back() == ' ')
        return nombre + ansi(" termina en punto o espacio: Windows no guarda una carpeta con ese nombre.");
    if (nombreDeDispositivo(codigo))
        return nombre + ansi(" es el nombre de un dispositivo de Windows: no puede ser una carpeta.");
    // These are the names of the summaries written beside the company folders in a revision
    // folder, compared without regard to case.
    if (plataforma::igualesSinMayusculas(codigo, "resumen.json") || plataforma::igualesSinMayusculas(codigo, "resumen.html"))
        return nombre + ansi(" es el nombre de un resumen de la revisión: no puede ser su carpeta.");
    return {};
}

app::ValoresIngreso ingresarOrigen(bd::Conexion& DbGeneral, const OpcionesLote& o, principal::ListaCompanias& lista) {
    DbGeneral.ponerParametro("SQLDialect", "3");
    // Both name the database and say why in the user's words.
    app::ValoresIngreso valores = app::ingresarPorArgumentos(DbGeneral, {o.origen, o.usuario, o.clave, o.compania});
    // The list is read only after the sign-in succeeds, since a failed sign-in throws first.
    lista.abrir(DbGeneral);
    valores.ServidorDestino = o.destino;
    // Only the user is put in upper case; the server and password are kept as given.
    valores.UsuarioDestino = plataforma::mayusculasAscii(o.usuarioDestino);
    valores.ClaveDestino = o.claveDestino;
    return valores;
}

const principal::Compania& companiaListada(const principal::ListaCompanias& lista, const std::string& codigo,
                                            const std::string& origen) {
    // A null result from buscar falls through to the rejection, which is attributed to the origin
    // company field.
    if (const auto* c = lista.buscar(codigo)) return *c;
    throw conciliacion::EntradaRechazada(conciliacion::Campo::CompaniaOrigen,
                                         principal::companiaInexistente(lista, codigo, app::rutaGeneral(origen)));
}

plataforma::FechaHora relojDelOrigen(bd::Conexion& DbGeneral) {
    plataforma::FechaHora ahora{};
    bool leido = false;
    // If the query yields no row, leido stays false and the throw below follows instead of
    // returning a zeroed time.
    DbGeneral.recorrer("SELECT CURRENT_TIMESTAMP FROM RDB$DATABASE", {}, [&](const std::vector<bd::Valor>& v) {
        ahora = v.at(0).momento();
        leido = true;
    });
    if (!leido) throw std::runtime_error("CURRENT_TIMESTAMP sin fila");
    return ahora;
}

void conectarOrigen(bd::Conexion& DbCia, const app::ValoresIngreso& valores, const std::string& codigo) {
    principal::conectarCompania(DbCia, valores, codigo);
}

// desde starts at 00:00:00.000 and hasta ends at 23:59:59.999, so a range from 1 March to 31 March
// covers every moment of both end days.
conciliacion::EntradasCorrida entradasPar(const OpcionesLote& o, const app::ValoresIngreso& valores,
                                          const principal::Compania& compania, const std::string& companiaDestino,
                                          const std::string& tipo, conciliacion::Conteo conteo) {
    // The run takes the picker's shown text, which a company without a name
    // leaves empty; its code shows instead.
    return {compania.nombre.empty() ? compania.codigo : compania.nombre,
            companiaDestino,
            tipo,
            plataforma::FechaHora{o.desde, {0, 0, 0, 0}},
            plataforma::FechaHora{o.hasta, {23, 59, 59, 999}},
            valores.ServidorDestino,
            valores.UsuarioDestino,
            valores.ClaveDestino,
            o.filaAFila,
            std::move(conteo),
            std::nullopt,
            conciliacion::maximoIdsPorConsulta,
            o.borrados || o.esRevision()};
}

}  // namespace autorep::lote
