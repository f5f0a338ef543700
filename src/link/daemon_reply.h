// Readers of the daemon's reply payloads: the split of a payload into its
// command blocks and the layout of each block. Every count, length, record
// and name is checked against its block, so nothing is read past the bytes
// received; a reader that finds its block malformed says why and yields
// nothing. No Qt event loop, no socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace daemon_reply {

struct Block {
    uint16_t code = 0;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

// The blocks of a reply payload (direction 0) in command order. A request
// payload (direction 1) gives none. The split stops at the first block, or
// table of codes and lengths, that runs past the payload; the blocks before
// it are kept and *problem says what ended the frame.
std::vector<Block> splitReply(const uint8_t* data, size_t size, std::string* problem);

// GET_APPS_INFO: the application manager's error, then, when the block holds
// more than those two bytes, one 15-byte record per application.
struct AppState {
    bool running = false;
    bool successfulRun = false;
    int8_t error = 0;
    uint32_t pid = 0;
    uint64_t uptime = 0;
};
struct AppsState {
    uint8_t managerError = 0;
    bool hasRecords = false;
    std::vector<AppState> apps;
};
std::optional<AppsState> readAppsState(const Block& b, std::string* problem);

// GET_CONFIG: the number of files (0: the daemon has none), then the text.
struct ConfigFile {
    uint8_t files = 0;
    QByteArray text;
};
std::optional<ConfigFile> readConfig(const Block& b, std::string* problem);

// GET_LOGS: the files that unpacked to something, with their names, in
// order; logs[i] is the text of the file named paths[i]. Files whose names
// are unsafe to use as a path are left out and their names listed in
// unsafeNames.
struct Logs {
    QStringList logs;
    QStringList paths;
    QStringList unsafeNames;
};
std::optional<Logs> readLogs(const Block& b, std::string* problem);

// A log name the main window may turn into a file path: no ".." component
// (separated by "/" or "\") and no control character.
bool isSafeLogName(const QString& name);

// A file in Qt's compressed-data form (4-byte big-endian length, then a zlib
// stream), unpacked. Nothing when the stream is corrupt, unpacks to more
// than it announced, or announces more than maxSize.
std::optional<QByteArray> unpackFile(const uint8_t* data, size_t size, size_t maxSize);

// The largest log that is unpacked, and the most that one reply unpacks.
constexpr size_t MaxLogSize = 64u * 1024 * 1024;
constexpr size_t MaxLogsTotal = 256u * 1024 * 1024;

// The string member "name" of every element of the top-level member "apps",
// in order (an element without one gives an empty name). No "apps", or a
// syntax error (reported in *problem), gives no names.
QVector<QString> parseAppsList(const QByteArray& text, std::string* problem);

// Why a text is no application list that can be sent, or empty when it is
// one: it must be JSON whose top-level member "apps" is a list of at least
// one element, each an object with a non-empty string "name". The reasons:
// "it is not JSON (<parser's reason>)", "it has no list under \"apps\"", "its
// list under \"apps\" is empty", "element <n> of \"apps\" has no name". With
// names given, a list's application names go there (parseAppsList's).
std::string appsListRefusal(const QByteArray& text, QVector<QString>* names = nullptr);

} // namespace daemon_reply
