/*
 * Reads the COMPANIA table of the general database into a list of code and name pairs, which are
 * then looked up by code and listed in the message for an unknown code. Company databases get
 * their connection parameters here and are connected at the path derived from the server and the
 * code, with the decrypted password, and then return the names in SUCURSALES. Errors while reading
 * or connecting are rethrown through app::explicar, tagged with the side (general or origin) and
 * the database path. abrir must run before buscar or nombreDe, which find nothing until then.
 */
#include "principalautorep/companias.h"

#include "app/bases.h"
#include "app/clave.h"
#include "app/inicio.h"
#include "db/consulta.h"
#include "platform/cp1252.h"
#include "reconcile/importe.h"
#include "reconcile/rechazos.h"

namespace autorep::principal {

// Reads only once: later calls return while abierta_ holds, and errors name the connection's
// Database parameter.
void ListaCompanias::abrir(bd::Conexion& DbGeneral) {
    if (abierta_) return;
    try {
        leer(DbGeneral);
    } catch (const std::exception& e) {
        throw app::explicar(app::Lado::General, DbGeneral.parametros().valorOVacio("Database"), e);
    }
}

void ListaCompanias::leer(bd::Conexion& DbGeneral) {
    bd::Consulta TCompania(DbGeneral, "TCompania");
    TCompania.ponerTexto("select * from COMPANIA");
    TCompania.abrir();
    // All listed columns must exist even though only code and name are kept.
    TCompania.exigirColumnas(
        {"COMP_COD", "COM_NOMBRE", "COMP_NIT", "COMP_LOGO", "COMP_DIR", "COMP_TELS", "COMP_ENCABEZADO"});
    std::vector<Compania> filas;
    for (TCompania.primero(); !TCompania.fin(); TCompania.siguiente())
        filas.push_back({TCompania.campo("COMP_COD").bytes(), TCompania.campo("COM_NOMBRE").bytes()});
    // filas_ and abierta_ change only after every row is read, so a failure partway leaves the
    // earlier state.
    filas_ = std::move(filas);
    abierta_ = true;
}

std::string ListaCompanias::nombreDe(const std::string& codigo) const {
    const Compania* c = buscar(codigo);
    // An unknown code or an unopened list gives an empty name.
    return c ? c->nombre : std::string();
}

const Compania* ListaCompanias::buscar(const std::string& codigo) const {
    if (!abierta_) return nullptr;
    // A linear search; with duplicate codes, the first row wins.
    for (const auto& c : filas_)
        if (c.codigo == codigo) return &c;
    return nullptr;
}

std::string companiaInexistente(const ListaCompanias& lista, const std::string& codigo, const std::string& general) {
    std::vector<std::string> opciones;
    // Code "01" with name "Norte" is listed as "01 (Norte)", and an empty name shows the code
    // alone.
    for (const auto& c : lista.filas()) opciones.push_back(c.nombre.empty() ? c.codigo : c.codigo + " (" + c.nombre + ")");
    const std::string m = plataforma::ansi("La compañía \"") + codigo + plataforma::ansi("\" no existe en COMPANIA de ") + general + ".";
    return opciones.empty() ? m + plataforma::ansi(" COMPANIA no tiene ninguna fila.")
                            : m + plataforma::ansi(" Compañías: ") + conciliacion::nombrarOpciones(opciones) + ".";
}

void configurarConexionCompania(bd::Conexion& c) {
    c.ponerParametro("SQLDialect", "3");
    c.ponerParametro("Interbase TransIsolation", "ReadCommited");
    c.ponerParametro("WaitOnLocks", "True");
    c.ponerParametro("CommitRetain", "False");
    c.ponerParametro("BlobSize", "-1");
    c.ponerParametro("Trim Char", "False");
    c.ponerParametro("RoleName", "RoleName");
    c.ponerParametro("ServerCharSet", "");
    c.ponerParametro("LocaleCode", "0000");
    c.ponerParametro("ErrorResourceFile", "");
}

std::vector<std::string> conectarCompania(bd::Conexion& DbCia, const app::ValoresIngreso& v, const std::string& codigo) {
    // Disconnects first, so the new Database and credentials take effect on this connection.
    DbCia.desconectar();
    const std::string ruta = app::rutaCompania(v.ServidorOrigen, codigo);
    DbCia.ponerParametro("Database", ruta);
    DbCia.ponerParametro("User_Name", v.UsuarioOrigen);
    DbCia.ponerParametro("password", app::Desencriptar(v.ClaveOrigen));
    try {
        DbCia.conectar();
        return agencias(DbCia);
    } catch (const std::exception& e) {
        // Failures of both the connection and the branch query are reported against the company's
        // path.
        throw app::explicar(app::Lado::Origen, ruta, e);
    }
}

std::vector<std::string> agencias(bd::Conexion& DbCia) {

    bd::Consulta TAgencias(DbCia, "CSubemp");
    TAgencias.ponerTexto("select * from SUCURSALES");
    TAgencias.abrir();
    // Only SUCU_NOMBRE is returned, in the order the query yields the rows.
    TAgencias.exigirColumnas({"SUCU_ID", "SUCU_NOMBRE", "SUCU_DIRECCION", "SUCU_TELEFONOS"});
    std::vector<std::string> nombres;
    for (TAgencias.primero(); !TAgencias.fin(); TAgencias.siguiente()) nombres.push_back(TAgencias.campo("SUCU_NOMBRE").bytes());
    return nombres;
}

}  // namespace autorep::principal
