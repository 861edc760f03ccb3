/*
 * Turns an engine's message text into the Spanish message shown to the user.
 */
#include "ctrlaccesoautorep/traduccion.h"

#include "platform/motivos.h"

namespace autorep::acceso {

std::string parteCitada(const std::string& m) { return plataforma::parteCitada(m); }

std::string traducirMensaje(const std::string& m) {
    const plataforma::Motivo motivo = plataforma::motivoDelTexto(m);
    // A known cause gets its own words; anything else gets the fixed lead-in.
    if (motivo.causa != plataforma::Causa::Otra) return plataforma::comoMensaje(motivo);
    return "Se presento el siguiente error: " + m;
}

}  // namespace autorep::acceso
