// Checksums. crc32 protects the payload of every daemon frame; the 8- and
// 16-bit forms are kept for protocols that may need them.
#pragma once

#include <cstdint>

// CRC-32, polynomial 0x04C11DB7 fed most-significant bit first, the data read
// as little-endian 32-bit words (1 to 3 trailing bytes zero-filled into a last
// word), no reflection, no final inversion. The data need not be aligned.
uint32_t crc32(const void* data, uint32_t length, uint32_t initCrc);

// CRC-8/MAXIM-DOW (reflected 0x31, initial 0, no final xor), bit by bit and by
// two nibble tables; both give the same value.
uint8_t crc8(const uint8_t* addr, uint8_t len);
uint8_t crc8_table(const uint8_t* addr, uint8_t len);

// CRC-16/IBM-3740 (0x1021 most-significant bit first, initial 0xFFFF, no
// final xor).
uint16_t crc16(const void* data, uint16_t length);
