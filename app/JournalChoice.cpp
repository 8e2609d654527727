/*
 * Decides which journal the program opens and keeps the user's choice of one. parse reads the
 * command line's --journal and --remember, and choose takes the first non-empty of command line,
 * environment and settings file, falling back to defaultName. remembered and remember read and
 * write the settingsKey line of an INI-format settings file. Before writing a server's name,
 * remember uses holdsPassword, which asks libpq's own parser whether the name carries a password.
 */
#include "JournalChoice.h"

#include "PgDatabase.h"

#include <QFileInfo>
#include <QSettings>

#include <libpq-fe.h>

namespace renkalo {

JournalChoice::CommandLine JournalChoice::parse(const QStringList &arguments)
{
    CommandLine result;
    bool journalGiven = false;
    // Arguments other than ours are skipped, and a later --journal replaces an earlier one.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == u"--journal") {
            // A trailing --journal, or one followed by an empty argument, ends parsing with an
            // error.
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
                result.error = QStringLiteral("--journal needs a journal: a file or a server's postgresql:// URI");
                return result;
            }
            result.journal = arguments[++i];
            journalGiven = true;
        } else if (argument.startsWith(u"--journal=")) {
            result.journal = argument.mid(10);
            journalGiven = true;
            if (result.journal.isEmpty()) {
                result.error = QStringLiteral("--journal needs a journal: a file or a server's postgresql:// URI");
                return result;
            }
        } else if (argument == u"--remember") {
            result.remember = true;
        }
    }
    // Checked after the loop, so "--remember --journal x" is accepted as well as the reverse
    // order.
    if (result.remember && !journalGiven)
        result.error = QStringLiteral("--remember stores the journal given with --journal, and none was given");
    return result;
}

QString JournalChoice::choose(const QString &commandLine, const QString &environment, const QString &settingsFile)
{
    if (!commandLine.isEmpty())
        return commandLine;
    if (!environment.isEmpty())
        return environment;
    const QString stored = remembered(settingsFile);
    return stored.isEmpty() ? defaultName() : stored;
}

QString JournalChoice::settingsFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("renkalo"),
                     QStringLiteral("renkalo"))
        .fileName();
}

QString JournalChoice::remembered(const QString &settingsFile)
{
    // A settings file that does not exist is only reported as empty; QSettings is not asked to
    // open it.
    if (settingsFile.isEmpty() || !QFileInfo::exists(settingsFile))
        return {};
    const QSettings settings(settingsFile, QSettings::IniFormat);
    // Unquoted commas (a URI naming several hosts) make QSettings read a list.
    return settings.value(settingsKey()).toStringList().join(QLatin1Char(',')).trimmed();
}

bool JournalChoice::remember(const QString &name, const QString &settingsFile, QString *error)
{
    const bool server = PgDatabase::isServerName(name);
    if (server && holdsPassword(name)) {
        *error = QStringLiteral("--remember does not store passwords, and this journal's name holds one. "
                                "Give the name without it: the program asks for the password once a run, "
                                "or libpq finds it in ~/.pgpass or PGPASSFILE.");
        return false;
    }
    QSettings settings(settingsFile, QSettings::IniFormat);
    // A file's name is made absolute against the current folder; a server's name is stored as
    // given.
    settings.setValue(settingsKey(), server ? name : QFileInfo(name).absoluteFilePath());
    settings.sync();
    // sync() writes the file now, so that status() reports a failed write here rather than later.
    if (settings.status() != QSettings::NoError) {
        *error = QStringLiteral("cannot write %1").arg(settingsFile);
        return false;
    }
    return true;
}

bool JournalChoice::holdsPassword(const QString &name)
{
    char *failure = nullptr;
    PQconninfoOption *options = PQconninfoParse(name.toUtf8().constData(), &failure);
    if (!options) {
        PQfreemem(failure);
        // Unreadable to libpq, and so to the program: refused all the same when it
        // looks like one.
        return name.contains(QLatin1String("password"), Qt::CaseInsensitive) ||
               name.section(QLatin1Char('@'), 0, 0).section(QLatin1String("//"), 1).contains(QLatin1Char(':'));
    }
    bool found = false;
    // The array ends at an entry with a null keyword; only a non-empty password value counts.
    for (PQconninfoOption *o = options; o->keyword; ++o)
        if (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val)
            found = true;
    PQconninfoFree(options);
    return found;
}

} // namespace renkalo
