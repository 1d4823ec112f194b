/*
 * Tests the flat button, the glyph strips and the search button built on them. Captions and hints
 * go in as code page bytes and are compared both as bytes and as the Unicode text Qt shows. Clicks
 * are made in two ways, by simulated mouse and by calling Click, because a disabled button treats
 * them differently. The glyph tests check the raw images first and then the icon a button makes
 * from one.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "host/widgets/btnpesquisa.h"
#include "host/widgets/buttonflat.h"
#include "host/widgets/glyphs.h"
#include "host/widgets/tests/qtprint.h"

using namespace imq::widgets;

TEST(ButtonFlat, CaptionIsKeptAsCodePageBytesAndShownAsUnicode) {
  QWidget parent;
  TButtonFlat button(&parent, QStringLiteral("btfX"));
  EXPECT_EQ(button.objectName(), QStringLiteral("btfX"));
  // The bytes E7 and E3 are ç and ã in code page 1252. The getter must return them unchanged while
  // text() holds the converted form.
  button.SetCaption("Importa\xE7\xE3o >>");
  EXPECT_EQ(button.Caption(), "Importa\xE7\xE3o >>");
  EXPECT_EQ(button.text(), QStringLiteral("Importação >>"));
  EXPECT_TRUE(button.Flat());
  EXPECT_EQ(button.toolButtonStyle(), Qt::ToolButtonTextOnly);
}

TEST(ButtonFlat, ClickFromCodeRunsEvenWhenDisabledButTheUserCannotPressIt) {
  QWidget parent;
  TButtonFlat button(&parent, QStringLiteral("btfX"));
  button.setGeometry(0, 0, 80, 20);
  parent.show();
  QSignalSpy clicks(&button, &TButtonFlat::OnClick);
  button.setEnabled(false);
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 0);
  // The count goes from 0 to 1 here although the button is still disabled: Click doesn't depend on
  // the enabled state, as the mouse does.
  button.Click();
  EXPECT_EQ(clicks.count(), 1);
  button.setEnabled(true);
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 2);
}

TEST(ButtonFlat, HintAndShowHint) {
  QWidget parent;
  TButtonFlat button(&parent, QStringLiteral("btfX"));
  button.SetHint("Pesquisar");
  EXPECT_EQ(button.Hint(), "Pesquisar");
  EXPECT_EQ(button.toolTip(), QStringLiteral("Pesquisar"));
  button.SetShowHint(false);
  EXPECT_TRUE(button.toolTip().isEmpty());
  // Switching the hint off empties the tooltip only; the stored hint stays.
  EXPECT_EQ(button.Hint(), "Pesquisar");
}

TEST(Glyphs, StripsHaveTheStatedSizesAndDepths) {
  QImage search = searchGlyph();
  EXPECT_EQ(search.size(), QSize(32, 16));
  EXPECT_EQ(search.depth(), 32);
  EXPECT_TRUE(search.hasAlphaChannel());
  for (const QImage& strip : {importGlyph(), exportGlyph()}) {
    EXPECT_EQ(strip.size(), QSize(32, 16));
    // Indexed8 uses a whole byte for each pixel, so the 16-colour limit shows in the size of the
    // colour table and not in the format.
    EXPECT_EQ(strip.format(), QImage::Format_Indexed8);
    EXPECT_LE(strip.colorCount(), 16);
  }
  EXPECT_EQ(helpGlyph().size(), QSize(32, 16));
}

TEST(Glyphs, TheSecondImageIsTheDisabledPicture) {
  QWidget parent;
  TButtonFlat button(&parent, QStringLiteral("sbtX"));
  // Two glyphs in a 32 by 16 strip make pictures of 16 by 16, the left one for the normal state
  // and the right one for the disabled state.
  button.SetGlyph(importGlyph(), 2);
  EXPECT_EQ(button.NumGlyphs(), 2);
  EXPECT_EQ(button.iconSize(), QSize(16, 16));
  EXPECT_EQ(button.toolButtonStyle(), Qt::ToolButtonIconOnly);
  QImage normal = button.icon().pixmap(16, 16, QIcon::Normal).toImage();
  QImage disabled = button.icon().pixmap(16, 16, QIcon::Disabled).toImage();
  EXPECT_EQ(normal.size(), QSize(16, 16));
  EXPECT_NE(normal, disabled);
  // The key colour of the 16-colour strip became transparent.
  EXPECT_EQ(qAlpha(normal.pixel(0, 15)), 0);
}

TEST(BtnPesquisa, StartsWithTheSearchGlyphAndHandsTheFocusBackToItsEdit) {
  QWidget parent;
  QLineEdit edit(&parent);
  TBtnPesquisa button(&parent, QStringLiteral("btpX"));
  EXPECT_EQ(button.NumGlyphs(), 2);
  EXPECT_EQ(button.Glyph().size(), QSize(32, 16));
  button.SetAssociate(&edit);
  EXPECT_EQ(button.Associate(), &edit);
  parent.show();
  // The button takes the focus first, so that finding it on the edit afterwards proves it was
  // moved.
  button.setFocus();
  button.Click();
  QCoreApplication::processEvents();
  // Asking the parent for its focus widget works even if the test window isn't the active one,
  // where the application-wide focus widget could be null.
  EXPECT_EQ(parent.focusWidget(), &edit);
}
