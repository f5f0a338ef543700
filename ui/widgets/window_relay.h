// What a page may use of the main window without seeing the window: the
// shared boxes, the file writer and the relays of the page's requests to the
// server client. The window implements it; a page is handed it at
// construction, so the pages sit below the window and never include it.
#pragma once

#include <cstdint>

#include <QString>

class QByteArray;
class QMessageBox;
class QProgressDialog;
enum class ParamType : int32_t;

class WindowRelay {
public:
    WindowRelay() = default;
    WindowRelay(const WindowRelay&) = delete;
    WindowRelay& operator=(const WindowRelay&) = delete;

    // The shared error box; a text arriving while it is shown is appended.
    virtual void showErrorMsg(const QString& text) = 0;
    // Shows the shared loading dialog with the caption, at 0 %.
    virtual void setupLoadingMsg(const QString& caption) = 0;
    // Ends the shared loading dialog: hidden until the next setupLoadingMsg.
    virtual void endLoadingMsg() = 0;
    // Writes a file, creating its folder; a failure shows in the error box.
    // True when the whole file was written.
    virtual bool writeFile(const QString& path, const QByteArray& data) = 0;

    // The relays: each emits the window's signal of the same name, which the
    // window has connected to the server client.
    virtual void relayGetSysStatus() = 0;
    virtual void relayGetDevParam(int device, const QString& param) = 0;
    virtual void relayDevWriteParam(int device, const QString& param, const QString& value,
                                    ParamType type) = 0;

    // The shared confirmation box and loading dialog (made by the window).
    QMessageBox* actionConfirmMsg = nullptr;
    QProgressDialog* loadingMsg = nullptr;

protected:
    ~WindowRelay() = default;
};
