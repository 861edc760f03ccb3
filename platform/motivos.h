#pragma once
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

// Why something failed, in the user's words and with what to do about it:
// the common errors of the operating system and of the database engine,
// each turned into a Spanish sentence and a hint. Both programs word their
// reasons here; the message around the reason names what failed (the side
// and the database, the file), and the text the system or the engine gave
// goes to the error log beside it. Texts are Windows-1252.
namespace autorep::plataforma {

enum class Causa : std::uint8_t {
    Otra,
    // The operating system's.
    NoExiste,
    SinPermiso,
    DiscoLleno,
    SoloLectura,
    NombreLargo,
    EnUso,
    // The database engine's.
    EquipoDesconocido,      // the server's name is not found
    ConexionRechazada,      // nothing accepts the connection on the server's port
    ServidorSinRespuesta,   // the server cannot be reached (no route, no answer)
    ConexionCortada,        // the link broke while the connection was in use
    ConexionCerrada,        // the server ended the connection (the database shut down)
    BaseNoExiste,           // no database file at that path on the server
    BaseSinPermiso,         // the engine may not open the file
    UsuarioOClave,          // user name or password refused
    BaseEnUso,              // another engine or process holds the file
    OtroServicio,           // what answers on the port is no Firebird server this client can speak to
    ProtocoloIncompatible,  // the server refused this client's protocol or wire encryption
    FormatoIncompatible,    // the database's on-disk structure is another version's
};

struct Motivo {
    Causa causa = Causa::Otra;
    std::string frase;  // what happened, a clause that follows "...: "
    std::string pista;  // what to do, a whole sentence; empty when the table knows none
};

// The sentence with its full stop, never two.
std::string conPunto(std::string frase);

// The reason as it follows the name of what failed: "<frase>. <Pista>", ended
// by a full stop.
std::string enPalabras(const Motivo& motivo);
// The same as a message of its own, its first letter a capital.
std::string comoMensaje(const Motivo& motivo);

// An error of the operating system met on a file or folder (`objeto`, as the
// program names it): an errno, or on Windows a system error code.
Motivo motivoDelSistema(std::error_code error, const std::string& objeto);
Motivo motivoDeErrno(int numero, const std::string& objeto);

// What the engine's status held.
struct FalloMotor {
    std::vector<std::intptr_t> codigos;  // its error codes, in order
    int errorSistema = 0;                // the system error it carried, 0 when none
    bool errorWindows = false;           // errorSistema is a Windows code, not an errno
    std::string texto;                   // the engine's whole text
    // How long the attempt that failed took. A refused connection fails at
    // once; one that waited seconds got no answer at all, which tells the two
    // apart where the engine gives no system error (Firebird 3 on Linux).
    std::chrono::milliseconds demora{0};
};
// A failure met on the database `base`, named by its path as the program
// gave it (the server's part included).
Motivo motivoDelMotor(const FalloMotor& fallo, const std::string& base);
// The same from the text alone, for a message that lost its codes: the
// engine's well-known sentences; Causa::Otra for any other text.
Motivo motivoDelTexto(const std::string& texto);

// The text between the first and the second double quote of a message;
// empty when it holds fewer than two.
std::string parteCitada(const std::string& mensaje);

// The parts of a database path: "srv2:/erp/x.fdb", "srv2/3051:C:\ERP\x.fdb",
// "inet://srv2:3051/erp/x.fdb". An empty equipo is a local path (embedded).
struct Servidor {
    std::string equipo;
    std::string puerto = "3050";
    std::string ruta;  // the path on that machine
};
Servidor servidorDe(const std::string& base);

// An error whose message is already in the user's words; original() is the
// text it came from (the engine's, the system's), for the error log.
class ErrorExplicado : public std::runtime_error {
public:
    explicit ErrorExplicado(const std::string& mensaje, std::string original = {})
        : std::runtime_error(mensaje), original_(std::move(original)) {}
    const std::string& original() const { return original_; }

private:
    std::string original_;
};

}  // namespace autorep::plataforma
