/*
 * Reads the wire compression from the machine registry. It tries the 2016 key before the 2015 one
 * and uses the first key that exists.
 */
#include "app/compresion.h"

#include "platform/cp1252.h"

namespace autorep::app {

CompresionRegistro compresionDelRegistro(const plataforma::Registro& registro) {
    using plataforma::RaizRegistro;
    for (const char* clave : {"\\Software\\Vorlan\\QuorixERP2016", "\\Software\\Vorlan\\QuorixERP2015"}) {
        if (!registro.existeClave(RaizRegistro::LocalMachine, clave)) continue;
        CompresionRegistro r;
        std::string valor;
        try {
            valor = plataforma::leerCadena(registro, RaizRegistro::LocalMachine, clave, "Compresion");
        } catch (const std::exception& e) {
            r.error = e.what();
            return r;
        }
        // An empty value means Auto, with no error.
        if (valor.empty()) return r;
        if (const auto c = bd::leerCompresion(valor)) r.compresion = *c;
        else
            r.error = plataforma::ansi("El valor Compresion de HKEY_LOCAL_MACHINE") + clave + " es \"" + valor +
                      plataforma::ansi("\": se espera auto, si o no. Se usa auto.");
        return r;
    }
    // When neither key exists, the result is Auto with no error.
    return {};
}

}  // namespace autorep::app
