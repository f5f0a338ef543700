// The queries of a request, in order on the query link.
#include "ScpiClient.h"

#include <exception>
#include <utility>

// Sends each line through scpi_query in order and returns one Answer per line, with the reply text
// or the error text; once a query fails, the remaining lines are answered "skipped" without being
// sent.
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
