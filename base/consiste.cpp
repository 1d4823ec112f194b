#include "base/consiste.h"

#include "base/messages.h"
#include "base/translate.h"

namespace imq {

bool EmptyString(std::string_view text) {
  for (unsigned char c : text)
    if (c > ' ') return false;
  return true;
}

void MensErro(std::string_view text, bool raise) {
  if (raise) throw EMensErro(std::string(text));
  messageDialog().showError(text);
}

OleVariant CheckResultServ(const OleVariant& result, bool showError, int /*helpContext*/) {
  if (!result.isArray() || result.toArray().size() != 3 ||
      result.toArray()[0].kind() != OleVariant::Kind::Bool)
    throw EServerResult(trArg("Consiste",
                              "O servidor de aplicação devolveu um resultado malformado (%1)",
                              {result.describe()}));
  const auto& parts = result.toArray();
  if (parts[0].toBool()) return parts[2];
  std::string text = parts[1].kind() == OleVariant::Kind::Text
                         ? parts[1].toText()
                         : tr("Consiste", "falha desconhecida");
  if (!showError) return {};
  throw EServerResult(text);
}

OleVariant MakeResultOk(OleVariant payload) {
  return VarArrayOf({true, std::string(), std::move(payload)});
}

OleVariant MakeResultFail(std::string_view errorText) {
  return VarArrayOf({false, std::string(errorText), OleVariant()});
}

}  // namespace imq
