// The file's name reaches the file system as the user typed or chose it, while the screen keeps
// its 1252 text; and a file without trailer is imported only when the user says so.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "host/widgets/qtmessagedialog.h"
#include "host/widgets/uitext.h"
#include "quotes/tests/quotestestsupport.h"
#include "screen/tests/screenfixture.h"

using imq::screen::TfrmImportacao;

namespace {

const char* const kArqErr = "Caminho do arquivo inv\xE1lido";
const char* const kArqInv =
    "O arquivo n\xE3o \xE9 v\xE1lido ou n\xE3o possui todos os dados necess\xE1rios.";

class Paths : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    form = createScreen();
  }
  // A good quotes file at folder/name (UTF-8 names), with or without its trailer.
  QString writeFile(const char* folderUtf8, const char* nameUtf8, bool trailer = true) {
    const auto folder = dir.path() / std::filesystem::u8path(folderUtf8);
    std::filesystem::create_directories(folder);
    const std::vector<std::string> lines{imq::testing::HeaderLineText(),
                                         imq::testing::Quote{}.line()};
    const std::string bytes =
        trailer ? imq::testing::QuotesFileText(lines) : imq::testing::Crlf(lines);
    const auto file = folder / std::filesystem::u8path(nameUtf8);
    std::ofstream(file, std::ios::binary) << bytes;
    return QString::fromStdString(file.string());  // the file system spells it in UTF-8
  }
  // Presses Import; the one error shown, or empty.
  std::string importError() {
    dialog.errors.clear();
    form->sbtImportExport->Click();
    EXPECT_LE(dialog.errors.size(), 1u);
    return dialog.errors.empty() ? std::string() : dialog.errors.front();
  }
  // The file passed the path check and its scan: what stops the run is the server, which does
  // not listen here.
  void expectTheRunReachedTheServer(const std::string& error) {
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error, kArqErr);
    EXPECT_NE(error, kArqInv);
    EXPECT_NE(error.find("127.0.0.1"), std::string::npos) << error;
  }

  imq::testing::TempDir dir;
  TfrmImportacao* form = nullptr;
};

TEST_F(Paths, AnAccentedPathTypedOpensTheFileItNames) {
  const QString path = writeFile("Área de Trabalho", "cotações.txt");
  form->edtArquivo->setText(path);
  EXPECT_EQ(form->pathText(), imq::widgets::toCp1252(path));  // what the screen shows and compares
  EXPECT_EQ(form->fileSystemPath(), QFile::encodeName(path).toStdString());
  EXPECT_NE(form->fileSystemPath(), form->pathText());
  expectTheRunReachedTheServer(importError());
}

TEST_F(Paths, AnAccentedPathChosenInTheFileDialogOpensTheFileItNames) {
  const QString path = writeFile("Área de Trabalho/Ações", "março.txt");
  files.answer = path;
  form->btpArquivo->Click();
  EXPECT_EQ(form->edtArquivo->text(), path);
  EXPECT_EQ(form->fileSystemPath(), QFile::encodeName(path).toStdString());
  expectTheRunReachedTheServer(importError());
}

TEST_F(Paths, ANameThatCodePage1252CannotHoldIsNoFile) {
  const QString path = writeFile("行情", "quotes.txt");
  form->edtArquivo->setText(path);
  EXPECT_EQ(form->fileSystemPath(), "");
  EXPECT_EQ(importError(), kArqErr);
}

TEST_F(Paths, AFileWithoutTrailerIsImportedOnlyAfterYes) {
  form->edtArquivo->setText(writeFile("dados", "sem-trailer.txt", false));
  dialog.answer = imq::mrNo;
  EXPECT_EQ(importError(), "");
  ASSERT_EQ(dialog.shown.size(), 1u);
  EXPECT_NE(dialog.shown[0].find("trailer"), std::string::npos) << dialog.shown[0];
  EXPECT_EQ(dialog.lastType, imq::TMsgDlgType::mtConfirmation);
  EXPECT_EQ(dialog.lastButtons, imq::mbYes | imq::mbNo | imq::mbDefaultNo);
  EXPECT_EQ(form->importEngine().result().outcome, imq::engine::ImportResult::Outcome::None);
  EXPECT_TRUE(form->edtArquivo->isEnabled());

  dialog.answer = imq::mrYes;
  expectTheRunReachedTheServer(importError());  // Yes: on to the clearing
}

TEST_F(Paths, TheTrailerQuestionHasNoAsItsDefaultButton) {
  imq::widgets::QtMessageDialog qtDialog{form};
  imq::IMessageDialog* previous = imq::setMessageDialog(&qtDialog);
  form->edtArquivo->setText(writeFile("dados", "sem-trailer.txt", false));
  QString defaultButton;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    if (box->defaultButton()) defaultButton = box->defaultButton()->text();
    box->button(QMessageBox::No)->click();
  });
  form->sbtImportExport->Click();
  imq::setMessageDialog(previous);
  EXPECT_EQ(defaultButton, QMessageBox(QMessageBox::Question, {}, {}, QMessageBox::No)
                               .button(QMessageBox::No)
                               ->text());  // Return and Enter answer No
  EXPECT_EQ(form->importEngine().result().outcome, imq::engine::ImportResult::Outcome::None);
}

}  // namespace
