/*
 * Opens Firebird databases read-only and turns fetched rows into Valor lists. Conexion::conectar
 * builds the attach and transaction blocks from the parameters, and plans wire compression per
 * server through db/compresion.h, measuring the link or asking whether the server took
 * compression. Every statement goes through prepararSelect, which refuses anything but a SELECT.
 * Column offsets are read once per statement by disposicion and then used by decodificar for each
 * fetched row. Estado is shared with Preparada, which runs on its connection's attachment and
 * transaction, so that connection must stay connected.
 */
#include "db/conexion.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "db/compresion.h"
#include "db/consulta.h"
#include "db/error_bd.h"
#include "db/firebird.h"
#include "platform/cp1252.h"
#include "platform/texto.h"

namespace autorep::bd {

using namespace Firebird;

// The attachment and its single transaction; conectada() is true only once conectar has moved both
// in under the mutex.
struct Conexion::Estado {
    // Guards the attachment against a cancel from another thread while it
    // is made or closed.
    std::mutex mutex;
    fb::Adjunto adjunto;
    fb::Transaccion transaccion;
    // The dialect given to every prepare; conectar sets it from "SQLDialect".
    unsigned dialecto = SQL_DIALECT_V6;
};

namespace {

// Copies with memcpy rather than casting, so a value at any offset of the row buffer is read
// whatever its alignment.
template <class T>
T leer(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

plataforma::Fecha decodificarFecha(ISC_DATE d) {
    unsigned a = 0, m = 0, dia = 0;
    fb::util()->decodeDate(d, &a, &m, &dia);
    return {static_cast<int>(a), m, dia};
}

// Firebird keeps the fraction of a second in ten-thousandths, and dividing by 10 gives
// thousandths: 12345 becomes 1234.
plataforma::Hora decodificarHora(ISC_TIME t) {
    unsigned h = 0, mi = 0, s = 0, fr = 0;
    fb::util()->decodeTime(t, &h, &mi, &s, &fr);
    return {h, mi, s, fr / 10};
}

// Reads the whole blob into one string, 32 KB at a time, stopping when a read reports no more
// data; any other failure raises through the status.
std::string leerBlob(IAttachment* adjunto, ITransaction* transaccion, ISC_QUAD id) {
    fb::Estado st;
    fb::Blob blob(adjunto->openBlob(&st, transaccion, &id, 0, nullptr));
    std::string r;
    std::vector<char> trozo(32768);
    for (;;) {
        unsigned leido = 0;
        const int res = blob->getSegment(&st, static_cast<unsigned>(trozo.size()), trozo.data(), &leido);
        if (res == IStatus::RESULT_NO_DATA) break;
        r.append(trozo.data(), leido);
    }
    blob.cerrarOFallar();
    return r;
}

// Where a column lies in a fetched row, read once per statement: asking the
// metadata for every value of a million rows costs more than the values.
struct Columna {
    unsigned tipo = 0;
    int subtipo = 0;
    unsigned desplazamiento = 0;
    unsigned desplazamientoNulo = 0;
    unsigned largo = 0;
    int escala = 0;
};

// The status raises on failure, so every metadata call either succeeds or throws out of the loop.
std::vector<Columna> disposicion(IMessageMetadata* meta) {
    fb::Estado st;
    std::vector<Columna> r(meta->getCount(&st));
    for (unsigned i = 0; i < r.size(); ++i) {
        // Clears the low bit, which Firebird sets on nullable columns: a nullable VARCHAR (449)
        // and a non-null one (448) both become 448.
        r[i].tipo = meta->getType(&st, i) & ~1u;
        r[i].subtipo = meta->getSubType(&st, i);
        r[i].desplazamiento = meta->getOffset(&st, i);
        r[i].desplazamientoNulo = meta->getNullOffset(&st, i);
        r[i].largo = meta->getLength(&st, i);
        r[i].escala = meta->getScale(&st, i);
    }
    return r;
}

// The null indicator comes first: a null value never looks at the data bytes, so a column of any
// type may be null.
Valor decodificar(const Columna& c, const unsigned char* fila, IAttachment* adjunto, ITransaction* transaccion) {
    if (leer<short>(fila + c.desplazamientoNulo) != 0) return Valor::nulo();
    const unsigned char* p = fila + c.desplazamiento;
    switch (c.tipo) {
        // CHAR data is the full declared length, trailing padding included.
        case SQL_TEXT: return Valor::texto(std::string(reinterpret_cast<const char*>(p), c.largo));
        case SQL_VARYING: {
            // A VARCHAR begins with its length in two bytes, and only that many bytes follow.
            const auto largo = leer<unsigned short>(p);
            return Valor::texto(std::string(reinterpret_cast<const char*>(p + 2), largo));
        }
        // Whole and NUMERIC columns keep their scale, so a NUMERIC(18,2) stored as 12345 with
        // scale -2 goes out as that pair.
        case SQL_SHORT: return Valor::entero(leer<std::int16_t>(p), c.escala);
        case SQL_LONG: return Valor::entero(leer<std::int32_t>(p), c.escala);
        case SQL_INT64: return Valor::entero(leer<std::int64_t>(p), c.escala);
        case SQL_FLOAT: return Valor::real(leer<float>(p));
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return Valor::real(leer<double>(p));
        case SQL_TYPE_DATE: return Valor::fecha(decodificarFecha(leer<ISC_DATE>(p)));
        case SQL_TYPE_TIME: return Valor::hora(decodificarHora(leer<ISC_TIME>(p)));
        case SQL_TIMESTAMP: {
            const auto ts = leer<ISC_TIMESTAMP>(p);
            return Valor::fechaHora({decodificarFecha(ts.timestamp_date), decodificarHora(ts.timestamp_time)});
        }
        case SQL_BOOLEAN: return Valor::booleano(*p != 0);
        // A blob column holds only the id; its contents are read now, one more exchange with the
        // server per value.
        case SQL_BLOB: return Valor::texto(leerBlob(adjunto, transaccion, leer<ISC_QUAD>(p)));
        case SQL_NULL: return Valor::nulo();
        default: throw ErrorBaseDatos("Tipo de columna no soportado: " + std::to_string(c.tipo));
    }
}

// Case-insensitive: "TRUE" and "True" count, "1" or "yes" do not.
bool esVerdadero(const std::string& v) { return plataforma::igualesSinMayusculas(v, "true"); }

// The first row of a statement run outside the connection's count of
// statements (the link's measures are not the program's work); errors raise.
std::vector<Valor> primeraFila(IAttachment* adjunto, ITransaction* transaccion, const char* sql, unsigned dialecto);

// The link to a server, from a new connection to it: its round trip (the
// prepare of a statement, which the server answers at once) and the rate of
// that statement's fetch of 64 KB, the fetch's time less a round trip. A
// round trip alone does not tell a narrow link from a wide one far away.
MedidaEnlace medirEnlace(IAttachment* adjunto, ITransaction* transaccion, unsigned dialecto) {
    using Reloj = std::chrono::steady_clock;
    fb::Estado st;
    auto inicio = Reloj::now();
    // The time of this prepare alone is taken as one round trip.
    fb::Sentencia sentencia(adjunto->prepare(
        &st, transaccion, 0,
        "SELECT CAST(LPAD('', 32000, 'x') AS VARCHAR(32000) CHARACTER SET NONE) FROM RDB$RELATIONS ROWS 2", dialecto, 0));
    const auto ida = Reloj::now() - inicio;
    MedidaEnlace m;
    m.idaYVuelta = std::chrono::duration_cast<std::chrono::microseconds>(ida);
    // Two rows of 32000 bytes each.
    constexpr double bytes = 2 * 32000;
    fb::Metadatos meta(sentencia->getOutputMetadata(&st));
    std::vector<unsigned char> buffer(meta->getMessageLength(&st));
    inicio = Reloj::now();
    fb::Cursor cursor(sentencia->openCursor(&st, transaccion, nullptr, nullptr, meta.get(), 0));
    while (cursor->fetchNext(&st, buffer.data()) == IStatus::RESULT_OK) {
    }
    // The fetch time less one round trip; for example, a 12.24 ms fetch after a 2 ms prepare
    // leaves 10.24 ms, and 512000 bits over that gives 50 megabits.
    const auto transferencia = std::chrono::duration<double>(Reloj::now() - inicio - ida).count();
    cursor.cerrarOFallar();
    sentencia.cerrarOFallar();
    // A fetch no slower than the round trip before it leaves no rate to tell.
    if (transferencia > 0) m.megabits = bytes * 8 / transferencia / 1e6;
    else m.sinDemora = true;
    return m;
}

}  // namespace

// Owns Estado through a raw pointer, so that Firebird types stay out of the header; the destructor
// frees it.
Conexion::Conexion(std::string nombre) : nombre_(std::move(nombre)), estado_(new Estado) {}

// Disconnects first, so the open queries, the transaction and the attachment close before Estado
// goes.
Conexion::~Conexion() {
    desconectar();
    delete estado_;
}

bool Conexion::conectada() const { return static_cast<bool>(estado_->adjunto); }

// A connected object returns at once, so calling it again is harmless. Any failure below leaves
// the local attachment and transaction to close, and the object unconnected.
void Conexion::conectar() {
    if (conectada()) return;
    const std::string ruta = parametros_.valorOVacio("Database");
    const auto textoPedida = parametros_.valor("Compresion");
    // An absent "Compresion" takes the process default, while a present but unreadable one yields
    // nothing and is refused before any attach.
    const auto leida = textoPedida ? leerCompresion(*textoPedida) : compresionPorDefecto();
    if (!leida)
        throw ErrorBaseDatos(plataforma::ansi("Compresión del protocolo no válida: \"") + *textoPedida +
                             plataforma::ansi("\" (se espera auto, si o no)."));
    const Compresion pedida = *leida;
    try {
        fb::Estado st;
        fb::Bloque dpb(IXpbBuilder::DPB);
        // The path, user, password and role go as UTF-8, and the block says
        // so: the client then converts nothing after the machine's locale
        // (under the C locale it refuses every accented letter), and the
        // server gets what a Windows client sends for the same text.
        dpb->insertTag(&st, isc_dpb_utf8_filename);
        const std::string usuario = plataforma::cp1252AUtf8(parametros_.valorOVacio("User_Name"));
        const std::string clave = plataforma::cp1252AUtf8(parametros_.valorOVacio("Password"));
        const std::string rol = plataforma::cp1252AUtf8(parametros_.valorOVacio("RoleName"));
        const std::string juego = parametros_.valorOVacio("ServerCharSet");
        const std::string dialecto = parametros_.valorOVacio("SQLDialect");
        if (!usuario.empty()) dpb->insertString(&st, isc_dpb_user_name, usuario.c_str());
        if (!clave.empty()) dpb->insertString(&st, isc_dpb_password, clave.c_str());
        if (!rol.empty()) dpb->insertString(&st, isc_dpb_sql_role_name, rol.c_str());
        if (!juego.empty()) dpb->insertString(&st, isc_dpb_lc_ctype, juego.c_str());
        // Only the exact text "1" selects dialect 1; empty or any other value means dialect 3.
        estado_->dialecto = dialecto == "1" ? SQL_DIALECT_V5 : SQL_DIALECT_V6;
        dpb->insertInt(&st, isc_dpb_sql_dialect, static_cast<int>(estado_->dialecto));
        // Wire compression, for a connection through a server: always said,
        // so that the client's own firebird.conf does not decide instead.
        const std::string servidor = servidorDeRuta(ruta);
        const auto plan = detalle::planear(servidor, pedida);
        // A local path opens the database embedded, where no wire exists, so the setting is left
        // out.
        if (!servidor.empty())
            dpb->insertString(&st, isc_dpb_config, plan.comprimir ? "WireCompression=true" : "WireCompression=false");

        IProvider* proveedor = fb::maestro()->getDispatcher();
        fb::Manejador<IProvider, fb::SoltarReferencia> guardaProveedor(proveedor);
        const auto inicio = std::chrono::steady_clock::now();
        fb::Adjunto adjunto;
        try {
            // The path converts from CP1252 to UTF-8, as the DPB tag above announces. Its failure
            // is reported with the time spent waiting on it.
            adjunto = fb::Adjunto(proveedor->attachDatabase(&st, plataforma::cp1252AUtf8(ruta).c_str(), dpb.largo(), dpb.datos()));
        } catch (const FbException& e) {
            throw fb::errorDe(e, parametros_.valorOVacio("Database"),
                              std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio));
        }

        fb::Bloque tpb(IXpbBuilder::TPB);
        // Every transaction is read-only.
        tpb->insertTag(&st, isc_tpb_read);
        const std::string aislamiento = plataforma::minusculasAscii(parametros_.valorOVacio("Interbase TransIsolation"));
        // Compared in lower case, so "SnapShot" counts; anything else, including empty, gives read
        // committed with record versions.
        if (aislamiento == "snapshot" || aislamiento == "repeatableread") {
            tpb->insertTag(&st, isc_tpb_concurrency);
        } else {
            tpb->insertTag(&st, isc_tpb_read_committed);
            tpb->insertTag(&st, isc_tpb_rec_version);
        }
        const auto espera = parametros_.valor("WaitOnLocks");
        // Waits on locks when "WaitOnLocks" is absent or "true" in any case; any other text means
        // no wait.
        tpb->insertTag(&st, !espera || esVerdadero(*espera) ? isc_tpb_wait : isc_tpb_nowait);
        fb::Transaccion transaccion(adjunto->startTransaction(&st, tpb.largo(), tpb.datos()));

        // The first connection of auto to a server measures the link for
        // those after it; a measure that fails leaves it unmeasured.
        if (plan.medir) {
            try {
                detalle::anotarMedida(servidor, pedida, medirEnlace(adjunto.get(), transaccion.get(), estado_->dialecto));
            } catch (const FbException&) {
            } catch (const ErrorBaseDatos&) {
            }
        }
        // Whether the server took it: once per server, for the statistics
        // and the error log.
        if (plan.preguntarAceptacion) {
            try {
                const auto fila = primeraFila(adjunto.get(), transaccion.get(),
                                              "SELECT RDB$GET_CONTEXT('SYSTEM', 'WIRE_COMPRESSED') FROM RDB$DATABASE",
                                              estado_->dialecto);
                // Accepted only on the exact text "TRUE"; an empty row or a null counts as
                // refused.
                detalle::anotarAceptacion(servidor, pedida, !fila.empty() && !fila[0].esNulo() && fila[0].bytes() == "TRUE");
            } catch (const FbException&) {
            } catch (const ErrorBaseDatos&) {
            }
        }

        // Taken only for the final moves, so cancelar on another thread sees either no attachment
        // or a complete one.
        const std::lock_guard<std::mutex> guarda(estado_->mutex);
        estado_->adjunto = std::move(adjunto);
        estado_->transaccion = std::move(transaccion);
    } catch (const FbException& e) {
        throw fb::errorDe(e, parametros_.valorOVacio("Database"));
    }
}

void Conexion::desconectar() noexcept {
    // Iterates a copy, so a query that removes itself from abiertas_ while closing does not
    // disturb the loop.
    for (Consulta* c : std::vector<Consulta*>(abiertas_)) c->cerrar();
    abiertas_.clear();
    // The transaction closes before the attachment it belongs to; only the attachment close is
    // under the mutex, matching cancelar's use of it.
    estado_->transaccion.cerrar();
    const std::lock_guard<std::mutex> guarda(estado_->mutex);
    estado_->adjunto.cerrar();
}

void Conexion::cancelar() noexcept {
    // Holding the mutex keeps the attachment from being closed or replaced while the cancel is
    // sent.
    const std::lock_guard<std::mutex> guarda(estado_->mutex);
    if (!estado_->adjunto) return;
    try {
        fb::Estado st;
        estado_->adjunto->cancelOperation(&st, fb_cancel_raise);
    } catch (...) {
        // Nothing was running: the next check of the run hears the stop.
    }
}

void Conexion::registrar(Consulta* c) {
    // Registering the same query twice keeps a single entry.
    if (std::find(abiertas_.begin(), abiertas_.end(), c) == abiertas_.end()) abiertas_.push_back(c);
}

void Conexion::olvidar(Consulta* c) { std::erase(abiertas_, c); }

bool Conexion::responde() {
    try {
        // Goes through consultar, so it counts as a statement and connects first when not
        // connected; a failed connect also answers false.
        consultar("SELECT 1 FROM RDB$DATABASE");
        return true;
    } catch (const ErrorBaseDatos&) {
        return false;
    }
}

std::optional<std::chrono::steady_clock::duration> Conexion::idaYVuelta() {
    IAttachment* adjunto = estado_->adjunto.get();
    if (!adjunto) return std::nullopt;
    try {
        fb::Estado st;
        const auto inicio = std::chrono::steady_clock::now();
        // Only the ping is timed, and its failure gives nothing rather than an error.
        adjunto->ping(&st);
        return std::chrono::steady_clock::now() - inicio;
    } catch (const FbException&) {
        return std::nullopt;
    }
}

Resultado Conexion::consultar(const std::string& sql) {
    Resultado r;
    // Column names come from recorrer, and each row is copied as it arrives because recorrer
    // reuses its row vector.
    recorrer(sql, {}, [&r](const std::vector<Valor>& fila) { r.filas.push_back(fila); }, &r.columnas);
    return r;
}

namespace {

// A prepared SELECT; anything else is refused before it runs.
fb::Sentencia prepararSelect(IAttachment* adjunto, ITransaction* transaccion, const std::string& sql, unsigned dialecto) {
    fb::Estado st;
    fb::Sentencia sentencia(
        adjunto->prepare(&st, transaccion, 0, sql.c_str(), dialecto, IStatement::PREPARE_PREFETCH_METADATA));
    const unsigned tipo = sentencia->getType(&st);
    if (tipo != isc_info_sql_stmt_select && tipo != isc_info_sql_stmt_select_for_upd)
        throw ErrorBaseDatos(plataforma::ansi("Sentencia rechazada: el programa solo lee las bases de datos (") + sql +
                             ")");
    return sentencia;
}

std::string declaracion(IMessageMetadata* meta, unsigned i) {
    fb::Estado st;
    // Negated so the NUMERIC scale reads as a positive count of decimals.
    const int escala = -meta->getScale(&st, i);
    const unsigned largo = meta->getLength(&st, i);
    // A scaled column becomes NUMERIC with its type's precision: a BIGINT of scale -2 gives
    // "NUMERIC(18,2)", an INTEGER of scale 0 stays "INTEGER".
    auto numerico = [escala](const char* entero, int precision) {
        return escala > 0 ? "NUMERIC(" + std::to_string(precision) + "," + std::to_string(escala) + ")" : std::string(entero);
    };
    switch (meta->getType(&st, i) & ~1u) {
        case SQL_TEXT: return "CHAR(" + std::to_string(largo) + ") CHARACTER SET NONE";
        case SQL_VARYING: return "VARCHAR(" + std::to_string(largo) + ") CHARACTER SET NONE";
        case SQL_SHORT: return numerico("SMALLINT", 4);
        case SQL_LONG: return numerico("INTEGER", 9);
        case SQL_INT64: return numerico("BIGINT", 18);
        case SQL_FLOAT: return "FLOAT";
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return "DOUBLE PRECISION";
        case SQL_TYPE_DATE: return "DATE";
        case SQL_TYPE_TIME: return "TIME";
        case SQL_TIMESTAMP: return "TIMESTAMP";
        case SQL_BOOLEAN: return "BOOLEAN";
        case SQL_BLOB: return "BLOB SUB_TYPE " + std::to_string(meta->getSubType(&st, i));
        default:
            throw ErrorBaseDatos("Tipo de columna no soportado: " + std::to_string(meta->getType(&st, i)));
    }
}

}  // namespace

std::vector<std::string> Conexion::describir(const std::string& sql, std::vector<std::string>* nombres) {
    // Prepares only: nothing runs, the statement count and the observer are untouched.
    if (!conectada()) conectar();
    try {
        fb::Estado st;
        fb::Sentencia sentencia = prepararSelect(estado_->adjunto.get(), estado_->transaccion.get(), sql, estado_->dialecto);
        fb::Metadatos meta(sentencia->getOutputMetadata(&st));
        std::vector<std::string> tipos;
        for (unsigned i = 0, n = meta->getCount(&st); i < n; ++i) {
            tipos.push_back(declaracion(meta.get(), i));
            // Uses the field name, where recorrer reports aliases.
            if (nombres) nombres->emplace_back(meta->getField(&st, i));
        }
        sentencia.cerrarOFallar();
        return tipos;
    } catch (const FbException& e) {
        throw fb::errorDe(e, parametros_.valorOVacio("Database"));
    }
}

namespace {

// Fills a parameter message after its metadata.
std::vector<unsigned char> mensajeDe(IMessageMetadata* entrada, const std::vector<Columna>& columnas,
                                     const std::vector<Parametro>& parametros) {
    fb::Estado st;
    // Checked before any byte is written: the number of values must match the statement's
    // parameters exactly.
    if (columnas.size() != parametros.size())
        throw ErrorBaseDatos("La sentencia espera " + std::to_string(columnas.size()) + plataforma::ansi(" parámetros"));
    std::vector<unsigned char> mensaje(entrada->getMessageLength(&st));
    for (std::size_t i = 0; i < parametros.size(); ++i) {
        const Columna& c = columnas[i];
        const Parametro& p = parametros[i];
        // A null writes -1 to the indicator and leaves the data bytes at zero, whatever the column
        // type.
        const short nulo = p.tipo == Parametro::Tipo::Nulo ? -1 : 0;
        std::memcpy(mensaje.data() + c.desplazamientoNulo, &nulo, sizeof nulo);
        unsigned char* destino = mensaje.data() + c.desplazamiento;
        // Text binds only to a VARCHAR it fits; for example, "abc" into VARCHAR(10) writes the
        // length 3 and then the three bytes.
        if (p.tipo == Parametro::Tipo::Texto && c.tipo == SQL_VARYING && p.texto.size() <= c.largo) {
            const auto largo = static_cast<unsigned short>(p.texto.size());
            std::memcpy(destino, &largo, sizeof largo);
            std::memcpy(destino + sizeof largo, p.texto.data(), p.texto.size());
        } else if (p.tipo == Parametro::Tipo::Entero && c.tipo == SQL_INT64 && c.escala == 0) {
            std::memcpy(destino, &p.entero, sizeof p.entero);
        } else if (p.tipo != Parametro::Tipo::Nulo) {
            throw ErrorBaseDatos(plataforma::ansi("Parámetro de texto demasiado largo o de otro tipo"));
        }
    }
    return mensaje;
}

// Runs a prepared SELECT and hands each row over as it is fetched.
void recorrerCursor(IAttachment* adjunto, ITransaction* transaccion, IStatement* sentencia, IMessageMetadata* entrada,
                    const unsigned char* mensaje, IMessageMetadata* salida, const std::vector<Columna>& columnas,
                    const std::function<void(const std::vector<Valor>&)>& alRecibir) {
    fb::Estado st;
    std::vector<unsigned char> buffer(salida->getMessageLength(&st));
    // The cast only fits openCursor's signature; the message is passed as is.
    fb::Cursor cursor(sentencia->openCursor(&st, transaccion, entrada, const_cast<unsigned char*>(mensaje), salida, 0));
    // One row vector reused for every fetch: the callback sees it overwritten by the next row and
    // must copy what it keeps.
    std::vector<Valor> fila(columnas.size());
    while (cursor->fetchNext(&st, buffer.data()) == IStatus::RESULT_OK) {
        for (std::size_t i = 0; i < columnas.size(); ++i) fila[i] = decodificar(columnas[i], buffer.data(), adjunto, transaccion);
        alRecibir(fila);
    }
    cursor.cerrarOFallar();
}

// Fetches every row but keeps only the first, and counts nothing and tells no observer.
std::vector<Valor> primeraFila(IAttachment* adjunto, ITransaction* transaccion, const char* sql, unsigned dialecto) {
    fb::Estado st;
    fb::Sentencia sentencia = prepararSelect(adjunto, transaccion, sql, dialecto);
    fb::Metadatos meta(sentencia->getOutputMetadata(&st));
    const std::vector<Columna> forma = disposicion(meta.get());
    std::vector<Valor> primera;
    recorrerCursor(adjunto, transaccion, sentencia.get(), nullptr, nullptr, meta.get(), forma,
                   [&primera](const std::vector<Valor>& fila) {
                       if (primera.empty()) primera = fila;
                   });
    sentencia.cerrarOFallar();
    return primera;
}

}  // namespace

void Conexion::recorrer(const std::string& sql, const std::vector<std::string>& parametros,
                        const std::function<void(const std::vector<Valor>&)>& alRecibir,
                        std::vector<std::string>* columnas) {
    if (!conectada()) conectar();
    // Counted and reported before the prepare, so a statement that fails or is refused still
    // counts.
    ++sentencias_;
    if (observador_) observador_(sql);
    try {
        fb::Estado st;
        IAttachment* adjunto = estado_->adjunto.get();
        ITransaction* transaccion = estado_->transaccion.get();
        fb::Sentencia sentencia = prepararSelect(adjunto, transaccion, sql, estado_->dialecto);

        fb::Metadatos entrada(sentencia->getInputMetadata(&st));
        const std::vector<Columna> formaEntrada = disposicion(entrada.get());
        std::vector<Parametro> textos;
        // Every parameter binds as text, so each must go to a VARCHAR.
        for (const auto& t : parametros) textos.push_back(Parametro::deTexto(t));
        const auto mensaje = mensajeDe(entrada.get(), formaEntrada, textos);

        fb::Metadatos meta(sentencia->getOutputMetadata(&st));
        const std::vector<Columna> forma = disposicion(meta.get());
        if (columnas) {
            columnas->clear();
            for (unsigned i = 0; i < forma.size(); ++i) columnas->emplace_back(meta->getAlias(&st, i));
        }
        // With no parameters, no input message is sent; a statement that expects some has already
        // failed in mensajeDe.
        recorrerCursor(adjunto, transaccion, sentencia.get(), parametros.empty() ? nullptr : entrada.get(),
                       parametros.empty() ? nullptr : mensaje.data(), meta.get(), forma, alRecibir);
        sentencia.cerrarOFallar();
    } catch (const FbException& e) {
        throw fb::errorDe(e, parametros_.valorOVacio("Database"));
    }
}

// Everything read at prepare time, so each run only builds its message and fetches.
struct Preparada::Estado {
    fb::Sentencia sentencia;
    fb::Metadatos entrada;
    fb::Metadatos salida;
    std::vector<Columna> formaEntrada;
    std::vector<Columna> formaSalida;
};

Preparada::Preparada(Conexion& conexion, std::string sql)
    : conexion_(conexion), sql_(std::move(sql)), estado_(std::make_unique<Estado>()) {}

Preparada::~Preparada() = default;

std::size_t Preparada::parametros() const { return estado_->formaEntrada.size(); }

void Preparada::ejecutar(const std::vector<Parametro>& parametros,
                         const std::function<void(const std::vector<Valor>&)>& alRecibir) {
    // Uses the connection's attachment as it is now, without connecting: a disconnected connection
    // leaves a null attachment here.
    ++conexion_.sentencias_;
    if (conexion_.observador_) conexion_.observador_(sql_);
    try {
        const auto mensaje = mensajeDe(estado_->entrada.get(), estado_->formaEntrada, parametros);
        recorrerCursor(conexion_.estado_->adjunto.get(), conexion_.estado_->transaccion.get(), estado_->sentencia.get(),
                       estado_->entrada.get(), mensaje.data(), estado_->salida.get(), estado_->formaSalida, alRecibir);
    } catch (const FbException& e) {
        throw fb::errorDe(e, conexion_.parametros_.valorOVacio("Database"));
    }
}

std::unique_ptr<Preparada> Conexion::preparar(const std::string& sql) {
    if (!conectada()) conectar();
    // Built with new because the constructor is private to Conexion, which std::make_unique cannot
    // reach.
    std::unique_ptr<Preparada> p(new Preparada(*this, sql));
    try {
        fb::Estado st;
        p->estado_->sentencia = prepararSelect(estado_->adjunto.get(), estado_->transaccion.get(), sql, estado_->dialecto);
        p->estado_->entrada = fb::Metadatos(p->estado_->sentencia->getInputMetadata(&st));
        p->estado_->salida = fb::Metadatos(p->estado_->sentencia->getOutputMetadata(&st));
        p->estado_->formaEntrada = disposicion(p->estado_->entrada.get());
        p->estado_->formaSalida = disposicion(p->estado_->salida.get());
    } catch (const FbException& e) {
        throw fb::errorDe(e, parametros_.valorOVacio("Database"));
    }
    return p;
}

// Takes the list by value so the owned connections can be appended to it.
void desconectarTodas(std::vector<Conexion*> conexiones, const std::vector<std::unique_ptr<Conexion>>& propias) noexcept {
    try {
        // If the list cannot grow, the owned connections close here one after another, and the
        // given ones still close below.
        for (const auto& c : propias) conexiones.push_back(c.get());
    } catch (const std::bad_alloc&) {
        // No room for the list: the owned ones close here, one after another.
        for (const auto& c : propias) c->desconectar();
    }
    std::vector<std::thread> hilos;
    // Each connection after the first closes on its own thread; the first closes on this one,
    // overlapping with them.
    for (std::size_t i = 1; i < conexiones.size(); ++i) {
        try {
            hilos.emplace_back([c = conexiones[i]] { c->desconectar(); });
        } catch (const std::exception&) {
            // No thread to be had (or no room to keep it): this one closes here.
            conexiones[i]->desconectar();
        }
    }
    // Only after the first has closed does this wait for the threads, so the slowest goodbye
    // bounds the whole.
    if (!conexiones.empty()) conexiones[0]->desconectar();
    for (auto& h : hilos) h.join();
}

}  // namespace autorep::bd
