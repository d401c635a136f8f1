#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Everything the update check needs: the server, the fixed names on it, and where the files go.
struct UpdateCheckParams {
    QString host;
    QString port = QStringLiteral("21");
    QString user;
    QString password;
    bool passive = true;
    QString folder = QStringLiteral("quenby/eet");
    QString versionFile = QStringLiteral("setupvornixnv.ver");
    QString installer = QStringLiteral("setupvornixnv.exe");
    int timeoutSeconds = 60;    // each FTP operation
    QString programDir;         // verze.log here, the FTP log in ../ftplog
    QString downloadDir;        // the downloaded version file and installer
    QString executable;         // its last-write time is the local version
    std::function<void()> pump; // lets window messages run while the client waits
};

// What the update check found.
enum class UpdateResult {
    Newer,        // a newer installer was downloaded
    NothingNewer, // the server's version is not later than the program's
    Failed        // a step failed
};

struct UpdateCheckOutcome {
    UpdateResult result = UpdateResult::NothingNewer;
    QStringList log; // the FTP log as written
    QString localVersion;
    QString serverVersion;
    QString installerPath; // the complete installer (result Newer only)
    QString problem;       // for the operator: a newer installer whose download could not be verified
    // Result Failed: the failed step's reason (the FTP client's error text or the server's reply),
    // and whether the server could not be reached at all (no name, no connection, no answer).
    QString failure;
    bool unreachable = false;
};

// The FTP exchange: log in, change to the folder, "TYPE I", fetch the version file, compare it
// with the executable's time stamp and, when the server's is later, fetch the installer. Files
// are written under a temporary name and renamed only when complete. Writes "verze.log" when
// the version file arrived and always the FTP log "<programDir>/../ftplog/vtarvel.log".
UpdateCheckOutcome runUpdateCheck(const UpdateCheckParams& params);

// The FTP log's place for a program folder: the folder "ftplog" beside the program folder.
QString ftpLogFile(const QString& programDir);
