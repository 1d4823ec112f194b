/*
 * Turns the server's refusal codes and JSON-RPC error numbers into sentences in the user's
 * language. Two constant tables pair each code with a Portuguese source text. A refusal's lookup
 * checks the number of values, prepares those that need it (a change's kind, a time), translates
 * the sentence and only then inserts them. An empty result tells the caller that the code has no
 * row or that its values do not fit, and a separate text serves for naming such a code.
 */
#include "base/refusals.h"

#include <QDateTime>
#include <QString>

#include "base/translate.h"

namespace imq::refusal {

namespace {

// One row per refusal code. The lookup uses kind and time as positions without a range check, so
// neither may be greater than values.
struct Entry {
  const char* code;
  // The exact number of values the code must come with; any other number makes the lookup give up.
  std::size_t values;
  // The markers number the values in the order they arrive, not the order they are read in:
  // kLaterQuotes gets year, month and day as %1, %2 and %3 and writes %3/%2/%1.
  const char* text;  // the module's Portuguese, %1.. the values
  // The value that names a change's kind (1-based), translated before it is inserted; 0: none.
  std::size_t kind = 0;
  // The value that is a time in ISO 8601 (1-based), shown in the user's local time; 0: none.
  std::size_t time = 0;
};

// Must stay equal to the "Refusal" written out in the QT_TRANSLATE_NOOP marks: Qt's tools file the
// texts under that literal, and the lookups at run time use this constant.
constexpr const char* kContext = "Refusal";

// clang-format off
const Entry kEntries[] = {
    {kImportRunning, 3, QT_TRANSLATE_NOOP("Refusal",
        "Outra importação está em andamento neste servidor desde %3 (cliente %1, arquivo %2); "
        "nada foi apagado. Tente novamente quando ela terminar."), 0, 3},
    {kLeaseLost, 0, QT_TRANSLATE_NOOP("Refusal",
        "A importação perdeu a sua vez no servidor: a conexão dele com o banco de dados caiu "
        "durante a importação, e nada mais dela será gravado. Importe o arquivo novamente.")},
    {kLeaseNotHeld, 0, QT_TRANSLATE_NOOP("Refusal",
        "O servidor não gravou os dados: esta importação não tem mais a vez no servidor (ela "
        "terminou, ou outra importação tomou a vez); nada deles foi gravado. Importe o arquivo "
        "novamente.")},
    {kLaterQuotes, 6, QT_TRANSLATE_NOOP("Refusal",
        "O servidor guarda cotações até %3/%2/%1, depois do fim deste arquivo (%6/%5/%4), que "
        "a importação apagaria; nada foi apagado.")},
    {kClearingDate, 3, QT_TRANSLATE_NOOP("Refusal",
        "A data a partir da qual apagar as cotações não é válida (dia \"%3\", mês \"%1\", ano "
        "\"%2\": o mês vai de 01 a 12, o dia deve existir no mês e o ano tem 4 dígitos); nada "
        "foi apagado.")},
    {kChangeDate, 5, QT_TRANSLATE_NOOP("Refusal",
        "A mudança %1 do lote (%2) traz uma data que não é válida (dia \"%5\", mês \"%4\", ano "
        "\"%3\"); nada do lote foi gravado."), 2},
    {kQuoteExists, 6, QT_TRANSLATE_NOOP("Refusal",
        "A mudança %1 do lote (%2) grava a cotação de %3 em %6/%5/%4, que o servidor já "
        "guarda; nada do lote foi gravado."), 2},
    {kQuoteMissing, 6, QT_TRANSLATE_NOOP("Refusal",
        "A mudança %1 do lote (%2) se refere à cotação de %3 em %6/%5/%4, que o servidor não "
        "guarda; nada do lote foi gravado."), 2},
    {kTextTooLong, 4, QT_TRANSLATE_NOOP("Refusal",
        "Na mudança %1 do lote (%2), o campo %3 passa de %4 bytes; nada do lote foi gravado."), 2},
    {kTextNot1252, 3, QT_TRANSLATE_NOOP("Refusal",
        "Na mudança %1 do lote (%2), o campo %3 tem caracteres fora da página de código 1252; "
        "nada do lote foi gravado."), 2},
    {kChangeValue, 3, QT_TRANSLATE_NOOP("Refusal",
        "Na mudança %1 do lote (%2), o campo %3 não tem um valor que o servidor possa gravar; "
        "nada do lote foi gravado."), 2},
    {kChangeMalformed, 2, QT_TRANSLATE_NOOP("Refusal",
        "A mudança %1 do lote (%2) não traz os campos do lote; nada do lote foi gravado."), 2},
    {kChangeFailed, 3, QT_TRANSLATE_NOOP("Refusal",
        "A mudança %1 do lote (%2) falhou no banco de dados do servidor: %3. Nada do lote foi "
        "gravado."), 2},
    {kEarlierPacketFailed, 0, QT_TRANSLATE_NOOP("Refusal",
        "O lote de mudanças não foi gravado: um lote enviado antes dele nesta importação "
        "falhou.")},
    {kPacketMalformed, 0, QT_TRANSLATE_NOOP("Refusal",
        "O lote de mudanças enviado ao servidor está malformado; nada foi gravado.")},
    {kPacketFields, 0, QT_TRANSLATE_NOOP("Refusal",
        "Os campos do lote de mudanças enviado ao servidor não são os das cotações; nada foi "
        "gravado.")},
    {kHistoryMalformed, 0, QT_TRANSLATE_NOOP("Refusal",
        "O registro da importação enviado ao servidor está malformado.")},
    {kFileNameTooLong, 2, QT_TRANSLATE_NOOP("Refusal",
        "O nome do arquivo tem %1 bytes; o servidor registra nomes de até %2.")},
    {kFileNameFolders, 1, QT_TRANSLATE_NOOP("Refusal",
        "O servidor registra o nome do arquivo sem as pastas, não \"%1\".")},
    {kFileNameControl, 0, QT_TRANSLATE_NOOP("Refusal",
        "O nome do arquivo tem caracteres de controle.")},
    {kHistoryLimit, 2, QT_TRANSLATE_NOOP("Refusal",
        "O número de linhas do histórico deve ser de 1 a %2, não %1.")},
    {kStoreFailed, 2, QT_TRANSLATE_NOOP("Refusal",
        "O banco de dados do servidor de aplicação (%1) falhou: %2")},
    {kStoreFull, 1, QT_TRANSLATE_NOOP("Refusal",
        "O banco de dados do servidor de aplicação (%1) está cheio: não há espaço no disco dele "
        "para gravar.")},
    {kServerFailed, 1, QT_TRANSLATE_NOOP("Refusal",
        "O servidor de aplicação falhou: %1")},
    {kMethodUnknown, 0, QT_TRANSLATE_NOOP("Refusal",
        "O servidor de aplicação não oferece esta operação; ele pode ser de uma versão anterior.")},
};

// The JSON-RPC errors a server answers with: what went wrong, to follow "the server refused the
// call:" (their numbers are the wire's, protocol/protocolerror.h).
struct RpcEntry {
  int code;
  const char* text;
};

// These texts start in lower case and have no full stop because they continue a sentence; a new
// row should do the same.
const RpcEntry kRpcEntries[] = {
    {-32700, QT_TRANSLATE_NOOP("Refusal",
        "o servidor não conseguiu ler a mensagem enviada (não é JSON válido)")},
    {-32600, QT_TRANSLATE_NOOP("Refusal",
        "a mensagem enviada não é um pedido válido ou passa do tamanho máximo que o servidor "
        "aceita (max-frame)")},
    {-32601, QT_TRANSLATE_NOOP("Refusal",
        "o servidor não oferece esta operação; ele pode ser de uma versão anterior")},
    {-32602, QT_TRANSLATE_NOOP("Refusal",
        "o servidor não aceitou os argumentos da operação")},
    {-32603, QT_TRANSLATE_NOOP("Refusal", "o servidor teve um erro interno")},
    {-32000, QT_TRANSLATE_NOOP("Refusal",
        "o servidor não pode atender agora: o banco de dados dele está fora do ar")},
    {-32001, QT_TRANSLATE_NOOP("Refusal", "o servidor não oferece o objeto pedido")},
    {-32002, QT_TRANSLATE_NOOP("Refusal",
        "o servidor recebeu uma chamada antes de a conexão se ligar ao objeto dele")},
    {-32003, QT_TRANSLATE_NOOP("Refusal",
        "o servidor já atende o número máximo de conexões")},
    {-32004, QT_TRANSLATE_NOOP("Refusal",
        "o servidor recusou o token de acesso apresentado (ou a falta dele)")},
};
// clang-format on

std::string kindText(const std::string& kind) {
  // A kind other than these three is returned as it came, so the sentence still shows what the
  // server sent.
  if (kind == "insert") return tr(kContext, QT_TRANSLATE_NOOP("Refusal", "inclusão"));
  if (kind == "modify") return tr(kContext, QT_TRANSLATE_NOOP("Refusal", "alteração"));
  if (kind == "delete") return tr(kContext, QT_TRANSLATE_NOOP("Refusal", "exclusão"));
  return kind;
}

// %1..%9 of pattern replaced by the values.
std::string filled(const std::string& pattern, const std::vector<std::string>& values) {
  // The pattern is read once from left to right and inserted values are not read again, so a
  // percent sign in a file name does no harm. Pattern "%1: %2" with values "a%2" and "b" gives
  // "a%2: b".
  std::string out;
  out.reserve(pattern.size() + 64);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // A marker is a percent sign and one digit from 1 to 9, so "%10" is the first value followed
    // by a zero. The length test keeps a percent sign at the very end from reading past the text.
    if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      const auto n = static_cast<std::size_t>(pattern[i + 1] - '1');
      // A marker without a value stays in the text: with two values, "%3" comes out as "%3".
      if (n < values.size()) {
        out += values[n];
        // Skips the marker's digit; the loop's own step then moves past it, and continue keeps the
        // percent sign from being copied.
        ++i;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::string LocalTime(const std::string& iso, bool withZone) {
  // A time ending in Z is read as UTC, one without an offset as local time already. So 12:00:00Z
  // shows as 09:00:00 where the clock is three hours behind UTC.
  const QDateTime t = QDateTime::fromString(QString::fromStdString(iso), Qt::ISODate);
  // A text that is no ISO time is handed back unchanged, so the user still sees what the server
  // sent.
  if (!t.isValid()) return iso;
  return t.toLocalTime()
      .toString(withZone ? QStringLiteral("dd/MM/yyyy HH:mm:ss t")
                         : QStringLiteral("dd/MM/yyyy HH:mm:ss"))
      .toStdString();
}

std::string RefusalText(std::string_view code, const std::vector<std::string>& values) {
  for (const Entry& entry : kEntries) {
    if (code != entry.code) continue;
    // Too few values would leave markers in the sentence and too many would mean another layout,
    // so both count as a refusal that cannot be described.
    if (values.size() != entry.values) return {};
    // The caller's values are constant, so the two that may be reworded are changed in a copy.
    std::vector<std::string> shown = values;
    // Positions count from 1, the vector from 0: kQuoteExists has kind 2, so shown[1] turns from
    // "insert" into "inclusão" or its translation.
    if (entry.kind) shown[entry.kind - 1] = kindText(shown[entry.kind - 1]);
    if (entry.time) shown[entry.time - 1] = LocalTime(shown[entry.time - 1], true);
    // The sentence is translated with its markers still in place, because the translation is
    // looked up by the source text; once filled in, it would match no entry.
    return filled(tr(kContext, entry.text), shown);
  }
  return {};
}

// The raw code goes into the sentence, as it is the one clue left when no row describes it.
std::string UnknownRefusalText(std::string_view code) {
  return trArg(kContext,
               QT_TRANSLATE_NOOP("Refusal",
                                 "O servidor de aplicação recusou a operação (recusa \"%1\", que "
                                 "este programa não sabe descrever; o servidor pode ser de "
                                 "outra versão)."),
               {code});
}

// Lists the rows in table order, with kind and time as stored: counted from 1, and 0 for none.
std::vector<RefusalInfo> KnownRefusals() {
  std::vector<RefusalInfo> out;
  for (const Entry& entry : kEntries)
    out.push_back({entry.code, entry.values, entry.kind, entry.time});
  return out;
}

std::string RpcErrorText(int code) {
  for (const RpcEntry& entry : kRpcEntries)
    if (entry.code == code) return tr(kContext, entry.text);
  // A number without a row is still named, so this never returns empty for it: -32050 gives "erro
  // -32050 do protocolo" before translation.
  return trArg(kContext, QT_TRANSLATE_NOOP("Refusal", "erro %1 do protocolo"),
               {std::to_string(code)});
}

// Read from the same table that RpcErrorText searches, so a new row shows up in both.
std::vector<int> KnownRpcErrors() {
  std::vector<int> out;
  for (const RpcEntry& entry : kRpcEntries) out.push_back(entry.code);
  return out;
}

}  // namespace imq::refusal
