/*
 * Turns failures of the operating system and of the Firebird engine into a Motivo: a Spanish
 * clause, a hint and its Causa. System errors go through the errno or Windows tables and are
 * worded by delSistema. Engine failures are matched against the status codes in a fixed order.
 * Connect failures are split by sinRespuesta, and I/O errors by the system code or the text. The
 * result is worded by redactar, using the server parsed by servidorDe and the file from archivoDe.
 * enPalabras and comoMensaje join the clause and the hint into the final sentence.
 */
#include "platform/motivos.h"

#include <ibase.h>

#include <algorithm>
#include <cerrno>

#include "platform/cp1252.h"
#include "platform/sistema.h"
#include "platform/texto.h"

namespace autorep::plataforma {

namespace {

bool contiene(const std::string& texto, std::string_view parte) { return texto.find(parte) != std::string::npos; }

// Any errno not listed maps to Otra, which callers word as the system's own text. EDQUOT and
// ETXTBSY are guarded because not every platform defines them.
Causa causaDeErrno(int n) {
    switch (n) {
        case ENOENT:
        case ENOTDIR: return Causa::NoExiste;
        case EACCES:
        case EPERM: return Causa::SinPermiso;
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return Causa::DiscoLleno;
        case EROFS: return Causa::SoloLectura;
        case ENAMETOOLONG: return Causa::NombreLargo;
        case EBUSY:
#ifdef ETXTBSY
        case ETXTBSY:
#endif
            return Causa::EnUso;
        default: return Causa::Otra;
    }
}

// Windows's codes: this program's on Windows, and a Windows server's, which
// reach any client as they are.
Causa causaDeWindows(int n) {
    switch (n) {
        case 2:    // ERROR_FILE_NOT_FOUND
        case 3:    // ERROR_PATH_NOT_FOUND
        case 15:   // ERROR_INVALID_DRIVE
        case 53:   // ERROR_BAD_NETPATH
        case 67:   // ERROR_BAD_NET_NAME
        case 123:  // ERROR_INVALID_NAME
            return Causa::NoExiste;
        case 5:  // ERROR_ACCESS_DENIED
            return Causa::SinPermiso;
        case 39:   // ERROR_HANDLE_DISK_FULL
        case 112:  // ERROR_DISK_FULL
            return Causa::DiscoLleno;
        case 19:  // ERROR_WRITE_PROTECT
            return Causa::SoloLectura;
        case 206:  // ERROR_FILENAME_EXCED_RANGE
            return Causa::NombreLargo;
        case 32:  // ERROR_SHARING_VIOLATION
        case 33:  // ERROR_LOCK_VIOLATION
            return Causa::EnUso;
        default: return Causa::Otra;
    }
}

// The system's reason that a remote engine sends as text, in its own
// language: Linux's and Windows's English words, and glibc's Spanish ones.
Causa causaDeTexto(const std::string& t) {
    for (std::string_view s : {"No such file or directory", "cannot find the file", "cannot find the path",
                               "No existe el fichero", "No existe el archivo"})
        if (contiene(t, s)) return Causa::NoExiste;
    for (std::string_view s : {"Permission denied", "Access is denied", "Permiso denegado", "Acceso denegado"})
        if (contiene(t, s)) return Causa::SinPermiso;
    for (std::string_view s : {"being used by another process", "Device or resource busy"})
        if (contiene(t, s)) return Causa::EnUso;
    return Causa::Otra;
}

// The errorWindows flag alone decides which table reads the number.
Causa causaDeSistema(int codigo, bool windows) { return windows ? causaDeWindows(codigo) : causaDeErrno(codigo); }

// The connect that gets no answer at all, as against one the server's
// machine refuses.
bool sinRespuesta(const FalloMotor& f) {
    // Windows socket codes are compared only when the code is flagged as Windows; otherwise errno
    // values and the engine text are checked.
    if (f.errorWindows)
        return f.errorSistema == 10060 || f.errorSistema == 10065 || f.errorSistema == 10051;  // WSAETIMEDOUT, ...
    if (f.errorSistema == ETIMEDOUT || f.errorSistema == EHOSTUNREACH || f.errorSistema == ENETUNREACH) return true;
#ifdef EHOSTDOWN
    if (f.errorSistema == EHOSTDOWN) return true;
#endif
    // The text is consulted even when a system code was given but was not one of those above.
    if (contiene(f.texto, "timed out") || contiene(f.texto, "No route to host")) return true;
    // A refusal comes back within a round trip; a connect that the network
    // holds for seconds found nobody to answer it.
    return f.errorSistema == 0 && f.demora >= std::chrono::seconds(2);
}

// The file the engine names in `... for file "<ruta>"`; else the base's path.
std::string archivoDe(const std::string& texto, const std::string& base) {
    // Example: a text holding `for file "/erp/x.fdb"` yields /erp/x.fdb. A marker with no closing
    // quote falls through to the base path.
    const std::string marca = "for file \"";
    const auto i = texto.find(marca);
    if (i != std::string::npos) {
        const auto fin = texto.find('"', i + marca.size());
        if (fin != std::string::npos) return texto.substr(i + marca.size(), fin - i - marca.size());
    }
    // Only the path on the server is kept: "srv2:/erp/x.fdb" gives "/erp/x.fdb".
    return servidorDe(base).ruta;
}

// The table: a cause, the server and the file it concerns, in words.
Motivo redactar(Causa causa, const Servidor& s, const std::string& archivo) {
    // An empty equipo comes from a local path, or from motivoDelTexto when the message quoted no
    // host.
    const bool local = s.equipo.empty();
    // The server by its name; "el servidor" alone when the path names none.
    const std::string servidor = local ? std::string("el servidor") : "el servidor " + s.equipo;
    // servidor is the sentence subject; equipo is the bare name used inside hints.
    const std::string equipo = local ? std::string("el servidor") : s.equipo;
    switch (causa) {
        case Causa::UsuarioOClave:
            return {causa, "el nombre de Usuario o la clave son incorrectas",
                    ansi("Compruebe el usuario y la clave de esa base: la clave distingue mayúsculas de minúsculas.")};
        case Causa::EquipoDesconocido:
            return {causa, ansi("no se encontró el equipo servidor con nombre ") + s.equipo,
                    ansi("Compruebe que el nombre del servidor está bien escrito y que este equipo lo encuentra en la "
                         "red (DNS o archivo hosts).")};
        case Causa::ConexionRechazada:
            // The port is known from the path, not from the engine's text alone.
            if (s.puerto.empty())
                return {causa, servidor + ansi(" no aceptó la conexión"),
                        ansi("Compruebe que el servicio de Firebird está en marcha en ") + equipo +
                            ansi(" y que su puerto está abierto.")};
            return {causa, servidor + ansi(" no aceptó la conexión en el puerto ") + s.puerto,
                    ansi("Compruebe que el servicio de Firebird está en marcha en ") + equipo + ansi(" y que el puerto ") +
                        s.puerto + ansi(" está abierto.")};
        case Causa::ServidorSinRespuesta:
            return {causa, servidor + ansi(" no responde"),
                    ansi("Compruebe que ") + equipo + ansi(" está encendido y se alcanza por la red, y que ningún "
                                                            "cortafuegos retiene el puerto ") +
                        (s.puerto.empty() ? std::string("de Firebird") : s.puerto) + "."};
        case Causa::ConexionCortada:
            return {causa, ansi("se perdió la conexión con ") + servidor + ansi(" mientras se usaba"),
                    ansi("Compruebe la red entre este equipo y ") + equipo +
                        ansi(" y que el servicio de Firebird sigue en marcha, y vuelva a correr.")};
        case Causa::ConexionCerrada:
            return {causa, servidor + ansi(" cerró la conexión: la base se apagó o un administrador la cortó"),
                    ansi("Espere a que la base vuelva a estar en línea y vuelva a correr.")};
        case Causa::BaseNoExiste: {
            // The general database's path holds no company code.
            const auto barra = archivo.find_last_of("/\\");
            const std::string nombre = barra == std::string::npos ? archivo : archivo.substr(barra + 1);
            const bool general = igualesSinMayusculas(nombre, "general.fdb");
            return {causa, ansi("no se encontró el archivo o la ruta ") + archivo,
                    (general ? ansi("Compruebe el servidor, que forma la ruta de la base")
                             : ansi("Compruebe el servidor y el código de la compañía, que forman la ruta de la base")) +
                        (local ? std::string(".") : ansi(", y que la base está en esa ruta de ") + s.equipo + ".")};
        }
        case Causa::BaseSinPermiso:
            return {causa, ansi("el motor de Firebird no tiene permiso para abrir el archivo ") + archivo,
                    (local ? ansi("Dé al usuario que corre el programa") : ansi("Dé al usuario del servicio de Firebird en ") + s.equipo) +
                        ansi(" permiso de lectura y escritura sobre ") + archivo + "."};
        case Causa::BaseEnUso:
            return {causa, ansi("otro motor de Firebird u otro programa tiene abierta la base ") + archivo,
                    local ? ansi("Ábrala a través del servidor (servidor:/ruta) en lugar de su ruta local, o cierre el "
                                 "programa que la tiene abierta.")
                          : ansi("Cierre el programa que la tiene abierta en ") + s.equipo + ansi(" y vuelva a intentarlo.")};
        case Causa::OtroServicio:
            return {causa,
                    servidor + ansi(" rechazó la conexión") + (s.puerto.empty() ? std::string() : ansi(" en el puerto ") + s.puerto) +
                        ansi(": lo que responde allí no es un servidor de Firebird que atienda a este cliente"),
                    ansi("Compruebe el puerto de la ruta (servidor/puerto:ruta): es el del servicio de Firebird en ") +
                        equipo + ansi(" (3050 si no se indica), no el de otro programa.")};
        case Causa::ProtocoloIncompatible:
            return {causa, servidor + ansi(" rechazó el protocolo o la versión de este cliente de Firebird"),
                    ansi("Use el cliente de Firebird 3 con un servidor 3 o posterior, y que WireCrypt de firebird.conf "
                         "admita a los dos lados.")};
        case Causa::FormatoIncompatible:
            return {causa, ansi("la base ") + archivo + ansi(" tiene un formato de otra versión de Firebird"),
                    ansi("Ábrala con la versión de Firebird que la creó, o pásela a la de ") +
                        (local ? ansi("este equipo") : s.equipo) + ansi(" con una copia de gbak.")};
        // Causes this table has no words for, including every system cause, come back as Otra with
        // both texts empty.
        default: return {Causa::Otra, {}, {}};
    }
}

Motivo delSistema(Causa causa, const std::string& objeto, const std::string& original) {
    // When carpetaPadre yields nothing, the object itself is named as the folder.
    const std::string carpeta = carpetaPadre(objeto).empty() ? objeto : carpetaPadre(objeto);
    switch (causa) {
        case Causa::NoExiste:
            return {causa, ansi("no existe la carpeta o el archivo"),
                    ansi("Compruebe que existe la carpeta ") + carpeta + ansi(" y que la ruta está bien escrita.")};
        case Causa::SinPermiso:
            return {causa, ansi("el usuario que corre el programa no tiene permiso"),
                    ansi("Dele permiso de lectura y escritura sobre ") + carpeta + ansi(", o elija otra carpeta.")};
        case Causa::DiscoLleno:
            return {causa, ansi("no queda espacio en el disco"),
                    ansi("Libere espacio en el disco de ") + carpeta + ansi(" y vuelva a intentarlo.")};
        case Causa::SoloLectura:
            return {causa, ansi("el disco o la carpeta es de solo lectura"),
                    ansi("Elija una carpeta donde se pueda escribir en lugar de ") + carpeta + "."};
        case Causa::NombreLargo:
            return {causa, ansi("la ruta es demasiado larga para el sistema"),
                    ansi("Use una carpeta de nombre más corto que ") + carpeta + "."};
        case Causa::EnUso:
            return {causa, ansi("otro programa lo tiene en uso"),
                    ansi("Cierre el programa que usa ") + objeto + ansi(" y vuelva a intentarlo.")};
        // Unmapped system errors keep the system's own message as the clause, with no hint.
        default: return {Causa::Otra, ansi("el sistema respondió: ") + original, {}};
    }
}

std::string conMayuscula(std::string s) {
    // Only ASCII a–z are raised; a first letter outside that range, such as an accented one, stays
    // as it is.
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

}  // namespace

std::string parteCitada(const std::string& m) {
    // Example: `open "x.fdb" failed` gives x.fdb; with a single quote the result is empty.
    const auto primera = m.find('"');
    if (primera == std::string::npos) return {};
    const auto segunda = m.find('"', primera + 1);
    if (segunda == std::string::npos) return {};
    return m.substr(primera + 1, segunda - primera - 1);
}

std::string conPunto(std::string frase) {
    // A clause already ending in a full stop is left alone, and an empty one stays empty.
    if (!frase.empty() && frase.back() != '.') frase += '.';
    return frase;
}

std::string enPalabras(const Motivo& m) {
    std::string frase = m.frase;
    // A sentence whose object the engine left unnamed ends in its blank.
    while (!frase.empty() && frase.back() == ' ') frase.pop_back();
    return conPunto(m.pista.empty() ? frase : frase + ". " + m.pista);
}

std::string comoMensaje(const Motivo& m) { return conMayuscula(enPalabras(m)); }

Motivo motivoDelSistema(std::error_code error, const std::string& objeto) {
    Causa causa = Causa::Otra;
#ifdef _WIN32
    // On Windows, a system-category code is tried against the Windows table first. When that gives
    // Otra, or on other platforms, the portable error condition is matched against the errno
    // table.
    if (error.category() == std::system_category()) causa = causaDeWindows(error.value());
#endif
    if (causa == Causa::Otra) {
        const auto condicion = error.default_error_condition();
        if (condicion.category() == std::generic_category()) causa = causaDeErrno(condicion.value());
    }
    // The message, as converted by deSistema, is used only when the cause stays Otra.
    return delSistema(causa, objeto, deSistema(error.message()));
}

Motivo motivoDeErrno(int numero, const std::string& objeto) {
    // Wrapped in generic_category, so it skips the Windows table even on Windows.
    return motivoDelSistema(std::error_code(numero, std::generic_category()), objeto);
}

Servidor servidorDe(const std::string& base) {
    Servidor s;
    s.ruta = base;
    for (std::string_view esquema : {"inet://", "inet4://", "inet6://"}) {
        if (base.rfind(esquema, 0) != 0) continue;
        const std::string resto = base.substr(esquema.size());
        const auto barra = resto.find('/');
        std::string equipo = resto.substr(0, barra);
        const auto dos = equipo.rfind(':');
        // A colon followed by ']' belongs to a bracketed IPv6 address: "[::1]" has no port, while
        // "[::1]:3050" splits at its last colon.
        if (dos != std::string::npos && equipo.find(']', dos) == std::string::npos) {
            s.puerto = equipo.substr(dos + 1);
            equipo.resize(dos);
        }
        s.equipo = equipo;
        // With no slash after the host, the path is empty.
        s.ruta = barra == std::string::npos ? std::string() : resto.substr(barra + 1);
        return s;
    }
    // Example: "\\srv2\erp\x.fdb" gives equipo srv2 and ruta "erp\x.fdb"; puerto keeps its
    // default.
    if (base.rfind("\\\\", 0) == 0) {  // \\equipo\ruta: named pipes
        const auto barra = base.find('\\', 2);
        s.equipo = base.substr(2, barra == std::string::npos ? std::string::npos : barra - 2);
        s.ruta = barra == std::string::npos ? std::string() : base.substr(barra + 1);
        return s;
    }
    std::size_t dos;
    // Inside brackets the address's own colons are skipped; with no closing bracket, the path is
    // taken as local.
    if (!base.empty() && base[0] == '[') {  // [::1]:/ruta
        const auto cierre = base.find(']');
        dos = cierre == std::string::npos ? std::string::npos : base.find(':', cierre);
    } else {
        dos = base.find(':');
    }
    // No colon, or a drive letter (C:\...): a local path.
    if (dos == std::string::npos || dos <= 1) return s;
    // Example: "srv2/3051:C:\ERP\x.fdb" splits at its first colon, index 9, giving equipo srv2,
    // puerto 3051 and ruta "C:\ERP\x.fdb".
    std::string equipo = base.substr(0, dos);
    const auto barra = equipo.find('/');
    if (barra != std::string::npos) {
        s.puerto = equipo.substr(barra + 1);
        equipo.resize(barra);
    }
    s.equipo = equipo;
    s.ruta = base.substr(dos + 1);
    return s;
}

Motivo motivoDelMotor(const FalloMotor& f, const std::string& base) {
    const auto tiene = [&f](std::intptr_t codigo) {
        return std::find(f.codigos.begin(), f.codigos.end(), codigo) != f.codigos.end();
    };
    // A status without codes is read from its text alone.
    if (f.codigos.empty()) return motivoDelTexto(f.texto);
    Causa causa = Causa::Otra;
    // The first matching group wins, so a status holding both isc_login and a network code is
    // worded as a wrong user or password.
    if (tiene(isc_login)) causa = Causa::UsuarioOClave;
    else if (tiene(isc_net_lookup_err)) causa = Causa::EquipoDesconocido;
    else if (tiene(isc_net_read_err) || tiene(isc_net_write_err)) causa = Causa::ConexionCortada;
    else if (tiene(isc_net_connect_err) || tiene(isc_net_connect_listen_err))
        causa = sinRespuesta(f) ? Causa::ServidorSinRespuesta : Causa::ConexionRechazada;
    else if (tiene(isc_network_error)) causa = Causa::ServidorSinRespuesta;
    else if (tiene(isc_conn_lost) || tiene(isc_lost_db_connection) || tiene(isc_att_shutdown) || tiene(isc_shutdown) ||
             tiene(isc_net_server_shutdown))
        causa = Causa::ConexionCerrada;
    else if (tiene(isc_already_opened) || tiene(isc_instance_conflict)) causa = Causa::BaseEnUso;
    else if (tiene(isc_wrong_ods) || tiene(isc_badodsver)) causa = Causa::FormatoIncompatible;
    else if (tiene(isc_io_error)) {
        // The system code is used first; the text is used when there is none or when it maps to
        // Otra. Only missing, forbidden and busy files get a database cause; a full disk, for
        // example, ends as Otra.
        Causa delSistema = f.errorSistema ? causaDeSistema(f.errorSistema, f.errorWindows) : Causa::Otra;
        if (delSistema == Causa::Otra) delSistema = causaDeTexto(f.texto);
        causa = delSistema == Causa::NoExiste     ? Causa::BaseNoExiste
                : delSistema == Causa::SinPermiso ? Causa::BaseSinPermiso
                : delSistema == Causa::EnUso      ? Causa::BaseEnUso
                                                  : Causa::Otra;
    } else if (tiene(isc_no_priv) && contiene(f.texto, "access to database")) causa = Causa::BaseSinPermiso;
    else if (tiene(isc_bad_protocol) || tiene(isc_wirecrypt_incompatible) || tiene(isc_miss_wirecrypt))
        causa = Causa::ProtocoloIncompatible;
    // The remote end took the connection but answered no protocol this
    // client speaks: most often a port that belongs to another program.
    else if (tiene(isc_connect_reject)) causa = Causa::OtroServicio;
    // Unrecognised failures carry empty texts, so callers fall back to the engine's own message.
    if (causa == Causa::Otra) return {Causa::Otra, {}, {}};
    return redactar(causa, servidorDe(base), archivoDe(f.texto, base));
}

Motivo motivoDelTexto(const std::string& m) {
    // The engine's three best-known sentences, as the program always read
    // them (the server names the file or the host in the message's first
    // quotes), then a refused connection and a broken one.
    Servidor s;
    // The text carries no port, so the connection wording leaves it out instead of showing the
    // default "3050".
    s.puerto.clear();
    if (contiene(m, "Your user name and password are not defined")) return redactar(Causa::UsuarioOClave, s, {});
    // The first quoted part of the message is taken as the file.
    if (contiene(m, "I/O error for file")) return redactar(Causa::BaseNoExiste, s, parteCitada(m));
    if (contiene(m, "Unable to complete network request")) {
        // The first quoted part of the message is taken as the host; an unquoted host leaves
        // equipo empty and gives the generic "el servidor".
        s.equipo = parteCitada(m);
        return redactar(contiene(m, "Failed to establish a connection") ? Causa::ConexionRechazada
                                                                         : Causa::EquipoDesconocido,
                        s, {});
    }
    if (contiene(m, "Error writing data to the connection") || contiene(m, "Error reading data from the connection"))
        return redactar(Causa::ConexionCortada, s, {});
    return {Causa::Otra, {}, {}};
}

}  // namespace autorep::plataforma
