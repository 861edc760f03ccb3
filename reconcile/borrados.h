#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/conexion.h"
#include "platform/fecha.h"
#include "platform/regional.h"
#include "reconcile/reglas.h"
#include "reconcile/resumen.h"

// Documents deleted in the origin whose deletion the replica never applied.
// The report reads only the 'I' and 'U' audit rows, so a replica that keeps a
// deleted document would pass: this reads the range's 'D' rows besides, and
// looks each deleted document up as the type's rule looks a document up.
namespace autorep::conciliacion {

struct FilaAuditoria;
struct FilaBuscada;

// Whether a type's deletions can be judged: the amount rules (types 11 to 62)
// take the destination key from AUDI_COD, which the deletion's audit row still
// carries. The voucher rule takes it from the origin's voucher header, which
// the deletion removed, and the audit row does not name the voucher's type,
// prefix and number apart: vouchers are left out.
bool borradosRevisables(std::int64_t tipo);

class Borrados {
public:
    // `conteo` gives the pending window and where the findings go.
    Borrados(const ReglaImporte& regla, const plataforma::Regional& regional, const Conteo& conteo);

    // Reads the type's 'D' audit rows in the range (both dates included);
    // with `soloFilas` (a restricted run), only the deletions among them, and
    // none at all when it names none. `comprobar` raises a stop asked for.
    void leer(bd::Conexion& DbCia, const std::string& tipo, const plataforma::Fecha& desde,
              const plataforma::Fecha& hasta, const std::vector<FilaBuscada>* soloFilas,
              const std::function<void()>& comprobar);

    // An 'I' or 'U' audit row of the run. One later than a document's last
    // deletion means the document came back: that row judges it, as the
    // report does, and the deletion is not looked at.
    void ver(const FilaAuditoria& fila);

    // Looks up every document whose last audit row in the range is a
    // deletion: the destination first (a deletion applied ends there), then
    // the origin, by the document's code and by its id. One the origin lacks
    // and the destination still holds is left over (`sobra`), or pending
    // when its deletion lies in the pending window. Counts into `resumen` and
    // hands the findings on as the run's other findings go.
    void juzgar(bd::Conexion& DbCia, bd::Conexion& DBEnvio, Resumen& resumen, const std::function<void()>& comprobar);

private:
    struct Borrado {
        std::string idDoc;
        std::string fecha;  // AUDI_FECHA as date text
        plataforma::FechaHora momento;
        bool volvio = false;  // a later 'I' or 'U' row of the same code
        std::optional<std::string> usuario, envio;  // AUDI_USUARIO, AUDI_ENVIO as read
    };
    bool enVentana(const plataforma::FechaHora& momento) const;
    void anotarHallazgo(Hallazgo h, Resumen& resumen) const;

    const ReglaImporte& regla_;
    const plataforma::Regional& regional_;
    const Conteo& conteo_;
    std::size_t leidas_ = 0;
    // The last deletion of each code (its bytes), in code order.
    std::map<std::string, Borrado> ultimos_;
};

}  // namespace autorep::conciliacion
