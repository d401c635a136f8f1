#pragma once

#include <QString>
#include <QStringList>

// The program folder: VORNIX_HOME when set, otherwise the folder of the running executable.
// Always ends without a separator; use programFile() to name a file inside it.
QString programFolder();
QString programFile(const QString& name);

// The file a system package installs beside the executable. Its presence means the
// executable's folder belongs to the package manager: not writable, updated by it.
inline constexpr const char* packageMarkerName = "vornix-package";

// Whether the executable at that path was installed by a system package (the marker beside it).
bool isPackageInstall(const QString& executable);

// The per-user folder of a package install: $XDG_DATA_HOME/vornix, by default
// ~/.local/share/vornix.
QString userDataFolder();

// Fills a per-user program folder from the installed program folder: every report template
// (*.vxr) and the templates' README that the folder lacks, and the help documents vornix.pdf
// and vornix.html when missing or older than the installed ones. A template already there is the trader's
// and is never replaced; the database and the settings files are never touched. Creates the
// folder when missing. Returns the names copied; throws std::runtime_error with a Czech message
// naming the file when the folder or a file cannot be written.
QStringList fillUserFolder(const QString& installed, const QString& userFolder);

// The program INI file: in the program folder, named after the executable with ".INI".
QString programIniFile();
