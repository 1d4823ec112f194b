/*
 * Turns whatever a handler throws into an error dialog, so no exception leaves runGuarded. When
 * showing the dialog throws as well, the failure goes to the log.
 */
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
    } catch (...) {  // the error dialog itself failed: the log is all that is left
      logDroppedFailure(std::string("the error dialog failed to show \"") + e.what() + "\"");
    }
  } catch (...) {
    try {
      // An exception outside std::exception offers no text, so the empty one makes HandleException
      // show its generic message.
      HandleException({});
    } catch (...) {
      logDroppedFailure("the error dialog failed to show an unknown error");
    }
  }
  return false;
}

}  // namespace imq::widgets
