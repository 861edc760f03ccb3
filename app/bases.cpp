/*
 * Turns an error met on one of the three databases into a message that starts with that database's
 * name. explicar tries three cases in turn: an error already explained, an engine error, and plain
 * text.
 */
#include "app/bases.h"

#include "db/error_bd.h"
#include "platform/cp1252.h"

namespace autorep::app {

std::string nombreBase(Lado lado, const std::string& ruta) {
    switch (lado) {
        case Lado::General: return "Base general de origen " + ruta;
        case Lado::Origen: return plataforma::ansi("Base de la compañía de origen ") + ruta;
        default: return plataforma::ansi("Base de la compañía de destino ") + ruta;
    }
}

plataforma::ErrorExplicado explicar(Lado lado, const std::string& ruta, const std::exception& error) {
    const std::string nombre = nombreBase(lado, ruta);
    // An already explained error only gets the name added in front and keeps its own original
    // text.
    if (const auto* explicado = dynamic_cast<const plataforma::ErrorExplicado*>(&error))
        return plataforma::ErrorExplicado(nombre + ": " + explicado->what(), explicado->original());
    const auto* bd = dynamic_cast<const bd::ErrorBaseDatos*>(&error);
    // If the engine error carries no database name, the reason is worked out with ruta instead.
    const plataforma::Motivo motivo = bd ? plataforma::motivoDelMotor(bd->fallo(), bd->base().empty() ? ruta : bd->base())
                                         : plataforma::motivoDelTexto(error.what());
    if (motivo.causa == plataforma::Causa::Otra) return plataforma::ErrorExplicado(nombre + ": " + error.what());
    return plataforma::ErrorExplicado(nombre + ": " + plataforma::enPalabras(motivo), error.what());
}

}  // namespace autorep::app
