/*
 * Builds and unpacks the three-part results of server calls: a success flag, an error text, and
 * either the payload or the refusal's code with its values. The MakeResult functions pack what
 * CheckResultServ takes apart, so the order of the parts must stay the same in both. Failures
 * surface as exceptions, or as a dialog through MensErro.
 */
#include "base/consiste.h"

#include "base/debuglog.h"
#include "base/messages.h"
#include "base/refusals.h"
#include "base/translate.h"

namespace imq {

// Control characters count as blank too; unsigned bytes make accented letters count as text.
bool EmptyString(std::string_view text) {
  for (unsigned char c : text)
    if (c > ' ') return false;
  return true;
}

// Without raise it returns after showing the text, so the caller goes on.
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
  // A silenced refusal yields an empty variant, but a malformed result has already thrown above.
  if (!showError) return {};
  std::string code;
  std::vector<std::string> values;
  if (parts[2].isArray() && !parts[2].toArray().empty()) {
    bool texts = true;
    for (const OleVariant& v : parts[2].toArray())
      texts = texts && v.kind() == OleVariant::Kind::Text;
    // One value that is not text discards the code as well, and the server's text is then used.
    if (texts) {
      const auto& refusal = parts[2].toArray();
      code = refusal[0].toText();
      for (std::size_t i = 1; i < refusal.size(); ++i) values.push_back(refusal[i].toText());
    }
  }
  // The server's text is English, for its log: the user reads the client's own for the code.
  // A refusal without one (a server older than the codes) has nothing else to go on.
  if (!code.empty()) {
    std::string own = refusal::RefusalText(code, values);
    if (own.empty()) {
      // Logged before the user's text replaces it, or the server's reason would be lost.
      LogDebug("IMQ52800: the application server refused: " + text);
      own = refusal::UnknownRefusalText(code);
    }
    text = std::move(own);
  }
  throw EServerResult(text, std::move(code), std::move(values));
}

OleVariant MakeResultOk(OleVariant payload) {
  return VarArrayOf({true, std::string(), std::move(payload)});
}

OleVariant MakeResultFail(std::string_view errorText) {
  return VarArrayOf({false, std::string(errorText), OleVariant()});
}

OleVariant MakeResultFail(std::string_view text, std::string code,
                          std::vector<std::string> values) {
  // The code goes first, where CheckResultServ looks for it: code "X" with value "a" travels as
  // ["X", "a"].
  std::vector<OleVariant> refusal{OleVariant(std::move(code))};
  for (std::string& v : values) refusal.emplace_back(std::move(v));
  return VarArrayOf({false, std::string(text), OleVariant::array(std::move(refusal))});
}

}  // namespace imq
