#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QPrinter;

namespace renkalo {

// A save-file dialog: where it opens, the name it suggests, the kinds of file to
// choose from (their filters).
struct SaveFileRequest {
    QString title;
    QString folder;
    QString fileName;
    QStringList filters;
};

struct SaveFileAnswer {
    QString path;
    // Which of the request's filters was chosen.
    int filter = 0;
};

enum class PrintKind { Preview, Print };

// The seam the report's file and print dialogs go through, as Dialogs is for the
// message boxes: the program shows Qt's dialogs, tests answer from a script
// without a modal loop.
class ReportDialogs {
public:
    // None when the user cancelled.
    using FilePresenter = std::function<std::optional<SaveFileAnswer>(const SaveFileRequest &)>;
    // Shows the preview or the print dialog for `printer`; `paint` paints the
    // report on it. False when the user cancelled.
    using Paint = std::function<void(QPrinter *)>;
    using PrintPresenter = std::function<bool(PrintKind, QPrinter &, const Paint &)>;

    static std::optional<SaveFileAnswer> saveFile(const SaveFileRequest &request);
    static bool print(PrintKind kind, QPrinter &printer, const Paint &paint);

    // Install a presenter and return the one replaced.
    static FilePresenter setFilePresenter(FilePresenter presenter);
    static PrintPresenter setPrintPresenter(PrintPresenter presenter);
};

} // namespace renkalo
