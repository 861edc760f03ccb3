#pragma once
#include <exception>
#include <functional>
#include <string>

#include "app/avisador.h"
#include "platform/regional.h"
#include "platform/reloj.h"

namespace autorep::acceso {

// The application-wide handler of unhandled errors: one record in
// "\ERRORES.TXT" (date, time, origin user, the message exactly as carried,
// and after it the engine's or the system's own text when the message put it
// in the user's words), then one message box with the Spanish text. A log
// that cannot be written loses its record; the message is shown all the same.
// A message put in the user's words is shown as it is, without the lead-in
// for texts the translation does not know.
class ENoManejada {
public:
    ENoManejada(app::Avisador& avisador, const plataforma::Regional& regional, const plataforma::Reloj& reloj,
                std::function<std::string()> directorio, std::function<std::string()> usuario);

    void operator()(const std::string& mensaje, const std::string& original = {}) const;
    // An error caught by the caller: its message, and its original text if it has one.
    void operator()(const std::exception& error) const;
    // Only the record, for what the user need not be stopped for (a notice
    // from any thread).
    void anotar(const std::string& mensaje, const std::string& original = {}) const;

private:
    app::Avisador& avisador_;
    const plataforma::Regional& regional_;
    const plataforma::Reloj& reloj_;
    std::function<std::string()> directorio_;
    std::function<std::string()> usuario_;
};

}  // namespace autorep::acceso
