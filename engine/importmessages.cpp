#include "engine/importmessages.h"

#include "host/core/codepage.h"

namespace imq::engine {

std::vector<std::string> importMessages() {
  // Written here in UTF-8, kept in 1252. The text of "Parar" ends with a blank.
  static const char* const rows[] = {
      "Arq_Err|Caminho do arquivo inválido",
      "Arq_Inf|Caminho do arquivo deve ser informado.",
      "Imp_Done|Importação concluida.",
      "Arq_Inv|O arquivo não é válido ou não possui todos os dados necessários.",
      "Importando|Importando dados...",
      "Imp_Canc|Importação finalizada pelo usuário.",
      "Parar|Parar importação? ",
  };
  std::vector<std::string> out;
  for (const char* row : rows) out.push_back(utf8ToCp1252(row, true));
  return out;
}

}  // namespace imq::engine
