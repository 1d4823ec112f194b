#include "host/widgets/guarded.h"

#include <exception>
#include <string>

#include "base/messages.h"
#include "base/translate.h"

namespace imq::widgets {

void HandleException(std::string_view text) {
  if (text.empty()) {
    messageDialog().showError(tr("HandleException", "Erro desconhecido."));
    return;
  }
  messageDialog().showError(text);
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
      HandleException({});
    } catch (...) {
    }
  }
  return false;
}

}  // namespace imq::widgets
