/*
 * Checks that exceptions thrown by handlers end at the guard and reach the user as one message
 * each. A RecordingDialog collects the error texts, which the tests compare in order. The handlers
 * run directly through runGuarded, or from button clicks connected with connectHandler.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <stdexcept>

#include "host/widgets/buttonflat.h"
#include "host/widgets/guarded.h"
#include "host/widgets/tests/recordingdialog.h"

using namespace imq::widgets;

TEST(Guarded, AnExceptionIsShownOnceWithItsText) {
  RecordingDialog dialog;
  EXPECT_FALSE(runGuarded([] { throw imq::EMensErro("Caminho do arquivo inv\xE1lido"); }));
  EXPECT_FALSE(runGuarded([] { throw std::runtime_error("plain"); }));
  // A thrown value that is not an exception object has no text of its own, so the general message
  // is expected for it.
  EXPECT_FALSE(runGuarded([] { throw 42; }));
  EXPECT_TRUE(runGuarded([] {}));
  EXPECT_EQ(dialog.errors, (std::vector<std::string>{"Caminho do arquivo inv\xE1lido", "plain",
                                                     "Erro desconhecido."}));
}

TEST(Guarded, AHandlerThatThrowsLeavesTheEventLoopGoingOn) {
  RecordingDialog dialog;
  QWidget parent;
  TButtonFlat button(&parent, QStringLiteral("btfX"));
  button.setGeometry(0, 0, 60, 20);
  parent.show();
  int calls = 0;
  connectHandler(&button, &TButtonFlat::OnClick, [&] {
    ++calls;
    throw imq::EServerResult("server said no");
  });
  QTest::mouseClick(&button, Qt::LeftButton);
  // The second click shows that the connection and the event handling survived the first
  // exception: two calls, two messages.
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(dialog.errors, (std::vector<std::string>{"server said no", "server said no"}));
}

TEST(Guarded, AFailureInANestedHandlerIsShownByTheInnermostGuardOnly) {
  RecordingDialog dialog;
  QWidget parent;
  TButtonFlat outer(&parent, QStringLiteral("outer"));
  TButtonFlat inner(&parent, QStringLiteral("inner"));
  connectHandler(&inner, &TButtonFlat::OnClick, [] { throw imq::Exception("inner failed"); });
  bool outerWentOn = false;
  connectHandler(&outer, &TButtonFlat::OnClick, [&] {
    // The exception stops at the guard around the inner handler, so Click returns normally and the
    // next line runs. Were it to travel further, outerWentOn would stay false, or the message
    // would be recorded twice.
    inner.Click();  // runs inside this handler, as a click let through by a message pump does
    outerWentOn = true;
  });
  outer.Click();
  EXPECT_TRUE(outerWentOn);
  EXPECT_EQ(dialog.errors, std::vector<std::string>{"inner failed"});
}
