// A blocking line query over a connection of its own, for tests that need a
// motion-server query without the server client: one line out, one reply
// line back (trimmed), every wait bounded. A time-out or a closed link throws
// std::runtime_error naming the query.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

#include <vyrn/inet/tcp_client.h>
#include <vyrn/input/readers.h>
#include <vyrn/util/strings.h>

class LineQuery {
public:
    explicit LineQuery(uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        _client.connect(vyrn::hostaddr("127.0.0.1"), port, std::chrono::seconds(5));
        _client.set_input_timeout(timeout);
    }
    ~LineQuery() {
        try {
            _client.disconnect();
        } catch (...) {
        }
    }
    LineQuery(const LineQuery&) = delete;
    LineQuery& operator=(const LineQuery&) = delete;

    std::string operator()(const std::string& line) {
        const std::string bytes = line + "\n";
        _client.write(bytes.data(), bytes.size());
        auto reply = vyrn::readline_from(_client, 1 << 16, false);
        if (reply.is_error())
            throw std::runtime_error("query \"" + line + "\" " +
                                     (reply.error().is_timeout() ? "timed out" : "lost its link"));
        return vyrn::trim(*reply);
    }

private:
    vyrn::inet::tcp_client _client;
};
