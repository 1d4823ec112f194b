/*
 * Turns the history variants the server returns into HistoryRow values, and those into translated
 * UTF-8 text. historyRowsFrom checks each row's shape and converts its texts from 1252, so the
 * formatting functions work on checked rows. historyLines is the way out: it builds either one
 * historyLine per row or a table from historyHeaders and historyCells. Both forms take their
 * incomplete mark from HistoryRow::incomplete() and their last part from historyOutcomeAndNotes.
 */
#include "serverlink/importhistory.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "base/codepage.h"
#include "base/errors.h"
#include "base/refusals.h"
#include "base/translate.h"

namespace imq::serverlink {

namespace {

// The literal in each QT_TRANSLATE_NOOP has to equal this context, since a translation is looked
// up by context and source text together.
constexpr const char* kContext = "ImportHistory";
constexpr std::size_t kOldFields = 12;  // before the incomplete marker
constexpr std::size_t kFields = 13;

// The text in the user's language as UTF-8, with %1, %2... replaced by args (UTF-8).
std::string words(const char* sourceUtf8, std::initializer_list<std::string_view> args = {}) {
  return trUtf8(kContext, sourceUtf8, args);
}

// "1 lote" or "2 lotes".
std::string countWords(long long count, const char* singularUtf8, const char* pluralUtf8) {
  // Only exactly 1 takes the singular, so zero reads "0 lotes".
  return words(count == 1 ? singularUtf8 : pluralUtf8, {std::to_string(count)});
}

// Takes the whole row, not the offending field, so that the error describes everything that
// arrived.
[[noreturn]] void malformed(const OleVariant& row) {
  throw EServerResult(trArg(kContext,
                            QT_TRANSLATE_NOOP("ImportHistory",
                                              "O servidor de aplicação devolveu uma linha do "
                                              "histórico de outra forma (%1)"),
                            {row.describe()}));
}

// Null and empty text both become an empty string; any other kind rejects the row. The row is
// passed along only for the error message.
std::string textOrEmpty(const OleVariant& v, const OleVariant& row) {
  if (v.isNull()) return {};
  if (v.kind() != OleVariant::Kind::Text) malformed(row);
  return cp1252ToUtf8(v.toText());  // texts arrive in 1252, as every text in the module
}

// Unlike a text, a number may not be null: anything but an Int rejects the row.
long long integer(const OleVariant& v, const OleVariant& row) {
  if (v.kind() != OleVariant::Kind::Int) malformed(row);
  return static_cast<long long>(v.toInt());
}

// Characters, not bytes: the texts are UTF-8.
std::size_t width(const std::string& text) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "INÍCIO" is 7 bytes but
  // counts as 6.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

bool HistoryRow::incomplete() const {
  // The server's own marker wins over the estimate: a failed import with an empty incompleteFrom
  // counts as whole, for instance because a later one covered its period.
  if (serverMarksIncomplete) return !incompleteFrom.empty();
  return !clearedFrom.empty() && (outcome == "failed" || outcome == "cutoff");
}

std::string HistoryRow::incompleteSince() const {
  // Meaningful only while incomplete() is true: for a completed import in a twelve-element row
  // this still returns the clearing date.
  return serverMarksIncomplete ? incompleteFrom : clearedFrom;
}

HistoryRow historyRowFrom(const OleVariant& row) {
  // The size check guards the fixed indexes below: f[0] to f[11] exist in both accepted shapes,
  // f[12] only in the longer one.
  if (!row.isArray() || (row.toArray().size() != kFields && row.toArray().size() != kOldFields))
    malformed(row);
  const auto& f = row.toArray();
  HistoryRow r;
  r.id = integer(f[0], row);
  r.started = textOrEmpty(f[1], row);
  r.ended = textOrEmpty(f[2], row);
  r.client = textOrEmpty(f[3], row);
  r.fileName = textOrEmpty(f[4], row);
  r.clearedFrom = textOrEmpty(f[5], row);
  r.rowsRemoved = integer(f[6], row);
  r.batches = integer(f[7], row);
  r.inserted = integer(f[8], row);
  r.modified = integer(f[9], row);
  r.outcome = textOrEmpty(f[10], row);
  r.error = textOrEmpty(f[11], row);
  if (f.size() == kFields) {
    // Set even when the thirteenth element is null, which keeps "the server says it is whole"
    // apart from "the server does not say".
    r.serverMarksIncomplete = true;
    r.incompleteFrom = textOrEmpty(f[12], row);
  }
  return r;
}

std::vector<HistoryRow> historyRowsFrom(const OleVariant& payload) {
  if (!payload.isArray()) malformed(payload);
  std::vector<HistoryRow> rows;
  // One malformed row throws out of the loop, so the caller gets the full list or an exception,
  // never a part. An empty array gives an empty list.
  for (const OleVariant& row : payload.toArray()) rows.push_back(historyRowFrom(row));
  return rows;
}

std::string historyStartText(const HistoryRow& row) {
  return refusal::LocalTime(row.started, true);
}

std::string historyOutcomeText(const std::string& outcome) {
  if (outcome == "running") return words(QT_TRANSLATE_NOOP("ImportHistory", "em andamento"));
  if (outcome == "completed") return words(QT_TRANSLATE_NOOP("ImportHistory", "concluída"));
  if (outcome == "stopped")
    return words(QT_TRANSLATE_NOOP("ImportHistory", "interrompida pelo usuário"));
  if (outcome == "failed") return words(QT_TRANSLATE_NOOP("ImportHistory", "falhou"));
  if (outcome == "cutoff")
    return words(QT_TRANSLATE_NOOP("ImportHistory", "interrompida (a conexão caiu)"));
  // An outcome not known here is shown as the server sent it, untranslated.
  return outcome;
}

std::string historyFileText(const HistoryRow& row) {
  return row.fileName.empty() ? words(QT_TRANSLATE_NOOP("ImportHistory", "(arquivo sem nome)"))
                              : row.fileName;
}

std::string historyCause(const HistoryRow& row) {
  const std::string& text = row.error;
  // Trailing line ends and spaces are dropped first, or a text ending in a newline would yield an
  // empty last line. For "a\nbc\r\n", end is 3 (the c), start is 1, and substr(2, 2) gives "bc".
  // An empty or blank text has no such character and gives an empty cause.
  const std::size_t end = text.find_last_not_of("\r\n ");
  if (end == std::string::npos) return {};
  const std::size_t start = text.find_last_of('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end + 1 - (start == std::string::npos ? 0 : start + 1));
}

std::string historyOutcomeAndNotes(const HistoryRow& row) {
  std::string text = historyOutcomeText(row.outcome);
  if (row.incomplete())
    text += "  " + words(QT_TRANSLATE_NOOP("ImportHistory",
                                           "período incompleto desde %1: importe o arquivo "
                                           "novamente"),
                         {row.incompleteSince()});
  const std::string why = historyCause(row);
  // A completed import shows no cause even if its row carries an error text.
  if (!why.empty() && row.outcome != "completed") text += "  (" + why + ")";
  return text;
}

std::vector<std::string> historyHeaders() {
  // The order here and in historyCells must follow HistoryColumn: historyLines picks cells by
  // those indexes, and historyColumnIsCount decides the alignment from them.
  return {words(QT_TRANSLATE_NOOP("ImportHistory", "INÍCIO")),
          words(QT_TRANSLATE_NOOP("ImportHistory", "CLIENTE")),
          words(QT_TRANSLATE_NOOP("ImportHistory", "ARQUIVO")),
          words(QT_TRANSLATE_NOOP("ImportHistory", "APAGOU DESDE")),
          words(QT_TRANSLATE_NOOP("ImportHistory", "INSERIDOS")),
          words(QT_TRANSLATE_NOOP("ImportHistory", "ALTERADOS")),
          words(QT_TRANSLATE_NOOP("ImportHistory", "REMOVIDOS")),
          words(QT_TRANSLATE_NOOP("ImportHistory", "LOTES")),
          words(QT_TRANSLATE_NOOP("ImportHistory", "SITUAÇÃO"))};
}

std::vector<std::string> historyCells(const HistoryRow& r) {
  return {historyStartText(r),
          r.client.empty() ? "-" : r.client,
          historyFileText(r),
          r.clearedFrom.empty() ? "-" : r.clearedFrom,
          std::to_string(r.inserted),
          std::to_string(r.modified),
          std::to_string(r.rowsRemoved),
          std::to_string(r.batches),
          historyOutcomeAndNotes(r)};
}

std::string historyLine(const HistoryRow& r) {
  // Both prefixes are two characters wide, so marked and unmarked lines start their text in the
  // same column.
  std::string line = r.incomplete() ? "! " : "  ";
  line += historyStartText(r) + "  ";
  if (!r.client.empty()) line += r.client + "  ";
  line += historyFileText(r) + "  ";
  line += r.clearedFrom.empty()
              ? words(QT_TRANSLATE_NOOP("ImportHistory", "nada apagado"))
              : words(QT_TRANSLATE_NOOP("ImportHistory", "a partir de %1"), {r.clearedFrom});
  line += "  " + countWords(r.inserted, QT_TRANSLATE_NOOP("ImportHistory", "%1 inserido"),
                            QT_TRANSLATE_NOOP("ImportHistory", "%1 inseridos"));
  line += ", " + countWords(r.modified, QT_TRANSLATE_NOOP("ImportHistory", "%1 alterado"),
                            QT_TRANSLATE_NOOP("ImportHistory", "%1 alterados"));
  line += ", " + countWords(r.rowsRemoved, QT_TRANSLATE_NOOP("ImportHistory", "%1 removido"),
                            QT_TRANSLATE_NOOP("ImportHistory", "%1 removidos"));
  line += ", " + countWords(r.batches, QT_TRANSLATE_NOOP("ImportHistory", "%1 lote"),
                            QT_TRANSLATE_NOOP("ImportHistory", "%1 lotes"));
  line += "  " + historyOutcomeAndNotes(r);
  return line;
}

std::vector<std::string> historyLines(const std::vector<HistoryRow>& rows, bool table) {
  // Without rows the table form gives this single line too, with no header.
  if (rows.empty()) return {noHistoryText()};
  std::vector<std::string> lines;
  if (!table) {
    for (const HistoryRow& r : rows) lines.push_back(historyLine(r));
    return lines;
  }
  // The header takes cells[0], so cells[i] belongs to rows[i - 1] from here on.
  std::vector<std::vector<std::string>> cells{historyHeaders()};
  for (const HistoryRow& r : rows) cells.push_back(historyCells(r));
  // The last column is left as long as it is.
  std::vector<std::size_t> widths(kHistoryOutcome, 0);
  // Covers the header as well as the rows, and only the columns before kHistoryOutcome.
  for (const auto& line : cells)
    for (std::size_t c = 0; c < widths.size(); ++c) widths[c] = std::max(widths[c], width(line[c]));
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // The test i > 0 comes first because the header has no row behind it.
    const bool marked = i > 0 && rows[i - 1].incomplete();
    std::string line = marked ? "! " : "  ";
    for (std::size_t c = 0; c < widths.size(); ++c) {
      // The unsigned subtraction cannot wrap, as widths[c] is the maximum over these same cells.
      // Under "INSERIDOS" (9 characters) the count "479" gets six spaces, placed before it because
      // it is a count.
      const std::string pad(widths[c] - width(cells[i][c]), ' ');
      line += historyColumnIsCount(static_cast<int>(c)) ? pad + cells[i][c] : cells[i][c] + pad;
      line += "  ";
    }
    line += cells[i][kHistoryOutcome];
    lines.push_back(line);
  }
  return lines;
}

std::string noHistoryText() {
  return words(QT_TRANSLATE_NOOP("ImportHistory", "Nenhuma importação registrada."));
}

}  // namespace imq::serverlink
