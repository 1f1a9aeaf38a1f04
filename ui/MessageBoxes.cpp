#include "ui/MessageBoxes.h"

#include "form/Boxes.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>

namespace quendrel {

namespace {

QString programTitle()
{
    const QString fileName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QString::fromStdString(DefaultTitle(fileName.toStdString()));
}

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

void showBox(QMessageBox::Icon icon, const QString& text, const BoxRunner& run)
{
    ScreenCentredBox box(icon, programTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    run(box);
}

} // namespace

int RunBox(QMessageBox& box) { return box.exec(); }

void ShowMessage(const QString& text, const BoxRunner& run) { showBox(QMessageBox::NoIcon, text, run); }

void ShowErrorBox(const QString& text, const BoxRunner& run) { showBox(QMessageBox::Critical, text, run); }

} // namespace quendrel
