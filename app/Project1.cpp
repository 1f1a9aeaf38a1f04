#include "Unit1.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    int status = 0;
    {
        quendrel::TForm1 form;
        quendrel::Form1 = &form;
        form.show();
        status = application.exec();
    }
    quendrel::PlayerPath.clear();
    return status;
}
