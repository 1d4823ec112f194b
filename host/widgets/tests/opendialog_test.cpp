#include <gtest/gtest.h>

#include "host/widgets/opendialog.h"

using namespace imq::widgets;

namespace {

// Installs itself for its own lifetime and then puts the previous service back, so a test needs
// only a local variable.
struct AnsweringFileDialog : IFileDialogService {
  AnsweringFileDialog() : previous(setFileDialogService(this)) {}
  ~AnsweringFileDialog() override { setFileDialogService(previous); }
  std::optional<QString> getOpenFileName(QWidget*, const QString&, const QStringList& filters,
                                         const QString&) override {
    offered = filters;
    ++runs;
    return answer;
  }
  // Empty stands for a cancelled dialog.
  std::optional<QString> answer;
  QStringList offered;
  int runs = 0;
  IFileDialogService* previous;
};

struct FilterCase {
  const char* filter;
  QStringList expected;
};

class NameFilters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(NameFilters, EachEntryBecomesOneQtFilter) {
  TOpenDialog dialog("odgX");
  dialog.SetFilter(GetParam().filter);
  EXPECT_EQ(dialog.NameFilters(), GetParam().expected);
}

// A filter string alternates captions and patterns. In the second case "Texto" with "*.txt;*.csv"
// gives "Texto (*.txt *.csv)"; a caption that already shows its pattern is not given it twice, and
// a caption without a pattern yields no filter.
INSTANTIATE_TEST_SUITE_P(Filters, NameFilters,
                         ::testing::Values(FilterCase{"Documentos de Texto (*.txt)|*.txt",
                                                      {"Documentos de Texto (*.txt)"}},
                                           FilterCase{"Texto|*.txt;*.csv|Todos|*.*",
                                                      {"Texto (*.txt *.csv)", "Todos (*.*)"}},
                                           FilterCase{"", {}}, FilterCase{"Sem padr\xE3o", {}}));

TEST(OpenDialog, AChosenFileBecomesTheFileNameAndACancelChangesNothing) {
  AnsweringFileDialog files;
  TOpenDialog dialog("odgX");
  dialog.SetFilter("Documentos de Texto (*.txt)|*.txt");
  files.answer = QStringLiteral("/tmp/cota\u00E7\u00F5es.txt");
  EXPECT_TRUE(dialog.Execute(nullptr));
  // The literal is split because "e" is a hex digit and would be read as part of the \xF5 escape.
  EXPECT_EQ(dialog.FileName(),
            "/tmp/cota\xE7\xF5"
            "es.txt");
  EXPECT_EQ(files.offered, QStringList{QStringLiteral("Documentos de Texto (*.txt)")});
  files.answer.reset();
  EXPECT_FALSE(dialog.Execute(nullptr));
  EXPECT_EQ(dialog.FileName(),
            "/tmp/cota\xE7\xF5"
            "es.txt");
  EXPECT_EQ(files.runs, 2);
}

}  // namespace
