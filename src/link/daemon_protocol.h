// The daemon's framed binary protocol: command codes, error and status codes,
// the frame header, and the building and writing of request frames.
//
// A frame is a 12-byte header (preamble, CRC-32 of the payload, payload
// length; each a little-endian 32-bit number) followed by the payload. A
// payload is: direction (1 request, 0 reply), n, n 16-bit command codes, n
// 32-bit argument lengths, then the argument blocks in command order.
#pragma once

#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QMetaType>
#include <QVector>

#include <vyrn/io/stream.h>

// Command codes; 16 bits on the wire.
enum class Cmd : uint32_t {
    GET_APPS_INFO = 0,
    APPS_START = 1,
    APPS_STOP = 2,
    APPS_RESTART = 3,
    GET_CONFIG = 4,
    SET_CONFIG = 5,
    UPDATE_IMG = 6,
    UPDATE_FIRMWARE = 7,
    GET_LOGS = 8,
    GET_APPS_LIST = 9,
    SET_APPS_LIST = 10,
    GET_SYS_STATUS = 11,
    ERASE_ERRORS = 12,
    GET_SENSORS_DATA = 13,
    REGULATORS_START = 14,
    REGULATORS_STOP = 15,
    SET_MANUAL_OUTPUTS = 16,
    SET_REGULATOR_TARGET = 17,
    RELOAD = 18,
    CHECK_TEMP_STATUS = 19,
    CALIBRATION_START = 20,
    CALIBRATION_STOP = 21,
};

// Error and status codes of the daemon link: the argument of the error
// signal and the result of the send operations.
enum class Error : uint8_t {
    OK = 0,
    SERVER_NOT_FOUND = 1,
    SERVER_SHUTDOWN = 2,
    CONN_TIMEOUT = 3,
    TRANSMIT_ERROR = 4,
    CONN_NOT_OPENED = 5,
    CONN_NOT_CREATED = 6,
    EMPTY_FILE_SEND = 7,
    CRC_ERROR = 8,
    APP_FAILED_ON_START = 9,
    READ_CFG_FAILED_ON_START = 10,
    READ_RUNTIME_FAILED_ON_START = 11,
    READ_APPS_LIST_FAILED_ON_START = 12,
    ERRORS_IN_CFG = 13,
    ERRORS_IN_RUNTIME_CFG = 14,
    ERRORS_IN_APPS_LIST = 15,
    CFG_BUILDING_ERRORS = 16,
    CFG_BUILDING_AXIS_ERROR = 17,
    CFG_REMOTE_SAVE_ERROR = 18,
    FILE_OPEN_ERROR = 19,
    READ_CFG_ERROR = 20,
    TEMP_CTRL_APP_NOTFOUND = 21,
    UNKNOWN_ERROR = 255,
};

Q_DECLARE_METATYPE(Error)

struct PacketHeader {
    uint32_t preamble = 0;
    uint32_t crc32 = 0;
    uint32_t size = 0;

    static constexpr size_t Size = 12;

    // The header of a payload: its CRC-32 (initial value 0) and length.
    static PacketHeader forPayload(uint32_t preamble, const QByteArray& payload);
    // Reads 12 bytes; writes 12 bytes.
    static PacketHeader read(const uint8_t* p);
    void write(uint8_t* p) const;
};

// The largest piece written to the socket at once: a header and 65,523
// payload bytes, or 65,535 bytes of the rest of a long payload.
constexpr size_t TCP_PacketSize = 65535;
constexpr size_t TCP_FirstPiecePayload = TCP_PacketSize - PacketHeader::Size;

// Request payloads. The list form takes either no arguments (every command
// without one) or one block per command; at most 255 commands fit a frame.
// An unusable list (too many commands, argument count not matching) gives an
// empty array, which no valid request is.
QByteArray buildRequest(Cmd cmd, const QByteArray& arg);
QByteArray buildRequest(const QVector<Cmd>& cmds, const QVector<QByteArray>& args);

// Writes one frame: the header and the first 65,523 payload bytes in one
// write, the rest in writes of at most 65,535 bytes. txBuffer holds the first
// piece (at least TCP_PacketSize bytes). False when a write fails or writes
// less than asked; a stream that throws (the TCP client) throws through.
bool writeFrame(vyrn::ostream& out, uint32_t preamble, const QByteArray& payload,
                uint8_t* txBuffer);
