/*
 * Sets up the start of a session. It takes the current month from the clock, builds the server
 * paths of the general and company databases, connects the general database and runs the
 * unattended sign-in. ingresarPorArgumentos needs conectarGeneral to succeed before it builds any
 * value.
 */
#include "app/inicio.h"

#include "app/bases.h"
#include "app/clave.h"
#include "platform/texto.h"

namespace autorep::app {

RangoFechas rangoDelMesActual(const plataforma::Reloj& reloj) {
    const auto hoy = reloj.ahora().fecha;
    return {plataforma::inicioDelMes(hoy), plataforma::finDelMes(hoy)};
}

std::string rutaGeneral(const std::string& servidor) { return servidor + "/datos/general.fdb"; }

std::string rutaCompania(const std::string& servidor, const std::string& compania) {
    return servidor + "/datos/" + compania + "/quorix.fdb";
}

void conectarGeneral(bd::Conexion& dbGeneral, const std::string& servidor, const std::string& usuario,
                     const std::string& clave) {
    // The connection is dropped before its parameters change, so the following connect uses the
    // new ones.
    dbGeneral.desconectar();
    dbGeneral.ponerParametro("Database", rutaGeneral(servidor));
    dbGeneral.ponerParametro("User_Name", usuario);
    dbGeneral.ponerParametro("password", clave);
    try {
        dbGeneral.conectar();
    } catch (const std::exception& e) {
        throw explicar(Lado::General, rutaGeneral(servidor), e);
    }
}

ValoresIngreso ingresarPorArgumentos(bd::Conexion& dbGeneral, const ArgumentosInicio& a) {
    // Arguments 0, 1 and 2 are server, user and password. A throw here means v is never built.
    conectarGeneral(dbGeneral, a[0], a[1], a[2]);
    ValoresIngreso v;
    v.UsuarioOrigen = plataforma::mayusculasAscii(a[1]);
    v.ClaveOrigen = Encriptar(a[2]);
    v.ServidorOrigen = a[0];
    return v;
}

}  // namespace autorep::app
