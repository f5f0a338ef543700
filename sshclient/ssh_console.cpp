/*
 * Writes a line and its line feed to vyrn's output in one write, then flushes.
 */
#include "ssh_console.h"

#include <string>

#include <vyrn/print.h>

namespace sshclient {

void console_line(std::string_view line) {
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text.push_back('\n');
    vyrn::write(text.data(), text.size());
    vyrn::flush();
}

} // namespace sshclient
