// Skins: a ".mskn" skin is a Qt style sheet applied to the whole application. The
// program folder's Skins/ holds them; the skins Melvaro ships are put there when missing.
// A skin file that is missing, unreadable or damaged leaves the windows unskinned and
// says nothing.
#pragma once

#include <QString>
#include <QStringList>

namespace melvaro {

// The skin of a first run.
QString DefaultSkinName();
// The name that means "no skin".
QString NoSkinName();

QString SkinsFolder(const QString& programFolder);
QString SkinFilePath(const QString& programFolder, const QString& name);
// The skins shipped with the program ("devoir", "nocturne").
QStringList ShippedSkinNames();
// Copies each shipped skin into Skins/ when no file of its name is there (the folder is
// created when missing). Failures are silent: the skin then stays unavailable.
void InstallShippedSkins(const QString& programFolder);

// The skins list: "None", then every file of Skins/ (any extension) cut before its
// first "." (a name that starts with "." gives an empty entry), in name order.
QStringList SkinListEntries(const QString& programFolder);

// Whether `sheet` is a style sheet the skin engine takes: UTF-8 text, comments closed,
// braces balanced, and at least one rule.
bool SkinSheetIsSound(const QByteArray& sheet);
// Applies the skin file to every window; false (and the windows unskinned) when it is
// missing or damaged.
bool LoadSkinFile(const QString& path);
void UnloadSkin();
// The style sheet in use (empty when unskinned).
QString LoadedSkinSheet();

// Copies `from` to `to` unless `to` exists already. False when nothing was copied.
bool CopyFileWithoutOverwrite(const QString& from, const QString& to);

}  // namespace melvaro
