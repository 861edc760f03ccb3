#include "db/firebird.h"

#include <vector>

#include <ibase.h>

#include "db/cliente_fb.h"
#include "platform/sistema.h"

namespace autorep::bd::fb {

Firebird::IMaster* maestro() {
    // A failed load raises, and the next call tries again.
    static Firebird::IMaster* m = cargarClienteFirebird();
    return m;
}

Firebird::IUtil* util() { return maestro()->getUtilInterface(); }

std::string textoDeError(const Firebird::FbException& e) {
    std::vector<char> buf(8192);
    util()->formatStatus(buf.data(), static_cast<unsigned>(buf.size()), e.getStatus());
    std::string crudo(buf.data());
    while (!crudo.empty() && (crudo.back() == '\n' || crudo.back() == '\r')) crudo.pop_back();
    std::string r;
    r.reserve(crudo.size() + 8);
    for (char c : crudo) {
        if (c == '\n') r += "\r\n";
        else r += c;
    }
    // The engine speaks the system's encoding: a path it quotes comes back as the program wrote it.
    return plataforma::deSistema(r);
}

ErrorBaseDatos errorDe(const Firebird::FbException& e, const std::string& base, std::chrono::milliseconds demora) {
    plataforma::FalloMotor fallo;
    fallo.demora = demora;
    fallo.texto = textoDeError(e);
    // The status vector: (kind, value) pairs up to isc_arg_end; a counted
    // string takes two values.
    for (const ISC_STATUS* v = e.getStatus()->getErrors(); v && *v != isc_arg_end;) {
        const ISC_STATUS tipo = *v++;
        if (tipo == isc_arg_cstring) {
            v += 2;
            continue;
        }
        const ISC_STATUS valor = *v++;
        if (tipo == isc_arg_gds) fallo.codigos.push_back(valor);
        else if (tipo == isc_arg_unix || tipo == isc_arg_win32) {
            fallo.errorSistema = static_cast<int>(valor);
            fallo.errorWindows = tipo == isc_arg_win32;
        }
    }
    return ErrorBaseDatos(std::move(fallo), base);
}

Bloque::Bloque(unsigned tipo) {
    Estado st;
    constructor_ = util()->getXpbBuilder(&st, tipo, nullptr, 0);
}

unsigned Bloque::largo() {
    Estado st;
    return constructor_->getBufferLength(&st);
}

const unsigned char* Bloque::datos() {
    Estado st;
    return constructor_->getBuffer(&st);
}

}  // namespace autorep::bd::fb
