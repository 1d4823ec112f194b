#include "host/widgets/guarded.h"

#include <exception>
#include <string>

#include "host/core/messages.h"

namespace imq::ui {

void HandleException(std::string_view text) {
  messageDialog().showError(text.empty() ? std::string_view("Erro desconhecido.") : text);
}

bool runGuarded(const std::function<void()>& fn) noexcept {
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    try {
      HandleException(e.what());
    } catch (...) {
      // The error dialog itself failed; there is nothing left to tell the user with.
    }
  } catch (...) {
    try {
      HandleException("Erro desconhecido.");
    } catch (...) {
    }
  }
  return false;
}

}  // namespace imq::ui
