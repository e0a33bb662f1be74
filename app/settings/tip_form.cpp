/*
 * Installs the start-up tips, picks one and shows it in a dialog. ChooseTip reads the tips
 * profile, where Count gives the highest section number, and draws one of the existing numbered
 * sections through the supplied function. TTipForm builds its widgets, centres itself on the
 * primary screen and shows the chosen tip during construction. Its never-show box drives the
 * options dialog's tips box, and closing or finishing the dialog writes the options settings file
 * once per close.
 */
#include "settings/tip_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QVBoxLayout>

#include "common/program_files.h"
#include "settings/option_form.h"
#include "settings/profile.h"

namespace melvaro {

void InstallShippedTips(const QString& programFolder) {
  const QString target = TipsFilePath(programFolder);
  // An existing Tips.ini, possibly edited by the user, is kept as it is.
  if (QFileInfo::exists(target)) return;
  if (QFile::copy(QStringLiteral(":/tips/Tips.ini"), target)) {
    QFile::setPermissions(
        target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  }
}

TTip ChooseTip(const QString& tipsFile, const std::function<int(int)>& draw) {
  const TProfile file = TProfile::Load(tipsFile);
  const qint64 count = file.ReadInteger(QStringLiteral("Count"), QStringLiteral("Value"), 0);
  if (count <= 0) return {};
  // The sections 0 to N that the file holds; a draw among them never lands on a
  // number without a tip.
  QStringList held;
  // Sections 0 through Count inclusive are checked, and the scan stops at 100000 however large
  // Count is. For example, Count 3 with sections 0, 2 and 3 present gives three candidates.
  for (qint64 n = 0; n <= count && n <= 100000; ++n) {
    if (file.HasSection(QString::number(n))) held << QString::number(n);
  }
  // When no numbered section is found, the Count value itself names the section, and ReadString
  // falls back to its defaults if that section is missing. The draw result is clamped, so a draw
  // function that returns a value out of range still picks a held section.
  const QString section = held.isEmpty()
                              ? QString::number(count)
                              : held.at(std::clamp(draw(held.size()), 0, int(held.size()) - 1));
  return {
      file.ReadString(section, QStringLiteral("Title"), QStringLiteral("No title available.")),
      file.ReadString(section, QStringLiteral("Content"), QStringLiteral("No content available."))};
}

TTipForm::TTipForm(const QString& programFolder, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TTipForm"));
  setWindowTitle(tr("Everyday Tips"));
  setAccessibleName(windowTitle());
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  lbTitle = new QLabel;
  lbTitle->setObjectName(QStringLiteral("lbTitle"));
  QFont font = lbTitle->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.25);
  lbTitle->setFont(font);
  lbTitle->setWordWrap(true);
  auto* content = new QGroupBox(tr("Content"));
  content->setObjectName(QStringLiteral("gbContent"));
  content->setAccessibleName(content->title());
  mmContent = new QPlainTextEdit;
  mmContent->setObjectName(QStringLiteral("mmContent"));
  mmContent->setAccessibleName(tr("Content"));
  mmContent->setReadOnly(true);
  mmContent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->addWidget(mmContent);
  cbNeverShow = new QCheckBox(tr("Never show Everyday Tips when start-up"));
  cbNeverShow->setObjectName(QStringLiteral("cbNeverShow"));
  cbNeverShow->setAccessibleName(cbNeverShow->text());
  btnOK = new QPushButton(tr("&OK"));
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setAccessibleName(tr("OK"));
  btnOK->setDefault(true);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(cbNeverShow, 1);
  bottom->addWidget(btnOK);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbTitle);
  layout->addWidget(content, 1);
  layout->addLayout(bottom);
  resize(440, 280);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  // The options tips box is set to the opposite of never-show; nothing happens when no options
  // dialog is registered.
  connect(cbNeverShow, &QCheckBox::toggled, this, [](bool never) {
    if (TOptionForm* options = OptionForm()) options->cbDisplayTips->setChecked(!never);
  });
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

  ShowTip(ChooseTip(TipsFilePath(programFolder), [](int n) {
    return static_cast<int>(QRandomGenerator::global()->bounded(n));
  }));
}

void TTipForm::ShowTip(const TTip& tip) {
  lbTitle->setText(tip.title);
  lbTitle->setAccessibleName(tip.title);
  mmContent->setPlainText(tip.content);
}

// written_ stops a second write when both closeEvent and done run for one close, since the base
// closeEvent can reach done. done resets the flag afterwards, so the next close writes again.
void TTipForm::Closing() {
  if (written_) return;
  written_ = true;
  if (TOptionForm* options = OptionForm()) options->WriteSettingsFile();
}

void TTipForm::closeEvent(QCloseEvent* event) {
  Closing();
  QDialog::closeEvent(event);
}

void TTipForm::done(int result) {
  Closing();
  QDialog::done(result);
  written_ = false;
}

}  // namespace melvaro
