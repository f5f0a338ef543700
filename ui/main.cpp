/*
 * Starts the socket layer, then either runs the self-tests, when any argument is exactly
 * "--tests", or shows the main window and runs the event loop; whichever ran supplies the exit
 * code. If the socket layer fails to start, its code is printed and the program returns 1 before
 * Qt is set up.
 */
#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QNetworkProxy>

#include <cstdio>
#include <cstring>
#include <memory>

#include <vyrn/inet/wsa.h>

#include "mainwindow.h"
#include "run_tests.h"
#include "translate.h"

int main(int argc, char* argv[]) {
    init_translators();

    int wsa = vyrn::inet::socket_layer_startup(0x0202);
    if (wsa != 0) {
        std::printf("WSAStartup failed: %d\n", wsa);
        return 1;
    }

    int exitCode = 0;
    {
        // The arguments are copied before QApplication is built, because QApplication removes the
        // options it recognises from argv.
        QList<QByteArray> args;
        for (int i = 0; i < argc; ++i)
            args.append(QByteArray(argv[i]));

        QApplication app(argc, argv);
        {
            QNetworkProxy proxy;
            QNetworkProxy::setApplicationProxy(proxy);

            bool selfTests = false;
            for (const QByteArray& a : args)
                if (a == "--tests")
                    selfTests = true;

            if (selfTests) {
                exitCode = run_tests();
            } else {
                // The window is destroyed at the end of this block, before the application object.
                std::unique_ptr<MainWindow> w(new MainWindow(nullptr));
                w->show();
                exitCode = app.exec();
            }
        }
    }
    return exitCode;
}
