// Asking without waiting: the queries of a request, and the older forms of
// asking on the request type (request.h).
#include "ScpiClient.h"

#include <exception>
#include <utility>

std::vector<ScpiClient::Answer> ScpiClient::scpi_queries(const std::vector<std::string>& lines,
                                                         const request::Ticket& ticket) {
    std::vector<Answer> answers;
    bool failed = false;
    for (const std::string& q : lines) {
        Answer a;
        if (failed) {
            a.text = "skipped";
        } else {
            try {
                a.text = scpi_query(q, ticket);
                a.ok = true;
            } catch (const request::Cancelled&) {
                throw;
            } catch (const std::exception& e) {
                a.text = e.what();
                failed = true;
            }
        }
        answers.push_back(std::move(a));
    }
    return answers;
}

void ScpiClient::run_async(QObject* context, std::function<std::function<void()>()> work) {
    ask<std::function<void()>>(
        context, [work = std::move(work)](const request::Ticket&) { return work(); },
        [](const request::Outcome<std::function<void()>>& outcome) {
            if (outcome.ok() && outcome.get())
                outcome.get()();
        });
}

void ScpiClient::ask_async(std::vector<std::string> lines, QObject* context,
                           std::function<void(const std::vector<Answer>&)> done) {
    ask<std::vector<Answer>>(
        context,
        [this, lines = std::move(lines)](const request::Ticket& ticket) {
            return scpi_queries(lines, ticket);
        },
        [done = std::move(done)](const request::Outcome<std::vector<Answer>>& outcome) {
            if (outcome.ok())
                done(outcome.get());
        });
}
