#pragma once
#include <exception>
#include <string>

#include "platform/motivos.h"

namespace autorep::app {

// The three databases a message may name.
enum class Lado { General, Origen, Destino };

// "Base general de origen R", "Base de la compañía de origen R",
// "Base de la compañía de destino R".
std::string nombreBase(Lado lado, const std::string& ruta);

// An error met on that database in the user's words: its name, then the
// reason and what to do ("<nombre>: <frase>. <Pista>"), with the engine's
// text kept as the original for the error log. An error whose reason the
// table does not know keeps its own text after the name.
plataforma::ErrorExplicado explicar(Lado lado, const std::string& ruta, const std::exception& error);

}  // namespace autorep::app
