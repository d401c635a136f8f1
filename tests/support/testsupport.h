#pragma once

#include "base/clock.h"
#include "base/prompt.h"

#include <QDateTime>
#include <QLocale>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

// A temporary program folder; VORNIX_HOME points at it while the object lives.
class TempProgramFolder
{
  public:
    TempProgramFolder();
    ~TempProgramFolder();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    QString dbFile() const { return file(QStringLiteral("eetlite.db3")); }

  private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    bool m_hadHome = false;
};

// A clock that stands where the test puts it.
class FixedClock : public Clock
{
  public:
    explicit FixedClock(const QDateTime& t) : m_now(t) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime& t) { m_now = t; }

  private:
    QDateTime m_now;
};

// Answers questions from a script and records every text shown.
class ScriptedPrompt : public Prompt
{
  public:
    struct Shown {
        QString text;
        PromptIcon icon;
        QStringList buttons;
    };
    int show(const QString& text, PromptIcon icon, const QStringList& buttons) override;

    QVector<int> answers; // consumed in order; 1 when empty
    QVector<Shown> shown;
    QStringList texts() const;
};

// A second, independent connection to a database file for checking what was stored.
class Peek
{
  public:
    explicit Peek(const QString& file);
    ~Peek();
    QSqlDatabase& db() { return m_db; }
    QVariant scalar(const QString& sql, const QVariantList& values = {});
    QList<QVariantList> rows(const QString& sql, const QVariantList& values = {});
    void exec(const QString& sql, const QVariantList& values = {});

  private:
    QString m_name;
    QSqlDatabase m_db;
};

// Creates a database of the oldest supported shape: the baseline tables eet (34 columns)
// and eet_nast (15 columns) with one settings row, and nothing else.
void makeBaselineDatabase(const QString& file);

// Bytes of a file, for proving that a file was left untouched.
QByteArray fileBytes(const QString& file);

// Switches the process locale (what strtod, snprintf and the C++ streams follow) and Qt's
// default locale to Czech while the object lives, as QApplication does on a Czech desktop.
// `available` is false when the system has no cs_CZ.UTF-8 (the test command generates one
// into a private folder and sets LOCPATH for its second run).
class CzechLocale
{
  public:
    CzechLocale();
    ~CzechLocale();
    bool available() const { return m_available; }

  private:
    QByteArray m_oldAll;
    QLocale m_oldDefault;
    bool m_available = false;
};

// Skips the current test with a clear message when cs_CZ.UTF-8 is missing.
#define VORNIX_REQUIRE_CZECH_LOCALE(guard)                                                                   \
    do {                                                                                                     \
        if (!(guard).available())                                                                            \
            QSKIP("cs_CZ.UTF-8 is not available (scripts/test.sh generates it; or run locale-gen)");         \
    } while (false)
