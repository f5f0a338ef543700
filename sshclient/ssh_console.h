// Diagnostic lines of the SSH library on the console (vyrn's current output
// stream), each ended by a line feed only.
#pragma once

#include <string_view>

namespace sshclient {

void console_line(std::string_view line);

} // namespace sshclient
