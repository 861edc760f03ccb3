/*
 * Signs a user in to the general database and fills in the values the session carries on for the
 * origin and destination servers.
 */
#include "ctrlaccesoautorep/inicio_sesion.h"

#include "app/bases.h"
#include "app/clave.h"
#include "app/inicio.h"
#include "db/consulta.h"
#include "db/sql.h"
#include "platform/texto.h"

namespace autorep::acceso {

std::string consultaUsuario(const std::string& usuario) {
    // The code is compared upper-cased and quoted, as it is stored in UsuarioOrigen.
    return "select usua_nombre from usuario where usua_cod = " +
           bd::citar(plataforma::mayusculasAscii(usuario));
}

void iniciarSesion(bd::Conexion& DbGeneral, const DatosAcceso& d, app::ValoresIngreso& v) {
    app::conectarGeneral(DbGeneral, d.servidor, d.usuario, d.clave);
    v.UsuarioOrigen = plataforma::mayusculasAscii(d.usuario);
    // Only the origin password is encrypted; the destination one is kept as typed.
    v.ClaveOrigen = app::Encriptar(d.clave);
    v.ServidorOrigen = d.servidor;
    v.ServidorDestino = d.servidorDestino;
    v.UsuarioDestino = plataforma::mayusculasAscii(d.usuarioDestino);
    v.ClaveDestino = d.claveDestino;

    try {
        // Reading the user table on the fresh connection; a failure is thrown again explained as
        // the general database's, with its path.
        bd::Consulta Cusuario(DbGeneral, "Cusuario");
        Cusuario.ponerTexto(consultaUsuario(d.usuario));
        Cusuario.abrir();
        Cusuario.cerrar();
    } catch (const std::exception& e) {
        throw app::explicar(app::Lado::General, app::rutaGeneral(d.servidor), e);
    }
}

}  // namespace autorep::acceso
