// Legibility under every shipped skin: the contrast (WCAG 2) of the log's lines and of
// the main window's pictures against the background the skin gives them; the colour
// arithmetic itself.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>
#include <map>

#include "job_fixture.h"
#include "platform/contrast.h"
#include "settings/skins.h"

namespace melvaro {
namespace {

TEST(Contrast, LuminanceAndRatiosAsWcagDefinesThem) {
  EXPECT_DOUBLE_EQ(RelativeLuminance(Qt::black), 0.0);
  EXPECT_DOUBLE_EQ(RelativeLuminance(Qt::white), 1.0);
  EXPECT_DOUBLE_EQ(ContrastRatio(Qt::black, Qt::white), 21.0);
  EXPECT_DOUBLE_EQ(ContrastRatio(Qt::white, Qt::black), 21.0);
  EXPECT_DOUBLE_EQ(ContrastRatio(QColor("#15171a"), QColor("#15171a")), 1.0);
  struct TCase {
    const char* a;
    const char* b;
    double ratio;
  };
  // Ratios as the WCAG contrast checkers give them.
  for (const TCase& c : {TCase{"#767676", "#ffffff", 4.54},
                         {"#ff0000", "#ffffff", 4.00},
                         {"#0000ff", "#ffffff", 8.59},
                         {"#008000", "#ffffff", 5.14},
                         {"#000080", "#15171a", 1.12},
                         {"#777777", "#000000", 4.69}})
    EXPECT_NEAR(ContrastRatio(QColor(c.a), QColor(c.b)), c.ratio, 0.01) << c.a << " on " << c.b;
}

TEST(Contrast, AColourThatDoesNotReadIsMovedJustFarEnough) {
  struct TCase {
    const char* colour;
    const char* background;
  };
  for (const TCase& c : {TCase{"#ff0000", "#ffffff"},
                         {"#000080", "#15171a"},
                         {"#0000ff", "#15171a"},
                         {"#008000", "#16181c"},
                         {"#ffffff", "#ffffff"},
                         {"#000000", "#1e2126"},
                         {"#808080", "#777777"},
                         {"#e0a042", "#fbfcfd"}}) {
    SCOPED_TRACE(std::string(c.colour) + " on " + c.background);
    const QColor colour(c.colour), background(c.background);
    const QColor shown = ReadableOn(colour, background);
    EXPECT_GE(ContrastRatio(shown, background), kReadableContrast);
    // One channel step less towards black or white would not read.
    const QColor end = RelativeLuminance(shown) > RelativeLuminance(colour) ? Qt::white : Qt::black;
    auto back = [&](int from, int to) {
      return to == from ? to : to + (end == Qt::white ? -1 : 1);
    };
    const QColor nearer(back(colour.red(), shown.red()), back(colour.green(), shown.green()),
                        back(colour.blue(), shown.blue()));
    if (nearer != colour) EXPECT_LT(ContrastRatio(nearer, background), kReadableContrast + 0.05);
  }
  // Colours that read are kept as they are.
  for (const char* colour : {"#000080", "#008000", "#0000ff", "#1f2a37"})
    EXPECT_EQ(ReadableOn(QColor(colour), QColor("#ffffff")), QColor(colour)) << colour;
}

// The colour most of the widget's pixels have: its background.
QColor Background(QWidget* widget) {
  const QImage image = widget->grab().toImage();
  std::map<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
  QRgb most = 0;
  int count = -1;
  for (const auto& [rgb, n] : counts)
    if (n > count) std::tie(most, count) = std::tie(rgb, n);
  return QColor::fromRgb(most);
}

// The icon's opaque pixels that do not read on `background`, and how many opaque pixels
// it has.
std::pair<int, int> Unreadable(const QIcon& icon, const QSize& size, const QColor& background) {
  const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
  int opaque = 0, unreadable = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qAlpha(p) != 255) continue;
      ++opaque;
      if (ContrastRatio(QColor::fromRgb(p), background) < kReadableContrast) ++unreadable;
    }
  return {unreadable, opaque};
}

class SkinContrast : public test::JobTest {
 protected:
  void TearDown() override {
    UnloadSkin();
    JobTest::TearDown();
  }
};

// One window and one job dialog under each skin in turn: what a skin changes is drawn
// again in its colours.
TEST_F(SkinContrast, EveryLogColourAndPictureOfEveryShippedSkinReads) {
  InstallShippedSkins(Folder());
  Window().PrepareTask(TTask::Mp3Disc, "Melvaro V2.7 - Burn MP3 disc");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
  const std::pair<const char*, QColor> colours[] = {{"Navy", log_colour::Navy},
                                                    {"Green", log_colour::Green},
                                                    {"Blue", log_colour::Blue},
                                                    {"Red", log_colour::Red},
                                                    {"White", log_colour::White}};
  for (const auto& [name, colour] : colours)
    Form().AddLogLine(QString("a line in ") + name, colour);
  for (const QString& skin : ShippedSkinNames()) {
    SCOPED_TRACE(skin.toStdString());
    ASSERT_TRUE(LoadSkinFile(SkinFilePath(Folder(), skin)));
    QCoreApplication::processEvents();

    // The log's lines against the log's background.
    QTextEdit* memo = Form().Ui().memo1;
    memo->resize(400, 300);
    const QColor paper = Background(memo->viewport());
    const QTextDocument* document = memo->document();
    ASSERT_EQ(document->blockCount(), 5);
    for (int i = 0; i < 5; ++i) {
      const QColor shown =
          document->findBlockByNumber(i).begin().fragment().charFormat().foreground().color();
      EXPECT_GE(ContrastRatio(shown, paper), kReadableContrast)
          << colours[i].first << " " << shown.name().toStdString() << " on "
          << paper.name().toStdString();
      // A colour that reads already is shown as it is.
      if (ContrastRatio(colours[i].second, paper) >= kReadableContrast)
        EXPECT_EQ(shown, colours[i].second) << colours[i].first;
    }
    // The saved log keeps the lines' own colours.
    EXPECT_EQ(Form().LogLines()[3].second, log_colour::Red);

    // Every picture of the tool bars against its bar, of the menus against the menu.
    int pictures = 0;
    for (const QString& barName : Window().ToolBarOrder()) {
      QToolBar* bar = Window().ToolBar(barName);
      const QColor background = Background(bar);
      for (QAction* action : bar->actions()) {
        if (action->icon().isNull()) continue;
        const auto [unreadable, opaque] = Unreadable(action->icon(), bar->iconSize(), background);
        EXPECT_GT(opaque, 0) << action->objectName().toStdString();
        EXPECT_EQ(unreadable, 0) << action->objectName().toStdString() << " on "
                                 << background.name().toStdString();
        ++pictures;
      }
    }
    EXPECT_GE(pictures, 10);
    for (QMenu* menu : Window().findChildren<QMenu*>()) {
      const QColor background = Background(menu);
      const int side = menu->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, menu);
      for (QAction* action : menu->actions()) {
        if (action->icon().isNull()) continue;
        const auto [unreadable, opaque] = Unreadable(action->icon(), QSize(side, side), background);
        EXPECT_GT(opaque, 0) << action->objectName().toStdString();
        EXPECT_EQ(unreadable, 0) << menu->objectName().toStdString() << ": "
                                 << action->objectName().toStdString() << " on "
                                 << background.name().toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace melvaro
