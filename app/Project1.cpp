/*
 * Starts the Qt application, shows one QtWindow and runs the event loop until it ends.
 */
#include "ui/QtWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    quendrel::QtWindow window;
    window.show();
    return application.exec();
}
