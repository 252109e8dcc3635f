#include "main/MainWindow.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trevoglyn"));
    QApplication::setApplicationVersion(QStringLiteral(TREVOGLYN_VERSION));
    tg::ui::MainWindow window;
    window.show();
    return app.exec();
}
