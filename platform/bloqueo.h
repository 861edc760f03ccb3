#pragma once
#include <chrono>
#include <cstdio>
#include <string_view>

namespace autorep::plataforma {

// An exclusive advisory lock on an open file (flock on Linux, LockFileEx on
// Windows), without waiting: true when it is now held. It lasts until the
// file is closed; only programs that ask for the same lock are kept out.
bool bloquearArchivo(std::FILE* archivo);

// The lock of a file kept only for it (created when missing, never removed:
// removing it would let a third program lock a new file while a second holds
// the old one), waited for at most `espera`. Held while the object lives.
class Cerrojo {
public:
    Cerrojo(std::string_view archivo, std::chrono::milliseconds espera);
    ~Cerrojo();
    Cerrojo(const Cerrojo&) = delete;
    Cerrojo& operator=(const Cerrojo&) = delete;
    bool tomado() const { return tomado_; }

private:
    std::FILE* archivo_ = nullptr;
    bool tomado_ = false;
};

// A lock that claims what it guards: its file is created new, so a second
// claimant finds it there and is refused even when the first has ended,
// and it stays locked while the object lives (the file stays too: it tells
// what was claimed). Others can ask whether it is still held.
class CerrojoNuevo {
public:
    CerrojoNuevo() = default;
    ~CerrojoNuevo();
    CerrojoNuevo(const CerrojoNuevo&) = delete;
    CerrojoNuevo& operator=(const CerrojoNuevo&) = delete;
    // Creates and locks the file; false when it was there already or cannot
    // be made (errno set).
    bool tomar(std::string_view archivo);

private:
    std::FILE* archivo_ = nullptr;
};

// Whether a running program holds the lock of this file now; false when
// the file is not there or nobody holds it.
bool archivoBloqueado(std::string_view archivo);

}  // namespace autorep::plataforma
