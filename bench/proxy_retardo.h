#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace autorep::bench {

// A TCP forwarder on 127.0.0.1 that holds every chunk for a fixed one-way
// delay in each direction before passing it on to 127.0.0.1:<destino>, and
// counts round trips (a chunk from the client after one from the server) and
// bytes each way. With a rate, each direction is one wire of that many
// megabits a second shared by every connection: a chunk leaves once the
// wire has sent what came before it, and arrives the delay later, as over a
// branch office's VPN.
class ProxyRetardo {
public:
    // It listens on `escucha`, an IPv4 address of this machine.
    ProxyRetardo(std::uint16_t destino, std::chrono::milliseconds retardo, double megabits = 0,
                 const std::string& escucha = "127.0.0.1");
    ~ProxyRetardo();
    ProxyRetardo(const ProxyRetardo&) = delete;
    ProxyRetardo& operator=(const ProxyRetardo&) = delete;

    std::uint16_t puerto() const { return puerto_; }
    std::uint64_t idasYVueltas() const { return idasYVueltas_; }
    std::uint64_t bytesHaciaServidor() const { return bytesHaciaServidor_; }
    std::uint64_t bytesHaciaCliente() const { return bytesHaciaCliente_; }
    // The connection accepted `conexion`-th (from 0) is cut at its
    // `idasYVueltas`-th round trip, both ends at once, as a link that drops.
    // Set before the first client connects.
    void cortar(std::size_t conexion, std::uint64_t idasYVueltas) {
        corteConexion_ = conexion;
        corteIdasYVueltas_ = idasYVueltas;
    }
    bool cortada() const { return cortada_; }
    // The server then seems one that cannot compress (an older protocol, a
    // server without zlib): the compression a client offers in its connect
    // packet is taken out before the server reads it. Set before the first
    // client connects. How many offers were taken out:
    void quitarCompresion() { quitarCompresion_ = true; }
    std::uint64_t compresionesQuitadas() const { return compresionesQuitadas_; }

private:
    struct Conexion;
    // One direction's wire: when it is free to send the next chunk.
    struct Cable {
        std::mutex mutex;
        std::chrono::steady_clock::time_point libre;
    };
    void aceptar();
    void atender(std::shared_ptr<Conexion> c);
    // When a chunk of `bytes` read now arrives at the other end.
    std::chrono::steady_clock::time_point llegada(Cable& cable, std::size_t bytes);

    std::uint16_t destino_;
    std::chrono::milliseconds retardo_;
    double bytesPorSegundo_ = 0;  // 0: no limit
    Cable haciaServidor_, haciaCliente_;
    int escucha_ = -1;
    std::uint16_t puerto_ = 0;
    std::atomic<bool> fin_{false};
    std::atomic<std::uint64_t> idasYVueltas_{0};
    std::atomic<std::uint64_t> bytesHaciaServidor_{0}, bytesHaciaCliente_{0};
    std::size_t aceptadas_ = 0;
    std::size_t corteConexion_ = SIZE_MAX;
    std::uint64_t corteIdasYVueltas_ = 0;
    std::atomic<bool> cortada_{false};
    bool quitarCompresion_ = false;
    std::atomic<std::uint64_t> compresionesQuitadas_{0};
    std::thread aceptador_;
    std::mutex mutex_;
    std::list<std::shared_ptr<Conexion>> conexiones_;
};

// An IPv4 address of this machine that is not a loopback one, where a
// client takes the proxy for another machine; empty when it has none.
std::string direccionDeEsteEquipo();

// Takes the compression flag out of every protocol a Firebird connect
// packet offers; false when the bytes are not a whole connect packet.
bool quitarCompresionDeConexion(std::vector<char>& paquete);

}  // namespace autorep::bench
