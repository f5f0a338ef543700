#include <QByteArray>
#include <QList>
#include <QNetworkProxy>

#include <cstdio>

#include <vyrn/inet/wsa.h>

#include "model/configmanager.h"
#include "console_messages.h"
#include "guarded_application.h"
#include "mainwindow.h"
#include "model/metatypes.h"
#include "run_tests.h"
#include "model/translate.h"

int main(int argc, char* argv[]) {
    configureAllocatorForDocuments();
    // Qt's messages and vyrn's lines share the console line by line.
    installConsoleMessageHandler();
    init_translators();
    registerModelMetaTypes();

    int wsa = vyrn::inet::socket_layer_startup(0x0202);
    if (wsa != 0) {
        std::printf("WSAStartup failed: %d\n", wsa);
        return 1;
    }

    QList<QByteArray> args;
    for (int i = 0; i < argc; ++i)
        args.append(QByteArray(argv[i]));

    // An exception that leaves an event handler is shown, not fatal.
    GuardedApplication app(argc, argv);
    QNetworkProxy proxy;
    QNetworkProxy::setApplicationProxy(proxy);

    // On return the locals go in reverse order of creation: the window (when
    // there is one), the proxy, the application, the argument list.
    if (args.contains(QByteArrayLiteral("--tests")))
        return run_tests();

    MainWindow w(nullptr);
    w.show();
    return app.exec();
}
