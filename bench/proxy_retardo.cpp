/*
 * Forwards TCP connections from a port of its own to a local destination port, holding each chunk
 * for a fixed delay and, when given a rate, for its share of one shared wire per direction. The
 * accepting thread connects each client to the destination and gives the connection four threads:
 * one reader and one writer per direction, joined through a Sentido queue of chunks stamped with
 * their arrival times. Readers count bytes and round trips, may cut one chosen connection, and may
 * strip the compression offer from a client's first chunk.
 */
#include "bench/proxy_retardo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace autorep::bench {

using Reloj = std::chrono::steady_clock;

namespace {

// One direction: a reader that stamps each chunk and a writer that sends it
// when its delay is over, so chunks in flight overlap as on a real link.
struct Sentido {
    std::mutex mutex;
    std::condition_variable hay;
    std::deque<std::pair<Reloj::time_point, std::vector<char>>> cola;
    bool cerrado = false;
};

}  // namespace

struct ProxyRetardo::Conexion {
    int cliente = -1, servidor = -1;
    Sentido haciaServidor, haciaCliente;
    std::atomic<bool> ultimoDelServidor{false};
    // Starts at UINT64_MAX, so an uncut connection never reaches it.
    std::uint64_t idasYVueltas = 0;   // its own, counted by the client's reader
    std::uint64_t corte = UINT64_MAX;  // the round trip it is cut at
    std::vector<std::thread> hilos;
    ~Conexion() {
        for (auto& h : hilos)
            if (h.joinable()) h.join();
        if (cliente >= 0) close(cliente);
        if (servidor >= 0) close(servidor);
    }
};

bool quitarCompresionDeConexion(std::vector<char>& paquete) {
    // XDR: big-endian 32-bit words, texts as a word of length and the bytes
    // padded to a whole word. op_connect, then the operation, the connect
    // version, the client's architecture, the file name, the count of
    // protocols, the user data, and per protocol its version, architecture,
    // minimum and maximum type (the compression flag is 0x100 of the
    // maximum) and weight.
    std::size_t p = 0;
    auto palabra = [&](std::uint32_t& v) {
        if (p + 4 > paquete.size()) return false;
        unsigned char b[4];
        std::memcpy(b, paquete.data() + p, 4);
        v = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
        p += 4;
        return true;
    };
    auto texto = [&] {
        std::uint32_t largo = 0;
        // Rejecting a length beyond the packet first keeps the padding sum below from overflowing.
        if (!palabra(largo) || largo > paquete.size()) return false;
        // The bytes are padded to a whole word: a length of 5 moves on 8 bytes.
        p += (largo + 3) / 4 * 4;
        return p <= paquete.size();
    };
    constexpr std::uint32_t opConnect = 1, conCompresion = 0x100;
    std::uint32_t op = 0, x = 0, protocolos = 0;
    // The three words after op_connect are read into x and thrown away; the protocol entries must
    // end the chunk exactly, 20 bytes each, so a connect split over two reads is left as it is.
    if (!palabra(op) || op != opConnect || !palabra(x) || !palabra(x) || !palabra(x) || !texto() || !palabra(protocolos) ||
        !texto() || protocolos == 0 || protocolos > 32 || p + protocolos * 20 != paquete.size())
        return false;
    for (std::uint32_t i = 0; i < protocolos; ++i) {
        // Each entry holds five words (version, architecture, minimum, maximum, weight), so the
        // maximum type starts 12 bytes in.
        const std::size_t maximo = p + i * 20 + 12;
        // Byte 2 of a big-endian word holds bits 8 to 15, so clearing its lowest bit (0x100 >> 8 =
        // 1) clears 0x100.
        paquete[maximo + 2] = static_cast<char>(static_cast<unsigned char>(paquete[maximo + 2]) & ~(conCompresion >> 8));
    }
    return true;
}

std::string direccionDeEsteEquipo() {
    ifaddrs* lista = nullptr;
    if (getifaddrs(&lista) != 0) return {};
    std::string r;
    for (ifaddrs* i = lista; i && r.empty(); i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        const auto* dir = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if ((ntohl(dir->sin_addr.s_addr) >> 24) == 127) continue;
        char texto[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &dir->sin_addr, texto, sizeof texto)) r = texto;
    }
    freeifaddrs(lista);
    return r;
}

ProxyRetardo::ProxyRetardo(std::uint16_t destino, std::chrono::milliseconds retardo, double megabits,
                           const std::string& escucha)
    : destino_(destino), retardo_(retardo), bytesPorSegundo_(megabits * 1e6 / 8) {
    escucha_ = socket(AF_INET, SOCK_STREAM, 0);
    const int uno = 1;
    setsockopt(escucha_, SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    // Port 0 lets the system pick a free port; getsockname reads it back for puerto().
    dir.sin_port = 0;
    if (inet_pton(AF_INET, escucha.c_str(), &dir.sin_addr) != 1 ||
        bind(escucha_, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0 || listen(escucha_, 16) != 0)
        throw std::runtime_error("proxy: no se pudo escuchar en " + escucha);
    socklen_t largo = sizeof dir;
    getsockname(escucha_, reinterpret_cast<sockaddr*>(&dir), &largo);
    puerto_ = ntohs(dir.sin_port);
    aceptador_ = std::thread([this] { aceptar(); });
}

ProxyRetardo::~ProxyRetardo() {
    fin_ = true;
    // Shutting the listener down wakes the blocked accept, so the accepting thread can be joined
    // before the list is touched.
    shutdown(escucha_, SHUT_RDWR);
    close(escucha_);
    aceptador_.join();
    std::lock_guard bloqueo(mutex_);
    for (auto& c : conexiones_) {
        shutdown(c->cliente, SHUT_RDWR);
        shutdown(c->servidor, SHUT_RDWR);
        // Closing both queues wakes any writer waiting for data; clearing the list then destroys
        // each Conexion, which joins its four threads.
        for (Sentido* s : {&c->haciaServidor, &c->haciaCliente}) {
            std::lock_guard b(s->mutex);
            s->cerrado = true;
            s->hay.notify_all();
        }
    }
    conexiones_.clear();
}

void ProxyRetardo::aceptar() {
    while (!fin_) {
        const int cliente = accept(escucha_, nullptr, nullptr);
        if (cliente < 0) return;
        auto c = std::make_shared<Conexion>();
        c->cliente = cliente;
        // The count goes up before the connect, so a connection the destination refuses still
        // takes its index.
        if (aceptadas_++ == corteConexion_) c->corte = corteIdasYVueltas_;
        c->servidor = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in dir{};
        dir.sin_family = AF_INET;
        dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        dir.sin_port = htons(destino_);
        // Dropping c here closes both sockets through its destructor; no threads were started yet.
        if (connect(c->servidor, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) continue;  // closed with c
        const int uno = 1;
        setsockopt(c->cliente, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
        setsockopt(c->servidor, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
        atender(c);
        std::lock_guard bloqueo(mutex_);
        conexiones_.push_back(c);
    }
}

Reloj::time_point ProxyRetardo::llegada(Cable& cable, std::size_t bytes) {
    const auto ahora = Reloj::now();
    // Without a rate there is no wire to queue on: each chunk simply arrives the delay later.
    if (bytesPorSegundo_ <= 0) return ahora + retardo_;
    const std::lock_guard bloqueo(cable.mutex);
    const auto envio = std::chrono::duration_cast<Reloj::duration>(std::chrono::duration<double>(bytes / bytesPorSegundo_));
    // A chunk waits until the wire has sent everything before it: 4096 bytes at 250000 bytes a
    // second take about 16.4 ms, counted from whichever is later, now or when the wire is free.
    cable.libre = std::max(cable.libre, ahora) + envio;
    return cable.libre + retardo_;
}

void ProxyRetardo::atender(std::shared_ptr<Conexion> c) {
    Conexion* cp = c.get();  // the proxy's list keeps it alive until its threads are joined
    auto leer = [this, cp](int desde, Sentido& s, bool esCliente) {
        std::vector<char> buf(65536);
        bool primero = true;
        for (;;) {
            const ssize_t n = recv(desde, buf.data(), buf.size(), 0);
            // Only the client's first chunk, where the connect packet comes, is looked at.
            if (n > 0 && esCliente && primero && quitarCompresion_) {
                std::vector<char> paquete(buf.begin(), buf.begin() + n);
                if (quitarCompresionDeConexion(paquete)) {
                    std::copy(paquete.begin(), paquete.end(), buf.begin());
                    ++compresionesQuitadas_;
                }
            }
            primero = false;
            std::lock_guard bloqueo(s.mutex);
            if (n <= 0) {
                s.cerrado = true;
                s.hay.notify_all();
                return;
            }
            // A client chunk after server data is one round trip; exchange clears the flag, so
            // several server chunks in a row count once.
            if (esCliente && cp->ultimoDelServidor.exchange(false)) {
                ++idasYVueltas_;
                if (++cp->idasYVueltas >= cp->corte) {
                    cortada_ = true;
                    // Shutting both sockets makes the other reader and both writers end, as when a
                    // link drops.
                    shutdown(cp->cliente, SHUT_RDWR);
                    shutdown(cp->servidor, SHUT_RDWR);
                    s.cerrado = true;
                    s.hay.notify_all();
                    return;
                }
            }
            if (!esCliente) cp->ultimoDelServidor = true;
            (esCliente ? bytesHaciaServidor_ : bytesHaciaCliente_) += static_cast<std::uint64_t>(n);
            // In pieces, so that a narrow wire delivers a long chunk as it
            // goes, not all at its end.
            constexpr std::size_t pieza = 4096;
            // Each 4096-byte piece gets its own arrival time, so on a narrow wire the first pieces
            // arrive while later ones are still being sent.
            for (std::size_t desde = 0; desde < static_cast<std::size_t>(n); desde += pieza) {
                const std::size_t hasta = std::min(static_cast<std::size_t>(n), desde + pieza);
                s.cola.emplace_back(llegada(esCliente ? haciaServidor_ : haciaCliente_, hasta - desde),
                                    std::vector<char>(buf.begin() + desde, buf.begin() + hasta));
            }
            s.hay.notify_all();
        }
    };
    auto escribir = [](int hacia, Sentido& s) {
        for (;;) {
            std::unique_lock bloqueo(s.mutex);
            s.hay.wait(bloqueo, [&] { return !s.cola.empty() || s.cerrado; });
            // Closed and drained: the end of input is passed on as a half close, so the other side
            // sees end of stream only after every held chunk.
            if (s.cola.empty()) {
                shutdown(hacia, SHUT_WR);
                return;
            }
            const auto cuando = s.cola.front().first;
            if (Reloj::now() < cuando) {
                // The wait can end early on a notify, so the loop checks the head again.
                s.hay.wait_until(bloqueo, cuando);
                continue;
            }
            std::vector<char> trozo = std::move(s.cola.front().second);
            s.cola.pop_front();
            // The send runs without the lock, so the reader keeps queueing while this writer
            // blocks.
            bloqueo.unlock();
            for (std::size_t hecho = 0; hecho < trozo.size();) {
                const ssize_t n = send(hacia, trozo.data() + hecho, trozo.size() - hecho, MSG_NOSIGNAL);
                // A failed send ends only this writer; the peer's reader sees the close on its own
                // socket.
                if (n <= 0) return;
                hecho += static_cast<std::size_t>(n);
            }
        }
    };
    c->hilos.emplace_back(leer, c->cliente, std::ref(c->haciaServidor), true);
    c->hilos.emplace_back(leer, c->servidor, std::ref(c->haciaCliente), false);
    c->hilos.emplace_back(escribir, c->servidor, std::ref(c->haciaServidor));
    c->hilos.emplace_back(escribir, c->cliente, std::ref(c->haciaCliente));
}

}  // namespace autorep::bench
