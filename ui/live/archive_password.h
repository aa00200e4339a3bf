// A PostgreSQL archive's password is never written to the settings file nor shown again: the
// archive text is stored without it, and the text as given (with the password) is kept in
// memory for the session, found again by the text without it.
#pragma once

#include <QString>

class QSettings;

namespace quilmar {

// The text without its password: postgresql://user:secret@host/db becomes
// postgresql://user@host/db, and a password=... query value is left out. Other texts as given.
QString WithoutArchivePassword(const QString& text);

// Keeps text (with its password, if any) for the session; returns the text without it.
QString RememberArchiveText(const QString& text);

// The text as given this session for the text without its password; the text itself when none.
QString RememberedArchiveText(const QString& withoutPassword);

// A settings store written before passwords were kept out of it: the archive's password goes
// to memory and the store keeps the text without it.
void MovePasswordOutOf(QSettings& store);

}  // namespace quilmar
