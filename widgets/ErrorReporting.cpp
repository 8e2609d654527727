/*
 * Turns escaped errors into the texts of two boxes and shows them through Dialogs::ask. describe
 * rethrows an exception_ptr to read kind, module, address and message. An Error supplies all four,
 * a std::exception gives its demangled type and what(), a SilentAbort gives only its kind, and
 * anything else gives a generic pair. A missing module falls back to the executable's file name.
 * reportException drops silent aborts and shows only the message; reportApplicationError shows all
 * four.
 */
#include "ErrorReporting.h"

#include "Dialogs.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace renkalo {

namespace {

QString demangledName(const std::type_info &type)
{
    int status = 0;
    // __cxa_demangle allocates with malloc, so std::free releases it; on failure status is nonzero
    // and the mangled name is used instead.
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                 std::free);
    return status == 0 && name ? QString::fromLatin1(name.get()) : QString::fromLatin1(type.name());
}

struct Described {
    QString kind;
    QString module;
    quintptr address = 0;
    QString message;
};

Described describe(std::exception_ptr error)
{
    Described d;
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        d = {e.kind(), e.module(), e.address(), e.message()};
    } catch (const std::exception &e) {
        d.kind = demangledName(typeid(e));
        d.message = QString::fromLocal8Bit(e.what());
    } catch (const SilentAbort &) {
        d.kind = QStringLiteral("SilentAbort");
    } catch (...) {
        d.kind = QStringLiteral("Exception");
        d.message = QStringLiteral("Unknown error");
    }
    // Guarded because applicationFilePath needs a QCoreApplication instance.
    if (d.module.isEmpty() && QCoreApplication::instance())
        d.module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return d;
}

} // namespace

QString quotedText(const QString &text, int limit)
{
    // With the default limit of 80, a 100-character text keeps its first 80 characters and gains
    // "…", giving 81.
    QString cut = text.size() > limit ? text.left(limit) : text;
    // A pair cut in half would show as a box.
    if (cut.size() < text.size() && !cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    for (QChar &c : cut) {
        if (c == u'\r' || c == u'\n' || c == u'\t')
            c = u' ';
    }
    // The ellipsis appears only when something was cut.
    return cut.size() < text.size() ? cut + u'…' : cut;
}

QString standardErrorText(const QString &message)
{
    // "Saved" becomes "Saved."; "Done!" stays as it is, because '!' sorts before '.'; an empty
    // message stays empty.
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

QString applicationErrorText(const QString &kind, const QString &module, quintptr address,
                             const QString &message)
{
    // The message gets a full stop only when it is not empty and does not already end with one.
    const QString stop = !message.isEmpty() && !message.endsWith(u'.') ? QStringLiteral(".") : QString();
    // Padded to 8 upper-case hex digits, or 16 above 32 bits: 0x4A2F gives "00004A2F".
    const QString where =
        QStringLiteral("%1").arg(address, address > 0xFFFFFFFFu ? 16 : 8, 16, QChar(u'0')).toUpper();
    return QStringLiteral("Exception %1 in module %2 at %3.\r\n%4%5\r\n")
        .arg(kind, module, where, message, stop);
}

void reportError(const QString &message)
{
    Dialogs::ask(Dialogs::standardErrorBox(standardErrorText(message)));
}

void reportException(std::exception_ptr error)
{
    // Rethrown only to single out SilentAbort, which shows nothing; describe rethrows again for
    // everything else.
    try {
        std::rethrow_exception(error);
    } catch (const SilentAbort &) {
        return;
    } catch (...) {
    }
    reportError(describe(error).message);
}

void reportApplicationError(std::exception_ptr error)
{
    const Described d = describe(error);
    Dialogs::ask({DialogKind::MessageBox,
                  QStringLiteral("Application Error"),
                  applicationErrorText(d.kind, d.module, d.address, d.message),
                  DialogIcon::Stop,
                  {DialogButton::Ok},
                  DialogButton::Ok,
                  DialogButton::Ok});
}

} // namespace renkalo
