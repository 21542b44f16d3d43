#include "Unit1.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(ApplicationTitle);
    TFormMain FormMain;
    FormMain.show();
    return QApplication::exec();
}
