#pragma once
// Upgrades of the delivered files a per-user program folder holds copies of.
//
// An installed program keeps copies of its language files, the profile table "Profile.ADT" and
// the table template "file.new" in the per-user program folder (app/Global.h). A newer install
// delivers newer versions of them; a copy the user never changed is replaced by the newer one, a
// language file the user changed gets the newer sections and entries it lacks, and a changed
// profile table or template is kept (the user is told once where the newer one lies).
// "Kurim.ini" and "KURIMWIN.INI" are the user's own and never touched.
//
// Two lists in sha256sum's format ("<hex>  <name>") tell a copy as delivered from a changed one:
// - CopiesListName in the per-user folder: for each copy, the SHA-256 of the delivered file it
//   was last brought up to;
// - DeliveredListName in the installed folder: the SHA-256 of every version of these files this
//   and earlier versions delivered (for copies made before the per-user list existed).
#include <QList>
#include <QString>

constexpr const char* CopiesListName = "copies.sha256";
constexpr const char* DeliveredListName = "delivered.sha256";

// A changed copy kept although a newer delivered file exists.
struct KeptCopyNote {
    QString copy;  // the user's file
    QString newer; // the delivered one
};

// Brings the copies in `userFolder` up to the files delivered in `installedFolder` (both with a
// trailing "/"). Every file is written whole or not at all (a temporary file renamed over it).
// Returns what the user must be told: each kept copy once per delivered version.
QList<KeptCopyNote> RefreshDeliveredCopies(const QString& installedFolder,
                                           const QString& userFolder);
// The same for the folders in force (InstalledFolder, ProgramFolder); nothing for a program
// folder that is no install.
QList<KeptCopyNote> RefreshDeliveredCopies();

// The message for a kept copy, in the language in force.
QString KeptCopyText(const KeptCopyNote& note);
