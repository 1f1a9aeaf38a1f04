/*
 * Serves the Desk calls from the window's own controls. Messages go to the one-argument
 * ShowMessage, and file choosing runs OpenDialog1 with a name filter built from the filter text.
 * The output folder is whatever Edit1 holds when it is asked.
 */
#include "QtDesk.h"

#include "FileFilter.h"
#include "MessageBoxes.h"
#include "Unit1.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>

namespace quendrel {

QtDesk::QtDesk(TForm1& form)
    : m_form(form)
{
}

void QtDesk::showMessage(const std::string& text) { ShowMessage(QString::fromStdString(text)); }

std::optional<std::vector<std::string>> QtDesk::chooseFiles(const std::string& filterText)
{
    const FileFilter filter = FileFilter::parse(filterText);
    QFileDialog& dialog = *m_form.OpenDialog1;
#ifdef Q_OS_WIN
    const std::string& pattern = filter.pattern; // the system's dialog ignores case itself
#else
    const std::string pattern = filter.caseBlindGlob();
#endif
    // The dialog gets one filter, the description followed by the pattern in brackets: description
    // Movies and pattern *.swf give "Movies (*.swf)".
    dialog.setNameFilter(QString::fromStdString(filter.description) + QStringLiteral(" (") +
                         QString::fromStdString(pattern) + QLatin1Char(')'));
    // Any close other than OK gives no value, which callers can tell apart from an empty list.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    std::vector<std::string> paths;
    for (const QString& file : dialog.selectedFiles())
        paths.push_back(QDir::toNativeSeparators(file).toStdString());
    return paths;
}

std::string QtDesk::outputFolderText() { return m_form.Edit1->text().toStdString(); }

} // namespace quendrel
