/*
 * Takes exclusive, non-blocking advisory locks on whole files through flock or LockFileEx. Cerrojo
 * opens its file in append mode and retries the lock every 20 ms until it holds or the wait runs
 * out. CerrojoNuevo creates the file and retries for about a second. archivoBloqueado probes
 * someone else's lock by trying it on its own descriptor and giving it back at once. The lock
 * lives as long as the FILE, which each destructor closes.
 */
#include "platform/bloqueo.h"

#include <thread>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "platform/win32/ancho.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "platform/sistema.h"

namespace autorep::plataforma {

bool bloquearArchivo(std::FILE* archivo) {
#ifdef _WIN32
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(archivo)));
    // A zeroed OVERLAPPED starts the range at offset 0, and the MAXDWORD length covers the file
    // whatever its size.
    OVERLAPPED zona{};
    return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &zona) != 0;
#else
    return flock(fileno(archivo), LOCK_EX | LOCK_NB) == 0;
#endif
}

Cerrojo::Cerrojo(std::string_view archivo, std::chrono::milliseconds espera) {
    archivo_ = abrirArchivo(archivo, "ab");
    // When the file cannot be opened, tomado_ stays false.
    if (!archivo_) return;
    const auto limite = std::chrono::steady_clock::now() + espera;
    // The lock is tried before the clock is read, so even a zero espera gets one attempt.
    while (!(tomado_ = bloquearArchivo(archivo_)) && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

Cerrojo::~Cerrojo() {
    if (archivo_) std::fclose(archivo_);
}

bool CerrojoNuevo::tomar(std::string_view archivo) {
    archivo_ = crearArchivoNuevo(archivo);
    if (!archivo_) return false;
    // Another program may be asking whether it is held at this instant,
    // holding it for as long as the question takes.
    for (int intento = 0; intento < 100; ++intento) {
        if (bloquearArchivo(archivo_)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Nulled so the destructor does not close the file a second time.
    std::fclose(archivo_);
    archivo_ = nullptr;
    return false;
}

CerrojoNuevo::~CerrojoNuevo() {
    if (archivo_) std::fclose(archivo_);
}

bool archivoBloqueado(std::string_view archivo) {
#ifdef _WIN32
    const HANDLE h = CreateFileW(rutaLarga(archivo).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED zona{};
    const bool libre = LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &zona) != 0;
    // A lock taken here only proves the file was free, so it is released at once.
    if (libre) UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &zona);
    CloseHandle(h);
    return !libre;
#else
    const int fd = ::open(aSistema(archivo).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // Only EWOULDBLOCK counts as held; any other flock failure reads as free.
    const bool tomado = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return tomado;
#endif
}

}  // namespace autorep::plataforma
