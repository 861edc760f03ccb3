#pragma once
#include <optional>
#include <string>

#include "db/compresion.h"
#include "platform/registro.h"

namespace autorep::app {

// The window program's wire compression: HKEY_LOCAL_MACHINE
// "\Software\Vorlan\QuorixERP2016" (else ...QuorixERP2015, as for the
// application directory), value "Compresion": auto, si or no. Auto when the
// key or the value is missing or empty.
struct CompresionRegistro {
    bd::Compresion compresion = bd::Compresion::Auto;
    // Why the value read could not be used, in Spanish; empty when it could.
    std::string error;
};
CompresionRegistro compresionDelRegistro(const plataforma::Registro& registro);

}  // namespace autorep::app
