// TOptionForm and Option.ini: every key read into its control, and written back from
// the controls in the file's order.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "burner/disc_burner.h"
#include "common/identity.h"
#include "common/program_files.h"
#include "platform/prompter.h"
#include "settings/color_swatch.h"
#include "settings/option_form.h"
#include "settings/profile.h"
#include "settings/skins.h"

namespace melvaro {
namespace {

// Section names of Option.ini, shared by the read and the write so both use the same spelling.
const QString kGeneral = QStringLiteral("General");
const QString kBurnMp3 = QStringLiteral("Burn MP3");
const QString kAudioCd = QStringLiteral("Burn Audio CD");
const QString kSound = QStringLiteral("Sound");
const QString kInterface = QStringLiteral("Interface");

// A colour key: an integer of 0x00BBGGRR; anything else takes the default.
QColor ReadColor(const TProfile& file, const QString& key, int64_t fallback) {
  // For example, a stored 0x1000000 or -5 falls outside 24 bits and gives the fallback's colour,
  // while 0x0000FF gives pure red.
  int64_t value = file.ReadInteger(kInterface, key, fallback);
  if (value < 0 || value > 0xFFFFFF) value = fallback;
  return ColorFromBgr(value);
}

// The Default/Custom pair of a sound: exclusive radios, Default when the file says
// neither (or both).
void ReadSoundPair(const TProfile& file, const QString& standardKey, const QString& customKey,
                   QRadioButton* standard, QRadioButton* custom) {
  const bool useDefault = file.ReadBool(kSound, standardKey, true);
  const bool useCustom = file.ReadBool(kSound, customKey, false);
  // For example DB=false with CB=true gives Custom, while DB=true with CB=true, or both false,
  // give Default. Exactly one radio of the pair ends up checked.
  if (useCustom && !useDefault) {
    custom->setChecked(true);
  } else {
    standard->setChecked(true);
  }
}

}  // namespace

QString TOptionForm::SettingsPath() const {
  return OptionFilePath(programFolder_);
}

void TOptionForm::ReadSettingsFile() {
  const TProfile file = TProfile::Load(SettingsPath());

  cbAutoEjectNoDisc->setChecked(
      file.ReadBool(kGeneral, QStringLiteral("Auto Eject_No Disc"), false));
  cbAutoEjectDone->setChecked(
      file.ReadBool(kGeneral, QStringLiteral("Auto Eject_Burn Erase Done"), true));
  cbExitProgram->setChecked(file.ReadBool(kGeneral, QStringLiteral("Exit Program"), false));
  cbCloseComputer->setChecked(file.ReadBool(kGeneral, QStringLiteral("Close Computer"), false));
  cbDisplayTips->setChecked(file.ReadBool(kGeneral, QStringLiteral("Display Tips"), true));
  cbDetectNewVersion->setChecked(
      file.ReadBool(kGeneral, QStringLiteral("Detect New Version"), false));
  // "Buffer" is the spin box's text; a value it cannot show gives the default.
  bool bufferOk = false;
  // Buffer is stored as text. For example "abc", or a number outside the spin box's
  // minimum..maximum, gives 6.
  const int buffer =
      file.ReadString(kGeneral, QStringLiteral("Buffer"), QStringLiteral("6")).toInt(&bufferOk);
  seBuffer->setValue(
      bufferOk && buffer >= seBuffer->minimum() && buffer <= seBuffer->maximum() ? buffer : 6);

  cbArchiveFiles->setChecked(file.ReadBool(kBurnMp3, QStringLiteral("ArchiveFiles"), false));
  cbImportSession->setChecked(file.ReadBool(kBurnMp3, QStringLiteral("ImportSession"), true));
  cbCloseTrack->setChecked(file.ReadBool(kBurnMp3, QStringLiteral("CloseTrack"), true));
  cbCloseDisc->setChecked(file.ReadBool(kBurnMp3, QStringLiteral("CloseDisc"), true));
  cbUnderrun->setChecked(file.ReadBool(kBurnMp3, QStringLiteral("Underrun Protection"), true));
  cbJoliet->setChecked(file.ReadBool(kBurnMp3, QStringLiteral("JolietFS"), true));
  cbBootable->setChecked(file.ReadBool(kBurnMp3, QStringLiteral("Bootable"), false));
  cbTestWrite->setChecked(file.ReadBool(kBurnMp3, QStringLiteral("TestWrite"), false));
  cbQuickSaveISO->setChecked(file.ReadBool(kBurnMp3, QStringLiteral("QuickSaveISO"), false));
  cbShowFiles->setChecked(file.ReadBool(kBurnMp3, QStringLiteral("ShowFiles"), false));
  cbVerify->setChecked(file.ReadBool(kBurnMp3, QStringLiteral("Verify"), true));
  cbIsoChecksum->setChecked(file.ReadBool(kBurnMp3, QStringLiteral("ISOChecksum"), true));
  cbPerformOPC->setChecked(file.ReadBool(kBurnMp3, QStringLiteral("PerformOPC"), false));
  // SessionNo defaults to -1, the last session, which SessionByte later turns into 255.
  edSessionNo->setText(
      file.ReadString(kBurnMp3, QStringLiteral("SessionNo"), QStringLiteral("-1")));
  edBootImage->setText(file.ReadString(kBurnMp3, QStringLiteral("BootImage")));
  cbRockRidge->setChecked(file.ReadBool(kBurnMp3, QStringLiteral("RockRidge"), true));
  // The stored boot mode is lower-cased and matched against the combo items' data. An unknown or
  // empty value selects the first item.
  const int mode =
      cmbBootMode->findData(file.ReadString(kBurnMp3, QStringLiteral("BootMode")).toLower());
  cmbBootMode->setCurrentIndex(mode < 0 ? 0 : mode);
  edEfiBootImage->setText(file.ReadString(kBurnMp3, QStringLiteral("EfiBootImage")));
  cbBootInfoTable->setChecked(file.ReadBool(kBurnMp3, QStringLiteral("BootInfoTable"), false));
  const qint64 loadSize = file.ReadInteger(kBurnMp3, QStringLiteral("BootLoadSize"), 4);
  // A load size outside the spin box's range falls back to 4.
  seBootLoadSize->setValue(loadSize >= seBootLoadSize->minimum() &&
                                   loadSize <= seBootLoadSize->maximum()
                               ? static_cast<int>(loadSize)
                               : 4);

  cbAudioTestWrite->setChecked(file.ReadBool(kAudioCd, QStringLiteral("Test Write"), false));
  cbBurnProof->setChecked(file.ReadBool(kAudioCd, QStringLiteral("Burn-Proof"), true));
  cbAudioJoliet->setChecked(file.ReadBool(kAudioCd, QStringLiteral("Joliet"), true));
  cbAudioDiscAtOnce->setChecked(file.ReadBool(kAudioCd, QStringLiteral("Disc-at-once"), false));
  cbAudioCdText->setChecked(file.ReadBool(kAudioCd, QStringLiteral("CD-Text"), true));
  const qint64 pause = file.ReadInteger(kAudioCd, QStringLiteral("Pause"), 2);
  // Only 0 through 10 is taken; any other Pause value gives 2.
  seAudioPause->setValue(pause >= 0 && pause <= 10 ? static_cast<int>(pause) : 2);
  // The default work folder is programFolder_/temp, the same fallback SettleWorkFolder uses.
  edWorkDir->setText(file.ReadString(kAudioCd, QStringLiteral("Work Dir"),
                                     programFolder_ + QStringLiteral("/temp")));
  // These two boxes are not read from the file: they are always set on, and WriteSettingsFile
  // stores neither.
  cbAudioCloseDisc->setChecked(true);
  cbAudioCloseSession->setChecked(true);

  cbSoundBurning->setChecked(file.ReadBool(kSound, QStringLiteral("Burning Done"), true));
  // Each event has an on/off key plus a Default/Custom pair; the sound file paths are read
  // separately below.
  ReadSoundPair(file, QStringLiteral("DB"), QStringLiteral("CB"), rbBurningDefault,
                rbBurningCustom);
  cbSoundErasing->setChecked(file.ReadBool(kSound, QStringLiteral("Erasing Done"), true));
  ReadSoundPair(file, QStringLiteral("DE"), QStringLiteral("CE"), rbErasingDefault,
                rbErasingCustom);
  cbSoundImage->setChecked(file.ReadBool(kSound, QStringLiteral("Build ISO Done"), true));
  ReadSoundPair(file, QStringLiteral("DI"), QStringLiteral("CI"), rbImageDefault, rbImageCustom);
  edSoundBurning->setText(file.ReadString(kSound, QStringLiteral("Sound_B")));
  edSoundErasing->setText(file.ReadString(kSound, QStringLiteral("Sound_E")));
  edSoundImage->setText(file.ReadString(kSound, QStringLiteral("Sound_I")));

  // One background kind: the first of Color, Gradian, Image that is set; Color when
  // none is.
  const bool color = file.ReadBool(kInterface, QStringLiteral("Color"), true);
  // Color wins whenever it is set. For example Color=false, Gradian=true, Image=true picks the
  // gradient, and all three false picks Color.
  const bool gradient = file.ReadBool(kInterface, QStringLiteral("Gradian"), false);
  const bool image = file.ReadBool(kInterface, QStringLiteral("Image"), false);
  (color || (!gradient && !image) ? rbColor : gradient ? rbGradient : rbImage)->setChecked(true);
  // The colour defaults are integers in 0x00BBGGRR order, converted by ColorFromBgr.
  swColor->SetColor(ReadColor(file, QStringLiteral("BK_Color"), 14653050));
  swTopColor->SetColor(ReadColor(file, QStringLiteral("BK_Start Color"), 10987431));
  swBottomColor->SetColor(ReadColor(file, QStringLiteral("BK_End Color"), 14145495));
  edBkImage->setText(file.ReadString(kInterface, QStringLiteral("BK_Image")));
  // A missing Skin key gives DefaultSkinName(); a key that is present but empty means no skin and
  // is kept as NoSkinName().
  skinName_ = file.ReadString(kInterface, QStringLiteral("Skin"), DefaultSkinName());
  if (skinName_.isEmpty()) skinName_ = NoSkinName();
}

// Builds a fresh profile from the controls in the file's section order, then adds the keys of the
// file on disk that it does not write, then saves. On a failed save it tells the user and returns
// false.
bool TOptionForm::WriteSettingsFile() {
  TProfile out;
  out.WriteBool(kGeneral, QStringLiteral("Auto Eject_No Disc"), cbAutoEjectNoDisc->isChecked());
  out.WriteBool(kGeneral, QStringLiteral("Auto Eject_Burn Erase Done"),
                cbAutoEjectDone->isChecked());
  out.WriteBool(kGeneral, QStringLiteral("Exit Program"), cbExitProgram->isChecked());
  out.WriteBool(kGeneral, QStringLiteral("Close Computer"), cbCloseComputer->isChecked());
  out.WriteBool(kGeneral, QStringLiteral("Display Tips"), cbDisplayTips->isChecked());
  out.WriteBool(kGeneral, QStringLiteral("Detect New Version"), cbDetectNewVersion->isChecked());
  // Buffer is written as the spin box's text, which ReadSettingsFile parses back with toInt.
  out.WriteString(kGeneral, QStringLiteral("Buffer"), seBuffer->text());

  out.WriteBool(kBurnMp3, QStringLiteral("ArchiveFiles"), cbArchiveFiles->isChecked());
  out.WriteBool(kBurnMp3, QStringLiteral("ImportSession"), cbImportSession->isChecked());
  out.WriteBool(kBurnMp3, QStringLiteral("CloseTrack"), cbCloseTrack->isChecked());
  out.WriteBool(kBurnMp3, QStringLiteral("CloseDisc"), cbCloseDisc->isChecked());
  out.WriteBool(kBurnMp3, QStringLiteral("Underrun Protection"), cbUnderrun->isChecked());
  out.WriteBool(kBurnMp3, QStringLiteral("JolietFS"), cbJoliet->isChecked());
  out.WriteBool(kBurnMp3, QStringLiteral("Bootable"), cbBootable->isChecked());
  out.WriteBool(kBurnMp3, QStringLiteral("TestWrite"), cbTestWrite->isChecked());
  out.WriteBool(kBurnMp3, QStringLiteral("QuickSaveISO"), cbQuickSaveISO->isChecked());
  out.WriteBool(kBurnMp3, QStringLiteral("ShowFiles"), cbShowFiles->isChecked());
  out.WriteBool(kBurnMp3, QStringLiteral("Verify"), cbVerify->isChecked());
  out.WriteBool(kBurnMp3, QStringLiteral("ISOChecksum"), cbIsoChecksum->isChecked());
  out.WriteBool(kBurnMp3, QStringLiteral("PerformOPC"), cbPerformOPC->isChecked());
  out.WriteString(kBurnMp3, QStringLiteral("SessionNo"), edSessionNo->text());
  out.WriteString(kBurnMp3, QStringLiteral("BootImage"), edBootImage->text());
  const TDiscBurner* burner = targets_.burner;
  // CacheSize comes from the engine when there is one, otherwise from the slider in bytes (6 gives
  // 6291456). ReadSettingsFile does not read this key back.
  out.WriteInteger(kBurnMp3, QStringLiteral("CacheSize"),
                   burner ? static_cast<qint64>(burner->CacheSize())
                          : static_cast<qint64>(tbBuffer->value()) * 1048576);
  out.WriteBool(kBurnMp3, QStringLiteral("RockRidge"), cbRockRidge->isChecked());
  // BootMode is written as the combo item's data, the form ReadSettingsFile matches when it reads
  // the key back.
  out.WriteString(kBurnMp3, QStringLiteral("BootMode"), BootMode());
  out.WriteString(kBurnMp3, QStringLiteral("EfiBootImage"), edEfiBootImage->text());
  out.WriteBool(kBurnMp3, QStringLiteral("BootInfoTable"), cbBootInfoTable->isChecked());
  out.WriteInteger(kBurnMp3, QStringLiteral("BootLoadSize"), seBootLoadSize->value());

  out.WriteBool(kAudioCd, QStringLiteral("Test Write"), cbAudioTestWrite->isChecked());
  out.WriteBool(kAudioCd, QStringLiteral("Burn-Proof"), cbBurnProof->isChecked());
  out.WriteBool(kAudioCd, QStringLiteral("Joliet"), cbAudioJoliet->isChecked());
  out.WriteBool(kAudioCd, QStringLiteral("Disc-at-once"), cbAudioDiscAtOnce->isChecked());
  out.WriteBool(kAudioCd, QStringLiteral("CD-Text"), cbAudioCdText->isChecked());
  out.WriteInteger(kAudioCd, QStringLiteral("Pause"), seAudioPause->value());
  out.WriteString(kAudioCd, QStringLiteral("Work Dir"), edWorkDir->text());

  out.WriteBool(kSound, QStringLiteral("Burning Done"), cbSoundBurning->isChecked());
  out.WriteBool(kSound, QStringLiteral("DB"), rbBurningDefault->isChecked());
  out.WriteBool(kSound, QStringLiteral("CB"), rbBurningCustom->isChecked());
  out.WriteBool(kSound, QStringLiteral("Erasing Done"), cbSoundErasing->isChecked());
  out.WriteBool(kSound, QStringLiteral("DE"), rbErasingDefault->isChecked());
  out.WriteBool(kSound, QStringLiteral("CE"), rbErasingCustom->isChecked());
  out.WriteBool(kSound, QStringLiteral("Build ISO Done"), cbSoundImage->isChecked());
  out.WriteBool(kSound, QStringLiteral("DI"), rbImageDefault->isChecked());
  out.WriteBool(kSound, QStringLiteral("CI"), rbImageCustom->isChecked());
  out.WriteString(kSound, QStringLiteral("Sound_B"), edSoundBurning->text());
  out.WriteString(kSound, QStringLiteral("Sound_E"), edSoundErasing->text());
  out.WriteString(kSound, QStringLiteral("Sound_I"), edSoundImage->text());

  out.WriteBool(kInterface, QStringLiteral("Color"), rbColor->isChecked());
  out.WriteBool(kInterface, QStringLiteral("Gradian"), rbGradient->isChecked());
  out.WriteBool(kInterface, QStringLiteral("Image"), rbImage->isChecked());
  // Colours are stored as 0x00BBGGRR integers, the same order ReadColor expects on the next read.
  out.WriteInteger(kInterface, QStringLiteral("BK_Color"), BgrFromColor(swColor->Color()));
  out.WriteInteger(kInterface, QStringLiteral("BK_Start Color"), BgrFromColor(swTopColor->Color()));
  out.WriteInteger(kInterface, QStringLiteral("BK_End Color"),
                   BgrFromColor(swBottomColor->Color()));
  out.WriteString(kInterface, QStringLiteral("BK_Image"), edBkImage->text());
  // skinName_ is written rather than the list's selection. Accept updates it only after a skin is
  // loaded or unloaded.
  out.WriteString(kInterface, QStringLiteral("Skin"), skinName_);

  // Keys of the old file that the dialog does not own ("Version", keys of newer
  // programs) are kept, after the dialog's keys of their section.
  const TProfile old = TProfile::Load(SettingsPath());
  for (const QString& section : old.Sections()) {
    for (const QString& key : old.Keys(section)) {
      // HasKey keeps the dialog's value for any key both sides hold, so an old value on disk never
      // overrides a control.
      if (!out.HasKey(section, key)) out.WriteString(section, key, old.ReadString(section, key));
    }
  }

  QString error;
  // The failure message goes to MessageOwner: the dialog while it is shown, otherwise the start
  // screen.
  if (out.Save(SettingsPath(), &error)) return true;
  Prompter().MessageBox(
      MessageOwner(),
      tr("The settings could not be saved; the previous settings are kept.\n%1").arg(error),
      tr("Information"), QMessageBox::Ok, QMessageBox::Warning);
  return false;
}

}  // namespace melvaro
