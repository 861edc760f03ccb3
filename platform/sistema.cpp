/*
 * Converts text between the program's Windows-1252 bytes and the system's encoding, and offers
 * file and folder operations that take names in program text. On Linux, names become UTF-8 through
 * cp1252AUtf8 and go to std::filesystem or POSIX calls. On Windows, arguments, the environment and
 * the console use the ANSI code page, and files are reached through the wide API via ancho and
 * rutaLarga. publicarArchivo writes a uniquely named temporary file made by crearArchivoNuevo,
 * syncs it and renames it over the target, and borrarCarpeta removes a folder without following
 * links. The only shared state is paginaAnterior, which usarCaracteresDelSistema sets and an
 * atexit handler restores.
 */
#include "platform/sistema.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <memory>

#include "platform/win32/ancho.h"
#else
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/cp1252.h"
#include "platform/motivos.h"

namespace autorep::plataforma {

#ifndef _WIN32
namespace {

// Each sequence's length comes from its lead byte: below 0x80 is one byte, 110xxxxx is two (0xC0
// and 0xC1 are refused), 1110xxxx is three, and 11110xxx up to 0xF4 is four. For example, C3 A9
// passes as one two-byte letter, while a lone E9 (Latin-1 text) claims three bytes and fails.
bool esUtf8Valido(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 && b >= 0xC2 ? 2 : (b & 0xF0) == 0xE0 ? 3
                                                          : (b & 0xF8) == 0xF0 && b <= 0xF4 ? 4 : 0;
        // A stray continuation byte or a lead byte of 0xF5 or more gives n == 0; a sequence cut
        // off by the end of the text fails too.
        if (n == 0 || i + n > s.size()) return false;
        // Every byte after the lead must have the form 10xxxxxx.
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Program text becomes UTF-8 first, so std::filesystem sees the same bytes as the system's file
// names.
std::filesystem::path ruta(std::string_view nombre) { return std::filesystem::path(cp1252AUtf8(nombre)); }

}  // namespace
#endif

#ifdef _WIN32
namespace {

// Between UTF-16 and the ANSI code page; no best-fit letters: what the code
// page lacks becomes '?'.
std::string aAnsi(const std::wstring& w) {
    // An empty text returns at once, so the two-pass conversion never gets a zero length.
    if (w.empty()) return {};
    // The first call, with no buffer, returns the size needed; the second call fills a string of
    // exactly that size.
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string r(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()), r.data(), n, nullptr,
                        nullptr);
    return r;
}

// Uses the same two-pass sizing as aAnsi, from the ANSI code page to UTF-16.
std::wstring deAnsi(std::string_view s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring r(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), r.data(), n);
    return r;
}

// The path is built from the wide form, so no ANSI conversion can lose a letter of the name.
std::filesystem::path ruta(std::string_view nombre) { return std::filesystem::path(ancho(nombre)); }

// The console output code page in use before usarCaracteresDelSistema changed it; 0 means it was
// never changed.
UINT paginaAnterior = 0;
void restaurarPagina() { SetConsoleOutputCP(paginaAnterior); }

}  // namespace

// On a machine whose ANSI code page is Windows-1252 both are the identity.
std::string aSistema(std::string_view texto) { return GetACP() == 1252 ? std::string(texto) : aAnsi(ancho(texto)); }
// This is the inverse of aSistema: ANSI bytes go to UTF-16 and then to program text.
std::string deSistema(std::string_view texto) {
    return GetACP() == 1252 ? std::string(texto) : deAncho(deAnsi(texto));
}

// A text round-trips unchanged only when program text can hold every letter; any letter it lacks
// comes back as different bytes.
bool representable(std::string_view texto) { return aSistema(deSistema(texto)) == texto; }

namespace {

// Used only to put the original text into a TextoNoRepresentable message.
std::string utf8DeAncho(std::wstring_view w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string r(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), r.data(), n, nullptr, nullptr);
    return r;
}

// UTF-16 from the system as program text, or TextoNoRepresentable.
std::string textoDeAncho(std::wstring_view w) {
    std::string texto = deAncho(w);
    // Going back to UTF-16 and comparing catches any letter that deAncho could not keep.
    if (ancho(texto) != w) throw TextoNoRepresentable(utf8DeAncho(w));
    return texto;
}

// A missing path reads as INVALID_FILE_ATTRIBUTES, so it gives false, just as a file does.
bool esCarpeta(const std::wstring& ruta) {
    const DWORD atributos = GetFileAttributesW(ruta.c_str());
    return atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY);
}

// A folder made with those above it: the system's error, 0 once it is
// there; `propio` when the error was met making a folder inside one that
// exists, which is then the real reason.
struct Creacion {
    DWORD error = 0;
    bool propio = false;
};

// Recurses to the parent first, so folders are made top-down. For C:\a\b\c where only C:\a exists,
// the recursion reaches C:\a, which returns at once, then makes b and then c.
Creacion crearCarpetasAncho(const std::wstring& ruta) {
    if (esCarpeta(ruta)) return {};
    // Up to a root, a drive or a share, which cannot be made: their failures
    // are no reason, and the folder's own creation then says whether the path
    // can be.
    const auto corte = ruta.find_last_of(L"\\/");
    // A separator at index 0 leaves no parent, which stops the recursion at the path's first
    // character.
    const bool hayPadre = corte != std::wstring::npos && corte > 0;
    if (hayPadre) {
        // A folder on the way refused (no permission, a file of its name):
        // below it the system would only say that the path does not exist.
        const Creacion padre = crearCarpetasAncho(ruta.substr(0, corte));
        // Only a failure inside an existing folder travels up. For example, if a file named b
        // blocks C:\a\b, that error is returned in place of the "path not found" that c alone
        // would give.
        if (padre.error != 0 && padre.propio) return padre;
    }
    if (CreateDirectoryW(ruta.c_str(), nullptr)) return {};
    const DWORD error = GetLastError();
    // The folder can be there despite the failure, for instance when another process made it
    // meanwhile; that counts as success.
    if (esCarpeta(ruta)) return {};
    // propio is true only when the parent is an existing folder, so this error is the folder's
    // own.
    return {error, hayPadre && esCarpeta(ruta.substr(0, corte))};
}

// The system category lets the error_code's message come from the system's own text.
std::error_code errorDeWindows(DWORD codigo) { return {static_cast<int>(codigo), std::system_category()}; }

// A deleter for unique_ptr, so FindClose runs on every return from carpetaVacia.
struct CerrarBusqueda {
    void operator()(HANDLE h) const { FindClose(h); }
};

}  // namespace

// argc and argv are ignored here. The array from CommandLineToArgvW is freed by LocalFree through
// the unique_ptr, entry 0 (the program) is skipped, and if the call fails the result is an empty
// vector.
std::vector<std::string> argumentosDelPrograma(int, char**) {
    int n = 0;
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> argumentos(CommandLineToArgvW(GetCommandLineW(), &n),
                                                                   &LocalFree);
    std::vector<std::string> r;
    if (!argumentos) return r;
    for (int i = 1; i < n; ++i) r.push_back(textoDeAncho(argumentos.get()[i]));
    return r;
}

// The buffer starts at 64 characters. When the value does not fit, the call returns the size
// needed including the terminator: a 100-character value returns 101, the buffer grows to 101, and
// the second call returns 100, which fits.
std::optional<std::string> variableDeEntorno(const char* nombre) {
    const std::wstring clave = ancho(nombre);
    std::wstring valor(64, L'\0');
    for (;;) {
        // Clearing the last error tells a variable that is set but empty (n == 0, no error) apart
        // from one that is not set.
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(clave.c_str(), valor.data(), static_cast<DWORD>(valor.size()));
        if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        if (n < valor.size()) {
            valor.resize(n);
            return textoDeAncho(valor);
        }
        valor.resize(n);
    }
}

// GetConsoleMode fails when standard error is a file or a pipe, and then the UTF-8 bytes are
// written as they are.
void escribirErrorUtf8(std::string_view linea) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD modo = 0;
    if (!GetConsoleMode(error, &modo)) {
        std::fwrite(linea.data(), 1, linea.size(), stderr);
        return;
    }
    const int n = MultiByteToWideChar(CP_UTF8, 0, linea.data(), static_cast<int>(linea.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, linea.data(), static_cast<int>(linea.size()), w.data(), n);
    // Flushes the C stream first, so text buffered earlier appears before this line.
    std::fflush(stderr);
    DWORD escritos = 0;
    WriteConsoleW(error, w.data(), static_cast<DWORD>(w.size()), &escritos, nullptr);
}

// Files and folders go through the wide API: the name keeps its letters even
// where the ANSI code page is not Windows-1252.
std::FILE* abrirArchivo(std::string_view nombre, const char* modo) {
    // The mode is widened as well, because _wfopen takes a wide mode string.
    return _wfopen(rutaLarga(nombre).c_str(), ancho(modo).c_str());
}

// After a successful seek to the end, the position equals the size.
std::int64_t irAlFinal(std::FILE* archivo) {
    return _fseeki64(archivo, 0, SEEK_END) == 0 ? _ftelli64(archivo) : -1;
}

bool truncar(std::FILE* archivo, std::int64_t tamanio) { return _chsize_s(_fileno(archivo), tamanio) == 0; }

// An existing folder returns false, since it is not new, but leaves `error` empty.
bool crearCarpeta(std::string_view nombre, std::error_code* error) {
    const bool nueva = CreateDirectoryW(rutaLarga(nombre).c_str(), nullptr) != 0;
    const DWORD codigo = nueva ? ERROR_SUCCESS : GetLastError();
    if (error) *error = nueva || codigo == ERROR_ALREADY_EXISTS ? std::error_code() : errorDeWindows(codigo);
    return nueva;
}

bool crearCarpetas(std::string_view nombre, std::error_code* error) {
    std::wstring ruta = rutaLarga(nombre);
    while (ruta.size() > 1 && (ruta.back() == L'\\' || ruta.back() == L'/')) ruta.pop_back();
    const DWORD codigo = crearCarpetasAncho(ruta).error;
    if (error) *error = codigo == 0 ? std::error_code() : errorDeWindows(codigo);
    return codigo == 0;
}

// Any readable attributes count, whether the name is a file or a folder.
bool existe(std::string_view nombre) { return GetFileAttributesW(rutaLarga(nombre).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool carpetaVacia(std::string_view nombre) {
    std::wstring patron = rutaLarga(nombre);
    // Builds the pattern folder\* so the search lists the folder's entries.
    if (!patron.empty() && patron.back() != L'\\' && patron.back() != L'/') patron += L'\\';
    WIN32_FIND_DATAW datos;
    const HANDLE h = FindFirstFileW((patron + L"*").c_str(), &datos);
    // A folder that cannot be listed, or a name that is not a folder, counts as not empty.
    if (h == INVALID_HANDLE_VALUE) return false;
    const std::unique_ptr<void, CerrarBusqueda> busqueda(h);
    do {
        const std::wstring_view n = datos.cFileName;
        if (n != L"." && n != L"..") return false;
    } while (FindNextFileW(busqueda.get(), &datos));
    // The folder is empty only when the search stopped for lack of entries; any other failure of
    // FindNextFileW gives false.
    return GetLastError() == ERROR_NO_MORE_FILES;
}
#else
std::string aSistema(std::string_view texto) { return cp1252AUtf8(texto); }
std::string deSistema(std::string_view texto) {
    // Text that is not valid UTF-8 is taken as already 8-bit and kept byte for byte.
    return esUtf8Valido(texto) ? utf8ACp1252(texto) : std::string(texto);
}

// Invalid UTF-8 passes because deSistema keeps it as it is. Valid UTF-8 must round-trip: a
// Cyrillic letter becomes '?' in Windows-1252, comes back as '?', and so the text is not
// representable.
bool representable(std::string_view texto) { return !esUtf8Valido(texto) || aSistema(deSistema(texto)) == texto; }

std::vector<std::string> argumentosDelPrograma(int argc, char** argv) {
    std::vector<std::string> r;
    for (int i = 1; i < argc; ++i) {
        // The check comes before the conversion, so the first argument that cannot be held throws
        // and no later argument is read.
        if (!representable(argv[i])) throw TextoNoRepresentable(argv[i]);
        r.push_back(deSistema(argv[i]));
    }
    return r;
}

std::optional<std::string> variableDeEntorno(const char* nombre) {
    const char* valor = std::getenv(nombre);
    if (!valor) return std::nullopt;
    if (!representable(valor)) throw TextoNoRepresentable(valor);
    return deSistema(valor);
}

void escribirErrorUtf8(std::string_view linea) { std::fwrite(linea.data(), 1, linea.size(), stderr); }

std::FILE* abrirArchivo(std::string_view nombre, const char* modo) {
    return std::fopen(aSistema(nombre).c_str(), modo);
}

// Guarantees that fseeko and ftello below carry 64-bit positions.
static_assert(sizeof(off_t) == 8, "64-bit file offsets");

std::int64_t irAlFinal(std::FILE* archivo) { return fseeko(archivo, 0, SEEK_END) == 0 ? ftello(archivo) : -1; }

bool truncar(std::FILE* archivo, std::int64_t tamanio) { return ftruncate(fileno(archivo), tamanio) == 0; }

bool crearCarpeta(std::string_view nombre, std::error_code* error) {
    std::error_code ec;
    // create_directory returns false with no error when the folder is already there.
    const bool nueva = std::filesystem::create_directory(ruta(nombre), ec);
    if (error) *error = ec;
    return nueva;
}

bool crearCarpetas(std::string_view nombre, std::error_code* error) {
    std::error_code ec, comoCarpeta;
    std::filesystem::create_directories(ruta(nombre), ec);
    const bool hay = std::filesystem::is_directory(ruta(nombre), comoCarpeta);
    // A name taken by a file: nothing failed, yet there is no folder.
    if (error) *error = hay ? std::error_code() : ec ? ec : std::make_error_code(std::errc::not_a_directory);
    return hay;
}

bool existe(std::string_view nombre) {
    std::error_code ec;
    // Any error reads as not existing.
    return std::filesystem::exists(ruta(nombre), ec);
}

bool carpetaVacia(std::string_view nombre) {
    std::error_code ec;
    // An error makes is_empty return false, and !ec makes sure such a failure never counts as
    // empty.
    return std::filesystem::is_empty(ruta(nombre), ec) && !ec;
}
#endif

std::string rutaAbsoluta(std::string_view nombre) {
    std::error_code ec;
    // If absolute fails, the name is returned unchanged.
    auto absoluta = std::filesystem::absolute(ruta(nombre), ec).lexically_normal();
    if (ec) return std::string(nombre);
    // A trailing separator leaves an empty file name: "/a/b/" becomes "/a/b". A root such as "/"
    // is kept as it is.
    if (!absoluta.has_filename() && absoluta.has_parent_path() && absoluta != absoluta.root_path())
        absoluta = absoluta.parent_path();
#ifdef _WIN32
    return deAncho(absoluta.wstring());
#else
    return deSistema(absoluta.string());
#endif
}

namespace {

// Turns a path back into program text, using the same conversion as rutaAbsoluta.
std::string deRuta(const std::filesystem::path& p) {
#ifdef _WIN32
    return deAncho(p.wstring());
#else
    return deSistema(p.string());
#endif
}

// A name the program cannot hold, as the terminal shows such text: every
// byte (Linux) or UTF-16 unit (Windows) outside printable ASCII as \\xNN.
std::string textoVisibleDeRuta(const std::filesystem::path& p) {
    static const char hex[] = "0123456789ABCDEF";
    std::string r;
#ifdef _WIN32
    for (const wchar_t c : p.wstring()) {
        if (c >= 0x20 && c < 0x7F) {
            r += static_cast<char>(c);
        } else {
            r += "\\x";
            // Units above 0xFF take four hex digits and the rest take two: U+0416 shows as \x0416
            // and 0xE9 as \xE9.
            for (int desplazamiento = c > 0xFF ? 12 : 4; desplazamiento >= 0; desplazamiento -= 4) r += hex[(c >> desplazamiento) & 15];
        }
    }
#else
    for (const unsigned char c : p.string()) {
        if (c >= 0x20 && c < 0x7F) {
            r += static_cast<char>(c);
        } else {
            r += "\\x";
            // Each byte takes two hex digits, so the byte 0xD0 shows as \xD0.
            r += hex[c >> 4];
            r += hex[c & 15];
        }
    }
#endif
    return r;
}

// The form the file API takes for a folder that may lie deep.
std::filesystem::path rutaCompleta(std::string_view nombre) {
#ifdef _WIN32
    // Used where a listing or a removal may reach past the short path limit.
    return std::filesystem::path(rutaLarga(nombre));
#else
    return ruta(nombre);
#endif
}

}  // namespace

bool mismoArchivo(std::string_view a, std::string_view b) {
    std::error_code ec;
    // equivalent reports an error when either name cannot be reached, and that case gives false.
    const bool igual = std::filesystem::equivalent(ruta(a), ruta(b), ec);
    return !ec && igual;
}

// "a/b.txt" gives "a", while a bare "b.txt" gives an empty text.
std::string carpetaPadre(std::string_view nombre) { return deRuta(ruta(nombre).parent_path()); }

#ifdef _WIN32
namespace {

// A junction or a symbolic link (any reparse point): the C++ library of
// MinGW does not tell them from folders, and would walk through them.
bool esReparse(const std::wstring& ruta) {
    const DWORD a = GetFileAttributesW(ruta.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Turns a listed path back into program text and then into the long form, so its attributes can be
// read.
std::wstring largaDe(const std::filesystem::path& p) { return rutaLarga(deAncho(p.wstring())); }

// Removes a folder and what it holds without ever going through a reparse
// point: a link is removed itself, never what it leads to.
bool borrarSinSeguir(const std::wstring& carpeta, DWORD& fallo) {
    WIN32_FIND_DATAW datos;
    const HANDLE h = FindFirstFileW((carpeta + L"\\*").c_str(), &datos);
    if (h == INVALID_HANDLE_VALUE) {
        fallo = GetLastError();
        // ERROR_FILE_NOT_FOUND means nothing was listed, and the folder itself is still removed.
        if (fallo != ERROR_FILE_NOT_FOUND) return false;
    } else {
        bool bien = true;
        do {
            const std::wstring nombre = datos.cFileName;
            // Inside do-while, continue jumps to the loop condition, so FindNextFileW still
            // advances.
            if (nombre == L"." || nombre == L"..") continue;
            const std::wstring hijo = carpeta + L"\\" + nombre;
            const DWORD a = datos.dwFileAttributes;
            // The read-only flag is cleared first because the system refuses to delete read-only
            // files.
            if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(hijo.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
            bool hecho;
            if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
                hecho = borrarSinSeguir(hijo, fallo);
            } else {
                // A reparse point that is a folder is removed with RemoveDirectoryW, which takes
                // away the link and never its target.
                hecho = ((a & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(hijo.c_str()) : DeleteFileW(hijo.c_str())) != 0;
                if (!hecho) fallo = GetLastError();
            }
            bien = bien && hecho;
        } while (FindNextFileW(h, &datos));
        FindClose(h);
        if (!bien) return false;
    }
    if (!RemoveDirectoryW(carpeta.c_str())) {
        fallo = GetLastError();
        return false;
    }
    return true;
}

}  // namespace
#endif

// Stops at the first iteration error and returns false, keeping the names found up to then. An
// entry whose type cannot be read is skipped.
bool carpetasEn(std::string_view nombre, std::vector<std::string>& nombres, std::vector<std::string>* omitidas) {
    nombres.clear();
    std::error_code ec;
    std::filesystem::directory_iterator it(rutaCompleta(nombre), ec), fin;
    for (; !ec && it != fin; it.increment(ec)) {
        std::error_code tipo;
        if (!it->is_directory(tipo) || it->is_symlink(tipo)) continue;
#ifdef _WIN32
        if (esReparse(largaDe(it->path()))) continue;
#endif
        const auto propio = it->path().filename();
        std::string texto = deRuta(propio);
        // Only a name that comes back to itself names this folder.
        if (ruta(texto) == propio) nombres.push_back(std::move(texto));
        else if (omitidas) omitidas->push_back(textoVisibleDeRuta(propio));
    }
    return !ec;
}

std::optional<Identidad> identidad(std::string_view nombre) {
#ifdef _WIN32
    // Access 0 with FILE_FLAG_BACKUP_SEMANTICS also opens folders, and sharing every mode keeps
    // this open from conflicting with handles others hold.
    const HANDLE h = CreateFileW(rutaLarga(nombre).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION datos;
    const bool leido = GetFileInformationByHandle(h, &datos) != 0;
    CloseHandle(h);
    if (!leido) return std::nullopt;
    // The file index is put together from its high and low 32-bit halves.
    return Identidad{datos.dwVolumeSerialNumber,
                     (static_cast<std::uint64_t>(datos.nFileIndexHigh) << 32) | datos.nFileIndexLow};
#else
    struct stat datos;
    // stat follows links, so a link gives the identity of its target.
    if (::stat(aSistema(nombre).c_str(), &datos) != 0) return std::nullopt;
    return Identidad{static_cast<std::uint64_t>(datos.st_dev), static_cast<std::uint64_t>(datos.st_ino)};
#endif
}

std::string rutaReal(std::string_view nombre) {
#ifdef _WIN32
    // Where a junction or a link leads: the name the system gives the open folder.
    const HANDLE h = CreateFileW(rutaLarga(nombre).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return rutaAbsoluta(nombre);
    // The buffer holds 32768 wide characters; a failure (0) or a result that does not fit falls
    // back to rutaAbsoluta.
    std::wstring final(32768, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    CloseHandle(h);
    if (n == 0 || n >= final.size()) return rutaAbsoluta(nombre);
    final.resize(n);
    // The prefix is dropped so the result is an ordinary name: \\?\UNC\srv\x becomes \\srv\x and
    // \\?\C:\x becomes C:\x.
    if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) final = L"\\\\" + final.substr(8);
    else if (final.rfind(L"\\\\?\\", 0) == 0) final = final.substr(4);
    return deAncho(final);
#else
    std::error_code ec;
    // weakly_canonical resolves links along the part of the path that exists and appends the rest
    // lexically.
    const auto real = std::filesystem::weakly_canonical(std::filesystem::absolute(ruta(nombre), ec), ec);
    return ec ? rutaAbsoluta(nombre) : deRuta(real);
#endif
}

bool borrarCarpeta(std::string_view nombre, std::string& error) {
#ifdef _WIN32
    // The name is made absolute and then long, so deep trees and relative names both work.
    const std::wstring carpeta = rutaLarga(rutaAbsoluta(nombre));
    DWORD fallo = 0;
    // A link in the place of the folder goes itself.
    bool hecho;
    if (esReparse(carpeta)) {
        hecho = RemoveDirectoryW(carpeta.c_str()) != 0;
        if (!hecho) fallo = GetLastError();
    } else {
        hecho = borrarSinSeguir(carpeta, fallo);
    }
    if (!hecho) error = enPalabras(motivoDelSistema(std::error_code(static_cast<int>(fallo), std::system_category()),
                                                    std::string(nombre)));
    return hecho;
#else
    std::error_code ec;
    // remove_all removes symbolic links themselves, not what they lead to.
    std::filesystem::remove_all(rutaCompleta(nombre), ec);
    if (ec) error = enPalabras(motivoDelSistema(ec, std::string(nombre)));
    return !ec;
#endif
}

bool escribirArchivo(std::string_view nombre, std::string_view contenido) {
    std::FILE* f = abrirArchivo(nombre, "wb");
    if (!f) return false;
    const bool escrito = std::fwrite(contenido.data(), 1, contenido.size(), f) == contenido.size();
    // fclose writes out buffered data, so its result counts as much as fwrite's.
    return std::fclose(f) == 0 && escrito;
}

bool borrarArchivo(std::string_view nombre) {
    std::error_code e;
    // Returns false both when the file is missing and on an error, since the error is discarded.
    return std::filesystem::remove(ruta(nombre), e);
}

std::FILE* crearArchivoNuevo(std::string_view nombre) {
#ifdef _WIN32
    // CREATE_NEW fails on any name already there, a link among them.
    const HANDLE h = CreateFileW(rutaLarga(nombre).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // A name already present maps to EEXIST, and every other failure to EACCES;
        // publicarArchivo retries only on EEXIST.
        errno = GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS ? EEXIST : EACCES;
        return nullptr;
    }
    // Once this succeeds the descriptor owns the handle, so from then on closing the descriptor
    // (or the FILE) closes the handle.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_WRONLY);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    std::FILE* f = _fdopen(fd, "wb");
    if (!f) _close(fd);
    return f;
#else
    // O_EXCL refuses an existing name and O_NOFOLLOW a link; the mode 0666 is narrowed by the
    // process umask.
    const int fd = ::open(aSistema(nombre).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* f = fdopen(fd, "wb");
    if (!f) ::close(fd);
    return f;
#endif
}

bool publicarArchivo(std::string_view nombre, std::string_view contenido, std::string& error) {
    // A name nobody can know beforehand, created new: a file or a link
    // placed there cannot take the bytes elsewhere.
    thread_local std::mt19937_64 azar{std::random_device{}()};
    std::string temporal;
    std::FILE* f = nullptr;
    // Up to 16 names are tried, and only a name collision (EEXIST) leads to another try.
    for (int intento = 0; !f && intento < 16; ++intento) {
        char sufijo[24];
        // The suffix is a dot, 16 hex digits and ".tmp", 21 characters plus the terminator, so it
        // fits in 24. For example, "r.html" becomes "r.html.0123456789abcdef.tmp".
        std::snprintf(sufijo, sizeof sufijo, ".%016llx.tmp", static_cast<unsigned long long>(azar()));
        temporal = std::string(nombre) + sufijo;
        f = crearArchivoNuevo(temporal);
        if (!f && errno != EEXIST) break;
    }
    if (!f) {
        error = enPalabras(motivoDeErrno(errno, temporal));
        return false;
    }
    // errno is reset so that the value read below comes from the write, the flush or the sync; if
    // none of them set it, EIO is used.
    errno = 0;
    bool bien = std::fwrite(contenido.data(), 1, contenido.size(), f) == contenido.size() && std::fflush(f) == 0;
#ifdef _WIN32
    bien = bien && _commit(_fileno(f)) == 0;
#else
    bien = bien && fsync(fileno(f)) == 0;
#endif
    // Read before fclose, which could overwrite errno.
    const int fallo = errno ? errno : EIO;
    bien = std::fclose(f) == 0 && bien;
    if (bien) {
#ifdef _WIN32
        // Replaces an existing target, and MOVEFILE_WRITE_THROUGH makes the call wait until the
        // move is flushed.
        bien = MoveFileExW(rutaLarga(temporal).c_str(), rutaLarga(nombre).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        if (!bien) error = "no se pudo renombrar " + temporal + ": " + enPalabras(motivoDelSistema(errorDeWindows(GetLastError()), std::string(nombre)));
#else
        std::error_code e;
        std::filesystem::rename(ruta(temporal), ruta(nombre), e);
        bien = !e;
        if (!bien) error = enPalabras(motivoDelSistema(e, std::string(nombre)));
        // The new name is an entry of the folder: synced too, or a power cut
        // may bring back the old file (or none) although the new one was.
        // A file system that cannot sync a folder still has the file whole.
        if (bien) {
            const auto padre = ruta(nombre).parent_path();
            // A name with no folder part has an empty parent, so the current folder "." is synced
            // instead.
            const int d = ::open(padre.empty() ? "." : padre.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (d >= 0) {
                ::fsync(d);
                ::close(d);
            }
        }
#endif
    } else {
        error = enPalabras(motivoDeErrno(fallo, std::string(nombre)));
    }
    if (!bien) {
        // On any failure the temporary file is removed, so no partial file stays behind.
        borrarArchivo(temporal);
    }
    return bien;
}

bool leerArchivo(std::string_view nombre, std::string& contenido) {
    std::FILE* f = abrirArchivo(nombre, "rb");
    if (!f) return false;
    // The content is cleared only after the file opens, so a failed open leaves it as it was.
    contenido.clear();
    char trozo[65536];
    std::size_t n;
    while ((n = std::fread(trozo, 1, sizeof trozo, f)) > 0) contenido.append(trozo, n);
    // ferror tells a read error apart from a normal end of file.
    const bool bien = !std::ferror(f);
    std::fclose(f);
    return bien;
}

void usarCaracteresDelSistema() {
#ifdef _WIN32
    // The console shows the ANSI bytes the program writes, not the OEM code
    // page's letters for them, until the program ends; and it draws the
    // progress lines' cursor movements (Windows 10 and later).
    const UINT pagina = GetConsoleOutputCP();
    // A page of 0 means there is no console. The old page is saved, and restoring it at exit is
    // registered, only when the change actually succeeded.
    if (pagina != 0 && pagina != GetACP() && SetConsoleOutputCP(GetACP())) {
        paginaAnterior = pagina;
        std::atexit(restaurarPagina);
    }
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD modo = 0;
    // Turning on ENABLE_VIRTUAL_TERMINAL_PROCESSING makes the console interpret the cursor escapes
    // written to standard error.
    if (GetConsoleMode(error, &modo)) SetConsoleMode(error, modo | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
#else
    const char* actual = std::setlocale(LC_CTYPE, "");
    // The environment's locale is kept when its codeset is UTF-8; otherwise C.UTF-8 is set.
    if (actual && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
    std::setlocale(LC_CTYPE, "C.UTF-8");
#endif
}

}  // namespace autorep::plataforma
