#include "engine/importmessages.h"

#include <string>

#include "base/translate.h"

namespace imq::engine {

std::vector<std::string> importMessages() {
  // The texts are translatable (context "msgPadrao"); the keys are not. Written here in UTF-8,
  // kept in 1252. The text of "Parar" ends with a blank.
  struct Row {
    const char* key;
    const char* text;
  };
  static const Row rows[] = {
      {"Arq_Err", QT_TRANSLATE_NOOP("msgPadrao", "Caminho do arquivo inválido")},
      {"Arq_Inf", QT_TRANSLATE_NOOP("msgPadrao", "Caminho do arquivo deve ser informado.")},
      {"Imp_Done", QT_TRANSLATE_NOOP("msgPadrao", "Importação concluida.")},
      {"Arq_Inv", QT_TRANSLATE_NOOP("msgPadrao",
                                    "O arquivo não é válido ou não possui todos os "
                                    "dados necessários.")},
      {"Importando", QT_TRANSLATE_NOOP("msgPadrao", "Importando dados...")},
      {"Imp_Canc", QT_TRANSLATE_NOOP("msgPadrao", "Importação finalizada pelo usuário.")},
      {"Parar", QT_TRANSLATE_NOOP("msgPadrao", "Parar importação? ")},
  };
  std::vector<std::string> out;
  out.reserve(std::size(rows));
  for (const Row& row : rows) out.push_back(row.key + ("|" + tr("msgPadrao", row.text)));
  return out;
}

}  // namespace imq::engine
