#pragma once
#include <stdexcept>
#include <string>

#include "platform/motivos.h"

namespace autorep::bd {

// Any failure of the database layer; the message is the server's whole text.
// An error of the engine also keeps its status (codes and the system error it
// carried) and the database it was met on, so that its reason can be told in
// the user's words (plataforma::motivoDelMotor).
class ErrorBaseDatos : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    ErrorBaseDatos(plataforma::FalloMotor fallo, std::string base)
        : std::runtime_error(fallo.texto), fallo_(std::move(fallo)), base_(std::move(base)) {}

    const plataforma::FalloMotor& fallo() const { return fallo_; }
    // The database's path as the connection was given it; empty for the layer's own errors.
    const std::string& base() const { return base_; }

private:
    plataforma::FalloMotor fallo_;
    std::string base_;
};

}  // namespace autorep::bd
