#include "MessageBoxes.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>

namespace quendrel {

QString DefaultTitle(const QString& programFileName)
{
    const QString stem = programFileName.section(QLatin1Char('.'), 0, 0);
    return stem.left(1) + stem.mid(1).toLower();
}

QString ProgramTitle() { return DefaultTitle(QFileInfo(QCoreApplication::applicationFilePath()).fileName()); }

QString WithFullStop(const QString& text)
{
    if (text.isEmpty())
        return text;
    // The last character, not the last UTF-16 unit: a character beyond the
    // basic plane sorts after "." as well.
    const char32_t last = text.toUcs4().back();
    return last > U'.' ? text + QLatin1Char('.') : text;
}

namespace {

// Qt centres a dialog on its parent window; these boxes go to the middle
// of the screen, as the system's own message boxes do.
class ScreenCentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        if (const QScreen* screen = this->screen()) {
            QRect place = frameGeometry();
            place.moveCenter(screen->geometry().center());
            move(place.topLeft());
        }
    }
};

void showBox(QMessageBox::Icon icon, const QString& text)
{
    ScreenCentredBox box(icon, ProgramTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace

void ShowMessage(const QString& text) { showBox(QMessageBox::NoIcon, text); }

void ShowErrorBox(const QString& text) { showBox(QMessageBox::Critical, WithFullStop(text)); }

} // namespace quendrel
