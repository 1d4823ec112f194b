#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "base/codepage.h"
#include "base/consiste.h"
#include "base/messages.h"
#include "base/refusals.h"

using namespace imq;

// Covers also the bytes that code page 1252 assigns no character (0x81, 0x8D, 0x8F, 0x90, 0x9D):
// the strict conversion (true) throws on a character without a byte, so each of them needs a
// character that maps back to it.
TEST(Codepage, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  // An int counter, since an unsigned char would wrap from 255 to 0 and the loop would not end.
  // Byte 0 is among them, so the conversions must go by length, not stop at a NUL.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string utf8 = cp1252ToUtf8(all);
  EXPECT_EQ(utf8ToCp1252(utf8, true), all);
}

TEST(Codepage, DegreeSignAndEuro) {
  // The literal is split because a hex escape takes every hex digit after it: in one piece,
  // \xB0Bim would be read as \xB0B followed by "im".
  EXPECT_EQ(cp1252ToUtf8("1\xB0"
                         "Bim"),
            "1\u00B0Bim");
  // 0x80 tells 1252 from Latin-1, where the same byte is a control character.
  EXPECT_EQ(cp1252ToUtf8("\x80"), "\u20AC");
  EXPECT_EQ(utf8ToCp1252("Importa\u00E7\u00E3o"), "Importa\xE7\xE3o");
  // One "?" for the whole character, though its UTF-8 is three bytes long.
  EXPECT_EQ(utf8ToCp1252("\u4E2D"), "?");
  EXPECT_THROW(utf8ToCp1252("\u4E2D", true), EDatabaseError);
  // 0xC3 opens a two-byte sequence that never ends: strict mode refuses malformed UTF-8 as well as
  // characters without a 1252 byte.
  EXPECT_THROW(utf8ToCp1252("\xC3", true), EDatabaseError);
}

TEST(Messages, KeysMatchWithoutRegardToCase) {
  TMessages m;
  // Each entry is "key|text", split at the bar.
  m.SetMessages({"Arq_Err|Caminho do arquivo inv\xE1lido", "Arq_Inf|Caminho do arquivo deve ser informado.",
                 "Parar|Parar importa\xE7\xE3o? "});
  EXPECT_EQ(m.Msg("Arq_INF"), "Caminho do arquivo deve ser informado.");
  EXPECT_EQ(m.Msg("arq_err"), "Caminho do arquivo inv\xE1lido");
  EXPECT_EQ(m.Msg("Parar"), "Parar importa\xE7\xE3o? ");  // the trailing blank is kept
  // An unknown key comes back as its own text, so a missing message still shows something.
  EXPECT_EQ(m.Msg("Nope"), "Nope");
}

namespace {
// Answers with a preset button and records what it was asked, so ShowMsg runs without a user.
struct Answering : IMessageDialog {
  int answer = mrNone;
  std::string lastText;
  int lastButtons = 0;
  int show(std::string_view text, TMsgDlgType, TMsgDlgButtons buttons, int) override {
    lastText = text;
    lastButtons = buttons;
    return answer;
  }
  void showError(std::string_view text) override { lastText = text; }
};
}  // namespace

TEST(Messages, ShowMsgGoesThroughTheInstalledDialog) {
  Answering dialog;
  dialog.answer = mrYes;
  // The dialog is a local, so the pointer installed here must be replaced before the test returns.
  // The checks in between are EXPECTs, which go on after a failure, so the restoring call is still
  // reached.
  IMessageDialog* previous = setMessageDialog(&dialog);
  TMessages m;
  m.SetMessages({"Parar|Parar importa\xE7\xE3o? "});
  EXPECT_EQ(m.ShowMsg("PARAR", TMsgDlgType::mtConfirmation, mbYes | mbNo, 0), mrYes);
  EXPECT_EQ(dialog.lastText, "Parar importa\xE7\xE3o? ");
  EXPECT_EQ(dialog.lastButtons, mbYes | mbNo);
  setMessageDialog(previous);
}

TEST(Consiste, EmptyString) {
  EXPECT_TRUE(EmptyString(""));
  EXPECT_TRUE(EmptyString("   \t"));
  EXPECT_FALSE(EmptyString("  x "));
  // 0xB0 is negative where char is signed, so a blank test such as c <= ' ' would wrongly take it
  // for white space.
  EXPECT_FALSE(EmptyString("\xB0"));
}

TEST(Consiste, MensErroRaisesWithTheText) {
  try {
    MensErro("O arquivo n\xE3o \xE9 v\xE1lido", true);
    FAIL() << "MensErro returned";
  } catch (const EMensErro& e) {
    EXPECT_STREQ(e.what(), "O arquivo n\xE3o \xE9 v\xE1lido");
  }
}

TEST(Consiste, CheckResultServ) {
  EXPECT_EQ(CheckResultServ(MakeResultOk(OleVariant(42)), true, 0), OleVariant(42));
  EXPECT_TRUE(CheckResultServ(MakeResultOk(), true, 0).isNull());
  try {
    CheckResultServ(MakeResultFail("duplicate key ABCD4"), true, 0);
    FAIL();
  } catch (const EServerResult& e) {
    EXPECT_STREQ(e.what(), "duplicate key ABCD4");
  }
  // A result that is no array, or an array that does not start with a boolean, counts as a failure
  // and is not handed on as data.
  EXPECT_THROW(CheckResultServ(OleVariant("junk"), true, 0), EServerResult);
  EXPECT_THROW(CheckResultServ(VarArrayOf({1, 2, 3}), true, 0), EServerResult);
  // With false as the second argument a failure gives null instead of raising, which the caller
  // cannot tell from a success without a value.
  EXPECT_TRUE(CheckResultServ(MakeResultFail("x"), false, 0).isNull());
}

// One case: a server result and what the exception raised for it must carry.
struct CodedRefusal {
  const char* name;
  OleVariant result;
  std::string shown;  // what() in the module's own language (1252)
  std::string code;
  std::vector<std::string> values;
};

TEST(Consiste, CheckResultServRendersACodedRefusalInTheClientsOwnText) {
  // The server's times are UTC; the client shows them in its own zone (here three hours behind).
  const char* zone = std::getenv("TZ");
  // Copied, because setenv may invalidate the pointer getenv returned. Afterwards zone serves only
  // to tell an unset TZ from an empty one.
  const std::string savedZone = zone ? zone : "";
  ::setenv("TZ", "BRT3", 1);
  ::tzset();
  // "BRT3" means a zone named BRT, three hours behind UTC and without summer time, so 13:20:05Z is
  // shown as 10:20:05 BRT.
  const std::string since = "2026-12-18T13:20:05Z";
  // The exception keeps the code and the values as sent, even when no text could be made from them
  // and with the time still in UTC, so a caller can act on them. Only the last case has neither,
  // since its third element holds numbers instead of texts.
  const CodedRefusal cases[] = {
      {"the lease, its time in local time with its zone",
       MakeResultFail("another import is running", refusal::kImportRunning,
                      {"10.0.0.7:50412", "COTAHIST_A2003.TXT", since}),
       "Outra importa\xE7\xE3o est\xE1 em andamento neste servidor desde 18/12/2026 10:20:05 BRT "
       "(cliente 10.0.0.7:50412, arquivo COTAHIST_A2003.TXT); nada foi apagado. Tente "
       "novamente quando ela terminar.",
       refusal::kImportRunning,
       {"10.0.0.7:50412", "COTAHIST_A2003.TXT", since}},
      {"a time that is none is shown as sent",
       MakeResultFail("another import is running", refusal::kImportRunning,
                      {"10.0.0.7:50412", "COTAHIST_A2003.TXT", "a while"}),
       "Outra importa\xE7\xE3o est\xE1 em andamento neste servidor desde a while "
       "(cliente 10.0.0.7:50412, arquivo COTAHIST_A2003.TXT); nada foi apagado. Tente "
       "novamente quando ela terminar.",
       refusal::kImportRunning,
       {"10.0.0.7:50412", "COTAHIST_A2003.TXT", "a while"}},
      {"a change's kind is shown in words",
       MakeResultFail("change 2: insert of PETR4 29/12/2003: the quote is stored already",
                      refusal::kQuoteExists, {"2", "insert", "PETR4", "2003", "12", "29"}),
       "A mudan\xE7"
       "a 2 do lote (inclus\xE3o) grava a cota\xE7\xE3o de PETR4 em 29/12/2003, que o "
       "servidor j\xE1 guarda; nada do lote foi gravado.",
       refusal::kQuoteExists,
       {"2", "insert", "PETR4", "2003", "12", "29"}},
      {"an unknown code says so, without the server's text",
       MakeResultFail("the moon is full", "moon-full", {"1"}),
       "O servidor de aplica\xE7\xE3o recusou a opera\xE7\xE3o (recusa \"moon-full\", que este "
       "programa n\xE3o sabe descrever; o servidor pode ser de outra vers\xE3o).",
       "moon-full",
       {"1"}},
      {"values that do not fit are as an unknown code",
       MakeResultFail("another import is running", refusal::kImportRunning, {"10.0.0.7:1"}),
       "O servidor de aplica\xE7\xE3o recusou a opera\xE7\xE3o (recusa \"import-running\", que "
       "este programa n\xE3o sabe descrever; o servidor pode ser de outra vers\xE3o).",
       refusal::kImportRunning,
       {"10.0.0.7:1"}},
      {"a refusal that is not texts is no code: a server older than the codes",
       VarArrayOf({false, "refused", VarArrayOf({1, 2})}),
       "refused",
       "",
       {}},
  };
  for (const CodedRefusal& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      CheckResultServ(c.result, true, 0);
      // ADD_FAILURE does not return as FAIL would, so the remaining cases run and TZ is restored
      // below.
      ADD_FAILURE() << "no refusal";
    } catch (const EServerResult& e) {
      EXPECT_EQ(std::string(e.what()), c.shown);
      EXPECT_EQ(e.code(), c.code);
      EXPECT_EQ(e.values(), c.values);
    }
  }
  if (zone)
    ::setenv("TZ", savedZone.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}
