// Text of the standard value kinds. These overloads live in the global
// namespace so that the print traits see them for builtin types (which have no
// namespace of their own for argument-dependent lookup); overloads for other
// types may sit next to those types instead.
#pragma once

#include <string_view>

#include <vyrn/io/buffer.h>
#include <vyrn/io/stream.h>

// Each writes the value's text with one write and returns the number of bytes
// written (0 when the stream reported an error).
int vyrn_print(vyrn::ostream& out, const char* value);
int vyrn_print(vyrn::ostream& out, char* value);
int vyrn_print(vyrn::ostream& out, std::string_view value);
int vyrn_print(vyrn::ostream& out, bool value);
int vyrn_print(vyrn::ostream& out, signed char value);
int vyrn_print(vyrn::ostream& out, short value);
int vyrn_print(vyrn::ostream& out, int value);
int vyrn_print(vyrn::ostream& out, long value);
int vyrn_print(vyrn::ostream& out, long long value);
int vyrn_print(vyrn::ostream& out, unsigned char value);
int vyrn_print(vyrn::ostream& out, unsigned short value);
int vyrn_print(vyrn::ostream& out, unsigned int value);
int vyrn_print(vyrn::ostream& out, unsigned long value);
int vyrn_print(vyrn::ostream& out, unsigned long long value);
int vyrn_print(vyrn::ostream& out, float value);
int vyrn_print(vyrn::ostream& out, double value);
int vyrn_print(vyrn::ostream& out, long double value);
int vyrn_print(vyrn::ostream& out, const vyrn::buffer& value);
